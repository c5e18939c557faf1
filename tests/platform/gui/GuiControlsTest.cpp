// The dialog controls under Xvfb with real input: check boxes (a click, the
// Space key, the plain kind, disabled), radio buttons of a group, the drop-down list (a click opens,
// a second chooses, Escape closes it unchanged), the list view with check
// boxes (a click on a box, 30 items scrolled), Tab and Shift+Tab through a
// dialog's tab stops, Return and Escape of a modal dialog whose focus is on
// a check box, the colours a parent answers to WM_CTLCOLORSTATIC and a
// tooltip whose text is asked for when it shows. The scene dump tells each
// control's state.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GuiDialogTemplates.h"
#include "platform/ChildProcess.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/ListView.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Tooltip.h"
#include "support/GuiHarness.h"
#include "utils/core/StringConvert.h"

using namespace gui;

namespace {

constexpr int kAutoCheck = 100, kPlainCheck = 101, kDisabledCheck = 102, kGroup = 103, kCombo = 110, kList = 130,
              kLabel = 140;

Rect ScreenRect(WindowHandle h) {
    Rect r;
    GetWindowRect(h, &r);
    return r;
}

Point Centre(const Rect& r) {
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool ClickAt(Point p) {
    return guitest::MoveMouse(p.x, p.y) && guitest::Click(1);
}

// The scene line of a window (empty when it is not there).
std::string SceneLine(WindowHandle h) {
    const std::string scene = DescribeWindows();
    const std::string tag = "[" + std::to_string(h) + "] ";
    size_t at = scene.find(tag);
    if (at == std::string::npos) return std::string();
    return scene.substr(at, scene.find('\n', at) - at);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

DialogTemplate ControlsTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.x = 40;
    t.y = 40;
    t.cx = 220;
    t.cy = 150;
    t.title = u"controls";
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    t.items = {
        {kAutoCheck, kButtonClassName, u"Remember", 12, 14, 90, 12, child | WS_TABSTOP | BS_AUTOCHECKBOX},
        {kPlainCheck, kButtonClassName, u"Plain box", 12, 30, 90, 12, child | WS_TABSTOP | BS_CHECKBOX},
        {kDisabledCheck, kButtonClassName, u"Disabled", 12, 46, 90, 12, child | WS_DISABLED | BS_AUTOCHECKBOX},
        {kCombo, kComboBoxClassName, u"", 110, 14, 90, 14, child | WS_TABSTOP | CBS_DROPDOWNLIST},
        {kLabel, kStaticClassName, u"A label", 110, 46, 90, 10, child},
        {IDOK, kButtonClassName, u"OK", 110, 126, 45, 14, child | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {IDCANCEL, kButtonClassName, u"Cancel", 162, 126, 45, 14, child | WS_TABSTOP | BS_PUSHBUTTON},
        // Last, so at the bottom of the stack; its window is its frame alone.
        {kGroup, kButtonClassName, u"Options", 5, 2, 100, 62, child | BS_GROUPBOX},
    };
    return t;
}

// A dialog whose procedure counts what its controls tell it.
struct Told {
    std::vector<std::pair<int, unsigned>> commands;  // id, code
    std::vector<NmListView> changes;
    CtlColorStatic answer;
    bool answerColors = false;
    size_t Count(int id, unsigned code) const {
        size_t n = 0;
        for (const auto& c : commands) n += c.first == id && c.second == code;
        return n;
    }
};

int64_t ToldProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtr(hwnd, DWLP_USER, lParam);
    auto* told = reinterpret_cast<Told*>(static_cast<intptr_t>(GetWindowLongPtr(hwnd, DWLP_USER)));
    if (!told) return 0;
    switch (message) {
        case WM_COMMAND:
            told->commands.emplace_back(static_cast<int>(LoWord(wParam)), HiWord(wParam));
            if (LoWord(wParam) == IDOK || LoWord(wParam) == IDCANCEL) EndDialog(hwnd, LoWord(wParam));
            return 1;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NmHdr*>(static_cast<intptr_t>(lParam));
            if (hdr && hdr->code == LVN_ITEMCHANGED) told->changes.push_back(*reinterpret_cast<const NmListView*>(hdr));
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            if (!told->answerColors) return 0;
            *reinterpret_cast<CtlColorStatic*>(static_cast<uintptr_t>(wParam)) = told->answer;
            return 1;
        default: return 0;
    }
}

WindowHandle ShowControls(Told* told, DialogTemplate t = ControlsTemplate()) {
    LoadInstalledFonts();
    WindowHandle h = CreateDialogParam(GetProgramInstance(), t, 0, &ToldProc, reinterpret_cast<intptr_t>(told));
    if (!h) return 0;
    const unsigned long xid = GetXWindowId(h);
    if (!guitest::PumpUntil([&] {
            FlushDisplay();
            return guitest::IsShownOnScreen(xid) && guitest::HasXFocus(xid);
        }))
        return 0;
    guitest::PumpPending();
    return h;
}

// Keys pressed by xdotool while this thread's loop runs the dialog's keys
// (Tab, Return, Escape) as a program's loop does for its modeless dialog;
// true once the tool has ended and done() holds.
bool DialogKeys(WindowHandle dialog, const std::vector<std::string>& keys, const std::function<bool()>& done) {
    FlushDisplay();
    std::vector<std::string> argv{"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    plat::ChildProcess tool;
    if (!tool.Start(argv)) return false;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        Msg msg;
        while (PeekMessage(&msg, PM_REMOVE)) {
            if (!IsDialogMessage(dialog, msg)) {
                TranslateMessage(msg);
                DispatchMessage(msg);
            }
        }
        if (!ended) ended = tool.Wait(0) == plat::WaitResult::kSignalled;
        if (ended && done()) return true;
        WaitMessage(20);
    }
    return false;
}

TEST(GuiControls, CheckBoxesTurnOverOnAClickAndTheSpaceKeyAndTellTheirParent) {
    Told told;
    WindowHandle h = ShowControls(&told);
    ASSERT_NE(h, 0u);
    WindowHandle autoBox = GetDlgItem(h, kAutoCheck), plainBox = GetDlgItem(h, kPlainCheck);
    EXPECT_TRUE(Has(SceneLine(autoBox), "Button \"Remember\""));
    EXPECT_TRUE(Has(SceneLine(autoBox), " id=100 unchecked")) << SceneLine(autoBox);
    guitest::SaveWindowScreenshot("controls-unchecked", GetXWindowId(h));

    // A click: checked, and the parent hears of it once.
    ASSERT_TRUE(ClickAt(Centre(ScreenRect(autoBox))));
    ASSERT_TRUE(guitest::PumpUntil([&] { return told.Count(kAutoCheck, BN_CLICKED) == 1; }));
    EXPECT_EQ(IsDlgButtonChecked(h, kAutoCheck), BST_CHECKED);
    EXPECT_TRUE(Has(SceneLine(autoBox), " checked")) << SceneLine(autoBox);
    EXPECT_EQ(GetFocus(), autoBox) << "a press takes the focus";
    // The Space key on the focused box: unchecked again, told again.
    ASSERT_TRUE(guitest::Xdotool({"key", "space"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return told.Count(kAutoCheck, BN_CLICKED) == 2; }));
    EXPECT_EQ(IsDlgButtonChecked(h, kAutoCheck), BST_UNCHECKED);
    // A press inside and a release outside is no click.
    const Rect r = ScreenRect(autoBox);
    ASSERT_TRUE(guitest::MoveMouse(r.left + 5, Centre(r).y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(r.right + 40, r.bottom + 40) && guitest::MouseUp(1));
    guitest::PumpPending();
    EXPECT_EQ(told.Count(kAutoCheck, BN_CLICKED), 2u);
    EXPECT_EQ(IsDlgButtonChecked(h, kAutoCheck), BST_UNCHECKED);

    // The plain kind tells its click and leaves the check to the parent.
    ASSERT_TRUE(ClickAt(Centre(ScreenRect(plainBox))));
    ASSERT_TRUE(guitest::PumpUntil([&] { return told.Count(kPlainCheck, BN_CLICKED) == 1; }));
    EXPECT_EQ(IsDlgButtonChecked(h, kPlainCheck), BST_UNCHECKED);
    ASSERT_TRUE(CheckDlgButton(h, kPlainCheck, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(h, kPlainCheck), BST_CHECKED);
    EXPECT_FALSE(CheckDlgButton(h, 999, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(h, 999), BST_UNCHECKED);

    // Disabled: no click reaches it.
    ASSERT_TRUE(ClickAt(Centre(ScreenRect(GetDlgItem(h, kDisabledCheck)))));
    guitest::PumpPending();
    EXPECT_EQ(told.Count(kDisabledCheck, BN_CLICKED), 0u);
    EXPECT_TRUE(Has(SceneLine(GetDlgItem(h, kDisabledCheck)), " disabled"));

    // The group box covers nothing: a click inside it on no control reaches
    // the dialog, not the box.
    EXPECT_EQ(SendMessage(GetDlgItem(h, kGroup), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("controls-checked", GetXWindowId(h));
    DestroyWindow(h);
}

TEST(GuiControls, AutomaticRadioButtonsCheckOneOfTheirGroup) {
    constexpr int kFirst = 150, kSecond = 151, kThird = 152, kOtherGroup = 153;
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.x = 40;
    t.y = 40;
    t.cx = 200;
    t.cy = 70;
    t.title = u"radios";
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    t.items = {
        {kFirst, kButtonClassName, u"First", 10, 10, 50, 12, child | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
        {kSecond, kButtonClassName, u"Second", 65, 10, 50, 12, child | BS_AUTORADIOBUTTON},
        {kThird, kButtonClassName, u"Third", 120, 10, 50, 12, child | BS_AUTORADIOBUTTON},
        // A group of its own: the first group's clicks leave it alone.
        {kOtherGroup, kButtonClassName, u"Other", 10, 40, 50, 12, child | WS_GROUP | BS_AUTORADIOBUTTON},
    };
    Told told;
    WindowHandle h = ShowControls(&told, t);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(CheckDlgButton(h, kFirst, BST_CHECKED));
    ASSERT_TRUE(CheckDlgButton(h, kOtherGroup, BST_CHECKED));
    ASSERT_TRUE(ClickAt(Centre(ScreenRect(GetDlgItem(h, kSecond)))));
    ASSERT_TRUE(guitest::PumpUntil([&] { return told.Count(kSecond, BN_CLICKED) == 1; }));
    EXPECT_EQ(IsDlgButtonChecked(h, kFirst), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(h, kSecond), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(h, kThird), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(h, kOtherGroup), BST_CHECKED);
    // A click on the checked one keeps it checked and tells it again.
    ASSERT_TRUE(ClickAt(Centre(ScreenRect(GetDlgItem(h, kSecond)))));
    ASSERT_TRUE(guitest::PumpUntil([&] { return told.Count(kSecond, BN_CLICKED) == 2; }));
    EXPECT_EQ(IsDlgButtonChecked(h, kSecond), BST_CHECKED);
    EXPECT_TRUE(Has(SceneLine(GetDlgItem(h, kSecond)), " checked")) << SceneLine(GetDlgItem(h, kSecond));
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("controls-radio-buttons", GetXWindowId(h));
    DestroyWindow(h);
}

TEST(GuiControls, TheDropDownListOpensOnAClickChoosesOnTheSecondAndEscapeLeavesIt) {
    Told told;
    WindowHandle h = ShowControls(&told);
    ASSERT_NE(h, 0u);
    WindowHandle combo = GetDlgItem(h, kCombo);
    for (const char16_t* item : {u"localhost", u"127.0.0.1", u"a third"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item));
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_TRUE(Has(SceneLine(combo), " items=3 sel=0 \"localhost\"")) << SceneLine(combo);

    ASSERT_TRUE(ClickAt(Centre(ScreenRect(combo))));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 1; }));
    EXPECT_TRUE(Has(SceneLine(combo), " dropped"));
    guitest::PumpPending();
    const Rect dialog = ScreenRect(h);
    guitest::SaveScreenshot("controls-combo-dropped", Rect{dialog.left, dialog.top, dialog.right, dialog.bottom + 80});
    // The second click, on the second item of the list under the box.
    const Rect box = ScreenRect(combo);
    const int itemHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    ASSERT_TRUE(ClickAt(Point{box.left + 20, box.bottom + 1 + itemHeight + itemHeight / 2}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return told.Count(kCombo, CBN_SELCHANGE) >= 1; }));
    guitest::PumpPending();
    EXPECT_EQ(told.Count(kCombo, CBN_SELCHANGE), 1u) << "once";
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(GetWindowText(combo), StdString(u"127.0.0.1"));
    char16_t text[32] = {};
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 2, reinterpret_cast<intptr_t>(text)), 7);
    EXPECT_EQ(std::u16string(text), u"a third");
    // CB_SELECTSTRING: the first item that begins with the text.
    EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, static_cast<uint64_t>(-1), reinterpret_cast<intptr_t>(u"LOCAL")), 0);
    EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, static_cast<uint64_t>(-1), reinterpret_cast<intptr_t>(u"zzz")),
              CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);

    // Open again; Escape closes it and changes nothing, and the dialog
    // hears no Cancel.
    ASSERT_TRUE(ClickAt(Centre(ScreenRect(combo))));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 1; }));
    ASSERT_TRUE(DialogKeys(h, {"Down", "Escape"}, [&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(told.Count(kCombo, CBN_SELCHANGE), 1u);
    EXPECT_EQ(told.Count(IDCANCEL, BN_CLICKED), 0u);
    EXPECT_TRUE(IsWindow(h));
    DestroyWindow(h);
}

DialogTemplate ListTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.x = 40;
    t.y = 40;
    t.cx = 200;
    t.cy = 110;
    t.title = u"list";
    t.items = {{kList, kListViewClassName, u"", 7, 7, 186, 96,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER}};
    return t;
}

TEST(GuiControls, TheListViewTurnsABoxOverOnAClickAndScrollsThirtyItems) {
    Told told;
    WindowHandle h = ShowControls(&told, ListTemplate());
    ASSERT_NE(h, 0u);
    WindowHandle list = GetDlgItem(h, kList);
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
    LvColumn column;
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 500;
    column.pszText = u"";
    EXPECT_EQ(SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<intptr_t>(&column)), 0);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 30; ++i) {
        texts.push_back(u"/home/earlier/libraries/" + Utf8ToWString(std::to_string(i)) + u"/");
        LvItem item;
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = &texts.back()[0];
        EXPECT_EQ(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item)), i);
    }
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 30);
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 500);
    EXPECT_EQ(SendMessage(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE), 1);
    const int64_t fitted = SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0);
    EXPECT_GT(fitted, 100);
    EXPECT_LT(fitted, 500);
    char16_t buffer[64] = {};
    LvItem get;
    get.pszText = buffer;
    get.cchTextMax = 64;
    EXPECT_EQ(SendMessage(list, LVM_GETITEMTEXT, 29, reinterpret_cast<intptr_t>(&get)), 27);
    EXPECT_EQ(std::u16string(buffer), texts[29]);
    guitest::PumpPending();
    told.changes.clear();

    // A click on the first item's box: checked, one change told.
    Rect row;
    ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&row)));
    const Rect screen = ScreenRect(list);
    ASSERT_TRUE(ClickAt(Point{screen.left + row.left + 10, screen.top + row.top + row.Height() / 2}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return ListView_GetCheckState(list, 0); }));
    ASSERT_EQ(told.changes.size(), 1u);
    EXPECT_EQ(told.changes[0].hdr.hwndFrom, list);
    EXPECT_EQ(told.changes[0].hdr.idFrom, static_cast<uint64_t>(kList));
    EXPECT_EQ(told.changes[0].iItem, 0);
    EXPECT_EQ(told.changes[0].uChanged, LVIF_STATE);
    EXPECT_EQ(told.changes[0].uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(told.changes[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    // A click on its text selects it and leaves the check.
    ASSERT_TRUE(ClickAt(Point{screen.left + row.left + 80, screen.top + row.top + row.Height() / 2}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED) != 0; }));
    EXPECT_TRUE(ListView_GetCheckState(list, 0));

    // The rows do not all fit: the wheel scrolls, the last rows come into
    // view and their boxes answer clicks.
    const int64_t perPage = SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0);
    ASSERT_LT(perPage, 30);
    ASSERT_TRUE(guitest::MoveMouse(Centre(screen).x, Centre(screen).y) && guitest::Click(5, 20, 20));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(list, LVM_GETTOPINDEX, 0, 0) == 30 - perPage; }));
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("controls-list-scrolled", GetXWindowId(h));
    ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, 29, reinterpret_cast<intptr_t>(&row)));
    told.changes.clear();
    ASSERT_TRUE(ClickAt(Point{screen.left + row.left + 10, screen.top + row.top + row.Height() / 2}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return ListView_GetCheckState(list, 29); }));
    ASSERT_EQ(told.changes.size(), 1u);
    EXPECT_EQ(told.changes[0].iItem, 29);
    EXPECT_TRUE(Has(SceneLine(list), " items=30 top=" + std::to_string(30 - perPage) + " checked=0,29 sel=0"))
        << SceneLine(list);
    // The scroll bar's up arrow goes back a row.
    const int64_t top = SendMessage(list, LVM_GETTOPINDEX, 0, 0);
    ASSERT_TRUE(ClickAt(Point{screen.right - 1 - 8, screen.top + 1 + 8}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(list, LVM_GETTOPINDEX, 0, 0) == top - 1; }));
    // The keys: Home goes to the first item, Space turns its box over.
    ASSERT_TRUE(guitest::Xdotool({"key", "Home", "space"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !ListView_GetCheckState(list, 0); }));
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);
    // LVM_SETITEMSTATE tells the parent too.
    told.changes.clear();
    ListView_SetCheckState(list, 5, true);
    ASSERT_EQ(told.changes.size(), 1u);
    EXPECT_EQ(told.changes[0].iItem, 5);
    ListView_SetCheckState(list, 5, true);
    EXPECT_EQ(told.changes.size(), 1u) << "no change, nothing told";
    DestroyWindow(h);
}

TEST(GuiControls, TabAndShiftTabGoThroughTheTabStopsInOrder) {
    Told told;
    WindowHandle h = ShowControls(&told);
    ASSERT_NE(h, 0u);
    // The tab stops in template order; the disabled box, the static and the
    // group box are none.
    const std::vector<int> order{kAutoCheck, kPlainCheck, kCombo, IDOK, IDCANCEL};
    SetFocus(GetDlgItem(h, kAutoCheck));
    std::vector<int> seen{GetDlgCtrlID(GetFocus())};
    for (size_t i = 1; i <= order.size(); ++i) {
        const WindowHandle before = GetFocus();
        ASSERT_TRUE(DialogKeys(h, {"Tab"}, [&] { return GetFocus() != before; }));
        seen.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(seen, (std::vector<int>{kAutoCheck, kPlainCheck, kCombo, IDOK, IDCANCEL, kAutoCheck}));
    const WindowHandle before = GetFocus();
    ASSERT_TRUE(DialogKeys(h, {"shift+Tab"}, [&] { return GetFocus() != before; }));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
    EXPECT_TRUE(Has(SceneLine(GetDlgItem(h, IDCANCEL)), " focus"));
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("controls-focus-cancel", GetXWindowId(h));
    DestroyWindow(h);
}

TEST(GuiControls, ReturnAndEscapeEndAModalDialogWhoseFocusIsOnACheckBox) {
    LoadInstalledFonts();
    for (const auto& c : {std::make_pair("Return", IDOK), std::make_pair("Escape", IDCANCEL)}) {
        SCOPED_TRACE(c.first);
        Told told;
        KeyPresser presser;
        struct Hooked {
            Told* told;
            KeyPresser* presser;
            const char* key;
        } hooked{&told, &presser, c.first};
        static Hooked* s_hooked = nullptr;
        s_hooked = &hooked;
        auto proc = [](WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) -> int64_t {
            if (message == WM_INITDIALOG) {
                SetFocus(GetDlgItem(hwnd, kAutoCheck));
                PostMessage(hwnd, WM_USER, 0, 0);
                ToldProc(hwnd, message, wParam, reinterpret_cast<intptr_t>(s_hooked->told));
                return 0;
            }
            if (message == WM_USER) {
                s_hooked->presser->PressWhenFocused(hwnd, s_hooked->key);
                return 1;
            }
            return ToldProc(hwnd, message, wParam, lParam);
        };
        EXPECT_EQ(DialogBoxParam(GetProgramInstance(), ControlsTemplate(), 0, proc, 0), c.second);
        EXPECT_EQ(told.Count(kAutoCheck, BN_CLICKED), 0u) << "the key is the dialog's, not the box's";
    }
}

TEST(GuiControls, TheParentsColoursOfWmCtlColorStaticShowOnTheScreen) {
    Told told;
    told.answerColors = true;
    told.answer.text = MakeArgb(255, 0, 0, 255);
    told.answer.background = MakeArgb(255, 255, 255, 0);
    auto bold = CreateFontFromStyle(u"Arial", 16, 1);
    told.answer.font = bold.get();
    WindowHandle h = ShowControls(&told);
    ASSERT_NE(h, 0u);
    guitest::PumpPending();
    FlushDisplay();
    guitest::SaveWindowScreenshot("controls-ctlcolor", GetXWindowId(h));
    // The label and the check box: the yellow background and blue text the
    // dialog answered.
    for (int id : {kLabel, kAutoCheck}) {
        SCOPED_TRACE(id);
        const Rect r = ScreenRect(GetDlgItem(h, id));
        int yellow = 0, blue = 0;
        ASSERT_TRUE(guitest::PumpUntil([&] {
            FlushDisplay();
            yellow = blue = 0;
            for (uint32_t p : guitest::ScreenPixels(r)) {
                yellow += p == 0xFFFF00;
                // Antialiased edges mix blue into yellow: count the strong blue.
                blue += (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40;
            }
            return yellow > r.Width() * r.Height() / 3 && blue > 20;
        })) << "yellow " << yellow << " blue " << blue;
    }
    DestroyWindow(h);
}

// A window with one tool whose text it gives when asked.
struct AskedTool {
    std::u16string text = u"Why choose an address";
    int asked = 0;
};

int64_t AskedToolProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    auto* tool = reinterpret_cast<AskedTool*>(static_cast<intptr_t>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
    if (message == WM_NOTIFY && tool) {
        auto* info = reinterpret_cast<NmTtDispInfo*>(static_cast<intptr_t>(lParam));
        if (info->hdr.code == TTN_GETDISPINFO && info->hdr.idFrom == 7) {
            ++tool->asked;
            info->lpszText = tool->text.c_str();
        }
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        if (auto* canvas = reinterpret_cast<Canvas*>(static_cast<uintptr_t>(wParam))) canvas->Clear(0xFFFFFFFF);
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(GuiControls, ATooltipAsksForItsTextWhenItShowsAndTakesANewOne) {
    LoadInstalledFonts();
    WindowClass cls;
    cls.name = u"KeldoAskedToolWindow";
    cls.proc = &AskedToolProc;
    RegisterClass(cls);
    AskedTool asked;
    WindowHandle owner = CreateWindowEx(0, cls.name, u"tool", WS_POPUP, 300, 300, 200, 120, 0, nullptr, nullptr);
    ASSERT_NE(owner, 0u);
    SetWindowLongPtr(owner, GWLP_USERDATA, reinterpret_cast<intptr_t>(&asked));
    ShowWindow(owner, SW_SHOWNORMAL);
    WindowHandle tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, u"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                                      0, 0, 0, owner, nullptr, nullptr);
    ASSERT_NE(tip, 0u);
    ToolInfo info;
    info.flags = TTF_SUBCLASS;
    info.hwnd = owner;
    info.id = 7;
    info.text = LPSTR_TEXTCALLBACK;
    ASSERT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<intptr_t>(&info)), 1);
    // The tool's place is given later, as a page gives the rectangle of its
    // picture when the mouse comes to it.
    info.rect = Rect::FromXYWH(20, 20, 40, 40);
    EXPECT_EQ(SendMessage(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<intptr_t>(&info)), 0);
    SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 80);
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(GetXWindowId(owner)); }));
    ASSERT_TRUE(guitest::MoveMouse(300 + 40, 300 + 40));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    EXPECT_EQ(GetWindowText(tip), StdString(asked.text));
    EXPECT_EQ(asked.asked, 1);
    // The maximum width wraps the text.
    EXPECT_LE(ScreenRect(tip).Width(), 80);
    EXPECT_GT(ScreenRect(tip).Height(), 20);
    guitest::PumpPending();
    guitest::SaveScreenshot("controls-tooltip", Rect::FromXYWH(300, 300, 200, 160));
    // A new text shows at once.
    ToolInfo update = info;
    update.text = u"Another text";
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<intptr_t>(&update));
    EXPECT_EQ(GetWindowText(tip), StdString(u"Another text"));
    // Out of the rectangle: gone.
    ASSERT_TRUE(guitest::MoveMouse(300 + 150, 300 + 100));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(tip); }));

    // A tool the tooltip does not watch hears of the mouse through its owner.
    ToolInfo relayed;
    relayed.hwnd = owner;
    relayed.id = 8;
    relayed.rect = Rect::FromXYWH(120, 60, 60, 40);
    relayed.text = u"Relayed";
    ASSERT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<intptr_t>(&relayed)), 1);
    ASSERT_TRUE(guitest::MoveMouse(300 + 150, 300 + 80));
    // The moves of the mouse there first: the watched tool's own handling
    // sees them before the relayed one.
    guitest::PumpPending();
    Msg move;
    move.hwnd = owner;
    move.message = WM_MOUSEMOVE;
    move.lParam = MakeLParam(150, 80);
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&move));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip) && GetWindowText(tip) == StdString(u"Relayed"); }));
    DestroyWindow(tip);
    DestroyWindow(owner);
}

}  // namespace
