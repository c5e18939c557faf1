// One URL a page, a batch file or the clipboard offers for download; the
// narrow fields become the task attributes of the same names.
#pragma once

#include <string>

#include "utils/core/StdString.h"

struct MultiTaskItem {
    StdString number = u"0";
    StdString fileName;
    StdString proposedName;
    StdString url;
    bool selected = true;
    std::string frompage;
    std::string isneedconf;
    std::string keldo_cookie;
    std::string browseurl;
    std::string kpg_path_in_zip;
    std::string displayicon;
    std::string addtohs;
    std::string delafterunzipkpg;
};
