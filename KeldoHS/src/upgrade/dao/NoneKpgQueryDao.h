// Fetches the answer of the online catalogue of documents that do not come
// as packages. Keeps no state: each request runs on its caller's thread and
// blocks it for the download.
#pragma once

#include <string>

class NoneKpgQueryDao {
public:
    static NoneKpgQueryDao* GetInstance();
    // GetInstance, then RequestServerData.
    static std::string Request(const std::string& url);

    // The downloaded bytes exactly, or "ERROR_DOWNLOAD" when the download
    // failed; empty when it succeeded without any bytes.
    std::string RequestServerData(const std::string& url);
};
