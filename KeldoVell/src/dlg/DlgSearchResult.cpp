/*
 * Runs the popup that lists search results under the search box. Rows, selection and searching
 * live in the SearchItemDao; this window passes mouse and key input to it, has it draw the rows,
 * and repaints when it reports a change. Row count messages set the height through HeightFor, and
 * a row opened message is passed on to the owner window. The window is created parked off the
 * screen, then moved to m_rcFrame or parked again, so the frame must be set before MoveToFrame.
 * Create must come first, since the other steps use m_hWnd.
 */
#include "KeldoVell/src/dlg/DlgSearchResult.h"

#include <algorithm>

#include "KeldoVell/src/dao/SearchItemDao.h"
#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/dto/SearchItemDto.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Tooltip.h"

DlgSearchResult::DlgSearchResult(const GlobalFun* global, SearchItemDao* dao) : m_pGlobal(global), m_pDao(dao) {}

// The rows' tooltip handles are cleared first, so that SearchItemDto does not keep handles of
// windows that are about to be destroyed. The IsWindow test covers a window that is already gone,
// for example together with its owner.
DlgSearchResult::~DlgSearchResult() {
    SearchItemDto::SetTooltip(0, 0);
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

// Two rows or fewer take 65, three take 95, and each further row adds 50: five rows give 50 * 2 +
// 95 = 195. With substitute, a count of 0 or 12 is treated as 2 and gives 65; without it, the
// count is used as passed.
int DlgSearchResult::HeightFor(int rows, bool substitute) {
    if (substitute && (rows < 2 || rows > 8)) rows = 2;
    return 50 * std::max(rows - 3, 0) + (rows > 2 ? 95 : 65);
}

bool DlgSearchResult::Create(gui::WindowHandle owner) {
    m_hOwner = owner;
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP;
    t.exStyle = gui::WS_EX_TOOLWINDOW;
    // The object travels as the creation parameter, which lets the shared dialog procedure find it
    // and call HandleDialogMessage.
    m_hWnd = gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), t, owner, &gui::ObjectDialogProc<DlgSearchResult>,
                                    reinterpret_cast<int64_t>(this));
    return m_hWnd != 0;
}

int64_t DlgSearchResult::HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam,
                                             int64_t lParam) {
    // CreateDialogParam has not returned yet when this message arrives, so Create has not stored
    // the handle; the set-up below already needs it.
    if (message == gui::WM_INITDIALOG) m_hWnd = hwnd;
    switch (message) {
        case gui::WM_INITDIALOG: {
            m_pBackground = gui::Image::FromFile(m_pGlobal->GetExeDir() + "images/search/background.png");
            m_pDao->Init();
            // One tool over the whole window; the rows set its rectangle and text.
            m_hTooltip = gui::CreateWindowEx(gui::WS_EX_TOPMOST, gui::TOOLTIPS_CLASS, StdString(),
                                             gui::WS_POPUP | gui::TTS_NOPREFIX | gui::TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                                             m_pGlobal->GetInstanceHandle(), nullptr);
            if (m_hTooltip) {
                gui::ToolInfo info;
                info.flags = gui::TTF_SUBCLASS;
                info.hwnd = m_hWnd;
                info.id = 1;
                info.text = u"";
                gui::SendMessage(m_hTooltip, gui::TTM_ADDTOOLW, 0, reinterpret_cast<int64_t>(&info));
            }
            // The rows get both handles: the tooltip to send to, and the window that, with id 1,
            // identifies the tool registered above. If the tooltip could not be created, the
            // handle passed is 0.
            SearchItemDto::SetTooltip(m_hTooltip, m_hWnd);
            m_pDao->SetHwnd(m_hWnd);
            gui::SetWindowPos(m_hWnd, 0, kParkedX, kParkedY, 1, 1, gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
            // Shown without activation, so the keyboard focus stays where it is. From here on,
            // showing and hiding are just moves between the parking place and the frame.
            gui::ShowWindow(m_hWnd, gui::SW_SHOWNA);
            return 1;
        }
        // A dialog procedure hands back a message result through DWLP_MSGRESULT. The 1 says the
        // background is done, which avoids flicker, as Paint clears the whole canvas itself.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: Paint(); return 1;
        case gui::WM_MOUSEMOVE: {
            gui::TrackMouseEventInfo track;
            track.flags = gui::TME_LEAVE;
            track.hwnd = m_hWnd;
            gui::TrackMouseEvent(track);
            // While the left button is held the hover row does not follow the pointer. Otherwise
            // the position goes over in client and in screen coordinates, and a repaint follows
            // only if OnMouseMove reports a change.
            if (!(wParam & gui::MK_LBUTTON)) {
                const gui::Point client{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
                gui::Point screen = client;
                gui::ClientToScreen(m_hWnd, &screen);
                if (m_pDao->OnMouseMove(client, screen)) gui::InvalidateRect(m_hWnd, nullptr, false);
            }
            return 1;
        }
        case gui::WM_LBUTTONUP: m_pDao->ClickAt(gui::Point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        case gui::WM_KEYUP: {
            bool moved = false;
            if (wParam == gui::VK_RETURN)
                m_pDao->OpenSelected();
            else if (wParam == gui::VK_UP)
                moved = m_pDao->SelectPrev();
            else if (wParam == gui::VK_DOWN)
                moved = m_pDao->SelectNext();
            if (moved) gui::InvalidateRect(m_hWnd, nullptr, false);
            return 1;
        }
        case SEARCHBOX_MSG_ROWS_CHANGED: OnRowsChanged(static_cast<int>(wParam)); return 1;
        case SEARCHBOX_MSG_ROW_OPENED:
            if (m_hOwner) gui::SendMessage(m_hOwner, SEARCHBOX_MSG_ROW_OPENED, 0, 0);
            return 1;
        default: return 0;
    }
}

// The frame starts 20 above the back window's lower edge, so the two overlap. With back.bottom at
// 300 and three rows, it runs from 280 to 375. The background picture is made 5 larger than the
// frame in both directions. A window that is not shown gets its new frame without being moved.
void DlgSearchResult::SetPosition(const gui::Rect& back) {
    const int height = HeightFor(m_pDao->GetItemCount(), true);
    m_rcFrame = gui::Rect::FromXYWH(back.left, back.bottom - 20, back.Width(), height);
    m_rcBackground = gui::Rect::FromXYWH(0, 0, back.Width() + 5, height + 5);
    m_pDao->SetFrame(m_rcFrame);
    if (m_bShown && m_hOwner && gui::IsWindowVisible(m_hOwner)) MoveToFrame();
}

void DlgSearchResult::OnRowsChanged(int rows) {
    // Only the bottom edge moves, so the list grows downwards from a fixed top. A count outside 1
    // to 8 keeps the last frame, yet the rows are still repainted.
    if (rows >= 1 && rows <= 8) {
        const int height = HeightFor(rows, false);
        m_rcFrame.bottom = m_rcFrame.top + height;
        m_rcBackground = gui::Rect::FromXYWH(0, 0, m_rcFrame.Width() + 5, height + 5);
        if (m_bShown) MoveToFrame();
    }
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void DlgSearchResult::MoveToFrame() {
    gui::SetWindowPos(m_hWnd, gui::HWND_TOP, m_rcFrame.left, m_rcFrame.top, m_rcFrame.Width(), m_rcFrame.Height(),
                      gui::SWP_NOACTIVATE);
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// Leaves m_bShown as it is. While that flag is set, a later row count message moves the window
// back to its frame, so the caller has to clear it with SetShown as well.
void DlgSearchResult::Park() {
    gui::SetWindowPos(m_hWnd, 0, kParkedX, kParkedY, 1, 1, gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
}

void DlgSearchResult::StartSearch(const StdString& key) {
    m_strKey = key;
    // The DAO's StartSearch takes no key, so the current search key has to be set before it is
    // called.
    SetCurrentSearchKey(key);
    m_pDao->StartSearch();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void DlgSearchResult::Paint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &ps);
    if (canvas) {
        gui::Rect client;
        gui::GetClientRect(m_hWnd, &client);
        canvas->Clear(0xFFFFFFFF);
        if (m_pBackground) canvas->DrawImage(*m_pBackground, gui::RectF(m_rcBackground));
        m_pDao->DrawItems(*canvas);
        // Drawn last, over picture and rows. The half pixel offset centres the one pixel line on
        // the outermost pixels: a client width of 400 gives a line from 0.5 to 399.5.
        canvas->DrawRectangle(
            gui::RectF{0.5f, 0.5f, static_cast<float>(client.Width()) - 1, static_cast<float>(client.Height()) - 1}, 1,
            kBorderColor);
    }
    gui::EndPaint(m_hWnd, &ps);
}
