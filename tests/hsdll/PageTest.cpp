// The settings page under Xvfb, hosted by a window of the test as the
// shell's settings window hosts it, loaded through plat::Module, driven
// with real clicks and read through its scene dumps, the host's messages,
// the scripted boxes and chooser, and the files a save writes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PageHost.h"
#include "support/ReadOnlyFolder.h"
#include "utils/Properties.h"

namespace fs = std::filesystem;
using namespace hsdlltest;

namespace {

// Folders below this prefix are on a network file system.
std::mutex g_networkLock;
std::string g_networkFolder;

// A plain prefix test on the path text. The empty check is needed because strncmp over zero
// characters returns 0, so with no folder set every path would count as networked. The tests set
// the folder with its final "/", so ".../share/" matches itself and what lies below it, but not
// ".../share" or ".../shared".
bool OnNetwork(const char* path) {
    std::lock_guard<std::mutex> g(g_networkLock);
    return path && !g_networkFolder.empty() && strncmp(path, g_networkFolder.c_str(), g_networkFolder.size()) == 0;
}

}  // namespace

// The program's statfs, which the page library calls: the system's answer,
// with NFS as the type for the folders the test puts on the network.
extern "C" int statfs(const char* path, struct statfs* buf) noexcept {
    using Real = int (*)(const char*, struct statfs*);
    // RTLD_NEXT finds the next definition after this one, the C library's; calling statfs by name
    // here would only re-enter this function. The static keeps the lookup to one per process.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statfs"));
    const int result = real(path, buf);
    // Only a successful answer is altered, so a missing folder still fails with the system's own
    // error and is not mistaken for a networked one.
    if (result == 0 && OnNetwork(path)) buf->f_type = 0x6969;
    return result;
}
// With large file support the C library's headers turn statfs calls into statfs64, which is a
// symbol of its own. Both are replaced so that the answer does not depend on how the caller was
// built.
extern "C" int statfs64(const char* path, struct statfs64* buf) noexcept {
    using Real = int (*)(const char*, struct statfs64*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statfs64"));
    const int result = real(path, buf);
    if (result == 0 && OnNetwork(path)) buf->f_type = 0x6969;
    return result;
}

namespace {

// Bits in the low half of a control's dumped state. The high half is read separately: the delete
// test takes state >> 16 as the list's selection.
constexpr uint32_t kChecked = 0x01, kLookDisabled = 0x02;

// The page's texts by key, as the page shows them.
std::string T(const char16_t* key) {
    // Read once from the source tree's properties file, not from the test's home folder. A key
    // that is absent gives an empty string, so an expected text can come out empty without an
    // error here.
    static const PropertiesMap texts = LoadProperties(kProperties);
    auto it = texts.find(StdString(key));
    return it == texts.end() ? std::string() : WideToUtf8(it->second);
}

// The controls go by number, which is their class in the scene dump: 2004 shows the default folder
// and 2005 changes it; 2006 is the folder list, with 2007 to delete and 2008 to add; 2013 switches
// the reminder and 2015 holds its interval; 2014 and 2026 are the clean-up switches.
class HSDllPage : public PageFixture {
protected:
    // The network prefix is global to the process and would carry over into the next test, so it
    // is cleared even when a test stops early on a failed assertion.
    void TearDown() override {
        {
            // The inner block releases the lock before the base TearDown calls into the library.
            // The mutex is not recursive, so a statfs on this thread while it was held would
            // deadlock.
            std::lock_guard<std::mutex> g(g_networkLock);
            g_networkFolder.clear();
        }
        PageFixture::TearDown();
    }
    // Makes the folder as well as naming it, and the returned path ends in "/". Tests that need a
    // path without the separator build it from home->Path() instead.
    std::string SlashFolder(const std::string& name) const { return home->Folder(name); }
    // Works the whole arrangement out from the page's width and compares it with a fresh scene
    // dump. The note's width is a parameter because it follows the arrangement before, not the
    // current width. Only EXPECT checks are used, so one run reports every control that is out of
    // place.
    void ExpectArranged(int width, int noteWidth) {
        Scene();
        // operator[] adds an all-zero control for an id the dump lacks, so a missing control shows
        // up as a failed comparison.
        auto box = [&](const char* id) { return scene[id].box; };
        auto w = [&](const char* id) { return scene[id].box.width; };
        auto expect = [&](const char* id, int x, int y, int bw, int bh) {
            const UIRect b = box(id);
            EXPECT_EQ(b.x, x) << id;
            EXPECT_EQ(b.y, y) << id;
            EXPECT_EQ(b.width, bw) << id;
            EXPECT_EQ(b.height, bh) << id;
        };
        // Labels and check boxes as wide as their texts want.
        for (const char* id : {"2016", "2017", "2024", "2018", "2013", "2014", "2026"}) EXPECT_GT(w(id), 10) << id;
        // Left edge of the 75 wide button, 9 short of the right edge. At width 579 it is 495, so
        // the edit and the list run from 43 to 475 and leave a gap of 20.
        const int x2 = width - 75 - 9;
        // A text's width depends on the font, so the measured width is passed back as the expected
        // one. For such controls only the position and height are compared here; their width is
        // covered by the check above.
        expect("2016", 43, 35, w("2016"), 20);
        expect("2004", 43, 59, x2 - 63, 20);
        expect("2005", x2, 59, 75, 20);
        expect("2017", 43, 83, w("2017"), 20);
        expect("2006", 43, 107, x2 - 63, 100);
        // The middle of the list, which spans 43 to x2 - 20. For x2 = 495 it is 259, so Delete
        // takes 176 to 251 and Add 267 to 342, 8 to each side of it.
        const int m = (x2 + 23) / 2;
        expect("2007", m - 75 - 8, 211, 75, 20);
        expect("2008", m + 8, 211, 75, 20);
        // The upper frame ends 5 below the buttons: from 10 to 236, whatever the width.
        expect("2020", 13, 10, width - 13, 211 + 20 + 5 - 10);
        // Tops of the lower frame and of its first row, 251 and 300. The rows below then start at
        // 327 and 352 and the note at 377, so the lower frame ends at 416.
        const int g = 211 + 20 + 20, r = g + 25 + 20 + 4;
        expect("2024", 43, g + 25, w("2024"), 20);
        expect("2013", 43, r, w("2013"), 20);
        expect("2014", 43, r + 22 + 5, w("2014"), 20);
        expect("2026", 43, r + 22 + 5 + 25, w("2026"), 20);
        const int s3 = r + 22 + 5 + 25 + 25;
        expect("2025", 43, s3, noteWidth, 34);
        // 63 is the left margin of 43 plus a gap of 20, so the label starts 20 after the check box
        // ends and the interval list 20 after the label. Both move when a text gets wider.
        expect("2018", w("2013") + 63, r + 1, w("2018"), 20);
        expect("2015", w("2013") + 63 + w("2018") + 20, r, 130, 22);
        expect("2019", 13, g, width - 13, s3 + 34 + 5 - g);
    }
};

TEST_F(HSDllPage, ThePageIsArrangedForEachWidthAndShownInOneWindow) {
    Show(579, 430);
    // 566 is the frame's width at this size, 579 - 13.
    ExpectArranged(579, 566 - 63);
    EXPECT_EQ(Control("2007").state & kLookDisabled, kLookDisabled) << "the list is empty";
    EXPECT_EQ(Control("2005").state & kLookDisabled, 0u);
    EXPECT_EQ(Control("2007").color, "#a0a0a0");
    EXPECT_EQ(Control("2016").text, T(u"keldohsdll.statictext.defaultPath"));
    EXPECT_EQ(Control("2004").text, home->Slash() + "libraries/");
    EXPECT_FALSE(Shot("hsdll-page-empty").empty());

    // ShowDlg again: the same window, moved and sized; the note takes the
    // frame's width of the arrangement before.
    const gui::WindowHandle first = pageHwnd;
    // ShowDlg takes the right and bottom edges, not a size, hence 4 + 640 and 8 + 440.
    lib->ShowDlg(page, hostHwnd, 4, 8, 4 + 640, 8 + 440);
    EXPECT_EQ(PageWindow(), first);
    EXPECT_EQ(PageWindowCount(), 1u);
    gui::Rect r;
    ASSERT_TRUE(gui::GetWindowRect(first, &r));
    // The window's rectangle is in screen coordinates, while ShowDlg was given host coordinates,
    // so the host's origin is subtracted before comparing.
    gui::Point origin{0, 0};
    gui::ClientToScreen(hostHwnd, &origin);
    EXPECT_EQ(r.left - origin.x, 4);
    EXPECT_EQ(r.top - origin.y, 8);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 440);
    ExpectArranged(640, 579 - 13 - 63);
    // Same size once more: the arrangement before is now the 640 wide one, so the note grows from
    // 503 to 564.
    lib->ShowDlg(page, hostHwnd, 4, 8, 4 + 640, 8 + 440);
    ExpectArranged(640, 640 - 13 - 63);

    // Hidden and shown again.
    lib->HideDlg(page);
    EXPECT_FALSE(gui::IsWindowVisible(first));
    lib->ShowDlg(page, hostHwnd, 4, 8, 4 + 640, 8 + 440);
    EXPECT_TRUE(gui::IsWindowVisible(first));
    // Showing, moving, sizing and hiding must not tell the host that settings changed.
    EXPECT_EQ(Changes(), 0u);
}

TEST_F(HSDllPage, AddTakesAFolderAndRefusesTheOthersWithTheirBoxes) {
    Show();
    const std::string lower = SlashFolder("docs");
    // Chosen without the final separator, but listed with it.
    Choose("2008", home->Path() + "/docs");
    ASSERT_TRUE(WaitChanges(1));
    EXPECT_EQ(ListEntries(), std::vector<std::string>{lower});
    EXPECT_EQ(Control("2007").state & kLookDisabled, 0u);
    EXPECT_TRUE(lib->IsNeedRestart());

    const std::string wrong = T(u"keldohsdll.libpath.path.wrong2") + "\n" + T(u"keldohsdll.libpath.path.wrong1");
    struct Case {
        const char* what;
        std::string folder;
        std::string box;
    };
    // The folder really exists, so the box it gets is about its name and not about a missing
    // folder.
    const std::string broken = home->Folder("a\xED\xA0\x80z");  // a lone surrogate: no narrow form
    // On a case-sensitive file system this is a second, real folder. It has to exist, or the case
    // below could be refused as missing instead of as already listed.
    SlashFolder("DOCS");
    const Case cases[] = {
        {"a name that has no narrow form", broken, wrong},
        {"a folder that is not there", home->Slash() + "missing", T(u"keldohsdll.libpath.path.wrong.notexist")},
        {"listed, letter case aside", home->Slash() + "DOCS/", T(u"keldohsdll.libpath.path.exists")},
        {"listed, without its final separator", home->Slash() + "docs", T(u"keldohsdll.libpath.path.exists")},
    };
    // Running total of boxes. It is raised before each wait, so LastBox() is read only once the
    // current case's own box has arrived.
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose("2008", c.folder);
        ASSERT_TRUE(WaitBoxes(++boxes));
        EXPECT_EQ(LastBox(), std::make_pair(c.box, T(u"keldohsdll.hint")));
        EXPECT_EQ(ListEntries(), std::vector<std::string>{lower});
    }
    // A cancelled chooser changes nothing.
    Choose("2008", "");
    EXPECT_EQ(dialog.Boxes().size(), boxes);
    EXPECT_EQ(Changes(), 1u);

    // Ten listed: the eleventh is refused, the shell's hand-over still adds.
    std::string nine;
    // Nine more beside "docs" bring the list to exactly ten.
    for (int i = 1; i <= 9; ++i) nine += SlashFolder("f" + std::to_string(i)) + "\n";
    lib->SetPathData(page, nine, hostHwnd);
    ASSERT_EQ(ListEntries().size(), 10u);
    Choose("2008", SlashFolder("eleventh"));
    ASSERT_TRUE(WaitBoxes(++boxes));
    EXPECT_EQ(LastBox(), std::make_pair(T(u"keldohsdll.libpath.path.more"), T(u"keldohsdll.hint")));
    lib->SetPathData(page, SlashFolder("eleventh") + "\n" + SlashFolder("twelfth") + "\n", hostHwnd);
    EXPECT_EQ(ListEntries().size(), 12u);
    // A change is sent for each folder added, not for each call: one from the chooser, nine and
    // then two from SetPathData.
    EXPECT_EQ(Changes(), 1u + 9 + 2);
    EXPECT_FALSE(Shot("hsdll-page-filled").empty());
}

TEST_F(HSDllPage, DeleteAsksForASelectionAndRemovesIt) {
    Show();
    lib->SetPathData(page, SlashFolder("one") + "\n" + SlashFolder("two") + "\n", hostHwnd);
    // SetPathData has already sent changes of its own, so the deletions are counted from here.
    const size_t before = Changes();
    Click("2007");
    ASSERT_TRUE(WaitBoxes(1));
    EXPECT_EQ(LastBox(), std::make_pair(T(u"keldohsdll.libpath.no_selected_path"), T(u"keldohsdll.hint")));
    EXPECT_EQ(ListEntries().size(), 2u);

    // The first row, then Delete.
    const UIRect list = Control("2006").box;
    // Ten pixels below the list's top lies within the first row; the wait that follows confirms
    // the selection before Delete is clicked.
    ClickAt(list.x + 30, list.y + 1 + 9);
    ASSERT_TRUE(guitest::PumpUntil([&] { return (Control("2006").state >> 16) == 1; }));
    Click("2007");
    ASSERT_TRUE(WaitChanges(before + 1));
    EXPECT_EQ(ListEntries(), std::vector<std::string>{home->Slash() + "two/"});
    // One folder is left, so Delete stays enabled; it is disabled only when the list is empty.
    EXPECT_EQ(Control("2007").state & kLookDisabled, 0u);
    // The same point now hits "two/", which moved up into the first row.
    ClickAt(list.x + 30, list.y + 1 + 9);
    ASSERT_TRUE(guitest::PumpUntil([&] { return (Control("2006").state >> 16) == 1; }));
    Click("2007");
    ASSERT_TRUE(WaitChanges(before + 2));
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_EQ(Control("2007").state & kLookDisabled, kLookDisabled);
    EXPECT_EQ(dialog.Boxes().size(), 1u);
}

TEST_F(HSDllPage, BrowseChecksTheDefaultFolderAndKeepsTheEarlierOneOnce) {
    const std::string stored = SlashFolder("stored");
    // Written before Show(), whose InitResource and ShowDlg make the page that reads it.
    WriteAll(home->LibPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><library_path_list/>"
                              "<library_default_path value=\"" + stored + "\"/></config>");
    Show();
    EXPECT_EQ(Control("2004").text, stored);

    // The same folder in another form: nothing at all.
    Choose("2005", home->Path() + "/stored");
    EXPECT_EQ(Changes(), 0u);
    EXPECT_TRUE(dialog.Boxes().empty());

    // Each refused folder gets its box and changes nothing.
    const std::string relative = "hsdll-relative-" + std::to_string(getpid());
    fs::create_directories(relative);
    const std::string network = SlashFolder("share");
    {
        std::lock_guard<std::mutex> g(g_networkLock);
        // From here on statfs reports NFS for this folder; the other cases lie outside the prefix
        // and keep their real type.
        g_networkFolder = network;
    }
    const std::string readOnly = SlashFolder("readonly");
    ReadOnlyFolder locked(readOnly);
    ASSERT_TRUE(locked.Ok());
    // Refusals of a default folder carry this caption, while those of the Add button carry the
    // hint caption.
    const std::string caption = T(u"keldohsdll.libpath.default.path");
    struct Case {
        const char* what;
        std::string folder;
        std::string box;
    };
    const Case cases[] = {
        {"missing", home->Slash() + "missing", T(u"keldohsdll.libpath.path.wrong.notexist")},
        {"relative", relative, T(u"keldohsdll.libpath.path.wrong.local")},
        {"on a network file system", network, T(u"keldohsdll.libpath.path.wrong.local")},
        {"no narrow form", home->Folder("b\xED\xA0\x80"), T(u"keldohsdll.libpath.path.wrong2") + "\n" +
                                                               T(u"keldohsdll.libpath.path.wrong1")},
        {"read-only", readOnly, T(u"keldohsdll.libpath.path.wrong.readonly")},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose("2005", c.folder);
        ASSERT_TRUE(WaitBoxes(++boxes));
        EXPECT_EQ(LastBox(), std::make_pair(c.box, caption));
        EXPECT_EQ(Control("2004").text, stored);
        EXPECT_TRUE(ListEntries().empty());
    }
    fs::remove_all(relative);
    EXPECT_EQ(Changes(), 0u);

    // The first accepted change keeps the earlier default in the list.
    const std::string first = SlashFolder("first");
    // The blanks around the path are dropped, but no final separator is added, as the edit's text
    // below shows.
    Choose("2005", " " + home->Path() + "/first ");
    // Two changes are awaited because this choice also puts the earlier default into the list. The
    // next one adds nothing there and brings the count to three.
    ASSERT_TRUE(WaitChanges(2));
    EXPECT_EQ(Control("2004").text, home->Path() + "/first");
    EXPECT_EQ(ListEntries(), std::vector<std::string>{stored});
    // The second adds nothing.
    Choose("2005", SlashFolder("second"));
    ASSERT_TRUE(WaitChanges(3));
    EXPECT_EQ(Control("2004").text, home->Slash() + "second/");
    EXPECT_EQ(ListEntries(), std::vector<std::string>{stored});
    EXPECT_EQ(dialog.Boxes().size(), boxes);
    // The write probes left nothing behind.
    for (const std::string& folder : {first, home->Slash() + "second/"})
        for (const auto& e : fs::directory_iterator(folder)) ADD_FAILURE() << e.path();

    // Saved: the default as the edit shows it.
    lib->SaveConfig();
    std::string text = ReadAll(home->LibPath());
    EXPECT_NE(text.find("<library_default_path value=\"" + home->Slash() + "second/\""), std::string::npos) << text;
    EXPECT_NE(text.find("<library_path value=\"" + stored + "\""), std::string::npos) << text;
}

TEST_F(HSDllPage, TheReminderSwitchAndItsInterval) {
    WriteAll(home->UserFile(), UserXml("bflag=\"0\" nPushLoop=\"24\""));
    Show();
    EXPECT_EQ(Control("2013").state & kChecked, 0u);
    EXPECT_EQ(Control("2015").text, T(u"keldohsdll.button.frequency.daily"));
    EXPECT_EQ(Control("2015").color, "#a0a0a0");
    // Off: the interval list does not open.
    Click("2015");
    guitest::PumpPending();
    EXPECT_EQ(DropDown(), 0u);

    Click("2013");
    ASSERT_TRUE(WaitChanges(1));
    EXPECT_EQ(Control("2013").state & kChecked, kChecked);
    EXPECT_EQ(Control("2015").color, "#333333");
    // The interval the record holds: no change, nothing sent.
    ChooseInterval(1);
    EXPECT_EQ(Changes(), 1u);
    ChooseInterval(2, "hsdll-page-intervals");
    ASSERT_TRUE(WaitChanges(2));
    EXPECT_EQ(Control("2015").text, T(u"keldohsdll.button.frequency.Weekly"));

    // The save posts the new interval; a save without a change posts nothing.
    lib->SaveConfig();
    // The interval message is posted, not sent, so it arrives only while the test pumps messages.
    ASSERT_TRUE(guitest::PumpUntil([&] { return host->Count(WM_VELL_PUSH_INTERVAL) == 1; }));
    // The interval in hours: 7 * 24 = 168.
    EXPECT_EQ(host->messages.back().wParam, 168u);
    EXPECT_NE(ReadAll(home->UserFile()).find("bflag=\"1\""), std::string::npos);
    EXPECT_NE(ReadAll(home->UserFile()).find("nPushLoop=\"168\""), std::string::npos);
    lib->SaveConfig();
    // Lets a posted message arrive before the count is checked; without it a wrongly posted one
    // could go unnoticed.
    guitest::PumpPending();
    EXPECT_EQ(host->Count(WM_VELL_PUSH_INTERVAL), 1u);

    // Off again: 0.
    Click("2013");
    ASSERT_TRUE(WaitChanges(3));
    lib->SaveConfig();
    ASSERT_TRUE(guitest::PumpUntil([&] { return host->Count(WM_VELL_PUSH_INTERVAL) == 2; }));
    // With the reminder off the host is given 0, not the chosen interval.
    EXPECT_EQ(host->messages.back().wParam, 0u);
    EXPECT_NE(ReadAll(home->UserFile()).find("bflag=\"0\""), std::string::npos);

    // The clean-up switches are changes too.
    Click("2014");
    ASSERT_TRUE(WaitChanges(4));
    Click("2026");
    ASSERT_TRUE(WaitChanges(5));
    lib->SaveConfig();
    // The stored record named neither clean-up switch, and one click on each saves "0", so both
    // start out switched on.
    EXPECT_NE(ReadAll(home->UserFile()).find("bClearDoc=\"0\""), std::string::npos);
    EXPECT_NE(ReadAll(home->UserFile()).find("bClearOverTimeDoc=\"0\""), std::string::npos);
}

TEST_F(HSDllPage, AnUnusableStoredDefaultShowsTheDelayedBoxAndTheBuiltInDefault) {
    const std::string share = SlashFolder("share");
    {
        // Must be set before Show(), as the stored folder is judged while the page is being made.
        std::lock_guard<std::mutex> g(g_networkLock);
        g_networkFolder = share;
    }
    WriteAll(home->LibPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><library_path_list/>"
                              "<library_default_path value=\"" + share + "\"/></config>");
    Show();
    EXPECT_EQ(Control("2004").text, home->Slash() + "libraries/");
    ASSERT_TRUE(WaitBoxes(1));
    EXPECT_EQ(LastBox(), std::make_pair(T(u"keldohsdll.libpath.path.wrong4"), T(u"keldohsdll.libpath.default.path")));
    // The record kept the stored folder until the save, which takes the
    // built-in default shown: an empty value.
    lib->SaveConfig();
    const std::string text = ReadAll(home->LibPath());
    EXPECT_NE(text.find("<library_default_path value=\"\""), std::string::npos) << text;
}

TEST_F(HSDllPage, RefreshDataDiscardsWhatWasNotSaved) {
    WriteAll(home->UserFile(), UserXml("bflag=\"1\" nPushLoop=\"2\""));
    Show();
    lib->SetPathData(page, SlashFolder("unsaved") + "\n", hostHwnd);
    Click("2013");
    // The click's effect is awaited, so that the refresh below really has an unsaved switch to
    // undo.
    ASSERT_TRUE(guitest::PumpUntil([&] { return (Control("2013").state & kChecked) == 0; }));
    EXPECT_EQ(ListEntries().size(), 1u);
    lib->RefreshData(page);
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_EQ(Control("2013").state & kChecked, kChecked);
    EXPECT_EQ(Control("2015").text, T(u"keldohsdll.button.frequency.2hours"));
    EXPECT_FALSE(lib->IsNeedRestart());
    lib->RefreshData("another page");
    EXPECT_TRUE(ListEntries().empty());
}

TEST_F(HSDllPage, SetPathDataTakesEachLineEndedPieceOnce) {
    // Done by hand because Show() would also call ShowDlg, and this test needs the page before
    // that.
    lib->InitResource(home->Slash().c_str());
    page = lib->PageNames().at(0);
    // Before ShowDlg: the page is made hidden.
    const std::string a = SlashFolder("a"), b = SlashFolder("b"), c = SlashFolder("c");
    // The last piece has no line end and is not taken, so only the first folder is listed.
    lib->SetPathData(page, a + "\n" + b, hostHwnd);
    // Show() normally sets this; the scene dumps need it to know which window to ask.
    pageHwnd = PageWindow();
    ASSERT_NE(pageHwnd, 0u);
    EXPECT_FALSE(gui::IsWindowVisible(pageHwnd));
    EXPECT_EQ(ListEntries(), std::vector<std::string>{a});
    lib->SetPathData(page, c + "\n" + b + "\n" + c + "\n", hostHwnd);
    // The text gave c before b, so the list does not follow the order of arrival, and the second c
    // adds nothing.
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(Changes(), 3u);
    EXPECT_TRUE(lib->IsNeedRestart());
    // Called for its side effect: fetching the information text clears the restart flag.
    lib->Infor();
    EXPECT_FALSE(lib->IsNeedRestart());
    lib->ShowDlg(page, hostHwnd, kPageLeft, kPageTop, kPageLeft + 579, kPageTop + 430);
    // ShowDlg takes over the hidden window SetPathData made instead of creating a second one.
    EXPECT_EQ(PageWindow(), pageHwnd);
    EXPECT_TRUE(gui::IsWindowVisible(pageHwnd));
}

TEST_F(HSDllPage, ADestroyedPageSavesNothingAndIsMadeAgain) {
    Show();
    lib->SetPathData(page, SlashFolder("kept") + "\n", hostHwnd);
    lib->SaveConfig();
    const std::string saved = ReadAll(home->LibPath());
    ASSERT_NE(saved.find("kept/"), std::string::npos);
    lib->SetWindowDestory(page);
    EXPECT_EQ(PageWindowCount(), 0u);
    // With the file gone, a save that still wrote anything would be seen by the file coming back.
    fs::remove(home->LibPath());
    lib->SaveConfig();
    EXPECT_FALSE(fs::exists(home->LibPath()));
    // These two run with no page window and only have to return.
    lib->HideDlg(page);
    lib->RefreshData(page);
    // No library file exists at this load, so the folder listed afterwards can only come from what
    // the loaded library still holds in memory.
    Show();
    EXPECT_EQ(PageWindowCount(), 1u);
    // The record keeps the folders it was given: a load adds, never removes.
    EXPECT_EQ(ListEntries(), std::vector<std::string>{home->Slash() + "kept/"});
}

class HSDllPageWithoutTexts : public HSDllPage {
protected:
    void SetUp() override {
        // Replaces the home folder the fixture was built with before anything is loaded from it;
        // Show() later hands the new one to InitResource.
        home = std::make_unique<Home>(false);
        HSDllPage::SetUp();
    }
};

TEST_F(HSDllPageWithoutTexts, TheLabelsAreEmpty) {
    Show();
    // The page's name is a text as well, so it is empty too. The list still holds one entry, as
    // Show() checks, and ShowDlg accepts the empty name.
    EXPECT_EQ(page, "");
    for (const char* id : {"2016", "2017", "2005", "2020", "2013", "2025"}) EXPECT_EQ(Control(id).text, "") << id;
}

}  // namespace
