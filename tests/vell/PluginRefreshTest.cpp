// The catalogue refresh against the online double's catalogue over HTTPS
// with the real download engine: the seed's language, lists that withdraw
// plug-ins or offer newer versions, the known ids and the order of new
// items, the tab table's download, addresses and documents that are
// refused, and what the plug-in manager window and the desktop are told.
#include <tinyxml.h>

#include <filesystem>

#include "support/RawRequestDouble.h"
#include "vell/PluginCatalogueFixture.h"

namespace plugin_refresh_test {

namespace fs = std::filesystem;
using namespace plugintest;

// A plug-in element of a list, as the model writes it.
std::string PluginJson(const std::string& id, const std::string& version, const std::string& tab = "2") {
    // The arguments are pasted in without escaping, so they must hold no quotes or backslashes.
    // The closing brace has to stay the last character, because a test below inserts a further
    // member just before it.
    return "{\"id\": \"" + id + "\", \"name\": \"Plug-in " + id + "\", \"itemtabid\": \"" + tab +
           "\", \"version\": \"" + version + "\"}";
}
// A shortcut package of these plug-ins (no file behind it).
std::string PackageJson(const std::string& md5, const std::string& plugins) {
    // The md5 argument also names the archive in the address, so "m1" gives .../m1.zip. plugins
    // may hold several objects, already joined by commas.
    return "{\"md5\": \"" + md5 + "\", \"url\": \"https://127.0.0.1:1/" + md5 + ".zip\", \"length\": 10, \"plugins\": [" +
           plugins + "]}";
}
// Gives a bare member without outer braces, ready to be put inside the "lists" object of a model.
std::string ToolsList(const std::string& packages) {
    return "\"tools.xml\": {\"packages\": [" + packages + "]}";
}
// The status also decides hide: "added" gives hide="false", anything else "true".
// needdownload="false" and a path are set on every entry, so a test can see whether a catalogue
// record took over the local state or was reset.
std::string LocalShortcut(const std::string& id, const std::string& status, const std::string& version,
                          const std::string& tab = "2") {
    return "<shortcut id=\"" + id + "\" itemtabid=\"" + tab + "\" version=\"" + version + "\" status=\"" + status +
           "\" hide=\"" + (status == "added" ? "false" : "true") + "\" needdownload=\"false\" path=\"desktop/" + id +
           ".xml\"/>";
}

class PluginRefreshTest : public PluginCatalogueTest {};

TEST_F(PluginRefreshTest, ASeedWithoutTheShellsLanguageReadsNoListAndTheRefreshSucceeds) {
    // Two lists are on offer, but for en_us, while the seeds read successfully elsewhere in these
    // tests are for zh_cn. The seed also names V2, which would make the software look outdated if
    // it were taken from the wrong language.
    Model("{" + Seed("en_us", "V2", "{\"list\": \"files.xml\", \"download\": true}, {\"list\": \"tools.xml\"}") +
          ", \"lists\": {" + ToolsList(PackageJson("m1", PluginJson("com.a", "1.0"))) + "}}");
    Start();
    // True although no list was read: a seed with nothing for this language is a complete refresh
    // with an empty result, not a failure.
    EXPECT_TRUE(store->GetPluginData());
    EXPECT_EQ(Requested("seed.xml"), 1u);
    EXPECT_EQ(Requested("lists/"), 0u);
    EXPECT_FALSE(store->HasItems());
    // The server's software version is that of the shell's language only.
    EXPECT_TRUE(store->IsSoftwareUpToDate());
}

TEST_F(PluginRefreshTest, AListEntryMarkedDeleteTakesTheLocalEntryAway) {
    WriteLocalList(LocalShortcut("com.gone", "added", "1.0") + LocalShortcut("com.kept", "added", "1.0"));
    std::string gone = PluginJson("com.gone", "1.0");
    // The position size() - 1 is that of the closing brace, so the new member lands inside the
    // object. The version stays 1.0, equal to the local one, which leaves the delete mark as the
    // sole difference from com.kept.
    gone.insert(gone.size() - 1, ", \"delete\": \"true\"");
    Model("{" + Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}") + ", \"lists\": {" +
          ToolsList(PackageJson("m1", gone + ", " + PluginJson("com.kept", "1.0"))) + "}}");
    Start();
    ASSERT_TRUE(store->GetPluginData());
    // The entry must vanish from three places: the local list in memory, the displayed catalogue
    // and the saved file. com.kept, from the same package, shows that its neighbours are left
    // alone.
    EXPECT_EQ(PluginStoreTestEntry::LocalIds(*store), std::vector<std::string>{"com.kept"});
    EXPECT_EQ(Displayed(), std::vector<std::string>{"com.kept"});
    const std::string file = ReadAll(Path("userdata/pluginmanager.xml"));
    EXPECT_EQ(file.find("com.gone"), std::string::npos) << file;
    EXPECT_NE(file.find("com.kept"), std::string::npos) << file;
}

TEST_F(PluginRefreshTest, ANewerCatalogueVersionOffersAnUpgradeOnlyForAnAddedPlugIn) {
    // All three entries start with needdownload="false", so a true after the refresh was set by
    // the refresh itself.
    WriteLocalList(LocalShortcut("com.added", "added", "1.0") + LocalShortcut("com.noadd", "noadd", "1.0") +
                   LocalShortcut("com.same", "added", "2.0"));
    Model("{" + Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}") + ", \"lists\": {" +
          ToolsList(PackageJson("m1", PluginJson("com.added", "2.0")) + ", " +
                    PackageJson("m2", PluginJson("com.noadd", "2.0")) + ", " +
                    PackageJson("m3", PluginJson("com.same", "2.0"))) +
          "}}");
    Start();
    ASSERT_TRUE(store->GetPluginData());
    // The status value really is spelled "upgreade", and the comparison is exact. Going from 1.0
    // to 2.0 changes both the status and needdownload of an added plug-in.
    EXPECT_EQ(CatalogueRecord("com.added").status, "upgreade");
    EXPECT_TRUE(CatalogueRecord("com.added").needdownload);
    // Also 1.0 against 2.0, but this one was not added: there is nothing to upgrade, so the status
    // stays and just the download becomes necessary.
    EXPECT_EQ(CatalogueRecord("com.noadd").status, "noadd");
    EXPECT_TRUE(CatalogueRecord("com.noadd").needdownload);
    // The same version: the local state as it is.
    EXPECT_EQ(CatalogueRecord("com.same").status, "added");
    EXPECT_FALSE(CatalogueRecord("com.same").needdownload);
    EXPECT_EQ(CatalogueRecord("com.same").path, "desktop/com.same.xml");
}

// Three refreshes on one store: the first fills an empty set of known ids, the second meets two
// ids that are not in it, and the third repeats the second's catalogue with everything known.
TEST_F(PluginRefreshTest, NewPlugInsLeadTheListOnceAndAreKnownAfterwards) {
    const std::string seed = Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}");
    Model("{" + seed + ", \"lists\": {" + ToolsList(PackageJson("m1", PluginJson("com.old", "1.0"))) + "}}");
    Start();
    ASSERT_TRUE(store->GetPluginData());
    // Nothing was known: every plug-in is new, and stays where it is.
    EXPECT_EQ(Displayed(), std::vector<std::string>{"com.old"});
    EXPECT_TRUE(CatalogueRecord("com.old").isNew);
    // The ids are saved during the refresh itself, which is what makes com.old count as known the
    // next time.
    EXPECT_NE(ReadAll(Path("userdata/pluginmanager_remade.xml")).find("id=\"com.old\""), std::string::npos);

    // In the list com.old stands before the two new ones, so seeing them first below is the work
    // of the refresh and not of the list's order.
    Model("{" + seed + ", \"lists\": {" +
          ToolsList(PackageJson("m1", PluginJson("com.old", "1.0")) + ", " +
                    PackageJson("m2", PluginJson("com.new1", "1.0") + ", " + PluginJson("com.new2", "1.0"))) +
          "}}");
    ASSERT_TRUE(store->GetPluginData());
    EXPECT_EQ(Displayed(), (std::vector<std::string>{"com.new1", "com.new2", "com.old"}));
    EXPECT_TRUE(CatalogueRecord("com.new1").isNew);
    EXPECT_FALSE(CatalogueRecord("com.old").isNew);
    const std::string known = ReadAll(Path("userdata/pluginmanager_remade.xml"));
    EXPECT_NE(known.find("id=\"com.new1\""), std::string::npos) << known;
    EXPECT_NE(known.find("id=\"com.new2\""), std::string::npos) << known;

    // The same model again. The mark lasts for one refresh: the ids were saved in the last one, so
    // they are no longer new and lose their leading place.
    ASSERT_TRUE(store->GetPluginData());
    EXPECT_FALSE(CatalogueRecord("com.new1").isNew);
    EXPECT_FALSE(CatalogueRecord("com.new2").isNew);
    // Known now: in the order of the lists.
    EXPECT_EQ(Displayed(), (std::vector<std::string>{"com.old", "com.new1", "com.new2"}));
    EXPECT_EQ(PluginStoreTestEntry::KnownIds(*store), (std::set<std::string>{"com.new1", "com.new2", "com.old"}));
}

// The tab table of a file list: its entry described by the double from the file.
std::string TableEntry(const std::string& file, const std::string& version, const std::string& more = "") {
    // The text in more goes in after the version as it is, so it must start with a comma, as in ",
    // \"md5\": \"0123\"".
    return "{\"id\": \"itemtable\", \"name\": \"itemtable.xml\", \"path\": \"userdata\", \"file\": \"" + file +
           "\", \"version\": \"" + version + "\"" + more + "}";
}

TEST_F(PluginRefreshTest, TheTabTableIsInstalledOnlyWhenItIsNewerChecksAndIsNoArchive) {
    // The user's choices are bchecked on the root, and bhide and remind on Tools. The new table
    // contradicts or omits each of them, so finding the old values after an install proves that
    // they were carried over.
    const std::string oldTable =
        "<itemtable version=\"1.0\" bchecked=\"1\"><itemtab id=\"0\" name=\"Common\" bhide=\"false\"/>"
        "<itemtab id=\"2\" name=\"Tools\" bhide=\"true\" remind=\"true\"/></itemtable>";
    const std::string newTable =
        "<itemtable version=\"2.0\"><itemtab id=\"0\" name=\"Common\"/><itemtab id=\"2\" name=\"Tools\" "
        "bhide=\"false\"/><itemtab id=\"5\" name=\"New\"/></itemtable>";
    // The same text under two names, so the .zip row can be refused for nothing but the ending of
    // its name.
    WriteAll(online.FilesDir() + "/table-2.xml", newTable);
    WriteAll(online.FilesDir() + "/table-2.zip", newTable);
    // The first four rows each have one reason for refusal and are otherwise like the last. The
    // signature row signs config.xml with the test's own key, so the key fits and the signed
    // content does not.
    struct Row {
        const char* what;
        std::string entry;
        bool installed;
    } rows[] = {
        {"the same version", TableEntry("table-2.xml", "1.0"), false},
        {"saved under a name ending in .zip", TableEntry("table-2.zip", "2.0"), false},
        {"a signature of another file", TableEntry("table-2.xml", "2.0", ", \"signature\": \"" + key.Sign(Path("config.xml")) + "\""), false},
        {"an MD5 that differs", TableEntry("table-2.xml", "2.0", ", \"md5\": \"0123\""), false},
        {"newer and checked", TableEntry("table-2.xml", "2.0"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both files are written afresh for each row, so no row depends on what the one before it
        // left. The earlier backup has to survive a refusal and be gone after an install.
        WriteAll(Path("userdata/itemtable.xml"), oldTable);
        WriteAll(Path("userdata/itemtable_bak.xml"), "an earlier backup");
        Model("{" + Seed("zh_cn", "V1", "{\"list\": \"files.xml\", \"download\": true}") +
              ", \"lists\": {\"files.xml\": {\"files\": [" + row.entry + "]}}}");
        // The fixture's last store is released before it is replaced. Each row needs a new one
        // that starts from the files just written.
        if (store) store->Release();
        store = MakeStore();
        Start();
        ASSERT_TRUE(store->GetPluginData());
        const std::string table = ReadAll(Path("userdata/itemtable.xml"));
        if (!row.installed) {
            EXPECT_EQ(table, oldTable);
            EXPECT_EQ(ReadAll(Path("userdata/itemtable_bak.xml")), "an earlier backup");
        } else {
            // The user's choices carried over, the backup gone.
            TiXmlDocument doc;
            ASSERT_TRUE(doc.Parse(table.c_str())) << table;
            const TiXmlElement* root = doc.RootElement();
            EXPECT_STREQ(root->Attribute("version"), "2.0");
            EXPECT_STREQ(root->Attribute("bchecked"), "1");
            // The second itemtab, that is id 2. The new table says bhide="false" here and has no
            // remind, so both values come from the old table.
            const TiXmlElement* tools = root->FirstChildElement()->NextSiblingElement();
            EXPECT_STREQ(tools->Attribute("bhide"), "true");
            EXPECT_STREQ(tools->Attribute("remind"), "true");
            // The new table has no bhide for Common, so this false is taken from the old one.
            // Wrapping one side in std::string makes the comparison one of text and not of
            // pointers.
            EXPECT_EQ(root->FirstChildElement()->Attribute("bhide"), std::string("false"));
            EXPECT_FALSE(fs::exists(Path("userdata/itemtable_bak.xml")));
        }
        // Nothing of the download stays behind.
        std::error_code ec;
        // When the folder does not exist, is_empty reports through ec and returns false, and the
        // second half then accepts the missing folder.
        EXPECT_TRUE(fs::is_empty(Path("pluginmanager/download"), ec) || !fs::exists(Path("pluginmanager/download")));
    }
    // The table of the same version was not even fetched.
    EXPECT_EQ(online.RequestsWith("/plugins/files/table-2.xml").size(), 3u);
}

TEST_F(PluginRefreshTest, TheIconSetReplacesTheManagersIconsOnlyWhenItUnpacksWhole) {
    const std::string folder = "skins/default/cloudbackup/pluginmgr/downloadicon/";
    // readme.txt lies outside the icon folder, so the good archive also shows that something
    // beside that folder does not get in the way and does not stay behind.
    packages.Make("icons-2.zip", {{"plugin_pluginmanger_icon/pluginmanger_icon.xml", "<icons version=\"2.0\"/>"},
                                  {"plugin_pluginmanger_icon/icon/tool_default.png", "new picture"},
                                  {"readme.txt", "beside the folder"}});
    // The first entry is a proper version file and the second climbs out of the folder. The
    // archive must be refused as a whole, or version 3.0 would show up in the check below.
    packages.Make("icons-bad.zip", {{"plugin_pluginmanger_icon/pluginmanger_icon.xml", "<icons version=\"3.0\"/>"},
                                    {"../escaped.txt", "out"}});
    WriteAll(online.FilesDir() + "/icons-nozip.zip", "this is no archive");
    struct Row {
        const char* what;
        std::string file, version;
        std::string logText;  // empty: installed
    } rows[] = {
        {"an entry that leaves its folder", "icons-bad.zip", "3.0", "Upgrade: unzip new version file throw error"},
        {"no archive", "icons-nozip.zip", "3.0", "DownloadPluginManagerIcon: cannot open new version file"},
        {"the same version", "icons-bad.zip", "1.0", ""},
        {"a newer set", "icons-2.zip", "2.0", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The folder is emptied first, as the row before may have left its own icons in it. Each
        // row thus begins with version 1.0 and a single old picture.
        fs::remove_all(Path(folder));
        Put(folder + "pluginmanger_icon.xml", "<icons version=\"1.0\"/>");
        Put(folder + "icon/old_default.png", "old picture");
        Model("{" + Seed("zh_cn", "V1", "{\"list\": \"files.xml\", \"download\": true}") +
              ", \"lists\": {\"files.xml\": {\"files\": [{\"id\": \"icons\", \"name\": \"pluginmanagericon\", "
              "\"path\": \"skins\", \"file\": \"" + row.file + "\", \"version\": \"" + row.version + "\"}]}}}");
        store.reset();
        store = MakeStore();
        Start();
        ASSERT_TRUE(store->GetPluginData());
        // The row's text decides, since the row with the same version has no log text either and
        // still installs nothing. Rewording "a newer set" in the table means changing it here too.
        const bool installed = std::string(row.what) == "a newer set";
        // After an install the old picture is gone and not just joined by the new one: the set
        // replaces the folder and is not merged into it.
        EXPECT_EQ(ReadAll(Path(folder + "icon/old_default.png")), installed ? "" : "old picture");
        EXPECT_EQ(ReadAll(Path(folder + "icon/tool_default.png")), installed ? "new picture" : "");
        EXPECT_EQ(CPluginStatusDao::GetFileVersion(Path(folder + "pluginmanger_icon.xml")), installed ? "2.0" : "1.0");
        if (!row.logText.empty()) {
            EXPECT_TRUE(log.Contains(row.logText));
        }
        // These are the two places looked at for "../escaped.txt", depending on how deep the
        // unpacking folder lies.
        EXPECT_FALSE(fs::exists(Path("pluginmanager/escaped.txt")));
        EXPECT_FALSE(fs::exists(Path("escaped.txt")));
        // Nothing of the archive stays beside the downloads.
        std::error_code ec;
        // With ec given, a missing pluginmanager folder yields an empty loop instead of an
        // exception, so the check holds whether or not the folder was made.
        for (const auto& e : fs::directory_iterator(Path("pluginmanager"), ec))
            EXPECT_EQ(e.path().filename(), "download") << e.path();
        EXPECT_TRUE(fs::is_empty(Path("pluginmanager/download"), ec) || !fs::exists(Path("pluginmanager/download")));
    }
}

TEST_F(PluginRefreshTest, RefusedAddressesAndDocumentsAreSkippedAndTheRestGoesOn) {
    // good.xml comes last on purpose: it is reached only if each of the six lists before it is
    // skipped without ending the refresh.
    const std::string lists = "{\"list\": \"wrongname.xml\", \"listener\": \"https_wrong\"}, {\"list\": \"plain.xml\", "
                              "\"listener\": \"http\"}, {\"list\": \"noxml.xml\"}, {\"list\": \"deep.xml\"}, "
                              "{\"list\": \"missing.xml\"}, {\"list\": \"cut.xml\"}, {\"list\": \"good.xml\"}";
    // Gives each list a plug-in of its own, so the id on display tells which list was accepted.
    auto list = [](const std::string& name, const std::string& id) {
        return "\"" + name + "\": {\"packages\": [" + PackageJson("m-" + id, PluginJson(id, "1.0")) + "]}";
    };
    // missing.xml has no content at all and answers 404. The others do have a plug-in that would
    // be displayed if its list slipped through: cut.xml is broken off, deep.xml is given a depth
    // of 300 and noxml.xml a body that is not XML.
    Model("{" + Seed("zh_cn", "V1", lists) + ", \"lists\": {" + list("wrongname.xml", "com.wrongname") + ", " +
          list("plain.xml", "com.plain") + ", " + list("noxml.xml", "com.noxml") + ", " + list("deep.xml", "com.deep") +
          ", " + list("cut.xml", "com.cut") + ", " + list("good.xml", "com.good") +
          "}, \"fail\": {\"lists/noxml.xml\": {\"body\": \"this is no document\"}, \"lists/deep.xml\": {\"depth\": 300}, "
          "\"lists/missing.xml\": {\"status\": 404}, \"lists/cut.xml\": {\"cut\": 60}}}");
    Start();
    ASSERT_TRUE(store->GetPluginData());
    EXPECT_EQ(Displayed(), std::vector<std::string>{"com.good"});
    // None requested: a plain http address is refused before any connection, while the deep and
    // the missing list are each fetched once and not tried again.
    EXPECT_EQ(Requested("lists/plain.xml"), 0u);
    EXPECT_TRUE(log.Contains("address refused, not https: [" + online.Url("http", "/plugins/lists/plain.xml") + "]"));
    EXPECT_TRUE(log.Contains("CPluginStatusDao parse file fail!!! at function GetPluginData"));
    EXPECT_EQ(Requested("lists/deep.xml"), 1u);
    EXPECT_EQ(Requested("lists/missing.xml"), 1u);

    // A seed that is not https: is never asked for; the catalogue stays empty.
    WriteUpgradeFile(SeedUrl("http"), "V1", "0");
    store->ReadUpgradeFile();
    // Still true, as a refused seed counts as a refresh that found nothing. com.good from the
    // refresh before is dropped from the catalogue too.
    EXPECT_TRUE(store->GetPluginData());
    EXPECT_FALSE(store->HasItems());
    // This one request belongs to the first refresh; the http seed added none.
    EXPECT_EQ(Requested("seed.xml"), 1u);
    EXPECT_TRUE(log.Contains("address refused, not https: [" + SeedUrl("http") + "]"));
    // Without a seed address nothing runs.
    WriteAll(Path("appearance/upgrade.xml"), "<upgrade><software version=\"V1\"/></upgrade>");
    store = MakeStore();
    store->ReadUpgradeFile();
    // False, unlike the refused address above: without a seed_url there is no refresh to run.
    EXPECT_FALSE(store->GetPluginData());
    EXPECT_TRUE(log.Contains("Upgrade: cannot find element 'seed_url' in '" + Path("appearance/upgrade.xml") + "'."));
    EXPECT_TRUE(log.Contains("CPluginStatusDao: The upgrade.xml error!"));
}

TEST_F(PluginRefreshTest, TheManagerWindowHearsTheRefreshStartAndEnd) {
    // The double holds back its answer for tools.xml until ReleaseHold("tools"), which keeps the
    // refresh running for as long as the checks in the middle need.
    Model("{" + Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}") + ", \"lists\": {" +
          ToolsList(PackageJson("m1", PluginJson("com.a", "1.0"))) + "}, \"fail\": {\"lists/tools.xml\": {\"hold\": "
          "\"tools\"}}}");
    RecordingWindow manager{u"PLUGIN_MANAGER_REFRESH", u"manager"};
    RecordingWindow hidden{u"PLUGIN_MANAGER_HIDDEN", u"manager"};
    hidden.SetVisible(false);
    Start();
    store->SetPluginManagerWindow(manager.Handle());
    ASSERT_TRUE(store->StartRefresh());
    ASSERT_TRUE(manager.WaitFor("post 1225 1"));
    // Waits until the request has reached the double, so the refresh is known to be stuck in the
    // held list before the second start is tried.
    ASSERT_TRUE(Eventually([&] { return Requested("lists/tools.xml") == 1; }));
    // One at a time.
    EXPECT_TRUE(store->IsRefreshing());
    EXPECT_FALSE(store->StartRefresh());
    // The refused second start must not post a start message of its own.
    EXPECT_EQ(manager.Got(), std::vector<std::string>{"post 1225 1"});
    ReleaseHold("tools");
    ASSERT_TRUE(manager.WaitFor("post 1225 0"));
    EXPECT_EQ(manager.Got(), (std::vector<std::string>{"post 1225 1", "post 1225 0"}));
    // Checked straight after the end message with no waiting, so the store has to clear its
    // running state before it posts that message.
    EXPECT_FALSE(store->IsRefreshing());
    EXPECT_EQ(Displayed(), std::vector<std::string>{"com.a"});

    // A window that is not on the screen is not told.
    store->SetPluginManagerWindow(hidden.Handle());
    ASSERT_TRUE(store->StartRefresh());
    // Not being busy is not enough by itself; the second request for the list shows that this
    // refresh did go through its work without a message to the hidden window.
    ASSERT_TRUE(Eventually([&] { return !store->IsRefreshing() && Requested("lists/tools.xml") == 2; }));
    store->Release();
    EXPECT_TRUE(hidden.Got().empty());
}

TEST_F(PluginRefreshTest, TheDesktopRedrawsItsNewMarksExactlyWhenAShownTabGotSomethingNew) {
    // A redraw takes two things: something new, either an id that the local list lacks or a higher
    // version such as 1.1 over 1.0, and a tab that is shown. The rows on tab 7 have the first
    // without the second.
    struct Row {
        const char* what;
        std::string local;    // the local list
        std::string plugins;  // the catalogue's
        bool redraw;
    } rows[] = {
        {"all known, the same versions", LocalShortcut("com.a", "added", "1.0"), PluginJson("com.a", "1.0"), false},
        {"a plug-in the local list lacks", LocalShortcut("com.a", "added", "1.0"),
         PluginJson("com.a", "1.0") + ", " + PluginJson("com.b", "1.0"), true},
        {"a plug-in the local list lacks, of a hidden tab", LocalShortcut("com.a", "added", "1.0"),
         PluginJson("com.a", "1.0") + ", " + PluginJson("com.b", "1.0", "7"), false},
        {"a newer version", LocalShortcut("com.a", "added", "1.0"), PluginJson("com.a", "1.1"), true},
        {"a newer version of a hidden tab", LocalShortcut("com.a", "added", "1.0", "7"),
         PluginJson("com.a", "1.1", "7"), false},
    };
    // bchecked="1" is needed here, as without it bhide has no effect and tab 7 would count as
    // shown.
    WriteAll(Path("userdata/itemtable.xml"),
             "<itemtable bchecked=\"1\"><itemtab id=\"2\" name=\"Tools\"/><itemtab id=\"7\" name=\"Hidden\" "
             "bhide=\"true\"/></itemtable>");
    DesktopDouble desktop;
    // Told after the desktop: the refresh has ended when it hears.
    RecordingWindow manager{u"PLUGIN_MANAGER_REDRAW", u"manager"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The last store saves its list as it goes.
        store.reset();
        // Has to come after the reset above, or the old store's save would overwrite this row's
        // list.
        WriteLocalList(row.local);
        Model("{" + Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}") + ", \"lists\": {" +
              ToolsList(PackageJson("m1", row.plugins)) + "}}");
        store = MakeStore();
        Start();
        store->SetPluginManagerWindow(manager.Handle());
        // Both windows live across the rows, so what they recorded is cleared before each refresh;
        // otherwise the last row's end message would satisfy the wait at once.
        desktop.Clear();
        manager.Clear();
        ASSERT_TRUE(store->StartRefresh());
        ASSERT_TRUE(manager.WaitFor("post 1225 0"));
        // A post of the test's own marks where the store's would be.
        plat::PostMessage(desktop.Handle(), 9999, 0, 0);
        ASSERT_TRUE(desktop.WaitFor("post 9999"));
        // The whole recording is compared, so a redraw sent twice would fail just like a missing
        // one.
        EXPECT_EQ(desktop.Got(), row.redraw ? (std::vector<std::string>{"post 2037 0", "post 9999 0"})
                                            : std::vector<std::string>{"post 9999 0"});
    }
}

TEST_F(PluginRefreshTest, TheTabsCommonItemsAreAddedOnTheFirstRefreshOnly) {
    // A second folder, apart from the program folder, with a well-formed data file in it. The file
    // exists and could be read, so its being left out is due to where it lies.
    TempDir outside;
    WriteAll(outside / "common.xml", "<root><commonitem id=\"com.out\"/></root>");
    // com.c2 sits one level down in catalog and must still be found. The elements x and other
    // carry an id as well, but only a commonitem counts.
    Put("userdata/common.xml",
        "<root><commonitem id=\"com.c1\"/><catalog><commonitem id=\"com.c2\"/><x id=\"com.x\"/></catalog>"
        "<other id=\"com.x\"/></root>");
    // A name that leaves the program folder.
    const std::string escape = fs::relative(outside / "common.xml", dir.Path()).string();
    WriteAll(Path("userdata/itemtable.xml"), "<itemtable><itemtab id=\"2\" name=\"Tools\" dataFile=\"userdata/common.xml\"/>"
                                             "<itemtab id=\"3\" name=\"Out\" dataFile=\"" + escape +
                                             "\"/><itemtab id=\"4\" name=\"Gone\" dataFile=\"userdata/none.xml\"/>"
                                             "</itemtable>");
    // com.x and com.out are in the catalogue too, so they could have been added. That makes their
    // absence from the local list below mean something.
    Model("{" + Seed("zh_cn", "V1", "{\"list\": \"tools.xml\"}") + ", \"lists\": {" +
          ToolsList(PackageJson("m1", PluginJson("com.c1", "1.0") + ", " + PluginJson("com.c2", "1.0") + ", " +
                                          PluginJson("com.x", "1.0") + ", " + PluginJson("com.out", "1.0", "3"))) +
          "}}");
    Start();
    ASSERT_TRUE(store->GetPluginData());
    for (const char* id : {"com.c1", "com.c2"}) {
        EXPECT_EQ(Local(id).status, "added") << id;
        EXPECT_FALSE(Local(id).hide) << id;
        EXPECT_EQ(CatalogueRecord(id).status, "added") << id;
    }
    // The exact list: the two common items in file order, without com.x, whose element has another
    // name, and without com.out from the outside file.
    EXPECT_EQ(PluginStoreTestEntry::LocalIds(*store), (std::vector<std::string>{"com.c1", "com.c2"}));
    EXPECT_NE(ReadAll(Path("userdata/pluginmanager.xml")).find("id=\"com.c2\""), std::string::npos);
    // A data file outside the program folder is not read.
    EXPECT_TRUE(log.Contains("The file not exist or error![" + Path(escape) + "]"));
    EXPECT_TRUE(log.Contains("The file not exist or error![" + Path("userdata/none.xml") + "]"));

    // The user took one away: a later refresh leaves it so.
    PluginStoreTestEntry::SetLocalEntries(*store, {});
    ASSERT_TRUE(store->GetPluginData());
    EXPECT_TRUE(PluginStoreTestEntry::LocalIds(*store).empty());
    EXPECT_EQ(CatalogueRecord("com.c1").status, "noadd");
}

TEST_F(PluginRefreshTest, AfterTheLoginTheServerIsAskedToRefreshTheCatalogueOncePerPeriod) {
    RawRequestDouble server;
    ASSERT_GT(server.Port(), 0);
    // The port has to be set before RefreshAfterLogin, so that the request goes to this test's
    // server.
    global->SetHSPort(server.Port());
    Model("{" + Seed("zh_cn", "V1", "") + "}");
    ASSERT_TRUE(store->Init(main.Handle()));
    store->RefreshAfterLogin();
    // The request arrives in the background, so the test waits for it before front() is called on
    // the list, which must not be empty.
    ASSERT_TRUE(Eventually([&] { return !server.Requests().empty(); }));
    // The raw text is compared in full, down to HTTP/1.0 and the empty line at the end. hwnd is
    // the window given to Init as a decimal number, while wparam and lparam are sent empty.
    EXPECT_EQ(server.Requests().front(), "GET /refreshcgi24h.cgi?mesge=2238&hwnd=" + std::to_string(main.Handle()) +
                                             "&wparam=&lparam= HTTP/1.0\r\n\r\n");
    // The seed address was read and the refresh ran.
    ASSERT_TRUE(Eventually([&] { return !store->IsRefreshing() && Requested("seed.xml") == 1; }));
}

}  // namespace plugin_refresh_test
