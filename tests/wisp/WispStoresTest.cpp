// KeldoWisp's small shared stores: the offered URLs with their key filter,
// selections and repeat checks against the task list, the tip frame's place
// in its INI file, and the skin descriptions under keldowispskin/ with the
// names that would leave it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/dao/TipFramePositionStore.h"
#include "KeldoWisp/src/dao/WispSkinConfig.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"

namespace {

namespace fs = std::filesystem;
using wisptest::TestRoot;

// The number is left unset, as the store gives it out when the item is added. Both name fields
// start with the same text.
MultiTaskItem Item(const std::string& url, const std::string& name, bool selected = true) {
    MultiTaskItem item;
    item.url = Utf8ToStdString(url);
    item.fileName = item.proposedName = Utf8ToStdString(name);
    item.selected = selected;
    return item;
}

// "number:url" of each item, joined by blanks.
std::string Listed(const std::vector<MultiTaskItem>& items) {
    std::string out;
    for (const MultiTaskItem& i : items)
        out += (out.empty() ? "" : " ") + WideToUtf8(i.number) + ":" + WideToUtf8(i.url) + (i.selected ? "" : "-");
    return out;
}

// The store and the task list are singletons that outlive a test, so each test has to empty what
// the one before may have left in them.
class MultiTaskStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestRoot::Get();
        store->SetPageItems({});
        store->ClearPageRepeats();
        store->ClearBatchRepeats();
        DownloadTaskDao::GetInstance()->Clear();
    }
    void TearDown() override {
        DownloadTaskDao::GetInstance()->Clear();
        // The file goes too, or a later load would bring these tasks back.
        fs::remove(DownloadTaskDao::GetInstance()->TaskListPath());
    }
    // The task list holds finished and dustbin tasks of these URLs (no
    // engine involved: they are loaded from the task list file).
    static void StoreTasks(const std::vector<std::pair<std::string, std::string>>& urlAndCategory) {
        // The URLs are put into the XML without escaping, so callers must keep to ones without an
        // ampersand, a quote or an angle bracket.
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tasklist>\n";
        int id = 1;
        for (const auto& t : urlAndCategory)
            xml += "<task id=\"" + std::to_string(id++) + "\" url=\"" + t.first +
                   "\" filename=\"f\" state=\"4\" category=\"" + t.second + "\"/>\n";
        xml += "</tasklist>\n";
        const std::string path = DownloadTaskDao::GetInstance()->TaskListPath();
        fs::create_directories(fs::path(path).parent_path());
        WriteAll(path, xml);
        // A failure here returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(DownloadTaskDao::GetInstance()->LoadTaskList());
    }
    MultiTaskStore* store = MultiTaskStore::GetInstance();
};

TEST_F(MultiTaskStoreTest, PageItemsAreNumberedAndARepeatedUrlOnlyResetsTheShownItems) {
    EXPECT_EQ(store->GetRepeatMode(), 3);
    store->AddPageItem(Item("http://h/a.pdf", "a.pdf"));
    store->AddPageItem(Item("http://h/b.zip", "b.zip"));
    EXPECT_EQ(Listed(store->CopyShownItems()), "1:http://h/a.pdf 2:http://h/b.zip");
    ASSERT_TRUE(store->FilterShownItems(u"b.zip"));
    // The number is the item's place on the page, not in the filtered list, so b.zip keeps its 2
    // when it is the only one shown.
    EXPECT_EQ(Listed(store->CopyShownItems()), "2:http://h/b.zip");
    // The same URL again adds nothing but shows every page item again.
    store->AddPageItem(Item("http://h/a.pdf", "other name"));
    EXPECT_EQ(Listed(store->CopyShownItems()), "1:http://h/a.pdf 2:http://h/b.zip");
    store->AddPageItem(Item("http://h/c", "c"));
    EXPECT_EQ(Listed(store->CopyShownItems()), "1:http://h/a.pdf 2:http://h/b.zip 3:http://h/c");

    // A whole list is numbered from 1; an empty one says so.
    EXPECT_TRUE(store->SetPageItems({Item("http://h/x", "x"), Item("http://h/y", "y")}));
    EXPECT_EQ(Listed(store->CopyShownItems()), "1:http://h/x 2:http://h/y");
    EXPECT_FALSE(store->SetPageItems({}));
    EXPECT_EQ(Listed(store->CopyShownItems()), "");
}

TEST_F(MultiTaskStoreTest, TheKeyFilterMatchesUrlOrNameInLowerCaseAndAToggleDropsIt) {
    store->SetPageItems({Item("http://Host/Manual.PDF", "Manual.PDF"), Item("http://host/dl?id=7", "Guide 2.zip"),
                         Item("http://host/notes.txt", "说明.txt")});
    const struct {
        const char16_t* key;
        bool any;
        const char* shown;
    } cases[] = {
        {u"", true, "1:http://Host/Manual.PDF 2:http://host/dl?id=7 3:http://host/notes.txt"},
        {u"manual.pdf", true, "1:http://Host/Manual.PDF"},
        {u"GUIDE", true, "2:http://host/dl?id=7"},  // the name only
        {u"ID=7", true, "2:http://host/dl?id=7"},   // the URL only
        {u"说明", true, "3:http://host/notes.txt"},
        {u"host/", true, "1:http://Host/Manual.PDF 2:http://host/dl?id=7 3:http://host/notes.txt"},
        {u"nothing like it", false, ""},
    };
    // Every key is applied to all page items, not to what the last key left: "GUIDE" finds item 2
    // although "manual.pdf" had just hidden it. Key, URL and name are all compared in lower case.
    for (const auto& c : cases) {
        EXPECT_EQ(store->FilterShownItems(c.key), c.any) << WideToUtf8(c.key);
        EXPECT_EQ(Listed(store->CopyShownItems()), c.shown) << WideToUtf8(c.key);
    }
    // Filtered to nothing, a toggle shows every item again with its flag.
    EXPECT_TRUE(store->SetItemSelected("2", false));
    EXPECT_EQ(Listed(store->CopyShownItems()),
              "1:http://Host/Manual.PDF 2:http://host/dl?id=7- 3:http://host/notes.txt");
    EXPECT_TRUE(store->FilterShownItems(u"guide"));
    // No item has number 9, so nothing is toggled and the call says so, yet the filter is dropped
    // all the same. Without that, only item 2 would be shown below.
    EXPECT_FALSE(store->SetItemSelected("9", true));
    EXPECT_EQ(Listed(store->CopyShownItems()),
              "1:http://Host/Manual.PDF 2:http://host/dl?id=7- 3:http://host/notes.txt");
}

TEST_F(MultiTaskStoreTest, PageRepeatsAreTheSelectedShownItemsOfStoredUrlsByteForByte) {
    // All three categories count as stored, the dustbin included.
    StoreTasks({{"http://h/done.pdf", "dl_done"}, {"http://h/Bin.zip", "dustbin"}, {"http://h/run", "dl_default"}});
    store->SetPageItems({
        Item("http://h/done.pdf", "done.pdf"),
        Item("http://h/DONE.pdf", "DONE.pdf"),      // another letter case: new
        Item("http://h/Bin.zip", "Bin.zip", false),  // not chosen
        Item("http://h/run", "run"),
        Item("http://h/new", "new"),
    });
    // This key matches all five items. It sets the shown list that the check goes through.
    ASSERT_TRUE(store->FilterShownItems(u"h/"));
    store->CheckPageRepeats();
    EXPECT_TRUE(store->HasRepeats());
    // Repeats move out of the shown list into their own and keep their numbers. Item 3 is stored
    // too, but it is not selected and therefore stays among the shown items.
    EXPECT_EQ(Listed(store->CopyPageRepeats()), "1:http://h/done.pdf 4:http://h/run");
    EXPECT_EQ(Listed(store->CopyShownItems()), "2:http://h/DONE.pdf 3:http://h/Bin.zip- 5:http://h/new");

    // A key filter hides items from the check as well; a check that finds
    // nothing clears the repeats and the flag.
    store->SetPageItems({Item("http://h/done.pdf", "done.pdf"), Item("http://h/new", "new")});
    // The stored done.pdf is hidden by this key. Were it checked as well, it would turn up among
    // the repeats.
    ASSERT_TRUE(store->FilterShownItems(u"new"));
    store->CheckPageRepeats();
    EXPECT_FALSE(store->HasRepeats());
    EXPECT_EQ(Listed(store->CopyPageRepeats()), "");
    EXPECT_EQ(Listed(store->CopyShownItems()), "2:http://h/new");
}

// The check does two things: it answers whether the URL is stored, and it records the item if so.
// The second item with the same URL still gets true but is not recorded, so the first name stays.
// A URL that differs only in letter case is neither.
TEST_F(MultiTaskStoreTest, ABatchItemOfAStoredUrlIsKeptOnceAmongTheBatchRepeats) {
    StoreTasks({{"http://h/Bin.zip", "dustbin"}});
    EXPECT_FALSE(store->CheckBatchItemRepeat(Item("http://h/bin.zip", "bin.zip")));
    EXPECT_TRUE(store->CheckBatchItemRepeat(Item("http://h/Bin.zip", "first")));
    EXPECT_TRUE(store->CheckBatchItemRepeat(Item("http://h/Bin.zip", "second")));
    ASSERT_EQ(store->CopyBatchRepeats().size(), 1u);
    EXPECT_EQ(WideToUtf8(store->CopyBatchRepeats()[0].fileName), "first");
    store->SetRepeatMode(2);
    EXPECT_EQ(store->GetRepeatMode(), 2);
    store->ClearBatchRepeats();
    EXPECT_TRUE(store->CopyBatchRepeats().empty());
}

// ---- the tip frame's place ----

TEST(TipFramePositionStoreTest, LoadTellsWhetherThePlaceAndSizeAreAllKnown) {
    TempDir dir;
    const struct {
        const char* name;
        const char* file;  // null: no file
        bool complete;
        int left, top, width, height, berth;
    } cases[] = {
        {"whole", "[TipFrame]\nLeft=700\nTop=40\nWidth=180\nHeight=60\nBerthState=2\n", true, 700, 40, 180, 60, 2},
        {"no height", "[TipFrame]\nLeft=700\nTop=40\nWidth=180\n", false, 700, 40, 180, -1, 0},
        {"other case and blanks", "[tipframe]\nleft = 5\nTOP=6\nwidth=7\nheight=8\n", true, 5, 6, 7, 8, 0},
        {"left -1 as stored", "[TipFrame]\nLeft=-1\nTop=40\nWidth=180\nHeight=60\n", false, -1, 40, 180, 60, 0},
        {"other section", "[Frame]\nLeft=1\nTop=2\nWidth=3\nHeight=4\n", false, -1, -1, -1, -1, 0},
        {"missing", nullptr, false, -1, -1, -1, -1, 0},
    };
    for (const auto& c : cases) {
        // A new store for each case, so that no value of the file before can stand in for a
        // missing one.
        TipFramePositionStore store;
        const std::string path = dir.Slash() + c.name + ".ini";
        if (c.file) WriteAll(path, c.file);
        EXPECT_EQ(store.Load(path), c.complete) << c.name;
        // An existing file without the right section is incomplete but not missing; the two
        // answers are separate.
        EXPECT_EQ(store.IsFileMissing(), c.file == nullptr) << c.name;
        EXPECT_EQ(store.GetLeft(), c.left) << c.name;
        EXPECT_EQ(store.GetTop(), c.top) << c.name;
        EXPECT_EQ(store.GetWidth(), c.width) << c.name;
        EXPECT_EQ(store.GetHeight(), c.height) << c.name;
        EXPECT_EQ(store.GetBerthState(), c.berth) << c.name;
    }
}

TEST(TipFramePositionStoreTest, SaveReplacesTheFileOnceWithAllFiveValuesAndKeepsTheRest) {
    TempDir dir;
    const std::string path = dir.Slash() + "tipframe_wnd.ini";
    // The comment and the other section are not the store's own and have to survive the save.
    WriteAll(path, "; kept\n[Other]\nx=1\n[TipFrame]\nLeft=1\nTop=2\n");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    TipFramePositionStore store;
    // Gives the store its path, without which Save refuses. The result is not checked: width and
    // height are missing here, so the load is incomplete by design.
    store.Load(path);
    store.SetLeft(812);
    store.SetTop(30);
    store.SetWidth(170);
    store.SetHeight(58);
    ASSERT_TRUE(store.Save());
    // Replaced by a rename: a new file, never one written in place key by key.
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number. An equal number would mean writing in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    std::string text = ReadAll(path);
    // Carriage returns are dropped so that the comparison below holds with either kind of line
    // ending.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_NE(text.find("; kept\n[Other]\nx=1\n"), std::string::npos) << text;
    TipFramePositionStore again;
    ASSERT_TRUE(again.Load(path)) << text;
    EXPECT_EQ(again.GetLeft(), 812);
    EXPECT_EQ(again.GetTop(), 30);
    EXPECT_EQ(again.GetWidth(), 170);
    EXPECT_EQ(again.GetHeight(), 58);
    // The berth state was neither in the file nor set, and comes back as its default.
    EXPECT_EQ(again.GetBerthState(), 0);

    // A folder it cannot write leaves the old file whole and says so.
    const std::string locked = dir.Slash() + "locked";
    fs::create_directories(locked);
    WriteAll(locked + "/tipframe_wnd.ini", "[TipFrame]\nLeft=1\n");
    // Declared after dir, so it is destroyed before the temporary folder is cleared. Ok() is
    // asserted because the refusal below means nothing if the folder can still be written.
    ReadOnlyFolder readOnly(locked);
    ASSERT_TRUE(readOnly.Ok());
    TipFramePositionStore refused;
    refused.Load(locked + "/tipframe_wnd.ini");
    refused.SetTop(9);
    EXPECT_FALSE(refused.Save());
    EXPECT_EQ(ReadAll(locked + "/tipframe_wnd.ini"), "[TipFrame]\nLeft=1\n");
    EXPECT_FALSE(TipFramePositionStore().Save());  // no file known
}

// ---- skins ----

class WispSkinConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        skins = TestRoot::Get().Root() + "keldowispskin/";
        fs::create_directories(skins);
    }
    // Writes one skin below the skin root. The name may hold slashes, as missing parent folders
    // are created too.
    void Skin(const std::string& name, const std::string& xml) {
        fs::create_directories(skins + name);
        WriteAll(skins + name + "/skin.xml", xml);
    }
    std::string skins;
};

TEST_F(WispSkinConfigTest, ADescriptionGivesItsPicturesInItsFolderAndRefusedNamesKeepTheEarlierSkin) {
    Skin("skins/blue",
         "<skin><captionbk name=\"cap.png\"/><btnskin name=\"s.png\"/><btnmin name=\"m.png\"/>"
         "<btndropmenu name=\"d.png\"/><btnclose name=\"c.png\"/><keldowisp color=\"#123456\"/></skin>");
    Skin("skins/bare", "<skin><btnmin/></skin>");
    Skin("skins/broken", "<skin><captionbk name=\"x.png\"></skin>");
    TempDir outside;
    // A valid description with a colour of its own: if the link were followed, the load would
    // succeed and the colour would turn to #ff0000.
    WriteAll(outside.Slash() + "skin.xml", "<skin><keldowisp color=\"#ff0000\"/></skin>");
    fs::create_directories(skins + "skins");
    fs::create_symlink(outside.Path(), skins + "skins/linked");

    WispSkinConfig* config = WispSkinConfig::GetInstance();
    ASSERT_TRUE(config->Load("skins/blue/"));
    const std::string blue = skins + "skins/blue/";
    EXPECT_EQ(config->GetSkinFolder(), blue);
    // The getters give finished style values with the full path in them, not bare picture names.
    EXPECT_EQ(config->GetCaptionBackground(), "url(" + blue + "cap.png)");
    EXPECT_EQ(config->GetSkinButton(), "url(" + blue + "s.png)");
    EXPECT_EQ(config->GetMinButton(), "url(" + blue + "m.png)");
    EXPECT_EQ(config->GetDropMenuButton(), "url(" + blue + "d.png)");
    EXPECT_EQ(config->GetCloseButton(), "url(" + blue + "c.png)");
    EXPECT_EQ(config->GetColor(), "#123456");

    // Each refusal is logged and leaves the blue skin as it was.
    LogCapture log;
    // The first five are refused by name: they climb out of the skin root, are absolute, pass
    // through a link that leads outside, or are empty. The last two are proper names whose
    // description is absent or does not parse, so they fail without the refusal message, which
    // makes the count below 5 and not 7.
    const char* refused[] = {"../../", "skins/../../outside/", "/etc/", "skins/linked/", "", "skins/none/",
                             "skins/broken/"};
    for (const char* name : refused) {
        EXPECT_FALSE(config->Load(name)) << name;
        // A load may replace the current values only after everything has been read. If it cleared
        // them first, a failed one would leave the frame without a skin.
        EXPECT_EQ(config->GetSkinFolder(), blue) << name;
        EXPECT_EQ(config->GetCloseButton(), "url(" + blue + "c.png)") << name;
        EXPECT_EQ(config->GetColor(), "#123456") << name;
    }
    EXPECT_EQ(log.Count("skin name refused"), 5u) << log.Text();

    // Missing elements and names give the folder alone, no colour.
    ASSERT_TRUE(config->Load("skins/bare"));
    const std::string bare = skins + "skins/bare/";
    EXPECT_EQ(config->GetSkinFolder(), bare);
    for (const std::string& style : {config->GetCaptionBackground(), config->GetSkinButton(), config->GetMinButton(),
                                     config->GetDropMenuButton(), config->GetCloseButton()})
        EXPECT_EQ(style, "url(" + bare + ")");
    EXPECT_EQ(config->GetColor(), "");
}

TEST_F(WispSkinConfigTest, TheShippedDefaultSkinNamesPicturesTheBuildDrew) {
    const std::string source = std::string(KELDO_SOURCE_DIR) + "/install/keldowispskin/skins/default/";
    fs::create_directories(skins + "skins/default");
    // The test root may still hold a copy from an earlier run, so an existing file is overwritten.
    fs::copy_file(source + "skin.xml", skins + "skins/default/skin.xml", fs::copy_options::overwrite_existing);
    WispSkinConfig* config = WispSkinConfig::GetInstance();
    ASSERT_TRUE(config->Load("skins/default/"));
    EXPECT_EQ(config->GetColor(), "#ffffff");
    // The description comes from the source tree but the pictures from the build output, so a name
    // changed on one side only is found here.
    const std::string drawn = std::string(KELDO_BIN_DIR) + "/../keldowispskin/skins/default/";
    for (std::string style : {config->GetCaptionBackground(), config->GetSkinButton(), config->GetMinButton(),
                              config->GetDropMenuButton(), config->GetCloseButton()}) {
        // Guards the subtraction below, which would wrap around for a shorter text.
        ASSERT_GT(style.size(), 5u);
        // Takes off "url(" in front and ")" at the end, five characters in all. For
        // "url(/a/cap.png)", 15 long, that leaves the 10 characters of /a/cap.png and so cap.png.
        const std::string picture = fs::path(style.substr(4, style.size() - 5)).filename().string();
        // An element without a name gives the folder alone, whose path ends in a slash and has no
        // file name, so a missing entry shows up here.
        EXPECT_FALSE(picture.empty()) << style;
        EXPECT_TRUE(fs::is_regular_file(drawn + picture)) << drawn + picture;
    }
}

}  // namespace
