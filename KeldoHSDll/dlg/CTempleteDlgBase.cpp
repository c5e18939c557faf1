/*
 * Runs the window life of a settings page and gives derived pages the helpers they lay out with.
 * CreatePage makes the hidden child window and then calls OnInitDialog; MovePage, ShowPage and
 * InitDialog do nothing until that has succeeded. Size changes reach OnSize, which stretches the
 * control tree to the client area. Destruction ends in OnFinalMessage, which frees the tree and
 * clears m_bCreated, the flag the other calls test.
 */
#include "KeldoHSDll/dlg/CTempleteDlgBase.h"

#include "KeldoHSDll/utils/GlobalResource.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"

CTempleteDlgBase::CTempleteDlgBase() = default;

// The derived part is already gone here, so messages sent while the window is destroyed reach this
// class's overrides, not the derived page's.
CTempleteDlgBase::~CTempleteDlgBase() {
    if (m_bCreated && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

void CTempleteDlgBase::ArrangeControls() {}

int CTempleteDlgBase::GetTemplateID() const {
    return 0;
}

std::string CTempleteDlgBase::GetPageName() const {
    return std::string();
}

void CTempleteDlgBase::SetInitialFocus() {}

void CTempleteDlgBase::AppendPaths(const std::set<StdString>&) {}

void CTempleteDlgBase::CollectToStore() {}

bool CTempleteDlgBase::OnInitDialog() {
    return true;
}

gui::Size CTempleteDlgBase::GetTemplateSize() const {
    return gui::Size{0, 0};
}

void CTempleteDlgBase::Notify(UINotify&) {}

bool CTempleteDlgBase::CreatePage(plat::WindowHandle parent) {
    // A repeated call succeeds without a second window; the new parent is ignored.
    if (m_bCreated) return true;
    const gui::Size size = GetTemplateSize();
    // Hidden until ShowDlg shows it, as a modeless child dialog.
    if (!Create(parent, u"", gui::WS_CHILD | gui::WS_CLIPCHILDREN, 0, 0, 0, size.cx, size.cy)) return false;
    // Set before OnInitDialog so that code run from there already sees the page as created. The
    // result of OnInitDialog is not used.
    m_bCreated = true;
    OnInitDialog();
    return true;
}

void CTempleteDlgBase::MovePage(int x, int y, int width, int height) {
    if (m_bCreated) gui::MoveWindow(m_hWnd, x, y, width, height, true);
}

void CTempleteDlgBase::ShowPage(bool show) {
    if (!m_bCreated) return;
    gui::ShowWindow(m_hWnd, show ? gui::SW_SHOW : gui::SW_HIDE);
    gui::UpdateWindow(m_hWnd);
}

void CTempleteDlgBase::DestroyPage() {
    if (m_bCreated && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
    m_bCreated = false;
}

// Runs OnInitDialog again on the same window, so overrides must bear being repeated.
void CTempleteDlgBase::InitDialog() {
    if (m_bCreated) OnInitDialog();
}

int64_t CTempleteDlgBase::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    ExportScope scope;
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

int64_t CTempleteDlgBase::OnSize(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    gui::Rect client;
    if (m_root && gui::GetClientRect(m_hWnd, &client)) {
        // The root of the markup and the page's element in it.
        std::vector<UIControl*> sized{m_root};
        if (!m_root->GetChildren().empty()) sized.push_back(m_root->GetChildren().front());
        for (UIControl* c : sized) {
            c->Style().width = client.Width();
            c->Style().widthMode = UIStyle::kWidthPixels;
            c->Style().height = client.Height();
            c->Style().heightGiven = true;
        }
        LayOutAgain();
    }
    return WindowImplBase::OnSize(message, wParam, lParam, handled);
}

void CTempleteDlgBase::OnFinalMessage(gui::WindowHandle hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // The manager lets go of the tree before it is deleted, so it is not left with a dangling
    // root.
    m_manager.AttachRoot(nullptr);
    delete m_root;
    m_root = nullptr;
    m_hWnd = 0;
    m_bCreated = false;
}

UIControl* CTempleteDlgBase::FindControl(const std::string& name) const {
    return m_root ? m_root->FindByClass(name) : nullptr;
}

void CTempleteDlgBase::PlaceControl(UIControl* control, int x, int y, int width, int height) {
    if (!control) return;
    UIStyle& s = control->Style();
    s.left = x;
    s.top = y;
    // The style holds the content size: a box 100 wide with 12 of borders and paddings gets width
    // 88. The subtraction is done in 64 bits so it cannot overflow before the clamp.
    s.width = ClampToInt(static_cast<int64_t>(width) - s.HorizontalBorderPadding());
    s.widthMode = UIStyle::kWidthPixels;
    s.height = ClampToInt(static_cast<int64_t>(height) - s.VerticalBorderPadding());
    s.heightGiven = true;
}

void CTempleteDlgBase::LayOutAgain() {
    if (!m_root) return;
    m_root->ResetMeasure();
    m_root->Relayout(true);
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, false);
}

gui::WindowHandle CTempleteDlgBase::GetHost() const {
    return m_hWnd ? gui::GetParent(m_hWnd) : 0;
}
