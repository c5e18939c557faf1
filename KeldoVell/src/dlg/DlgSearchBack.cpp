/*
 * Draws the search box's back window and steers the input, result and option windows that lie with
 * it. Create makes the dialog, and OnInit, run by WM_INITDIALOG, loads options and skin, registers
 * the hot key, makes the other windows and places them all. After that, private messages and mouse
 * clicks decide in HandleDialogMessage which window is shown, parked or searched. HideAll keeps
 * the windows for the next Show, whereas Destroy ends them and then frees their objects.
 */
#include "KeldoVell/src/dlg/DlgSearchBack.h"

#include <cstdlib>

#include "KeldoVell/src/dao/SearchItemDao.h"
#include "KeldoVell/src/dao/SearchOptions.h"
#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/dlg/DlgSearchFront.h"
#include "KeldoVell/src/dlg/DlgSearchOption.h"
#include "KeldoVell/src/dlg/DlgSearchResult.h"
#include "KeldoVell/src/dto/SearchItemDto.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/HotKey.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Paint.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kLogSource = "src\\dlg\\DlgSearchBack";
const char* const kFrontLogSource = "src\\dlg\\DlgSearchFront";
const char16_t* const kSearchBoxClass = u"KeldoVellSearchBox";
}  // namespace

// The static makes the registration run once, at the first call; a failure is remembered too, and
// each later call then returns an empty name.
StdString SearchBoxWindowClass() {
    static const bool registered = gui::RegisterDialogClass(StdString(kSearchBoxClass));
    return registered ? StdString(kSearchBoxClass) : StdString();
}

DlgSearchBack::DlgSearchBack(const GlobalFun* global, SearchOptions* options, SearchItemDao* dao)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_pOptions(options ? options : SearchOptions::GetInstance()),
      m_pDao(dao ? dao : SearchItemDao::GetInstance()) {}

DlgSearchBack::~DlgSearchBack() {
    Destroy();
}

// Decides on pairs of presses. From 0, a press at 1000 is stored and gives false; one at 1100, if
// kDoublePressMs allows 100, gives true. A time smaller than the stored one, as after a wrap of
// the clock, counts as a first press.
bool DlgSearchBack::IsSecondPress(uint64_t& lastPress, uint64_t now) {
    if (lastPress != 0 && now >= lastPress && now - lastPress <= kDoublePressMs) {
        // Forgetting the pair keeps a third quick press from counting as a second one again.
        lastPress = 0;
        return true;
    }
    lastPress = now;
    return false;
}

// The absolute value keeps the corner inside a work area that is too small: if the area is 40
// narrower than the box, the box starts 20 to the right of its left edge, not 20 to the left.
gui::Rect DlgSearchBack::CentredIn(const gui::Rect& work) {
    const int left = work.left + std::abs(work.Width() - kWidth) / 2;
    const int top = work.top + std::abs(work.Height() - kHeight) / 2;
    return gui::Rect::FromXYWH(left, top, kWidth, kHeight);
}

bool DlgSearchBack::Create() {
    if (m_hWnd) return true;
    // The desktop launcher's window owns the box when it is one of ours.
    gui::WindowHandle owner = DesktopWindowInfo::GetInstance()->GetHandle();
    // The recorded window may be gone by now, and a window cannot be created with an owner that no
    // longer exists; the box is then made without one.
    if (owner && !gui::IsWindow(owner)) owner = 0;
    gui::DialogTemplate t;
    t.className = SearchBoxWindowClass();
    t.style = gui::WS_POPUP;
    t.exStyle = gui::WS_EX_TOOLWINDOW | gui::WS_EX_LAYERED;
    // OnInit runs inside this call, so the input, result and option objects exist when it returns.
    m_hWnd = gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), t, owner, &gui::ObjectDialogProc<DlgSearchBack>,
                                    reinterpret_cast<int64_t>(this));
    return m_hWnd != 0;
}

// The order matters: the options are loaded before the option window is made from them, and
// Reposition comes last because it moves the windows made in step 6.
void DlgSearchBack::OnInit() {
    // 1.
    gui::SetWindowText(m_hWnd, m_pGlobal->GetText(u"search.dlg.cloud_search"));
    m_pGlobal->SetWindowIcon(m_hWnd);
    // 2.
    m_pOptions->Load(Utf8ToWString(m_pGlobal->GetExeDir() + "userdata/search_cloud.ini"));
    // 3.
    LoadSkin();
    // 4.
    m_nHotKeyAtom = gui::GlobalFindAtom(kHotKeyAtomName);
    if (!m_nHotKeyAtom) m_nHotKeyAtom = gui::GlobalAddAtom(kHotKeyAtomName);
    // The hot key is Ctrl with no other key, which is why OnHotKey waits for two presses. A
    // failure is only logged, and the box still opens through Show.
    m_bHotKeyRegistered = gui::RegisterHotKey(m_hWnd, m_nHotKeyAtom, gui::MOD_CONTROL, 0);
    if (!m_bHotKeyRegistered) Log::Write(Log::kError, kLogSource, __LINE__, "RegisterHotKey error");
    // 5.
    m_pLabelFont = CreateGdiFont(0, 16, u"微软雅黑");
    m_pHand = gui::LoadCursor(gui::IDC_HAND);
    // 6.
    m_pFront = std::make_unique<DlgSearchFront>(m_pGlobal);
    m_pFront->Create(m_hWnd);
    m_pResult = std::make_unique<DlgSearchResult>(m_pGlobal, m_pDao);
    m_pResult->Create(m_hWnd);
    m_pOption = std::make_unique<DlgSearchOption>(m_pGlobal, m_pOptions);
    m_pOption->Create(m_hWnd);
    // 7.
    Reposition();
}

// The skin's own picture is used only when the skin names one and the file exists. The default
// path is returned without such a test, so its picture may fail to load; Paint tests each picture
// before drawing it.
std::string DlgSearchBack::SkinImagePath(const char* key, const char* fallback) const {
    const std::string skin = WideToUtf8(SkinXmlDao::GetInstance()->GetItemName(key));
    if (!skin.empty() && HFile::IsFileExist(skin)) return skin;
    return m_pGlobal->GetExeDir() + "skins/default/" + fallback;
}

void DlgSearchBack::LoadSkin() {
    m_pBackground = gui::Image::FromFile(SkinImagePath("SetSearch", "setSearch.png"));
    m_pClose = gui::Image::FromFile(SkinImagePath("SearchClose", "SearchClose.png"));
    m_pCheckOn = gui::Image::FromFile(SkinImagePath("checkboxselect", "checkboxselect.png"));
    m_pCheckOff = gui::Image::FromFile(SkinImagePath("checkboxunselect", "checkboxunselect.png"));
    m_nSkinColor = SkinXmlDao::GetInstance()->GetColor();
    // Skin colour 0 gives black text and any other colour white text.
    m_nTextArgb = m_nSkinColor != 0 ? 0xFFFFFFFF : 0xFF000000;
}

void DlgSearchBack::ReloadSkin() {
    if (!m_hWnd) return;
    LoadSkin();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void DlgSearchBack::Reposition() {
    // The width kWidth also marks that no monitor has been taken yet, so the first one replaces it
    // even when it is not the primary. A primary monitor later in the list replaces that one
    // again. With no monitor at all the box goes to 0, 0.
    gui::Rect work = gui::Rect::FromXYWH(0, 0, kWidth, kHeight);
    for (const gui::MonitorInfo& m : gui::GetMonitors())
        if (m.primary || work.Width() == kWidth) work = m.work;
    m_rcWindow = CentredIn(work);
    gui::SetWindowPos(m_hWnd, 0, m_rcWindow.left, m_rcWindow.top, kWidth, kHeight,
                      gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    if (m_pFront)
        gui::SetWindowPos(m_pFront->GetHwnd(), 0, m_rcWindow.left, m_rcWindow.top, kWidth, kHeight,
                          gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    if (m_pResult) m_pResult->SetPosition(m_rcWindow);
    if (m_pOption)
        gui::SetWindowPos(m_pOption->GetHwnd(), 0, m_rcWindow.left + 10, m_rcWindow.top + 65, DlgSearchOption::kWidth,
                          DlgSearchOption::kHeight, gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
}

void DlgSearchBack::Show() {
    if (!m_hWnd && !Create()) return;
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    gui::ShowWindow(m_pFront->GetHwnd(), gui::SW_SHOW);
    // The input window is brought forward and not the back, because it holds the edit box that is
    // to get the typing.
    gui::SetForegroundWindow(m_pFront->GetHwnd());
    if (m_pResult->IsShown()) m_pResult->MoveToFrame();
    if (m_pOption->IsShown())
        gui::SetWindowPos(m_pOption->GetHwnd(), gui::HWND_TOP, 0, 0, 0, 0,
                          gui::SWP_NOMOVE | gui::SWP_NOSIZE | gui::SWP_NOACTIVATE | gui::SWP_SHOWWINDOW);
    FocusInput();
    // 0 to -1 selects the whole text, so that typing replaces the previous key.
    gui::SendMessage(m_pFront->GetEdit(), gui::EM_SETSEL, 0, -1);
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void DlgSearchBack::FocusInput() {
    const gui::WindowHandle edit = m_pFront ? m_pFront->GetEdit() : 0;
    if (!edit) {
        Log::Write(Log::kError, kLogSource, __LINE__, "SetFocus error");
        return;
    }
    gui::SetFocus(edit);
    // Read back because the focus may not have moved; that is logged and the box stays open.
    if (gui::GetFocus() != edit) Log::Write(Log::kError, kLogSource, __LINE__, "SetFocus error");
}

void DlgSearchBack::HideAll() {
    if (!m_hWnd) return;
    gui::ShowWindow(m_pFront->GetHwnd(), gui::SW_HIDE);
    if (!m_pFront->GetEdit()) Log::Write(Log::kError, kFrontLogSource, __LINE__, "EnableWindow fail");
    // The edit box is disabled while the options are open, so a box closed in that state would
    // otherwise come back without taking input.
    gui::EnableWindow(m_pFront->GetEdit(), true);
    if (m_pResult->IsShown()) m_pResult->Park();
    if (m_pOption->IsShown()) {
        m_pOption->SetShown(false);
        gui::ShowWindow(m_pOption->GetHwnd(), gui::SW_HIDE);
    }
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

void DlgSearchBack::Destroy() {
    // The WM_DESTROY handler asks the three objects for their windows, so they may be freed only
    // after this call.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
    m_hWnd = 0;
    m_pOption.reset();
    m_pResult.reset();
    m_pFront.reset();
}

// The time is widened before 1 is added, so the largest 32-bit value becomes 4294967296 and not 0,
// which would read as no press.
void DlgSearchBack::OnHotKey(uint64_t id, uint32_t time) {
    if (!m_bHotKeyRegistered || id != m_nHotKeyAtom) return;
    // Only "false" turns the hot key off; with any other value it works, and Paint shows the box
    // as checked.
    if (m_pOptions->GetHotkey() == u"false") return;
    // 0 means no press remembered: count from 1.
    if (IsSecondPress(m_nLastPress, static_cast<uint64_t>(time) + 1)) Show();
}

// Does nothing without a shown result list. Enter goes to the DAO, which holds the selection, and
// the two arrow keys are passed on to the list's window.
void DlgSearchBack::OnKeyUp(uint64_t key) {
    if (!m_pResult->IsShown()) return;
    if (key == gui::VK_RETURN)
        m_pDao->OpenSelected();
    else if (key == gui::VK_UP || key == gui::VK_DOWN)
        gui::SendMessage(m_pResult->GetHwnd(), gui::WM_KEYUP, key, 0);
}

void DlgSearchBack::OnLeftButtonUp(gui::Point client) {
    if (m_rcOption.Contains(client)) {
        gui::SetForegroundWindow(m_hWnd);
        FocusInput();
        m_pResult->Park();
        m_pResult->SetShown(false);
        // Above the back it was brought forward with, as an owned window is.
        gui::SetWindowPos(m_pOption->GetHwnd(), gui::HWND_TOP, 0, 0, 0, 0,
                          gui::SWP_NOMOVE | gui::SWP_NOSIZE | gui::SWP_NOACTIVATE | gui::SWP_SHOWWINDOW);
        m_pOption->SetShown(true);
        // Both SEARCHBOX_MSG_OPTIONS_DONE and HideAll enable the edit box again; any further way
        // to close the options has to do it too.
        gui::EnableWindow(m_pFront->GetEdit(), false);
    } else if (m_rcClose.Contains(client)) {
        HideAll();
    } else if (m_rcCheck.Contains(client)) {
        m_pOptions->SetHotkey(m_pOptions->GetHotkey() == u"true" ? u"false" : u"true");
        if (m_pOptions->Save()) gui::InvalidateRect(m_hWnd, nullptr, false);
    } else {
        gui::SetForegroundWindow(m_hWnd);
        FocusInput();
    }
}

int64_t DlgSearchBack::HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    // Stored here because OnInit needs the handle while CreateDialogParam has not returned it yet.
    if (message == gui::WM_INITDIALOG) m_hWnd = hwnd;
    switch (message) {
        case gui::WM_INITDIALOG: OnInit(); return 0;
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: Paint(); return 1;
        case gui::WM_SETTINGCHANGE: Reposition(); return 1;
        case gui::WM_HOTKEY: OnHotKey(wParam, gui::GetMessageTime()); return 1;
        // This message carries no mouse position, so it is asked for and converted to client
        // coordinates. The 1 in DWLP_MSGRESULT stops further handling, which would set the
        // window's default cursor again.
        case gui::WM_SETCURSOR: {
            gui::Point p;
            gui::GetCursorPos(&p);
            gui::ScreenToClient(m_hWnd, &p);
            if (!(m_rcClose.Contains(p) || m_rcOption.Contains(p) || m_rcCheck.Contains(p)) || !m_pHand) return 0;
            gui::SetCursor(m_pHand);
            gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        }
        case gui::WM_LBUTTONUP: OnLeftButtonUp({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        case gui::WM_KEYUP: OnKeyUp(wParam); return 1;
        case SEARCHBOX_MSG_EMPTY_KEY:
            SetCurrentSearchKey(StdString());
            m_pResult->SetShown(false);
            m_pResult->Park();
            return 1;
        case SEARCHBOX_MSG_OPTIONS_DONE: {
            const gui::Rect label{10, 68, 410, 93};
            gui::InvalidateRect(m_hWnd, &label, false);
            m_pDao->SelectDefault();
            m_pDao->SetLastPoint({static_cast<int>(wParam), static_cast<int>(lParam)});
            gui::EnableWindow(m_pFront->GetEdit(), true);
            // The key still in the edit box is searched again, as the options may have changed;
            // with an empty one the list stays as it is.
            if (!m_pFront->GetInputKey().IsEmpty()) {
                m_pResult->SetShown(true);
                m_pResult->StartSearch(m_pFront->GetInputKey());
                m_pResult->MoveToFrame();
            }
            return 1;
        }
        case SEARCHBOX_MSG_KEY_CHANGED: {
            const StdString key = m_pFront->GetInputKey();
            // A single space starts no search and leaves the list alone.
            if (key == u" ") return 1;
            if (!m_pResult->IsShown()) {
                m_pResult->SetShown(true);
                m_pResult->MoveToFrame();
            }
            m_pResult->StartSearch(key);
            return 1;
        }
        case SEARCHBOX_MSG_FOCUS_INPUT:
            gui::SetForegroundWindow(m_hWnd);
            FocusInput();
            return 1;
        case SEARCHBOX_MSG_ROW_OPENED: HideAll(); return 1;
        // Swallowed, so that a close request such as Alt+F4 does not end the window; Destroy does
        // that.
        case gui::WM_CLOSE: return 1;
        case gui::WM_DESTROY:
            // Done while the window still exists and before the atom is deleted, since the atom is
            // the hot key's id.
            if (m_bHotKeyRegistered && !gui::UnregisterHotKey(m_hWnd, m_nHotKeyAtom))
                Log::Write(Log::kError, kLogSource, __LINE__, "UnregisterHotKey error");
            m_bHotKeyRegistered = false;
            if (m_nHotKeyAtom) gui::GlobalDeleteAtom(m_nHotKeyAtom);
            m_nHotKeyAtom = 0;
            m_pDao->Exit();
            // The windows go now; their objects stay until this one goes
            // (code up the stack may still use them).
            for (gui::WindowHandle child : {m_pOption ? m_pOption->GetHwnd() : 0, m_pResult ? m_pResult->GetHwnd() : 0,
                                            m_pFront ? m_pFront->GetHwnd() : 0})
                if (child && gui::IsWindow(child)) gui::DestroyWindow(child);
            return 1;
        default: return 0;
    }
}

void DlgSearchBack::Paint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &ps);
    if (canvas) {
        // Colour 0 has alpha 0, so whatever the pictures and texts do not cover stays transparent.
        canvas->Clear(0);
        if (m_pBackground) canvas->DrawImage(*m_pBackground, gui::RectF(m_rcBackground));
        if (m_pClose) canvas->DrawImage(*m_pClose, gui::RectF(m_rcClose));
        const gui::Image* check = m_pOptions->GetHotkey() == u"false" ? m_pCheckOff.get() : m_pCheckOn.get();
        if (check) canvas->DrawImage(*check, gui::RectF(m_rcCheck));
        if (m_pLabelFont) {
            gui::TextFormat right;
            right.horizontal = gui::TextAlign::kFar;
            right.noWrap = true;
            right.endEllipsis = true;
            canvas->DrawText(m_pGlobal->GetText(u"search.dlg.option"), *m_pLabelFont, m_nTextArgb,
                             gui::RectF(m_rcOption), right);
            gui::TextFormat left;
            left.noWrap = true;
            left.endEllipsis = true;
            canvas->DrawText(kProductName, *m_pLabelFont, m_nTextArgb, gui::RectF(m_rcProduct), left);
            // The label over a one-pixel shadow of the other colour.
            const StdString label = m_pGlobal->GetText(u"search.dlg.openhotkeyornot");
            const gui::Color skin = SkinXmlDao::ToGuiColor(m_nSkinColor);
            const gui::Color shadow = m_nSkinColor == 0xFFFFFF ? 0xFF000000 : 0xFFFFFFFF;
            canvas->DrawText(label, *m_pLabelFont, shadow, gui::RectF(m_rcCheckLabel.Offset(1, 1)), left);
            canvas->DrawText(label, *m_pLabelFont, skin, gui::RectF(m_rcCheckLabel), left);
        }
    }
    gui::EndPaint(m_hWnd, &ps);
    // UpdateLayeredWindow works only on a window with this style, so it is put back if it was
    // lost.
    if ((gui::GetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE) & gui::WS_EX_LAYERED) == 0)
        gui::SetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE,
                              gui::GetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE) | gui::WS_EX_LAYERED);
    const gui::Point position{m_rcWindow.left, m_rcWindow.top};
    const gui::Size size{kWidth, kHeight};
    // Comes after EndPaint, when the drawing is finished. The position goes along with it, so a
    // repaint also puts the window at m_rcWindow; 255 adds no transparency to the picture's own.
    gui::UpdateLayeredWindow(m_hWnd, &position, &size, 255);
}
