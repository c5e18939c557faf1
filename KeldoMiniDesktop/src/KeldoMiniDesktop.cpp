#include "KeldoMiniDesktop/src/KeldoMiniDesktop.h"

#include <memory>

#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"
#include "KeldoMiniDesktop/src/utils/DeskFeatureLog.h"
#include "KeldoMiniDesktop/src/utils/DesktopCommandLine.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/ProcessUtils.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/LaunchToken.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kDesktopAppSource = "src/KeldoMiniDesktop.cpp";

// The frame owns the dialog and is never shown: the dialog has no task
// bar entry of its own.
int64_t FrameProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    return gui::DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

bool CDesktopApp::InitInstance(const StdString& commandLine) {
    // 1. The parent-exit monitor started with the program; the log is the
    // program folder's until the installation is known.
    const std::string programFolder = plat::GetProgramDir();
    Log::Init(programFolder + "log/", "desktop", "system.log");
    Log::Write(Log::kInfo, kDesktopAppSource, __LINE__, "HParentProcessExitMonitorThread::Init finished");
    // 2., 3. Common controls, COM, the graphics library and the
    // application's registry key have no counterpart here.
    // 4.
    CDesktopMainDlg::RegisterWindowClass();
    // 5. The launch token is the installation's.
    std::string root, token;
    if (!ResourceD::FindRoot(programFolder, &root) || !ReadLaunchToken(root, &token)) return false;
    const DesktopCommandLine line = DesktopCommandLine::Parse(commandLine, SysToWide(token));
    if (!line.valid) return false;
    // 6.
    ResourceD* resource = ResourceD::GetInstance();
    if (!resource->Init(commandLine)) return false;
    // The installation's font names (the program does not lie beside them).
    const std::string fonts = resource->GetRoot() + "fonts/keldo-fonts.conf";
    if (HFile::IsFileExist(fonts)) gui::LoadFontConfig(fonts);
    // 7. The hidden frame with the program icon.
    gui::WindowClass frameClass;
    frameClass.name = kFrameClassName;
    frameClass.proc = FrameProc;
    frameClass.instance = gui::GetProgramInstance();
    gui::RegisterClass(frameClass);
    const gui::WindowHandle frame =
        gui::CreateWindowEx(0, kFrameClassName, StdString(), gui::WS_OVERLAPPEDWINDOW, gui::CW_USEDEFAULT,
                            gui::CW_USEDEFAULT, gui::CW_USEDEFAULT, gui::CW_USEDEFAULT, 0, gui::GetProgramInstance(), nullptr);
    std::unique_ptr<gui::Image> bigIcon = gui::LoadIconResource(gui::GetProgramInstance(), kIconResource, 32, 32);
    std::unique_ptr<gui::Image> smallIcon = gui::LoadIconResource(gui::GetProgramInstance(), kIconResource, 16, 16);
    if (frame && bigIcon) gui::SendMessage(frame, gui::WM_SETICON, gui::ICON_BIG, reinterpret_cast<int64_t>(bigIcon.get()));
    if (frame && smallIcon)
        gui::SendMessage(frame, gui::WM_SETICON, gui::ICON_SMALL, reinterpret_cast<int64_t>(smallIcon.get()));
    // 8.
    CDesktopMainDlg dialog(frame, line.host, line.portText, line.userName);
    // 9.
    DeskFeatureLog::GetInstance()->Init(resource->GetRoot(), resource->GetHost(), resource->GetPort());
    // 10.
    dialog.DoModal();
    if (frame) gui::DestroyWindow(frame);
    return false;
}
