#include "KeldoWisp/src/KeldoWisp.h"

#include <chrono>
#include <exception>
#include <map>
#include <thread>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/NamedMutex.h"
#include "platform/PlatWait.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/LaunchToken.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr int kVellLooks = 6;
constexpr int kVellLookMs = 500;
constexpr int kQuitSettleMs = 150;

// The shell's main window, looked for about 3 s.
bool WaitForVellWindow() {
    for (int i = 0; i < kVellLooks; ++i) {
        if (plat::FindWindow(kVellClassName, nullptr)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kVellLookMs));
    }
    return false;
}

// The window of a running KeldoWisp whose shell runs; one whose shell has
// gone is told to quit, and this process goes on in its place.
plat::WindowHandle FindRunningWisp() {
    const plat::WindowHandle running = plat::FindWindow(kWispClassName, nullptr);
    if (!running) return 0;
    if (WaitForVellWindow()) return running;
    plat::SendMessage(running, WISP_MSG_QUIT, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuitSettleMs));
    return 0;
}

int Run(gui::ModuleInstance instance, const std::vector<std::string>& argv) {
    const std::string token = argv.size() > 1 ? argv[1] : std::string();
    GlobalResource* global = GlobalResource::GetInstance();
    Log::Write(Log::kInfo, "src\\utils\\HParentProcessExitMonitorThread", 42,
               "HParentProcessExitMonitorThread::Init finished");
    std::vector<StdString> wide;
    for (const std::string& a : argv) wide.push_back(SysToWide(a));
    std::map<StdString, StdString> arguments;
    BuildArgumentMap(static_cast<int>(wide.size()), wide, arguments);

    StdString first = SysToWide(token);
    first.Trim();
    StdString batch = arguments.count(u"batch") ? arguments[u"batch"] : StdString();
    batch.Trim();
    if (batch.IsEmpty()) batch = u"false";
    const uint64_t code = batch == u"true" ? WISP_CD_BATCH_FILE : WISP_CD_WEB_TASK;

    bool hidden = false;
    std::string handOver;
    if (!first.IsEmpty()) {
        std::string launchToken;
        // The installation's token; compared without regard to case.
        if (ReadLaunchToken(global->GetRootPath(), &launchToken) && first.EqualsIgnoreCase(SysToWide(launchToken)))
            hidden = true;
        else
            handOver = Utf16ToBytes(first.Str());
    }

    if (const plat::WindowHandle running = FindRunningWisp()) {
        if (!handOver.empty())
            plat::SendCopyData(running, code, 1, handOver);
        else
            plat::RaiseWindow(running);
        return wispstart::kExitHandedOver;
    }

    plat::NamedMutex mutex;
    bool existed = false;
    mutex.Create(wispstart::kInstanceMutex, &existed);
    if (existed) return wispstart::kExitAlreadyRunning;

    // The shell starts this program hidden once its own window is up: a
    // hidden start that finds no shell comes from a shell that is ending
    // (stopped while this process was still starting), and starting one
    // would bring back the shell just closed. It ends with it instead.
    const int vell = global->CheckVellInstallation(!hidden);
    if (vell == 1 || vell == 2) return wispstart::kExitVellCheckFailed;
    WaitForVellWindow();

    UIResourceCache::GetInstance()->SetFolders(global->GetRootPath() + "keldowispskin/");
    BasicSetDao::GetInstance()->Load();
    DownloadTaskDao::GetInstance()->StartUp();
    UIManager::SetInstance(instance);

    auto frame = std::make_unique<MainFrame>();
    // Made hidden and shown (or kept hidden) below, so a hidden start never
    // flashes on the screen.
    if (!frame->Create(0, u"KeldoWisp", gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_APPWINDOW, 0, 0, MainFrame::kWidth,
                       MainFrame::kHeight))
        return 0;
    frame->CenterWindow();
    const gui::WindowHandle hwnd = frame->GetHWND();
    if (hidden) {
        gui::ShowWindow(hwnd, gui::SW_HIDE);
    } else if (!handOver.empty()) {
        gui::ShowWindow(hwnd, gui::SW_HIDE);
        plat::SendCopyData(hwnd, code, 1, handOver, nullptr, plat::kInfinite);
    } else {
        gui::ShowWindow(hwnd, gui::SW_SHOW);
    }
    RunMessageLoop();
    frame.reset();
    mutex.Close();
    return 0;
}

}  // namespace

int WinMain(gui::ModuleInstance instance, const std::vector<std::string>& argv) {
    try {
        return Run(instance, argv);
    } catch (const std::exception& e) {
        Log::Write(Log::kError, "src/KeldoWisp", __LINE__, "KeldoWisp ended by an exception: %s", e.what());
    } catch (...) {
        Log::Write(Log::kError, "src/KeldoWisp", __LINE__, "KeldoWisp ended by an exception");
    }
    return wispstart::kExitHandedOver;
}
