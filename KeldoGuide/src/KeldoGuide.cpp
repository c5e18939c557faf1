/*
 * Starts the guide, runs its window and cleans up after it. A command line without the launch
 * token stops it before anything is set up. Otherwise the shared resources are filled first, then
 * the window is created on them and the message loop runs until the window's final message ends
 * it.
 */
#include "KeldoGuide/src/KeldoGuide.h"

#include "KeldoGuide/src/dlg/KeldoSettingGuideDlg.h"
#include "KeldoGuide/src/utils/GlobalResource.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Messages.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/HFile.h"
#include "utils/LaunchToken.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kGuideAppSource[] = "src/KeldoGuide.cpp";
}  // namespace

// The token is searched for as plain text, so it also matches inside a longer argument.
bool CKeldoGuideApp::HasLaunchToken(const StdString& commandLine, const std::string& programDir) {
    std::string token;
    return ReadLaunchToken(programDir, &token) && commandLine.Find(SysToWide(token)) >= 0;
}

bool CKeldoGuideApp::InitInstance(gui::ModuleInstance instance, const std::vector<std::string>& argv) {
    // 2.
    const StdString commandLine = GuideGlobalResource::BuildCommandLine(argv);
    if (!HasLaunchToken(commandLine, HFile::AppendSlash(plat::GetProgramDir()))) return false;
    // 3.
    GuideGlobalResource* global = GuideGlobalResource::GetInstance();
    // Must come before the window is constructed: its constructor already takes the class name
    // from these resources.
    global->Init(commandLine);
    // 1. The monitor started with the program; the line waits for the log.
    Log::Write(Log::kInfo, kGuideAppSource, __LINE__, "HParentProcessExitMonitorThread::Init finished");
    // 4.
    UIManager::SetInstance(instance);
    UIResourceCache::GetInstance()->SetFolders(global->GetProgramDir() + "skins/default/cloudbackup");
    // 8.
    KeldoSettingGuide* window = new KeldoSettingGuide;
    // When Create fails, the steps and the loop are skipped and the object is just deleted.
    if (window->Create(0, KeldoSettingGuide::kWindowTitle, gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW,
                       gui::WS_EX_APPWINDOW | gui::WS_EX_STATICEDGE, 0, 0, KeldoSettingGuide::kWidth,
                       KeldoSettingGuide::kHeight)) {
        // 9.
        window->SetIcon(KeldoSettingGuide::kIconId);
        window->ShowStep(window->GetCurrentStep());
        window->CenterWindow();
        plat::RaiseWindow(window->GetHWND());
        // Nothing is kept from its window.
        UIManager::MessageLoop([](gui::Msg&) { return false; });
    }
    // 10.
    delete window;
    return false;
}
