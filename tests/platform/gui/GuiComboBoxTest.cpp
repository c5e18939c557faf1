// The combo box of the window layer under real xdotool input: the sorted
// items, the edit box's limit and its change notices (not for the box's own
// texts), the drop-down list chosen with the mouse and the list form with
// the keys, each choice told to the parent; and the edit box's digits-only
// style.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "GuiTestWindows.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Edit.h"
#include "support/GuiHarness.h"
#include "utils/core/StringConvert.h"

using namespace gui;

namespace {

constexpr int kLeft = 100, kTop = 120;

class GuiComboBox : public testing::Test {
protected:
    // The parent window, on the screen with the focus.
    void Parent() {
        if (parent) return;
        parent = std::make_unique<RecordingWindow>(u"KeldoTestComboParent");
        top = parent->CreateTopLevel(kLeft, kTop, 320, 240);
        EXPECT_NE(top, 0u);
        ShowWindow(top, SW_SHOWNORMAL);
        const unsigned long xwin = GetXWindowId(top);
        EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin) && guitest::HasXFocus(xwin); }));
    }
    WindowHandle Open(uint32_t style, int id) {
        Parent();
        const int y = 20 + 40 * static_cast<int>(boxes++);
        WindowHandle box = CreateWindowEx(0, StdString(kComboBoxClassName), StdString(),
                                          WS_CHILD | WS_VISIBLE | style, 20, y, 200, 24, top, nullptr, nullptr);
        EXPECT_NE(box, 0u);
        SetWindowLongPtr(box, GWLP_ID, id);
        return box;
    }
    void TearDown() override {
        if (parent && IsWindow(top)) DestroyWindow(top);
    }
    // The parent's WM_COMMAND notices of the box, in their order.
    std::vector<unsigned> Notices(int id) const {
        std::vector<unsigned> codes;
        for (const Received& r : parent->log)
            if (r.message == WM_COMMAND && LoWord(r.wParam) == static_cast<unsigned>(id)) codes.push_back(HiWord(r.wParam));
        return codes;
    }
    static std::u16string Item(WindowHandle box, int64_t index) {
        const int64_t n = SendMessage(box, CB_GETLBTEXTLEN, static_cast<uint64_t>(index), 0);
        if (n < 0) return u"<none>";
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        SendMessage(box, CB_GETLBTEXT, static_cast<uint64_t>(index), reinterpret_cast<int64_t>(&text[0]));
        text.resize(static_cast<size_t>(n));
        return text;
    }
    // Real keys and typing; a test then waits for what they change.
    static bool Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        return guitest::Xdotool(args);
    }
    static bool Type(const std::string& text) { return guitest::Xdotool({"type", "--delay", "10", text}); }
    static bool Until(const std::function<bool()>& done) { return guitest::PumpUntil(done, 60000); }
    bool Click(WindowHandle box, int x, int y) {
        Rect r;
        GetWindowRect(box, &r);
        return guitest::Xdotool({"mousemove", std::to_string(r.left + x), std::to_string(r.top + y), "click", "1"});
    }

    std::unique_ptr<RecordingWindow> parent;
    WindowHandle top = 0;
    size_t boxes = 0;
};

TEST_F(GuiComboBox, TheDropDownKeepsItsItemsSortedAndTellsTypedChangesOnly) {
    const WindowHandle box = Open(CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL, 11);
    for (const char16_t* name : {u"carl", u"anna", u"bert"}) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<int64_t>(name));
    EXPECT_EQ(SendMessage(box, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Item(box, 0), u"anna");
    EXPECT_EQ(Item(box, 1), u"bert");
    EXPECT_EQ(Item(box, 2), u"carl");
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), CB_ERR);
    // The box's own texts are no change of the user's.
    EXPECT_EQ(SendMessage(box, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(GetWindowText(box).Str(), u"bert");
    SetWindowText(box, StdString(u"dora"));
    EXPECT_TRUE(Notices(11).empty());
    // The selection field's height is the box's, with its border.
    SendMessage(box, CB_SETITEMHEIGHT, static_cast<uint64_t>(-1), 17);
    Rect r;
    GetWindowRect(box, &r);
    EXPECT_EQ(r.Height(), 21);
    // Typing, up to the limit.
    SendMessage(box, CB_LIMITTEXT, 6, 0);
    ASSERT_TRUE(Click(box, 40, 10));
    ASSERT_TRUE(Until([&] { return GetFocus() != 0 && GetParent(GetFocus()) == box; }));
    ASSERT_TRUE(Keys({"End", "shift+Home", "BackSpace"}));
    ASSERT_TRUE(Until([&] { return GetWindowText(box).IsEmpty(); }));
    ASSERT_TRUE(Type("elisabeth"));
    // The last letters ran into the limit (each a notice of the edit box's).
    ASSERT_TRUE(Until([&] { return GetWindowText(box).Str() == u"elisab"; }));
    const std::vector<unsigned> typed = Notices(11);
    ASSERT_FALSE(typed.empty());
    for (unsigned code : typed) EXPECT_EQ(code, CBN_EDITCHANGE);
    // The list drops down from the button; a click on an item chooses it.
    parent->log.clear();
    ASSERT_TRUE(Click(box, 192, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    const int64_t item = SendMessage(box, CB_GETITEMHEIGHT, 0, 0);
    ASSERT_TRUE(Click(box, 40, r.Height() + 1 + static_cast<int>(item) * 2 + static_cast<int>(item) / 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetWindowText(box).Str(), u"carl");
    const std::vector<unsigned> chosen = Notices(11);
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), CBN_SELCHANGE), chosen.end());
}

TEST_F(GuiComboBox, TheListFormChoosesWithTheKeysAndDisabledTakesNone) {
    const WindowHandle box = Open(CBS_DROPDOWNLIST, 12);
    for (const char16_t* kind : {u"none", u"system", u"own"}) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<int64_t>(kind));
    // Past the end: no selection, as -1 gives.
    EXPECT_EQ(SendMessage(box, CB_SETCURSEL, 3, 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetWindowText(box).Str(), u"none");
    // A click drops the list and focuses the box; F4 closes it again.
    ASSERT_TRUE(Click(box, 40, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    ASSERT_TRUE(Keys({"F4"}));
    ASSERT_TRUE(Until([&] { return SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    parent->log.clear();
    ASSERT_TRUE(Keys({"Down"}));
    ASSERT_TRUE(Until([&] { return SendMessage(box, CB_GETCURSEL, 0, 0) == 1; }));
    ASSERT_TRUE(Keys({"End"}));
    ASSERT_TRUE(Until([&] { return SendMessage(box, CB_GETCURSEL, 0, 0) == 2; }));
    EXPECT_EQ(GetWindowText(box).Str(), u"own");
    EXPECT_EQ(Notices(12), (std::vector<unsigned>{CBN_SELCHANGE, CBN_SELCHANGE}));
    // Disabled, Home chooses nothing: Up after it, enabled again, goes
    // from the last item.
    EnableWindow(box, false);
    ASSERT_TRUE(Keys({"Home"}));
    EnableWindow(box, true);
    SetFocus(box);
    ASSERT_TRUE(Keys({"Up"}));
    ASSERT_TRUE(Until([&] { return SendMessage(box, CB_GETCURSEL, 0, 0) != 2; }));
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(GuiComboBox, ANumberEditTakesDigitsOnly) {
    Parent();
    const WindowHandle edit = CreateWindowEx(0, StdString(kEditClassName), StdString(u"80"),
                                             WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_NUMBER, 20, 100, 120, 24, top,
                                             nullptr, nullptr);
    ASSERT_NE(edit, 0u);
    SetFocus(edit);
    ASSERT_TRUE(Keys({"End", "shift+Home", "BackSpace"}));
    ASSERT_TRUE(Until([&] { return GetWindowText(edit).IsEmpty(); }));
    ASSERT_TRUE(Type("3a1-2 8"));
    ASSERT_TRUE(Until([&] { return GetWindowText(edit).Str() == u"3128"; })) << WideToUtf8(GetWindowText(edit));
}

}  // namespace
