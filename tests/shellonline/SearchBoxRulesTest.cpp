// The search box windows' rules without a window: the double Ctrl press,
// the result window's height, the key taken from the input, the composing
// keys and the place of the box in the work area.
#include <gtest/gtest.h>

#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/dlg/DlgSearchFront.h"
#include "KeldoVell/src/dlg/DlgSearchResult.h"
#include "platform/gui/Messages.h"
#include "utils/core/StringConvert.h"

TEST(SearchBoxRulesTest, TwoPressesWithin800MsOpenTheBox) {
    const struct {
        std::vector<uint64_t> presses;
        std::vector<bool> opens;
    } cases[] = {
        {{1000, 1800}, {false, true}},
        {{1000, 1801}, {false, false}},
        {{1000, 1001}, {false, true}},
        // The press that opened is forgotten: a third one starts again.
        {{1000, 1200, 1400, 1600}, {false, true, false, true}},
        // A late press becomes the first of the next pair.
        {{1000, 2000, 2500}, {false, false, true}},
    };
    for (const auto& c : cases) {
        uint64_t last = 0;
        for (size_t i = 0; i < c.presses.size(); ++i)
            EXPECT_EQ(DlgSearchBack::IsSecondPress(last, c.presses[i]), c.opens[i]) << i << " at " << c.presses[i];
    }
}

TEST(SearchBoxRulesTest, TheResultWindowsHeightFollowsTheRows) {
    EXPECT_EQ(DlgSearchResult::HeightFor(2, true), 65);
    EXPECT_EQ(DlgSearchResult::HeightFor(3, true), 95);
    EXPECT_EQ(DlgSearchResult::HeightFor(8, true), 345);
    EXPECT_EQ(DlgSearchResult::HeightFor(5, false), 195);
    // Counts outside 2 to 8 count as 2 where the window asks the rows.
    EXPECT_EQ(DlgSearchResult::HeightFor(0, true), 65);
    EXPECT_EQ(DlgSearchResult::HeightFor(9, true), 65);
    EXPECT_EQ(DlgSearchResult::HeightFor(1, false), 65);
}

TEST(SearchBoxRulesTest, TheKeyIsTheTrimmedFirst64Units) {
    const std::u16string seventy(70, u'k');
    EXPECT_EQ(DlgSearchFront::KeyOfText(StdString(u"  " + seventy + u"  ")).Str(), std::u16string(64, u'k'));
    EXPECT_EQ(DlgSearchFront::KeyOfText(u"  a b  ").Str(), u"a b");
    EXPECT_TRUE(DlgSearchFront::KeyOfText(u"   ").IsEmpty());
    // Only the first 640 units are read: blanks there and text behind them
    // give an empty key.
    EXPECT_TRUE(DlgSearchFront::KeyOfText(StdString(std::u16string(640, u' ') + u"late")).IsEmpty());
}

TEST(SearchBoxRulesTest, EnterWhileComposingOpensNothing) {
    using Action = SearchInputKeys::Action;
    const struct {
        std::vector<std::pair<bool, uint32_t>> keys;  // down (true) or up, virtual key
        Action last;
        bool composingAfter;
    } cases[] = {
        {{{true, 'A'}, {false, 'A'}, {true, gui::VK_RETURN}, {false, gui::VK_RETURN}}, Action::kEnter, false},
        {{{true, gui::VK_PACKET}, {false, gui::VK_RETURN}}, Action::kNone, false},
        {{{true, gui::VK_PROCESSKEY}, {false, gui::VK_ESCAPE}}, Action::kNone, false},
        {{{true, 'A'}, {false, gui::VK_ESCAPE}}, Action::kClearInput, false},
        {{{true, gui::VK_OEM_1}, {false, gui::VK_DOWN}}, Action::kDown, true},
        {{{true, gui::VK_UP}, {false, gui::VK_UP}}, Action::kUp, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SearchInputKeys keys;
        Action last = Action::kNone;
        for (const auto& k : cases[i].keys) {
            if (k.first)
                keys.KeyDown(k.second);
            else
                last = keys.KeyUp(k.second);
        }
        EXPECT_EQ(last, cases[i].last) << i;
        EXPECT_EQ(keys.IsComposing(), cases[i].composingAfter) << i;
    }
    // A change of the text ends composing, unless the input method is at work.
    SearchInputKeys typed;
    typed.KeyDown(gui::VK_PACKET);
    typed.TextChanged();
    EXPECT_FALSE(typed.IsComposing());
    SearchInputKeys method;
    method.KeyDown(gui::VK_PROCESSKEY);
    method.TextChanged();
    EXPECT_TRUE(method.IsComposing());
    EXPECT_EQ(method.KeyUp(gui::VK_RETURN), Action::kNone);
    EXPECT_FALSE(method.IsInputMethod());
}

TEST(SearchBoxRulesTest, TheBoxIsCentredInTheWorkArea) {
    EXPECT_EQ(DlgSearchBack::CentredIn(gui::Rect{0, 0, 1280, 1024}), gui::Rect::FromXYWH(340, 467, 600, 90));
    // A panel on the left: centred in the area right of it.
    EXPECT_EQ(DlgSearchBack::CentredIn(gui::Rect{200, 0, 1280, 1024}), gui::Rect::FromXYWH(440, 467, 600, 90));
    // A panel at the top.
    EXPECT_EQ(DlgSearchBack::CentredIn(gui::Rect{0, 40, 1280, 1024}), gui::Rect::FromXYWH(340, 487, 600, 90));
}
