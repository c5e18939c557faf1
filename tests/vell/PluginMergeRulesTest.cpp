// How a refresh merges one catalogue record with the local list, as one
// table: the local state carried into the record, newer versions, tabs the
// user hid (their added plug-ins shown as not added and listed for
// unloading), the common items added on the first refresh only, and the
// marks of new items.
#include <tinyxml.h>

#include "vell/PluginStoreFixture.h"

namespace plugin_merge_rules_test {

using namespace plugintest;

struct Local {
    std::string status = "added";
    std::string version = "1.0";
    std::string tab = "2";
    bool restart = false;
    int taskState = 4;
};

struct Row {
    const char* what;
    // Before the merge.
    std::optional<Local> local;
    std::string version = "1.0";  // the catalogue's
    std::string tab = "2";        // the catalogue's
    bool autoAdd = false;         // the id is a common item of a tab
    bool firstRefresh = false;
    bool known = true;            // the catalogue showed it last time
    // After it: the catalogue's record.
    std::string status;
    bool hide;
    bool needdownload;
    bool fromLocal = false;  // path, restart and task state are the local entry's
    bool unload = false;     // listed for unloading
    bool newVisible = false;
    bool isNew = false;
    bool localAfter = false;  // a local entry exists afterwards
};

class PluginMergeRulesTest : public PluginStoreTest {};

TEST_F(PluginMergeRulesTest, TheLocalStateIsMergedIntoTheCatalogueRecord) {
    const Local added;
    Local noadd;
    noadd.status = "noadd";
    Local hiddenAdded;
    hiddenAdded.tab = "7";
    Local restartBound;
    restartBound.restart = true;
    restartBound.taskState = 8;
    const std::vector<Row> rows = {
        {"no local entry, shown tab", std::nullopt, "1.0", "2", false, false, true, "noadd", true, true, false, false,
         true},
        {"no local entry, shown tab, never shown before", std::nullopt, "1.0", "2", false, false, false, "noadd", true,
         true, false, false, true, true},
        {"no local entry, hidden tab", std::nullopt, "1.0", "7", false, false, false, "noadd", true, true},
        {"added, the same version", added, "1.0", "2", false, false, true, "added", false, false, true, false, false,
         false, true},
        {"added, waiting for a restart", restartBound, "1.0", "2", false, false, true, "added", false, false, true,
         false, false, false, true},
        {"added, a newer version", added, "1.1", "2", false, false, true, "upgreade", false, true, false, false, true,
         false, true},
        {"not added, a newer version", noadd, "1.1", "2", false, false, true, "noadd", true, true, false, false, true,
         false, true},
        {"added in a hidden tab", hiddenAdded, "1.0", "7", false, false, true, "noadd", false, false, true, true, false,
         false, true},
        {"added in a hidden tab, a newer version", hiddenAdded, "1.1", "7", false, false, true, "noadd", false, true,
         false, true, false, false, true},
        {"added in a hidden tab, a common item", hiddenAdded, "1.0", "7", true, false, true, "added", false, false, true,
         false, false, false, true},
        {"a common item the list lacks, first refresh", std::nullopt, "1.0", "2", true, true, true, "added", false, true,
         false, false, false, false, true},
        {"a common item the list lacks, later refresh", std::nullopt, "1.0", "2", true, false, true, "noadd", true, true,
         false, false, true},
        {"a common item the list holds as not added, first refresh", noadd, "1.0", "2", true, true, true, "noadd", true,
         false, true, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto store = MakeStore();
        PluginStoreTestEntry::SetHiddenTabs(*store, {"7"});
        PluginStoreTestEntry::SetFirstRefresh(*store, row.firstRefresh);
        PluginStoreTestEntry::SetAutoAddIds(*store, row.autoAdd ? std::vector<std::string>{"com.p"}
                                                                : std::vector<std::string>{});
        PluginStoreTestEntry::SetKnownIds(*store, row.known ? std::set<std::string>{"com.p", "com.other"}
                                                            : std::set<std::string>{"com.other"});
        PluginInfo local;
        if (row.local) {
            local = Plugin("com.p", "m1", row.local->status);
            local.version = row.local->version;
            local.itemtabid = row.local->tab;
            local.needdownload = false;
            local.path = "desktop/sysconfig/p.xml";
            local.restart = row.local->restart;
            local.taskState = row.local->taskState;
            PluginStoreTestEntry::SetLocalEntries(*store, {local});
        }
        TiXmlDocument doc;
        doc.Parse(("<package md5=\"m1\" url=\"https://127.0.0.1:1/p.zip\" length=\"7\" signature=\"c2ln\">"
                   "<plugin id=\"com.p\" name=\"P\" version=\"" + row.version + "\" itemtabid=\"" + row.tab +
                   "\"/></package>")
                      .c_str());
        PluginStoreTestEntry::MergePackage(*store, doc.RootElement());
        auto record = PluginStoreTestEntry::Catalogue(*store, "com.p");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, row.status);
        EXPECT_EQ(record->hide, row.hide);
        EXPECT_EQ(record->needdownload, row.needdownload);
        // The package's description is the plug-in's.
        EXPECT_EQ(record->md5, "m1");
        EXPECT_EQ(record->length, 7);
        EXPECT_EQ(record->signature, "c2ln");
        EXPECT_EQ(record->version, row.version);
        if (row.fromLocal) {
            EXPECT_EQ(record->path, local.path);
            EXPECT_EQ(record->restart, local.restart);
            EXPECT_EQ(record->taskState, local.taskState);
        } else {
            EXPECT_EQ(record->taskState, 6);
        }
        EXPECT_EQ(PluginStoreTestEntry::HiddenTabPluginsToUnload(*store).count("com.p"), row.unload ? 1u : 0u);
        EXPECT_EQ(PluginStoreTestEntry::NewVisibleItem(*store), row.newVisible);
        EXPECT_EQ(record->isNew, row.isNew);
        auto after = PluginStoreTestEntry::Local(*store, "com.p");
        EXPECT_EQ(after.has_value(), row.localAfter);
        // The local list keeps its own status: the hidden tab's change is the catalogue's only.
        if (row.local && after) {
            EXPECT_EQ(after->status, row.local->status);
        }
        if (!row.local && after) {
            EXPECT_EQ(after->status, "added");
            EXPECT_FALSE(after->hide);
        }
    }
}

TEST_F(PluginMergeRulesTest, ALibraryPackageIsOnePlugInWithItsChildren) {
    auto store = MakeStore();
    TiXmlDocument doc;
    doc.Parse(
        "<package id=\"com.lib\" name=\"Library\" md5=\"m9\" url=\"https://127.0.0.1:1/l.zip\" length=\"9\" "
        "islibrary=\"true\" itemtabid=\"3\" version=\"2.0\"><plugin id=\"com.lib.a\" pluginname=\"a\" type=\"t\" "
        "online=\"1\"/><plugin pluginname=\"no-id\"/><plugin id=\"com.lib.b\" pluginname=\"b\"/></package>");
    PluginStoreTestEntry::MergePackage(*store, doc.RootElement());
    auto record = PluginStoreTestEntry::Catalogue(*store, "com.lib");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->islibrary);
    EXPECT_EQ(record->md5, "m9");
    EXPECT_EQ(record->itemtabid, "3");
    EXPECT_FALSE(PluginStoreTestEntry::Catalogue(*store, "com.lib.a"));
    // The children wait in the catalogue's map until the refresh ends.
    EXPECT_TRUE(PluginStoreTestEntry::LocalLibraries(*store).empty());

    // A package element of a library without an id adds nothing.
    TiXmlDocument nameless;
    nameless.Parse("<package md5=\"m8\" islibrary=\"true\"><plugin id=\"x\" pluginname=\"x\"/></package>");
    PluginStoreTestEntry::MergePackage(*store, nameless.RootElement());
    EXPECT_EQ(PluginStoreTestEntry::DisplayIds(*store), std::vector<std::string>{"com.lib"});
}

}  // namespace plugin_merge_rules_test
