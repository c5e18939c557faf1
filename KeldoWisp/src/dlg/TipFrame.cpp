/*
 * Shows the total download speed in a small window that stays on top. Show makes the window on
 * first use, puts it at the stored or default place and gives its handle to the task DAO; each
 * TIPFRAME_MSG_REFRESH then makes RefreshSpeed read the total and update the panels. A fast total
 * without a speed limit leads on to CheckProcessorHint, which may open a hint beside the tip area,
 * and HideHint closes it again; both resize the window through FitToContent. The controls are
 * found on windowinit, and loading, placing and saving share one position store.
 */
#include "KeldoWisp/src/dlg/TipFrame.h"

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/TipFramePositionStore.h"
#include "KeldoWisp/src/menu/MenuTipFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kTipSource = "dlg/TipFrame";
constexpr const char16_t* kTipFrameName = u"KeldoWispTipFrame";
constexpr uint8_t kOpaque = 255;
constexpr int kLayered = 1;

int MeterLoad() {
    // The first measurement of the process needs a sample before it.
    static CpuUsageMeter meter;
    return meter.GetUsage();
}

int (*g_loadSource)() = nullptr;

plat::WindowHandle MainWindow() {
    return plat::FindWindow(kWispClassName, nullptr);
}

}  // namespace

TipFrame::TipFrame() = default;

TipFrame::~TipFrame() {
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) return;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    // Taken back before the window is destroyed, so that the DAO does not hold the handle of a
    // dead window.
    dao->SetTipFrameWindow(0);
    // No owner takes the window along: it goes with its object.
    gui::DestroyWindow(m_hWnd);
}

void TipFrame::SetProcessorLoadSource(int (*source)()) {
    g_loadSource = source;
}

// The stored position is loaded while the window is being made, so PlaceTipFrame, called later by
// Show, already has it.
int64_t TipFrame::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetLayeredMarker(kLayered);
    m_manager.SetBlendAlpha(kOpaque);
    // Showing contents while dragging is the window manager's choice here.
    TipFramePositionStore::GetInstance()->Load(GlobalResource::GetInstance()->GetRootPath() +
                                               "userdata/tipframe_wnd.ini");
    return 0;
}

bool TipFrame::Show() {
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) {
        m_hWnd = 0;
        if (!Create(0, kTipFrameName, gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_TOOLWINDOW, 0, 0,
                    kCreateSize, kCreateSize))
            return false;
        // Must come before PlaceTipFrame, whose default place is worked out from the window's real
        // width, not from kCreateSize.
        m_manager.ResizeToRoot();
    }
    PlaceTipFrame();
    DownloadTaskDao::GetInstance()->SetTipFrameWindow(m_hWnd);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    return true;
}

void TipFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    // HideHint uses both hint panels without a test, so a click is dropped here if either is
    // missing.
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender || !m_hintLeft || !m_hintRight) return;
    const std::string& cls = msg.sender->GetClass();
    if (cls == "setcpu") {
        // Posted, so the hint closes at once instead of waiting until the main window is done with
        // the request.
        if (plat::WindowHandle main = MainWindow()) plat::PostMessage(main, WISP_MSG_SPEED_LIMIT_SETTINGS, 0, 0);
        HideHint();
    } else if (cls == "ignoreset") {
        HideHint();
    }
}

void TipFrame::OnWindowInit() {
    m_speedNum = m_manager.FindControlByClass("speedNum");
    m_staticPanel = m_manager.FindControlByClass("kpgdlstaticpanel");
    m_dynamicPanel = m_manager.FindControlByClass("kpgdldynamicpanel");
    m_tipArea = m_manager.FindControlByClass("tipframe");
    m_hintLeft = m_manager.FindControlByClass("cputoomuch");
    m_hintRight = m_manager.FindControlByClass("cputoomuchright");
    GlobalResource* global = GlobalResource::GetInstance();
    if (UIControl* root = m_manager.GetRoot()) {
        const std::pair<const char*, const char16_t*> texts[] = {
            {"cputext", u"keldowisp.task.cputoomuch"},
            {"setcpu", u"keldowisp.task.setspeednum"},
            {"ignoreset", u"keldowisp.task.ignore"},
        };
        for (const auto& t : texts)
            for (UIControl* c : root->FindAllByClass(t.first)) c->SetText(global->GetText(t.second));
    }
    if (m_tipArea) m_tipArea->SetTitle(global->GetText(u"keldowisp.caption.title"));
    ComputeCaptionRect();
    if (!m_menu) m_menu = std::make_unique<MenuTipFrame>(m_hWnd);
}

// The manager is given the tip area's box as it is now, so this has to run again whenever the
// layout moves the area; FitToContent does it last.
void TipFrame::ComputeCaptionRect() {
    if (m_tipArea) m_manager.SetCaptionRect(m_tipArea->GetPos());
}

int64_t TipFrame::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    return CaptionHitTest(m_manager, m_hWnd, lParam, {"s_close", "setcpu", "ignoreset"});
}

int64_t TipFrame::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case TIPFRAME_MSG_REFRESH: RefreshSpeed(); return 0;
        case gui::WM_NCLBUTTONDBLCLK:
            if (plat::WindowHandle main = MainWindow()) plat::SendMessage(main, WISP_MSG_ACTIVATE, 0, 0);
            return 0;
        case gui::WM_NCRBUTTONDOWN:
        case gui::WM_NCRBUTTONUP:
            // The window layer hands on no non-client release: the press
            // opens the menu (a release that comes finds it open).
            if (m_menu && !(m_menu->GetHWND() && gui::IsWindowVisible(m_menu->GetHWND())))
                m_menu->UpdateItems(nullptr, std::string(), {}, 0, 0);
            return 0;
        case gui::WM_NCMOUSEMOVE:
            // All input over the tip area is non-client: its tooltip is
            // given for the area's box by hand.
            if (m_tipArea && !m_tipArea->GetTitle().IsEmpty()) m_tipArea->ShowTooltip(gui::TTM_ADDTOOLW);
            return 0;
        case gui::WM_SETTINGCHANGE: {
            gui::Rect r;
            // A position that differs from the last placed one means the window was moved since.
            // It is saved first, as PlaceTipFrame goes by the store and would otherwise put the
            // window back: placed at 1600,30 and dragged to 900,400 on a large enough screen, it
            // stays at 900,400.
            if (gui::GetWindowRect(m_hWnd, &r) && (r.left != m_placedLeft || r.top != m_placedTop)) SavePosition();
            PlaceTipFrame();
            return 0;
        }
        default: break;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void TipFrame::SavePosition() {
    gui::Rect r;
    if (!m_hWnd || !gui::GetWindowRect(m_hWnd, &r)) return;
    TipFramePositionStore* store = TipFramePositionStore::GetInstance();
    store->SetLeft(r.left);
    store->SetTop(r.top);
    store->SetWidth(r.Width());
    store->SetHeight(r.Height());
    store->SetBerthState(m_berthState);
    if (!store->Save()) Log::Write(Log::kError, kTipSource, __LINE__, "Write tipframe_wnd.ini error");
}

void TipFrame::PlaceTipFrame() {
    gui::Rect r;
    if (!gui::GetWindowRect(m_hWnd, &r)) return;
    const int width = r.Width(), height = r.Height();
    TipFramePositionStore* store = TipFramePositionStore::GetInstance();
    const gui::Size screen = gui::GetScreenSize();
    int left = store->GetLeft(), top = store->GetTop();
    // A Left or Top of 0 or less counts as no stored place. On a screen 1920 wide the greatest
    // Left accepted is 1640, as 1640 + 280 = 1920.
    if (!(left > 0 && top > 0 && left + kVisibleWidth <= screen.cx && top <= screen.cy)) {
        // The task bar's side here is the primary monitor's work area.
        gui::Rect work{0, 0, screen.cx, screen.cy};
        GetPrimaryWorkArea(&work);
        top = work.top + kDefaultTop;
        // With a work area from 0,0 to 1920,1040 and a window 100 wide, the default is Left 1770
        // and Top 30.
        left = work.right - width - kDefaultRightGap;
        store->SetLeft(left);
        store->SetTop(top);
        store->SetWidth(width);
        store->SetHeight(height);
        if (!store->Save()) Log::Write(Log::kError, kTipSource, __LINE__, "Write tipframe_wnd.ini error");
    }
    m_placedLeft = left;
    m_placedTop = top;
    gui::MoveWindow(m_hWnd, left, top, width, height, true);
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
}

void TipFrame::RefreshSpeed() {
    if (!m_speedNum || !m_staticPanel || !m_dynamicPanel) return;
    const int64_t speed = DownloadTaskDao::GetInstance()->GetTotalSpeed();
    // Comes before the test for an unchanged speed, so that a steady fast download still has the
    // processor checked.
    if (speed > kFastSpeed && BasicSetDao::GetInstance()->GetSettings().basic.isusectrlrate != "true")
        CheckProcessorHint();
    if (speed == m_lastSpeed) return;
    std::string text = FormatFileSize(static_cast<uint64_t>(speed < 0 ? 0 : speed)) + "/S";
    // Long texts lose their decimal: "1023.5KB/S" becomes "1023KB/S".
    const size_t dot = text.find('.');
    if (text.size() >= 10 && dot != std::string::npos && dot > 0 && text.size() - dot > 2) text.erase(dot, 2);
    if (speed == 0) {
        m_dynamicPanel->Hide();
        m_staticPanel->Show();
    } else {
        m_staticPanel->Hide();
        m_dynamicPanel->Show();
    }
    m_speedNum->SetText(SysToWide(text));
    m_lastSpeed = speed;
}

void TipFrame::CheckProcessorHint() {
    if (!m_hintLeft || !m_hintRight || !m_tipArea) return;
    // Offered once a run.
    if (!m_tipArea->GetAttribute("isspeedremind").empty()) return;
    // Measured only after the cheaper tests. The mark is set only when a hint is shown, so a load
    // of 75 or less leaves the offer open for a later refresh.
    const int load = g_loadSource ? g_loadSource() : MeterLoad();
    if (load <= kBusyPercent) return;
    gui::Rect r;
    gui::GetWindowRect(m_hWnd, &r);
    // On a screen 1920 wide, a window at 1000 is past the middle, 960, and gets the left hint,
    // where there is more room.
    const bool onTheLeft = r.left > gui::GetScreenSize().cx / 2;
    (onTheLeft ? m_hintLeft : m_hintRight)->Show();
    m_tipArea->SetAttribute("isspeedremind", "1", false);
    // The hint is shown before this call because FitToContent counts visible children only. A hint
    // on the right needs no move.
    FitToContent(onTheLeft ? (m_hintLeft->GetPos().width) : 0);
}

void TipFrame::HideHint() {
    m_hintLeft->Hide();
    m_hintRight->Hide();
    // A negative shift moves the window back to the right; if no hint had shifted it, it stays.
    FitToContent(m_hintShifted ? -m_hintLeft->GetBox().width : 0);
}

void TipFrame::FitToContent(int shiftLeft) {
    UIControl* root = m_manager.GetRoot();
    UIControl* row = m_tipArea ? m_tipArea->GetParent() : nullptr;
    if (!root || !row) return;
    // The row of the hint and the tip area is as wide as what it shows.
    int width = 0;
    for (UIControl* c : row->GetChildren())
        if (c->IsVisible()) width += c->GetPos().width;
    // A tip area of 100 and a hint of 200 give 300 for both row and root; ResizeToRoot then fits
    // the window to the root.
    row->SetCss("width", std::to_string(width) + "px");
    root->SetCss("width", std::to_string(width) + "px");
    gui::Rect r;
    gui::GetWindowRect(m_hWnd, &r);
    // A hint on the left grows the window to the left: the tip area stays
    // where the user put it, and the hint stays on the screen.
    if (shiftLeft != 0) gui::MoveWindow(m_hWnd, r.left - shiftLeft, r.top, r.Width(), r.Height(), false);
    // A shift of 200 takes a window from 1500 to 1300. Only a positive shift sets the flag, so
    // hiding the hint clears it and a second HideHint does not move the window.
    m_hintShifted = shiftLeft > 0;
    m_manager.ResizeToRoot();
    ComputeCaptionRect();
}
