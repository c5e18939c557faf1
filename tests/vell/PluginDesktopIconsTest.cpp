// The store's part in the cloud backup of the desktop's items, with the
// desktop double: the backup file (its declaration, version, the desktop's
// items and the local plug-ins in GBK, 1579 with its path, nothing while an
// update is pending), and the restore: 2426 to the desktop, plug-ins the
// local list lacks added again, and 1580 with the result once their tasks
// have settled.
#include <tinyxml.h>

#include <atomic>
#include <filesystem>

#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "utils/core/StringConvert.h"
#include "vell/PluginCatalogueFixture.h"

namespace plugin_desktop_icons_test {

namespace fs = std::filesystem;
using namespace plugintest;

// Adds a desktop and a manager window to the fixture's store and main window, and ends each
// recorded line of the three with a number from one shared counter. A test can so prove which
// window heard first, by an exact line such as "send 1579 0 <path> #2" or by comparing two results
// of NumberOf.
class PluginDesktopIconsTest : public PluginCatalogueTest {
protected:
    // The base goes first because it makes the store and its folder. The notes are set before a
    // test calls Start, so numbering begins at #1 with the first message recorded.
    void SetUp() override {
        PluginCatalogueTest::SetUp();
        // 1579 hands the file's path over; each line takes the next number
        // of one sequence across the windows, for their order.
        main.SetNote([this](const plat::WindowMessage& m) {
            // The path is added for a sent 1579 that carries a non-zero lParam, the key under
            // which CloudBackupManager holds it. With no key the line stays short, as in "send
            // 1579 3 #1".
            std::string note, path;
            if (m.msg == 1579 && m.sent && m.lParam &&
                CloudBackupManager::GetInstance()->TakeHandedOver(static_cast<uint64_t>(m.lParam), &path))
                note = " " + path;
            return note + Numbered();
        });
        Watch(*desktop);
        manager.SetNote([this](const plat::WindowMessage&) { return Numbered(); });
    }
    std::string Numbered() { return " #" + std::to_string(++sequence); }
    // The desktop's lines note whether a refresh ran when they came.
    void Watch(DesktopDouble& d) {
        // The store is checked first, since the desktop may hear something while there is none.
        // The word stands before the number, so a test that compares the whole line also proves
        // that no refresh ran at that moment.
        d.SetNote([this](const plat::WindowMessage&) {
            return std::string(store && store->IsRefreshing() ? " refreshing" : "") + Numbered();
        });
    }
    std::string BackupPath() const { return Path("userdata/clouddeskiconsync.xml"); }
    // The number a window's line of the prefix got; -1 when none came.
    static int NumberOf(const std::vector<std::string>& lines, const std::string& prefix) {
        // Takes the first line with the prefix, and the text after its last '#', so a '#' earlier
        // in the line does no harm. A matching line without a number would make stoi throw, so the
        // window needs its note set. Test for a positive number before comparing two: -1 is less
        // than any real one.
        for (const std::string& line : lines)
            if (line.compare(0, prefix.size(), prefix) == 0) return std::stoi(line.substr(line.rfind('#') + 1));
        return -1;
    }
    // Returns the result as text, or "" when no 1580 came. The wait is an EXPECT because the fatal
    // assertions of GoogleTest need a function returning void.
    std::string WaitForResult() {
        EXPECT_TRUE(main.WaitFor("post 1580"));
        for (const std::string& line : main.Got())
            if (line.rfind("post 1580 ", 0) == 0) return line.substr(10, line.find(' ', 10) - 10);
        return "";
    }

    // Atomic, so that windows noting from different threads cannot draw the same number.
    std::atomic<int> sequence{0};
    // Held by pointer so that a test can take the desktop away and put another in its place; a new
    // one needs Watch again.
    std::unique_ptr<DesktopDouble> desktop = std::make_unique<DesktopDouble>();
    RecordingWindow manager{u"PLUGIN_MANAGER_ICONS", u"manager"};
};

// A local entry with its texts in Chinese, so that a backup shows whether they were converted. The
// second argument differs for each id, which keeps the entries from counting as one package, and
// the address does not lead to the online double.
PluginInfo LocalPlugin(const std::string& id, const std::string& status) {
    PluginInfo info = Plugin(id, "m-" + id, status);
    info.name = "工具 " + id;
    info.itemname = "工具箱";
    info.description = "说明";
    info.path = "desktop/sysconfig/" + id + ".xml";
    info.url = "https://127.0.0.1:1/" + id + ".zip";
    info.length = 12;
    info.needdownload = false;
    return info;
}

TEST_F(PluginDesktopIconsTest, NoBackupIsWrittenWhileAnUpdateIsPending) {
    WriteUpgradeFile(SeedUrl(), "V1", "1");
    Start();
    store->BackupDesktopIcons();
    ASSERT_TRUE(main.WaitFor("send 1579"));
    // The number #1 and the missing path show that the store answered without asking the desktop
    // first.
    EXPECT_EQ(main.Got().front(), "send 1579 3 #1");
    EXPECT_FALSE(fs::exists(BackupPath()));
    EXPECT_TRUE(desktop->Got().empty());
}

TEST_F(PluginDesktopIconsTest, TheBackupHoldsTheDesktopsItemsAndTheAddedPlugIns) {
    Start();
    PluginInfo library = LocalPlugin("com.lib", "added");
    library.islibrary = true;
    library.pluginname = "库";
    // Given out of id order and with one entry not added: the backup has to sort com.a before
    // com.b and leave com.hidden out.
    PluginStoreTestEntry::SetLocalEntries(*store, {LocalPlugin("com.b", "added"), LocalPlugin("com.hidden", "noadd"),
                                                   LocalPlugin("com.a", "added"), library});
    // The library's children are given here, with the catalogue item, and not with the local
    // entry. The backup is still expected to list them under the library.
    PluginStoreTestEntry::AddCatalogueItem(*store, library, {{"com.lib.one", "一", "", ""}, {"com.lib.two", "two", "", ""}});
    store->BackupDesktopIcons();
    ASSERT_TRUE(main.WaitFor("send 1579"));
    // The desktop's line is #1 and this one #2: the desktop has dealt with the file before the
    // main window hears of it.
    EXPECT_EQ(main.Got().front(), "send 1579 0 " + BackupPath() + " #2");
    EXPECT_EQ(desktop->Got(), std::vector<std::string>{"copydata 2425 0 " + BackupPath() + " #1"});

    const std::string bytes = ReadAll(BackupPath());
    // Searching from position 0 and expecting 0 makes this a test of the beginning, so a byte
    // order mark before the declaration would fail it too.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>", 0), 0u) << bytes;
    for (const std::string& text : {std::string("工具 com.a"), std::string("工具箱"), std::string("说明"),
                                    DesktopDouble::FirstItemName(), std::string("库"), std::string("一")})
        EXPECT_NE(bytes.find(Utf8ToGbk(text)), std::string::npos) << text;
    EXPECT_EQ(bytes.find("工具箱"), std::string::npos);  // no UTF-8 left
    TiXmlDocument doc;
    // The legacy encoding makes TinyXML take the bytes as they are, so attributes come out in GBK
    // and are compared with converted texts below.
    ASSERT_TRUE(doc.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY)) << bytes;
    const TiXmlElement* root = doc.RootElement();
    EXPECT_STREQ(root->Attribute("version"), "V100R001C00");
    std::vector<std::string> ids;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) ids.push_back(e->Attribute("id"));
    // The desktop's own items first, then the added plug-ins in id order.
    EXPECT_EQ(ids, (std::vector<std::string>{"desktop.note", "desktop.calc", "com.a", "com.b", "com.lib"}));
    // Two steps past the desktop's two items lead to com.a, the first plug-in.
    const TiXmlElement* a = root->FirstChildElement()->NextSiblingElement()->NextSiblingElement();
    std::vector<std::string> names;
    for (const TiXmlAttribute* at = a->FirstAttribute(); at; at = at->Next()) names.push_back(at->Name());
    // TinyXML keeps attributes in file order, so this fixes the names and their order; an
    // attribute added, dropped or moved fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"id", "name", "itemtabid", "itemname", "length", "md5", "version",
                                               "restart", "url", "description", "icon", "parentid", "status",
                                               "percent", "errodescription", "islibrary", "path", "pluginname",
                                               "online", "type"}));
    EXPECT_STREQ(a->Attribute("length"), "12");
    EXPECT_STREQ(a->Attribute("restart"), "0");
    EXPECT_STREQ(a->Attribute("islibrary"), "false");
    // From com.a past com.b to com.lib.
    const TiXmlElement* lib = a->NextSiblingElement()->NextSiblingElement();
    const TiXmlElement* child = lib->FirstChildElement("plugin");
    ASSERT_TRUE(child);
    EXPECT_STREQ(child->Attribute("id"), "com.lib.one");
    EXPECT_EQ(child->Attribute("pluginname"), Utf8ToGbk("一"));
    EXPECT_STREQ(child->NextSiblingElement()->Attribute("pluginname"), "two");
}

// Without a desktop the result is 1, but the path is handed over all the same.
TEST_F(PluginDesktopIconsTest, ABackupWithoutADesktopFailsAndTheLargeDesktopTakesItAsWell) {
    Start();
    desktop.reset();
    store->BackupDesktopIcons();
    ASSERT_TRUE(main.WaitFor("send 1579", 1));
    EXPECT_EQ(main.Got().back(), "send 1579 1 " + BackupPath() + " #1");
    desktop = std::make_unique<DesktopDouble>(DesktopDouble::kLarge);
    // The note belonged to the desktop that is gone. The counter runs on from 1, so the new
    // desktop draws #2 and the main window #3.
    Watch(*desktop);
    store->BackupDesktopIcons();
    ASSERT_TRUE(main.WaitFor("send 1579", 2));
    EXPECT_EQ(main.Got().back(), "send 1579 0 " + BackupPath() + " #3");
    EXPECT_NE(ReadAll(BackupPath()).find("desktop.calc"), std::string::npos);
}

// The desktop gets the request once and reports failure; the result is 1, the same as with no
// desktop at all, and the store does not ask again.
TEST_F(PluginDesktopIconsTest, ABackupTheDesktopCouldNotSaveFails) {
    Start();
    desktop->SetBackupFails(true);
    store->BackupDesktopIcons();
    ASSERT_TRUE(main.WaitFor("send 1579"));
    EXPECT_EQ(main.Got().back(), "send 1579 1 " + BackupPath() + " #2");
    EXPECT_EQ(desktop->Count("copydata 2425 "), 1u);
}

TEST_F(PluginDesktopIconsTest, ARestoreOfAddedPlugInsEndsSoonAfterTheDesktopGotTheFile) {
    Start();
    const PluginInfo a = LocalPlugin("com.a", "added");
    PluginStoreTestEntry::SetLocalEntries(*store, {a});
    PluginStoreTestEntry::AddCatalogueItem(*store, a);
    // One plug-in already added, one element that is no shortcut and one id known neither locally
    // nor in the catalogue: none of them may hold up the result or change it from 1.
    Put("restore/icons.xml",
        "<root><shortcut id=\"com.a\" hide=\"false\"/><catalog id=\"c\" shortcuttype=\"1\"/>"
        "<shortcut id=\"com.unknown\"/></root>");
    store->RevertDesktopIcons(Path("restore/icons.xml"));
    EXPECT_EQ(WaitForResult(), "1");
    EXPECT_EQ(desktop->Got(), std::vector<std::string>{"copydata 2426 0 " + Path("restore/icons.xml") + " #1"});
    EXPECT_EQ(NumberOf(main.Got(), "post 1580"), 2);
    EXPECT_EQ(main.Got().size(), 1u);
}

TEST_F(PluginDesktopIconsTest, ARestoreDuringARefreshStartsOnlyAfterIt) {
    // com.a is already added locally in the version the catalogue offers, so the restore has
    // nothing to download and its order against the refresh is all that is tested.
    WriteLocalList("<shortcut id=\"com.a\" itemtabid=\"2\" version=\"1.0\" status=\"added\" hide=\"false\" "
                   "needdownload=\"false\"/>");
    Model("{" + Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}") +
          ", \"lists\": {\"tools.xml\": {\"packages\": [{\"md5\": \"m1\", \"plugins\": [{\"id\": \"com.a\", "
          "\"itemtabid\": \"2\", \"version\": \"1.0\"}]}]}}, \"fail\": {\"lists/tools.xml\": {\"hold\": \"tools\"}}}");
    Put("restore/icons.xml", "<root><shortcut id=\"com.a\"/></root>");
    Start();
    store->SetPluginManagerWindow(manager.Handle());
    ASSERT_TRUE(store->StartRefresh());
    // Once the held list has been asked for, the refresh is certainly under way and cannot finish
    // before ReleaseHold. Without this wait the restore might come before the refresh had got that
    // far.
    ASSERT_TRUE(Eventually([&] { return Requested("lists/tools.xml") == 1; }));
    store->RevertDesktopIcons(Path("restore/icons.xml"));
    ReleaseHold("tools");
    EXPECT_EQ(WaitForResult(), "1");
    const int refreshEnd = NumberOf(manager.Got(), "post 1225 0");
    const int handed = NumberOf(desktop->Got(), "copydata 2426");
    // Guards the next comparison: a missing 1225 would give -1, and any handover would seem to
    // come later.
    ASSERT_GT(refreshEnd, 0);
    EXPECT_GT(handed, refreshEnd);
    EXPECT_EQ(desktop->Got(), std::vector<std::string>{"copydata 2426 0 " + Path("restore/icons.xml") + " #" +
                                                       std::to_string(handed)});
}

// Each row gives a file and a state of the store, and expects one result code. Rows that end in 8,
// 16 or 32 stop before the desktop gets the file, while 2 comes after the handover. A hidden
// plug-in is not held to the software version: the same newer software gives 8 without the mark
// and 1 with it.
TEST_F(PluginDesktopIconsTest, TheRestoresResultTellsWhatStoppedItOrWhatIsLeftToDo) {
    struct Row {
        const char* what;
        std::string file;  // empty: none
        std::string result;
        bool handed;       // the desktop got the file
        bool newerSoftware = false;
        bool pending = false;
        bool siblingWaits = false;  // a local plug-in of the same package waits for a restart
    } rows[] = {
        {"no file", "", "1", false},
        {"a file that does not load", "<root><a></root>", "32", false},
        {"a file without a root", "<!-- none -->", "32", false},
        {"a plug-in that needs a newer software", "<root><shortcut id=\"com.p\"/></root>", "8", false, true},
        {"the same with an update pending", "<root><shortcut id=\"com.p\"/></root>", "16", false, true, true},
        {"a plug-in marked hidden in the file", "<root><shortcut id=\"com.p\" hide=\"true\"/></root>", "1", true, true},
        {"a plug-in that waits for a restart", "<root><shortcut id=\"com.p\"/></root>", "2", true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        store.reset();
        // Without this, WaitForResult would find the previous row's 1580 and return at once with
        // the old result.
        main.Clear();
        desktop->Clear();
        // Written before Start, which reads the pending status from it.
        WriteUpgradeFile(SeedUrl(), "V1", row.pending ? "1" : "0");
        store = MakeStore();
        Start();
        PluginStoreTestEntry::SetSoftwareVersions(*store, row.newerSoftware ? "V9" : "V1", "V1");
        // Known to the catalogue alone, so the restore would have to add it unless the row's state
        // prevents that.
        PluginInfo p = Plugin("com.p", "m1", "noadd");
        PluginStoreTestEntry::AddCatalogueItem(*store, p);
        if (row.siblingWaits) {
            // It shares "m1" with com.p, which makes the two one package. Its pending restart then
            // passes to com.p, which ends in state 8 and bound to the restart, without a download.
            PluginInfo sibling = Plugin("com.sibling", "m1", "noadd");
            sibling.restart = true;
            PluginStoreTestEntry::SetLocalEntries(*store, {sibling});
        }
        // The row's index names the file, so the first row uses 0.xml. The path is passed even
        // when no file was written, which is that row's case.
        const std::string path = Path("restore/" + std::to_string(&row - rows) + ".xml");
        if (!row.file.empty()) Put("restore/" + std::to_string(&row - rows) + ".xml", row.file);
        store->RevertDesktopIcons(path);
        EXPECT_EQ(WaitForResult(), row.result);
        EXPECT_EQ(desktop->Count("copydata 2426"), row.handed ? 1u : 0u);
        if (row.siblingWaits) {
            EXPECT_EQ(CatalogueRecord("com.p").taskState, 8);
            EXPECT_TRUE(CatalogueRecord("com.p").restart);
            EXPECT_TRUE(PluginStoreTestEntry::IsRestartBound(*store, "com.p"));
        }
        // No row may leave a task behind, not even the one that waits for a restart.
        EXPECT_TRUE(PluginStoreTestEntry::Queue(*store).empty());
    }
}

// Follows one plug-in through a real download. The numbers must rise from the handover (2426)
// through the desktop's 13003 to the result (1580), so a result sent before the plug-in was added
// fails.
TEST_F(PluginDesktopIconsTest, APlugInTheLocalListLacksIsAddedAndTheResultFollowsItsTask) {
    Start();
    Offer(Plugin("com.restored"), packages.Shortcut("restored.zip", "restored", "restored.xml", "1.0"));
    Put("restore/icons.xml", "<root><shortcut id=\"com.restored\"/></root>");
    store->RevertDesktopIcons(Path("restore/icons.xml"));
    EXPECT_EQ(WaitForResult(), "1") << log.Text();
    EXPECT_EQ(Local("com.restored").status, "added");
    EXPECT_EQ(CatalogueRecord("com.restored").taskState, 4);
    const int handed = NumberOf(desktop->Got(), "copydata 2426");
    const int added = NumberOf(desktop->Got(), "copydata 13003 0");
    ASSERT_GT(handed, 0);
    EXPECT_GT(added, handed);
    EXPECT_GT(NumberOf(main.Got(), "post 1580"), added);
}

TEST_F(PluginDesktopIconsTest, ASecondRestoreStopsTheFirstOnesCheckAndOneResultComes) {
    Start();
    // Slow enough that the second restore comes while it downloads.
    Offer(Plugin("com.slow"), packages.Shortcut("slow.zip", "slow", "slow.xml", "1.0"), "?rate=100");
    Put("restore/icons.xml", "<root><shortcut id=\"com.slow\"/></root>");
    store->RevertDesktopIcons(Path("restore/icons.xml"));
    ASSERT_TRUE(desktop->WaitFor("copydata 2426"));
    // The request seen at the double shows that the first restore's download has begun, so the
    // second restore meets a running task and not a queued one.
    ASSERT_TRUE(Eventually([&] { return Requested("files/slow.zip") == 1; }));
    // Downloading now: the second restore has nothing of its own to wait for.
    store->RevertDesktopIcons(Path("restore/icons.xml"));
    EXPECT_EQ(WaitForResult(), "1");
    ASSERT_TRUE(desktop->WaitFor("copydata 2426", 2));
    // The first check could speak up when its plug-in settles, so the count below means something
    // only after the task has reached state 4.
    ASSERT_TRUE(Eventually([&] { return CatalogueRecord("com.slow").taskState == 4; })) << log.Text();
    // Whatever the first check would have said, it said nothing.
    plat::PostMessage(main.Handle(), 9999, 0, 0);
    ASSERT_TRUE(main.WaitFor("post 9999"));
    EXPECT_EQ(main.Count("post 1580"), 1u);
}

}  // namespace plugin_desktop_icons_test
