// One download task handed to the download assistant.
#pragma once

#include <string>

struct KeldoWispTaskItem {
    std::string m_strLead1;  // not written to the task file
    std::string m_strLead2;  // not written to the task file
    std::string m_strTitle;
    std::string m_strUrl;
    std::string m_strBrowseUrl;
    std::string m_strFromPage;
    std::string m_strIsNeedConf = "false";
    std::string m_strKeldoCookie;
    std::string m_strDisplayIcon = "kpg";
    std::string m_strAddToHs = "true";
    std::string m_strKpgPathInZip;
    std::string m_strDelAfterUnzipKpg = "true";
};
