// The tab table's flags the store keeps (shown tabs, remind marks, the
// user's choices carried into a new table), the versions it compares, and
// the parts of an upgrade completion that need no download: the tabs an
// update lists, the version folders of the hand-over, the unload pass.
#include <tinyxml.h>

#include <filesystem>

#include "support/DesktopDouble.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_tab_table_test {

namespace fs = std::filesystem;
using namespace plugintest;

// Tests write the table to disk, let a store change it and read it back from disk, so they check
// what was saved and not what the store holds in memory.
class PluginTabTableTest : public PluginStoreTest {
protected:
    void Table(const std::string& xml) { WriteAll(Path("userdata/itemtable.xml"), xml); }
    // tab id -> "bhide/remind" of the table on disk ("-" for an absent one).
    std::map<std::string, std::string> Flags() {
        std::map<std::string, std::string> flags;
        TiXmlDocument doc;
        // A table that is missing, does not load or has no root gives an empty map, the same as a
        // root without children.
        if (!doc.LoadFile(Path("userdata/itemtable.xml").c_str()) || !doc.RootElement()) return flags;
        for (const TiXmlElement* tab = doc.RootElement()->FirstChildElement(); tab; tab = tab->NextSiblingElement()) {
            const char* hide = tab->Attribute("bhide");
            const char* remind = tab->Attribute("remind");
            // Elements of any name are read, and a later one with the same id replaces the
            // earlier. For kTable the entry of "2" therefore comes from the "other" element and
            // reads "true/-", not "true/false".
            flags[tab->Attribute("id") ? tab->Attribute("id") : "?"] =
                std::string(hide ? hide : "-") + "/" + (remind ? remind : "-");
        }
        return flags;
    }
};

// The three tabs start with different flags: "0" is hidden without a remind mark, "2" has both
// flags, "5" has neither. The "other" element repeats id 2 to show which elements a change
// reaches.
const char* const kTable =
    "<itemtable version=\"3\" bchecked=\"1\"><itemtab id=\"0\" name=\"Common\" bhide=\"true\"/>"
    "<itemtab id=\"2\" name=\"Tools\" bhide=\"true\" remind=\"false\"/><other id=\"2\" bhide=\"true\"/>"
    "<itemtab id=\"5\" name=\"Five\"/></itemtable>";

TEST_F(PluginTabTableTest, TabsAreShownAndMarkedInTheTableOnDisk) {
    struct Row {
        const char* what;
        std::function<void(CPluginStatusDao&)> change;
        // Expected flags per tab id. The value for "2" means the itemtab element and is checked
        // apart from the rest.
        std::map<std::string, std::string> flags;
    } rows[] = {
        {"one tab shown, the first of its id", [](CPluginStatusDao& s) { s.ShowTab("2"); },
         {{"0", "true/-"}, {"2", "false/false"}, {"5", "-/-"}}},
        {"an unknown tab", [](CPluginStatusDao& s) { s.ShowTab("9"); }, {{"0", "true/-"}, {"2", "true/false"}, {"5", "-/-"}}},
        {"a remind mark", [](CPluginStatusDao& s) { s.SetTabRemind("5", true); },
         {{"0", "true/-"}, {"2", "true/false"}, {"5", "-/true"}}},
        {"tabs shown, one marked", [](CPluginStatusDao& s) { s.ShowTabs({{"0", true}, {"2", false}}); },
         {{"0", "false/true"}, {"2", "false/false"}, {"5", "-/-"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The table is written anew for each row, so a change made by one row does not reach the
        // next.
        Table(kTable);
        auto store = MakeStore();
        row.change(*store);
        auto flags = Flags();
        // The second element of id 2 (not an itemtab) is what ShowTabs also reaches.
        flags.erase("2");
        auto expected = row.flags;
        // Both sides lose "2" because Flags() reports the second element of that id. The itemtab
        // itself is checked below.
        expected.erase("2");
        EXPECT_EQ(flags, expected);
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(Path("userdata/itemtable.xml").c_str()));
        // The second child of the root is the itemtab with id 2, reached by position because its
        // id is not unique. In kTable it carries both attributes, so neither pointer is null when
        // the strings are joined.
        const TiXmlElement* tools = doc.RootElement()->FirstChildElement()->NextSiblingElement();
        EXPECT_EQ(std::string(tools->Attribute("bhide")) + "/" + tools->Attribute("remind"), row.flags.at("2"));
        // The change must save the root's own attributes along with the tabs.
        EXPECT_STREQ(doc.RootElement()->Attribute("version"), "3");
    }
}

TEST_F(PluginTabTableTest, ARemindMarkIsClearedOnlyWhenNoAddedLibraryUsesTheTab) {
    auto store = MakeStore();
    PluginInfo library = Plugin("com.lib", "m1", "added");
    library.islibrary = true;
    library.itemtabid = "5";
    // An added plug-in that is not a library does not keep a mark: tab 2 is cleared in both passes
    // although this one is added there.
    PluginInfo shortcut = Plugin("com.tool", "m2", "added");
    shortcut.itemtabid = "2";
    for (bool libraryAdded : {true, false}) {
        SCOPED_TRACE(libraryAdded);
        // Both marks are set again for each pass, since the pass before has already cleared at
        // least the one of tab 2.
        Table("<itemtable><itemtab id=\"2\" name=\"Tools\" remind=\"true\"/><itemtab id=\"5\" name=\"Five\" "
              "remind=\"true\"/></itemtable>");
        library.status = libraryAdded ? "added" : "noadd";
        PluginStoreTestEntry::SetLocalEntries(*store, {library, shortcut});
        store->ClearTabRemindIfUnused("5");
        store->ClearTabRemindIfUnused("2");
        // With the library added, tab 5 keeps "true"; once the library is "noadd", the same call
        // turns it to "false". The table has no bhide attributes, hence the dashes, and clearing
        // must not add them.
        EXPECT_EQ(Flags(), (std::map<std::string, std::string>{{"2", "-/false"},
                                                                {"5", libraryAdded ? "-/true" : "-/false"}}));
    }
}

TEST_F(PluginTabTableTest, ATableWithoutTabsOrWithoutARootIsLeftAlone) {
    auto store = MakeStore();
    // A document with just a comment has no root element. The call must log this and leave the
    // file's text exactly as it was.
    Table("<!-- no element -->");
    store->ShowTab("2");
    EXPECT_TRUE(log.Contains("get rootelement failed"));
    EXPECT_EQ(ReadAll(Path("userdata/itemtable.xml")), "<!-- no element -->");
    // Here the root exists but has no children, which is logged with a different text from the
    // missing root.
    Table("<itemtable/>");
    store->SetTabRemind("2", true);
    EXPECT_TRUE(log.Contains("get rootchild element failed"));
    EXPECT_EQ(ReadAll(Path("userdata/itemtable.xml")), "<itemtable/>");
    // No table at all: nothing is made.
    fs::remove(Path("userdata/itemtable.xml"));
    store->ShowTabs({{"2", true}});
    EXPECT_FALSE(fs::exists(Path("userdata/itemtable.xml")));
}

TEST_F(PluginTabTableTest, TheUsersChoicesAreCarriedIntoANewTable) {
    struct Row {
        const char* what;
        // The old table's choices, matched to the new table by tab id. In the full backup the
        // first element of id 2 wins, giving "true/true" and not "no", and id 9 adds no tab
        // because the new table does not have it.
        const char* backup;  // null: none
        std::map<std::string, std::string> flags;
        // The backup's root mark is carried over along with the tab flags; a backup without it
        // must not make one.
        const char* checked;  // the new table's bchecked afterwards ("-": none)
        // A merged backup is deleted, even when it held no flags to carry. One that does not load
        // stays on disk.
        bool backupGone;
    } rows[] = {
        {"no backup", nullptr, {{"0", "-/-"}, {"2", "false/-"}}, "-", true},
        {"a backup of the user's choices",
         "<t bchecked=\"1\"><itemtab id=\"2\" bhide=\"true\" remind=\"true\"/><itemtab id=\"2\" bhide=\"no\"/>"
         "<itemtab id=\"9\" bhide=\"true\"/></t>",
         {{"0", "-/-"}, {"2", "true/true"}}, "1", true},
        {"a backup of the same tab without flags", "<t><x id=\"0\"/></t>", {{"0", "-/-"}, {"2", "false/-"}}, "-", true},
        {"a backup that does not load", "<t><x></t>", {{"0", "-/-"}, {"2", "false/-"}}, "-", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Table("<itemtable version=\"2\"><itemtab id=\"0\" name=\"Common\"/><itemtab id=\"2\" name=\"Tools\" "
              "bhide=\"false\"/></itemtable>");
        // The rows share a folder, so a backup left by an earlier row must go, or the row without
        // one would not test its case.
        fs::remove(Path("userdata/itemtable_bak.xml"));
        if (row.backup) WriteAll(Path("userdata/itemtable_bak.xml"), row.backup);
        auto store = MakeStore();
        store->MergeItemTableBackup();
        EXPECT_EQ(Flags(), row.flags);
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(Path("userdata/itemtable.xml").c_str()));
        const char* checked = doc.RootElement()->Attribute("bchecked");
        EXPECT_EQ(checked ? checked : "-", std::string(row.checked));
        // A row without a backup expects the file to be absent too, which also checks that the
        // merge does not create one.
        EXPECT_EQ(!fs::exists(Path("userdata/itemtable_bak.xml")), row.backupGone || !row.backup);
    }
}

TEST_F(PluginTabTableTest, VersionsOfTheTableAndTheIconSet) {
    auto store = MakeStore();
    const std::string icons = Path("skins/default/cloudbackup/pluginmgr/downloadicon/pluginmanger_icon.xml");
    // Without local files anything offered is newer.
    EXPECT_TRUE(store->IsItemTableOutdated(""));
    EXPECT_TRUE(store->IsItemTableOutdated("0.1"));
    EXPECT_TRUE(store->IsIconSetOutdated("0.1"));
    // From here the local versions are 1.5 for the table and 2.0 for the icon set. They differ so
    // that an offer such as 1.6 tells the two checks apart: newer than the table, older than the
    // icons.
    Table("<itemtable version=\"1.5\"/>");
    Put("skins/default/cloudbackup/pluginmgr/downloadicon/pluginmanger_icon.xml", "<icons version=\"2.0\"/>");
    struct Row {
        std::string offered;
        bool table, iconSet;
    } rows[] = {{"1.4", false, false}, {"1.5", false, false}, {"1.6", true, false}, {"2.1", true, true}};
    // An equal version is not outdated, as 1.5 shows for the table. 2.1 is above both local
    // versions, so both checks turn true.
    for (const Row& row : rows) {
        EXPECT_EQ(store->IsItemTableOutdated(row.offered), row.table) << row.offered;
        EXPECT_EQ(store->IsIconSetOutdated(row.offered), row.iconSet) << row.offered;
    }
    EXPECT_EQ(CPluginStatusDao::GetFileVersion(icons), "2.0");
    EXPECT_EQ(CPluginStatusDao::GetFileVersion(Path("missing.xml")), "");
    WriteAll(Path("noversion.xml"), "<a/>");
    EXPECT_EQ(CPluginStatusDao::GetFileVersion(Path("noversion.xml")), "");
    // The root names version 1 but is not closed, so the document does not load and the version is
    // empty, not "1".
    WriteAll(Path("broken.xml"), "<a version=\"1\">");
    EXPECT_EQ(CPluginStatusDao::GetFileVersion(Path("broken.xml")), "");
}

TEST_F(PluginTabTableTest, HiddenTabsCountOnlyOnceTheUserHasChosen) {
    // A missing mark and "0" must act alike: both tabs have bhide="true", yet no id is reported as
    // hidden.
    for (const char* checked : {"", " bchecked=\"0\""}) {
        Table(std::string("<itemtable") + checked +
              "><itemtab id=\"1\" name=\"A\" bhide=\"true\"/><itemtab id=\"2\" name=\"B\" bhide=\"true\"/></itemtable>");
        auto store = MakeStore();
        store->LoadHiddenTabs();
        EXPECT_TRUE(store->GetHiddenTabIds().empty()) << checked;
    }
}

// --- the completion of an applied update ---------------------------------

class UpgradeCompletionTest : public PluginTabTableTest {
protected:
    // The store goes first, while the main window, the program record and the scripted dialog it
    // may still use exist. Release comes before the destructor, and the base class takes the
    // dialog away last.
    void TearDown() override {
        if (store) store->Release();
        store.reset();
        PluginTabTableTest::TearDown();
    }
    // Nothing is downloaded here: the store runs without the engine.
    void Start() {
        store = MakeStore();
        store->Init(main.Handle());
    }
    void ListedTabs(const std::string& xml) { WriteAll(Path("userdata/upgradeitemtable.xml"), xml); }
    PluginInfo Local(const std::string& id) {
        auto local = PluginStoreTestEntry::Local(*store, id);
        // An id without a local item gives an empty record, so a check on its status fails with a
        // message instead of reading through an empty optional.
        return local ? *local : PluginInfo();
    }

    // Declared before the store, so it is destroyed after it and the handle given to Init stays
    // valid for the store's whole life.
    RecordingWindow main{u"PLUGIN_COMPLETION_MAIN", u"main"};
    std::unique_ptr<CPluginStatusDao> store;
};

TEST_F(UpgradeCompletionTest, TheTabsAnUpdateListsShowTheirPlugInsThatWereNotAdded) {
    DesktopDouble desktop;
    Start();
    PluginInfo added = Plugin("com.added", "m1", "added");
    added.path = "desktop/sysconfig/added.xml";
    PluginInfo waiting = Plugin("com.waiting", "m2", "noadd");
    waiting.path = "desktop/sysconfig/waiting.xml";
    PluginInfo upgrade = Plugin("com.upgrade", "m3", "upgreade");
    upgrade.path = "desktop/sysconfig/upgrade.xml";
    // This plug-in sits in tab 3, which the update does not list, so it has to stay "noadd" in
    // both rounds.
    PluginInfo elsewhere = Plugin("com.elsewhere", "m4", "noadd");
    elsewhere.itemtabid = "3";
    // A tab of only added plug-ins: nothing changes, the file still goes.
    PluginStoreTestEntry::SetLocalEntries(*store, {added, elsewhere});
    // The tab without an id must be passed over without stopping the pass or keeping the file.
    ListedTabs("<tabs><tab id=\"2\"/><tab name=\"no id\"/></tabs>");
    store->CheckItemtablesUpgrade();
    EXPECT_FALSE(fs::exists(Path("userdata/upgradeitemtable.xml")));
    EXPECT_EQ(Local("com.added").status, "added");
    EXPECT_EQ(Local("com.elsewhere").status, "noadd");

    // The records are put in afresh, now with one plug-in waiting and one to be upgraded in the
    // listed tab. Both have to end as "added".
    PluginStoreTestEntry::SetLocalEntries(*store, {added, waiting, upgrade, elsewhere});
    ListedTabs("<tabs><tab id=\"2\"/></tabs>");
    store->CheckItemtablesUpgrade();
    EXPECT_FALSE(fs::exists(Path("userdata/upgradeitemtable.xml")));
    EXPECT_EQ(Local("com.waiting").status, "added");
    EXPECT_FALSE(Local("com.waiting").hide);
    EXPECT_EQ(Local("com.upgrade").status, "added");
    EXPECT_EQ(Local("com.added").status, "added");
    EXPECT_EQ(Local("com.elsewhere").status, "noadd");
    // A marker posted after the pass: once it has arrived, the messages sent before it are in the
    // record, so the exact comparison that follows does not depend on timing.
    plat::PostMessage(desktop.Handle(), 9999, 0, 0);
    ASSERT_TRUE(desktop.WaitFor("post 9999"));
    // In id order: the upgrade's old item first goes.
    EXPECT_EQ(desktop.Got(), (std::vector<std::string>{
                                 "copydata 13003 1 1:2:desktop/sysconfig/upgrade.xml:com.upgrade:1.0",
                                 "copydata 13003 0 1:2:desktop/sysconfig/upgrade.xml:com.upgrade:1.0",
                                 "copydata 13003 0 1:2:desktop/sysconfig/waiting.xml:com.waiting:1.0",
                                 "post 9999 0"}));
    // The new states must also reach the saved list, not just the items in memory.
    EXPECT_NE(ReadAll(Path("userdata/pluginmanager.xml")).find("id=\"com.waiting\""), std::string::npos);

    // A file that is missing, does not load or has no root stays (when there) and is logged.
    store->CheckItemtablesUpgrade();
    EXPECT_TRUE(log.Contains("CheckItemtablesUpgrade:the " + Path("userdata/upgradeitemtable.xml") +
                             " xml file does not exist!"));
    // The element is not closed, so the file does not load. It stays on disk, unlike a list that
    // was read through.
    ListedTabs("<tabs>");
    store->CheckItemtablesUpgrade();
    EXPECT_TRUE(log.Contains("CheckItemtablesUpgrade:load " + Path("userdata/upgradeitemtable.xml") + " xml file fail!"));
    EXPECT_TRUE(fs::exists(Path("userdata/upgradeitemtable.xml")));
}

TEST_F(UpgradeCompletionTest, TwoVersionFoldersCompleteNothing) {
    Start();
    // Both folders hold the same package file, so the refusal comes from there being two versions
    // and not from a folder without content.
    for (const char* version : {"V2", "V3"})
        Put(std::string("old_version/plugin/") + version + "/files/pkg/desktop/sysconfig/a.xml",
            "<root><shortcut id=\"com.a\"/></root>");
    // The handed-over plug-in is in the catalogue, so a missing entry cannot be what keeps it from
    // being completed.
    PluginStoreTestEntry::AddCatalogueItem(*store, Plugin("com.a", "m1"));
    store->CompleteUpgradePlugins();
    EXPECT_EQ(log.Count("CPluginStatusDao::CompleteUpgradePluginss error!"), 1u);
    EXPECT_FALSE(fs::exists(Path("plugins/desktop/sysconfig/a.xml")));
    EXPECT_TRUE(PluginStoreTestEntry::Queue(*store).empty());
    // Nothing handed over is deleted.
    EXPECT_TRUE(fs::exists(Path("old_version/plugin/V2/files/pkg/desktop/sysconfig/a.xml")));
    // No folder at all: the same text.
    fs::remove_all(Path("old_version"));
    store->CompleteUpgradePlugins();
    // The log keeps the first call's line, so the second refusal brings the count to 2.
    EXPECT_EQ(log.Count("CPluginStatusDao::CompleteUpgradePluginss error!"), 2u);
}

TEST_F(UpgradeCompletionTest, TheUnloadPassStopsAtALibraryWithoutChildren) {
    DesktopDouble desktop;
    Start();
    // The ids are chosen for their order: "com.a-library" sorts before "com.b-shortcut", although
    // the records and the list below name the shortcut first.
    PluginInfo shortcut = Plugin("com.b-shortcut", "m1", "added");
    shortcut.path = "desktop/sysconfig/b.xml";
    PluginInfo library = Plugin("com.a-library", "m2", "added");
    library.islibrary = true;
    PluginStoreTestEntry::SetLocalEntries(*store, {shortcut, library});
    // The root needs bchecked="1", because hidden tabs do not count without it. Tab 2 is the one
    // that Plugin() gives both records.
    WriteAll(Path("userdata/itemtable.xml"), "<t bchecked=\"1\"><itemtab id=\"2\" name=\"T\" bhide=\"true\"/></t>");
    store->LoadHiddenTabs();
    TiXmlDocument doc;
    // The two packages have different shapes: the shortcut is a plugin element inside its package,
    // while the library's attributes stand on the package itself, which has no children. The md5
    // and version values match the local records.
    doc.Parse("<list><package md5=\"m1\"><plugin id=\"com.b-shortcut\" itemtabid=\"2\" version=\"1.0\"/></package>"
              "<package id=\"com.a-library\" md5=\"m2\" islibrary=\"true\" itemtabid=\"2\" version=\"1.0\"/></list>");
    for (const TiXmlElement* p = doc.RootElement()->FirstChildElement(); p; p = p->NextSiblingElement())
        PluginStoreTestEntry::MergePackage(*store, p);
    // Merging alone marks both ids for unloading, as both are added and their tab is hidden.
    EXPECT_EQ(PluginStoreTestEntry::HiddenTabPluginsToUnload(*store),
              (std::set<std::string>{"com.a-library", "com.b-shortcut"}));
    store->UnloadRemovedPlugins();
    // The library comes first and has no children: the pass ends, the ids stay.
    EXPECT_TRUE(log.Contains("no plugins need to be unloaded!"));
    // The shortcut after the library is not unloaded either, so both ids remain.
    EXPECT_EQ(PluginStoreTestEntry::HiddenTabPluginsToUnload(*store).size(), 2u);
    plat::PostMessage(desktop.Handle(), 9999, 0, 0);
    ASSERT_TRUE(desktop.WaitFor("post 9999"));
    // The marker is the one message the desktop received, which shows that the pass sent no
    // removal for either plug-in.
    EXPECT_EQ(desktop.Got(), std::vector<std::string>{"post 9999 0"});
}

}  // namespace plugin_tab_table_test
