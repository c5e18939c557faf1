/*
 * Shows the search options as a small popup with three radio buttons and an OK area that is
 * painted, not a control. While the window is being created, WM_INITDIALOG loads pictures and
 * fonts, sets the texts, places the controls and checks the button that matches the stored
 * options. Clicking a button changes nothing in SearchOptions; a mouse release over OK stores all
 * three values, hides the window and tells the owner where the click was. Other clicks ask the
 * owner to focus the input again.
 */
#include "KeldoVell/src/dlg/DlgSearchOption.h"

#include "KeldoVell/src/dao/SearchOptions.h"
#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Button.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"

namespace {
// The options are kept as text. InitChoices takes one as chosen only when it equals kTrue, so
// anything else counts as not chosen.
const char16_t* const kTrue = u"true";
const char16_t* const kFalse = u"false";
}  // namespace

DlgSearchOption::DlgSearchOption(const GlobalFun* global, SearchOptions* options)
    : m_pGlobal(global), m_pOptions(options) {}

DlgSearchOption::~DlgSearchOption() {
    // The controls were given m_pLabelFont as a bare pointer, so the window has to go before the
    // members are freed.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

bool DlgSearchOption::Create(gui::WindowHandle owner) {
    m_hOwner = owner;
    gui::DialogTemplate t;
    t.className = SearchBoxWindowClass();
    t.style = gui::WS_POPUP;
    t.exStyle = gui::WS_EX_TOOLWINDOW;
    t.items.push_back(gui::DialogItem(kLabelId, gui::kStaticClassName, 0, 0, 0, 10, 10));
    // WS_GROUP stands on the first radio button only, which makes the three one group where
    // checking one clears the others. SaveChoices relies on this to store a single true value, so
    // the order of these items matters.
    t.items.push_back(gui::DialogItem(kSupportId, gui::kButtonClassName,
                                      gui::BS_AUTORADIOBUTTON | gui::WS_GROUP | gui::WS_TABSTOP, 0, 0, 10, 10));
    t.items.push_back(gui::DialogItem(kSupportEId, gui::kButtonClassName, gui::BS_AUTORADIOBUTTON, 0, 0, 10, 10));
    t.items.push_back(gui::DialogItem(kLocalId, gui::kButtonClassName, gui::BS_AUTORADIOBUTTON, 0, 0, 10, 10));
    m_hWnd = gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), t, owner, &gui::ObjectDialogProc<DlgSearchOption>,
                                    reinterpret_cast<int64_t>(this));
    return m_hWnd != 0;
}

int64_t DlgSearchOption::HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam,
                                             int64_t lParam) {
    // WM_INITDIALOG arrives before CreateDialogParam has returned, so the handle is taken here;
    // the setup below already needs it.
    if (message == gui::WM_INITDIALOG) m_hWnd = hwnd;
    switch (message) {
        case gui::WM_INITDIALOG: {
            const std::string folder = m_pGlobal->GetExeDir() + "images/search/";
            m_pBackground = gui::Image::FromFile(folder + "background.png");
            m_pOk = gui::Image::FromFile(folder + "confirm.png");
            m_pOkFont = CreateGdiFont(0, 14, u"微软雅黑");
            m_pLabelFont = CreateGdiFont(0, 20, u"微软雅黑");
            gui::SetWindowPos(m_hWnd, 0, 0, 0, kWidth, kHeight,
                              gui::SWP_NOMOVE | gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
            const gui::Region round = gui::Region::RoundRect(0, 0, kWidth, kHeight, 8, 8);
            gui::SetWindowRgn(m_hWnd, &round, false);
            const std::pair<int, const char16_t*> texts[] = {{kLabelId, u"search.dlg.defaultop"},
                                                             {kSupportId, u"search.dlg.support"},
                                                             {kSupportEId, u"search.dlg.supportE"},
                                                             {kLocalId, u"search.dlg.search.localdoc"}};
            for (const auto& t : texts) {
                gui::SetDlgItemText(m_hWnd, t.first, m_pGlobal->GetText(t.second));
                gui::SendDlgItemMessage(m_hWnd, t.first, gui::WM_SETFONT,
                                        reinterpret_cast<uint64_t>(m_pLabelFont.get()), 0);
            }
            // Layout measures the texts the controls hold, using m_pLabelFont, so it must come
            // after both are set.
            Layout();
            InitChoices();
            return 0;
        }
        case gui::WM_CTLCOLORSTATIC: {
            auto* colors = reinterpret_cast<gui::CtlColorStatic*>(wParam);
            colors->text = 0xFF000000;
            colors->background = 0xFFFFFFFF;
            colors->font = m_pLabelFont.get();
            return 1;
        }
        // Erasing is reported as done because Paint fills the whole canvas itself. The result goes
        // in DWLP_MSGRESULT, as the return value of a dialog procedure only says that the message
        // was handled.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: Paint(); return 1;
        case gui::WM_COMMAND:
            if (gui::HiWord(wParam) == gui::BN_CLICKED && m_hOwner)
                gui::PostMessage(m_hOwner, SEARCHBOX_MSG_FOCUS_INPUT, 0, 0);
            return 1;
        case gui::WM_LBUTTONUP: {
            const gui::Point client{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
            // m_rcOk is in client coordinates and is the same rectangle Paint draws the button in,
            // so the picture and the clickable area stay together.
            if (m_rcOk.Contains(client)) {
                gui::Point screen = client;
                gui::ClientToScreen(m_hWnd, &screen);
                SaveChoices(screen);
            } else if (m_hOwner) {
                gui::PostMessage(m_hOwner, SEARCHBOX_MSG_FOCUS_INPUT, 0, 0);
            }
            return 1;
        }
        default: return 0;
    }
}

// Places the label above one row of radio buttons, each starting where the measured widths before
// it end. With texts 60 and 80 wide and 24 high, w1148 is 87 and w1149 is 107: the buttons start
// at x 20, 115 and 222, all at y 39, and the label is at y 12. The spacing counts towards the next
// button's place but is taken off the button's own width.
void DlgSearchOption::Layout() {
    const gui::Canvas& measure = gui::MeasuringCanvas();
    auto size = [&](int id) {
        const gui::SizeF s =
            m_pLabelFont ? measure.MeasureText(gui::GetDlgItemText(m_hWnd, id), *m_pLabelFont) : gui::SizeF{};
        return gui::Size{static_cast<int>(s.width), static_cast<int>(s.height)};
    };
    // A radio button is its round mark, a gap and its text; the row's
    // places count 10 pixels more for each so the buttons stand apart.
    constexpr int kMark = 17;
    constexpr int kSpacing = 10;
    const gui::Size label = size(kLabelId);
    const gui::Size support = size(kSupportId);
    const gui::Size supportE = size(kSupportEId);
    const gui::Size local = size(kLocalId);
    const int h = support.cy;
    const int w1148 = support.cx + kMark + kSpacing;
    const int w1149 = supportE.cx + kMark + kSpacing;
    gui::MoveWindow(gui::GetDlgItem(m_hWnd, kLabelId), 20, h - 12, label.cx + 4, label.cy, false);
    gui::MoveWindow(gui::GetDlgItem(m_hWnd, kSupportId), 20, h + 15, w1148 - kSpacing, h, false);
    gui::MoveWindow(gui::GetDlgItem(m_hWnd, kSupportEId), w1148 + 28, h + 15, w1149 - kSpacing, h, false);
    gui::MoveWindow(gui::GetDlgItem(m_hWnd, kLocalId), w1148 + w1149 + 28, h + 15, local.cx + kMark + 15, h, false);
}

void DlgSearchOption::InitChoices() {
    // With no options file yet, a first choice is written at once: the second button if
    // userdata/enterprise.xml exists, otherwise the first. The hot key is switched on in the same
    // save.
    if (m_pOptions->IsFileMissing()) {
        if (HFile::IsFileExist(m_pGlobal->GetExeDir() + "userdata/enterprise.xml"))
            m_pOptions->SetSearchSupportE(kTrue);
        else
            m_pOptions->SetSearchSupport(kTrue);
        m_pOptions->SetHotkey(kTrue);
        m_pOptions->Save();
    }
    int checked = kSupportId;
    // The first option that is true wins, in this order, so stored values with several true still
    // check one button: false, true, true checks kSupportEId. With none true, kSupportId stays
    // checked.
    if (m_pOptions->GetSearchSupport() == kTrue)
        checked = kSupportId;
    else if (m_pOptions->GetSearchSupportE() == kTrue)
        checked = kSupportEId;
    else if (m_pOptions->GetSearchLocal() == kTrue)
        checked = kLocalId;
    // Every button is set explicitly, because CheckDlgButton does not clear the others of the
    // group.
    for (int id : {kSupportId, kSupportEId, kLocalId})
        gui::CheckDlgButton(m_hWnd, id, id == checked ? gui::BST_CHECKED : gui::BST_UNCHECKED);
}

void DlgSearchOption::SaveChoices(gui::Point screen) {
    auto value = [&](int id) {
        return StdString(gui::IsDlgButtonChecked(m_hWnd, id) == gui::BST_CHECKED ? kTrue : kFalse);
    };
    m_pOptions->SetSearchSupport(value(kSupportId));
    m_pOptions->SetSearchSupportE(value(kSupportEId));
    m_pOptions->SetSearchLocal(value(kLocalId));
    m_pOptions->Save();
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    m_bShown = false;
    // Posted with screen coordinates, since the owner's client area has another origin. A negative
    // x, as on a monitor left of the main one, is sign-extended by the cast, so the receiver must
    // narrow wParam back to int to get it.
    if (m_hOwner) gui::PostMessage(m_hOwner, SEARCHBOX_MSG_OPTIONS_DONE, static_cast<uint64_t>(screen.x), screen.y);
}

void DlgSearchOption::Paint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &ps);
    if (canvas) {
        canvas->Clear(0xFFFFFFFF);
        if (m_pBackground) canvas->DrawImage(*m_pBackground, gui::RectF(m_rcBackground));
        if (m_pOk) canvas->DrawImage(*m_pOk, gui::RectF(m_rcOk));
        if (m_pOkFont) {
            gui::TextFormat format;
            format.horizontal = gui::TextAlign::kCenter;
            format.vertical = gui::TextAlign::kCenter;
            format.noWrap = true;
            format.endEllipsis = true;
            canvas->DrawText(m_pGlobal->GetText(u"search.dlg.optionok"), *m_pOkFont, 0xFF000000, gui::RectF(m_rcOk),
                             format);
        }
        // A border along a rounded rectangle whose corners are 3 % of the size.
        const float w = static_cast<float>(kWidth) - 1, h = static_cast<float>(kHeight) - 1;
        // The half pixel offsets put the 1 pixel line on pixel centres. For a width of 400, w is
        // 399 and the right side runs at 399.5, just inside the window. The arcs go clockwise from
        // the top left, so the lines joining them form the straight sides.
        const float cw = w * 0.03f, ch = h * 0.03f;
        gui::GraphicsPath border;
        border.AddArc(0.5f, 0.5f, cw, ch, 180, 90);
        border.AddArc(w - cw + 0.5f, 0.5f, cw, ch, 270, 90);
        border.AddArc(w - cw + 0.5f, h - ch + 0.5f, cw, ch, 0, 90);
        border.AddArc(0.5f, h - ch + 0.5f, cw, ch, 90, 90);
        border.CloseFigure();
        canvas->DrawPath(border, 1, kBorderColor);
    }
    // Called even when there is no canvas, as each BeginPaint needs its EndPaint.
    gui::EndPaint(m_hWnd, &ps);
}
