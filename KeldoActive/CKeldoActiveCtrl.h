// The KeldoActive page interface: the methods pages call to hand a download
// request to the download assistant, bring the assistant to the front,
// learn its installed version and join two texts. Texts are UTF-16 as the
// page gives them; results are the page-visible texts.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class CKeldoActiveCtrl {
public:
    StdString ConcatString(const StdString& strLibName, const StdString& strLibUrl);
    // "success" or "fail"; a missing or wrong assistant path also shows the
    // outdated-version box.
    StdString LaunchDownLoadExe(const StdString& strPath);
    // "success" or "failed".
    StdString ClickLanunchExe(const StdString& strJosn);
    void OnKeldoWispSetShowForBrowser();
    // "success" or "failed".
    StdString ClickLanunchExeForBatch(const StdString& strJosn);
    // The installed assistant's version text; empty when missing.
    StdString GetVersion();

    // The language of the assistant's installation (config.xml in the
    // folder of its program), which the box speaks: "zh_cn" Chinese, any
    // other English. Pages cannot set it.
    static std::string GetConfigLanguage();

private:
    bool LaunchDownloadAssistant(const StdString& text);
    bool LaunchDownloadAssistantBatch(const StdString& text);
    void ShowOutdatedVersionBox();
};
