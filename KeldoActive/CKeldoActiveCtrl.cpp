/*
 * Passes the texts given by a page on to the download assistant and turns the outcome into the
 * words the page reads. Single and batch requests differ only in the method name given to
 * HandOverToAssistant. The assistant's program path, read from the registry, serves both to tell
 * whether it is installed and to find the language of the message box.
 */
#include "KeldoActive/CKeldoActiveCtrl.h"

#include "npKeldoNpapi/BrowserHandover.h"
#include "platform/DesktopDialog.h"
#include "platform/PlatFile.h"
#include "platform/WindowMessage.h"
#include "utils/HConnectServer.h"
#include "utils/core/StringConvert.h"

StdString CKeldoActiveCtrl::ConcatString(const StdString& strLibName, const StdString& strLibUrl) {
    return StdString(strLibName.Str() + strLibUrl.Str());
}

StdString CKeldoActiveCtrl::LaunchDownLoadExe(const StdString& strPath) {
    // Only this entry checks for the installed program first; the ClickLanunchExe methods go
    // straight to the handover. Its failure word is "fail" where theirs is "failed", and pages see
    // that difference.
    if (!FileExists(ReadRegistryString(kKeldoVellKey, kDownloadExePathValue))) {
        ShowOutdatedVersionBox();
        return StdString(u"fail");
    }
    return StdString(LaunchDownloadAssistant(strPath) ? u"success" : u"fail");
}

StdString CKeldoActiveCtrl::ClickLanunchExe(const StdString& strJosn) {
    return StdString(LaunchDownloadAssistant(strJosn) ? u"success" : u"failed");
}

StdString CKeldoActiveCtrl::ClickLanunchExeForBatch(const StdString& strJosn) {
    return StdString(LaunchDownloadAssistantBatch(strJosn) ? u"success" : u"failed");
}

void CKeldoActiveCtrl::OnKeldoWispSetShowForBrowser() {
    // The assistant's window shows itself and becomes the active one.
    if (plat::WindowHandle wisp = plat::FindWindow(u"KeldoWisp", nullptr)) plat::RaiseWindow(wisp);
}

StdString CKeldoActiveCtrl::GetVersion() {
    return SysToWide(ReadRegistryString(kKeldoVellKey, kKeldoWispVersionValue));
}

std::string CKeldoActiveCtrl::GetConfigLanguage() {
    const std::string program = ReadRegistryString(kKeldoVellKey, kDownloadExePathValue);
    // Without a slash the value, empty or a bare name, has no folder to look for the configuration
    // in, so English is taken.
    if (program.find('/') == std::string::npos) return "en_us";
    return HConnectServer::GetLanguage(plat::DirPart(program));
}

bool CKeldoActiveCtrl::LaunchDownloadAssistant(const StdString& text) {
    return HandOverToAssistant(kActiveSingleMethod, text.Str());
}

bool CKeldoActiveCtrl::LaunchDownloadAssistantBatch(const StdString& text) {
    return HandOverToAssistant(kActiveBatchMethod, text.Str());
}

void CKeldoActiveCtrl::ShowOutdatedVersionBox() {
    const bool chinese = GetConfigLanguage() == "zh_cn";
    const StdString caption(chinese ? u"提示" : u"Information");
    const StdString text(chinese ? u"您当前运行的Keldo Vell版本过低，请退出重试或下载最新版本。"
                                 : u"The Keldo Vell you are running is not in the latest version. Exit and retry "
                                   u"or download the latest version.");
    // The box has no time limit, so the page's call returns only once it is closed.
    plat::GetDesktopDialog().ShowMessage(caption, text, plat::kMbOk, plat::kInfinite);
}
