// One submitted online search and one record of its results.
#pragma once

#include <atomic>

#include "utils/core/StdString.h"

class WispSearchDao;

// Shared by the request list and its worker: a request StopAll takes out
// of the list stays valid for the worker until it ends.
struct SearchRequestDTO {
    StdString keyword;
    StdString language;
    bool searching = true;
    bool succeeded = false;
    WispSearchDao* owner = nullptr;
    // Set by StopAll: the worker gives up its fetch and leaves no trace.
    std::atomic<bool> abort{false};
};

// One shown result, from a "lib" element (package) or a "doc" element.
struct SearchResultItem {
    bool package = false;
    StdString id;
    StdString name;
    StdString description;
    StdString fileType;
    StdString date;
    StdString updateDate;
    StdString viewUrl;
    // XML-escaped, as the result markup carries it.
    StdString downloadUrl;
    StdString pathInArchive;
    StdString language;
    StdString productVersion;
};
