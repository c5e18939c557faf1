// The five built-in plug-ins against the online double's catalogue: which
// are fetched after a refresh (listed, missing or older, the message data
// by the message plug-in's version), the staging folders cleared once
// unless an update is pending, one download at a time, xpdf put in place,
// and nothing staged of a package whose signature fails.
#include <filesystem>

#include "vell/PluginCatalogueFixture.h"

namespace plugin_built_in_test {

namespace fs = std::filesystem;
using namespace plugintest;

using Store = CPluginStatusDao;

// Checks which built-in packages the store fetches after a catalogue refresh and what it leaves on
// disk. A test makes the packages, sets up installed plug-ins and the file list, and then calls
// Start and RefreshAndSettle; the outcome is read from the count of file requests, the store's
// flags for each built-in, the folders and the log. Package writes the version into the
// configuration and into bin/tool, so a file's content tells which package it came from. Request
// counts run on across the refreshes and stores of a test, which is why the message data test
// compares a difference.
class PluginBuiltInTest : public PluginCatalogueTest {
protected:
    // A built-in package: one top folder plugin_<name>/ with <name>/ and
    // its configuration inside, as the staging folder takes it.
    BuiltPackage Package(const std::string& name, Store::BuiltIn which, const std::string& version) {
        return packages.Make(name + ".zip",
                             {{"plugin_" + name + "/" + name + "/PlugInConfig.xml",
                               std::string("<plugin id=\"") + Store::BuiltInId(which) + "\" version=\"" + version +
                                   "\"/>"},
                              {"plugin_" + name + "/" + name + "/bin/tool", "tool " + version}});
    }
    // An installed plug-in folder whose configuration has the id.
    void Install(const std::string& folder, const std::string& id, const std::string& version) {
        Put("plugins/" + folder + "/PlugInConfig.xml", "<plugin id=\"" + id + "\" version=\"" + version + "\"/>");
    }
    // A file list of these entries ({id, file, version}).
    struct Listed {
        // The text in more is raw JSON set behind the version, so it has to begin with a comma, as
        // the md5 and signature entries of the last test do.
        std::string id, file, version, more = "";
    };
    void ListFiles(const std::vector<Listed>& listed, const std::string& fail = "") {
        std::string entries;
        for (const Listed& l : listed)
            entries += std::string(entries.empty() ? "" : ", ") + "{\"id\": \"" + l.id + "\", \"name\": \"" + l.file +
                       "\", \"path\": \"plugins\", \"file\": \"" + l.file + "\", \"version\": \"" + l.version + "\"" +
                       l.more + "}";
        Model("{" + Seed("zh_cn", "V1", "{\"list\": \"files.xml\", \"download\": true}") +
              ", \"lists\": {\"files.xml\": {\"files\": [" + entries + "]}}" + (fail.empty() ? "" : ", " + fail) + "}");
    }
    // Says that no download is running, not that one succeeded; tests ask IsBuiltInDownloaded for
    // that. The loop relies on the built-ins being numbered from 0 up to kBuiltInCount without
    // gaps.
    bool Settled() {
        for (int which = 0; which < Store::kBuiltInCount; ++which)
            if (store->IsBuiltInDownloading(static_cast<Store::BuiltIn>(which))) return false;
        return true;
    }
    // A failed ASSERT leaves this helper but not the calling test, which runs on to its own
    // checks. The wait counts on the store marking its downloads as running before GetPluginData
    // returns; otherwise Settled could be true too early.
    void RefreshAndSettle() {
        ASSERT_TRUE(store->GetPluginData());
        ASSERT_TRUE(Eventually([&] { return Settled(); }, 120000));
    }
    size_t FileRequests(const std::string& file) { return Requested("files/" + file); }
};

TEST_F(PluginBuiltInTest, OnlyListedPlugInsAreFetchedAndXpdfIsPutInPlace) {
    // All three packages can be served, so a request count of 0 below means that the store did not
    // ask, not that there was nothing to give.
    Package("xpdf", Store::kBuiltInXpdf, "2.0");
    Package("massdata", Store::kBuiltInMassData, "2.0");
    Package("keldodesktop", Store::kBuiltInDesktop, "2.0");
    // Installed and not listed, and listed under an id that is no built-in one.
    Install("massdata", Store::BuiltInId(Store::kBuiltInMassData), "1.0");
    Install("xpdf", Store::BuiltInId(Store::kBuiltInXpdf), "1.0");
    Put("plugins/xpdf/xpdf_bak/old", "old");
    ListFiles({{Store::BuiltInId(Store::kBuiltInXpdf), "xpdf.zip", "2.0"},
               {"com.tavrel.keldo.other", "keldodesktop.zip", "3.0"}});
    Start();
    RefreshAndSettle();
    EXPECT_TRUE(store->IsBuiltInDownloaded(Store::kBuiltInXpdf)) << log.Text();
    EXPECT_EQ(FileRequests("xpdf.zip"), 1u);
    EXPECT_EQ(FileRequests("massdata.zip"), 0u);
    EXPECT_EQ(FileRequests("keldodesktop.zip"), 0u);
    for (Store::BuiltIn which : {Store::kBuiltInDesktop, Store::kBuiltInFeature, Store::kBuiltInMsgData,
                                 Store::kBuiltInMassData})
        EXPECT_FALSE(store->IsBuiltInDownloaded(which)) << which;
    EXPECT_FALSE(store->DesktopNeedsInstall());
    EXPECT_FALSE(store->FeatureNeedsInstall());
    // Staged, and in place at once.
    EXPECT_EQ(ReadAll(Path("pluginmanager/old_version/plugin_xpdf/xpdf/bin/tool")), "tool 2.0");
    EXPECT_EQ(ReadAll(Path("plugins/xpdf/bin/tool")), "tool 2.0");
    EXPECT_NE(ReadAll(Path("plugins/xpdf/PlugInConfig.xml")).find("version=\"2.0\""), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("plugins/xpdf/xpdf_bak")));
    EXPECT_EQ(store->GetInstalledVersion(Store::BuiltInId(Store::kBuiltInXpdf)), "2.0");
    // The package file stays in the download folder.
    EXPECT_TRUE(fs::exists(Path("pluginmanager/download/xpdf.zip")));

    // A downloaded plug-in is not fetched again in the same run.
    Install("xpdf", Store::BuiltInId(Store::kBuiltInXpdf), "1.0");
    RefreshAndSettle();
    EXPECT_EQ(FileRequests("xpdf.zip"), 1u);
}

TEST_F(PluginBuiltInTest, AnXpdfTreeThatCannotBeCopiedLeavesTheInstalledOneAsItWas) {
    Install("xpdf", Store::BuiltInId(Store::kBuiltInXpdf), "1.0");
    Put("plugins/xpdf/xpdf_bak/old", "old");
    // A staging folder without its xpdf/ tree: nothing to copy.
    fs::create_directories(Path("pluginmanager/old_version/plugin_xpdf"));
    EXPECT_FALSE(store->ReplaceXpdf(Path("plugins/xpdf/"), Path("pluginmanager/old_version/plugin_xpdf/")));
    EXPECT_EQ(store->GetInstalledVersion(Store::BuiltInId(Store::kBuiltInXpdf)), "1.0");
    // A backup from before is kept when the copy fails, whereas the successful replacement in the
    // test above removes it.
    EXPECT_EQ(ReadAll(Path("plugins/xpdf/xpdf_bak/old")), "old");
}

TEST_F(PluginBuiltInTest, AnInstalledFeatureLibraryIsNeverFetchedAgain) {
    Package("feature", Store::kBuiltInFeature, "9.0");
    ListFiles({{Store::BuiltInId(Store::kBuiltInFeature), "feature.zip", "9.0"}});
    // The listed 9.0 is newer than the installed 1.0, yet the feature's presence decides and not
    // its version. Once the folder is removed, a refresh of the same store fetches it.
    Install("feature", Store::BuiltInId(Store::kBuiltInFeature), "1.0");
    Start();
    RefreshAndSettle();
    EXPECT_FALSE(store->FeatureNeedsInstall());
    EXPECT_EQ(FileRequests("feature.zip"), 0u);
    fs::remove_all(Path("plugins/feature"));
    RefreshAndSettle();
    EXPECT_TRUE(store->FeatureNeedsInstall());
    EXPECT_TRUE(store->IsBuiltInDownloaded(Store::kBuiltInFeature)) << log.Text();
    EXPECT_EQ(ReadAll(Path("pluginmanager/old_version/plugin_feature/feature/bin/tool")), "tool 9.0");
    // Staged only: the feature goes in with the next start.
    EXPECT_FALSE(fs::exists(Path("plugins/feature")));
}

TEST_F(PluginBuiltInTest, TheMessageDataFollowsTheMessagePlugInsVersion) {
    Package("msgdata", Store::kBuiltInMsgData, "2.0");
    const std::string mirvo = "com.tavrel.keldo.keldomirvo";
    struct Row {
        const char* what;
        std::string mirvoVersion;  // empty: not installed
        bool fetched;
    } rows[] = {
        {"the message plug-in missing", "", true},
        {"the message plug-in older", "1.0", true},
        {"the message plug-in as new", "2.0", false},
    };
    ListFiles({{Store::BuiltInId(Store::kBuiltInMsgData), "msgdata.zip", "2.0"}});
    // Its own folder's version plays no part.
    Install("msgdatadll", Store::BuiltInId(Store::kBuiltInMsgData), "9.0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(Path("plugins/mirvo"));
        if (!row.mirvoVersion.empty()) Install("mirvo", mirvo, row.mirvoVersion);
        // The old store is destroyed before the new one is made, as a plain assignment would have
        // both alive on the same folders for a moment. Each row needs a new store because one that
        // has downloaded a package does not fetch it again, so the first row would silence the
        // second.
        store.reset();
        store = MakeStore();
        Start();
        const size_t before = FileRequests("msgdata.zip");
        RefreshAndSettle();
        EXPECT_EQ(store->MsgDataNeedsDownload(), row.fetched);
        EXPECT_EQ(FileRequests("msgdata.zip") - before, row.fetched ? 1u : 0u);
        EXPECT_EQ(store->IsBuiltInDownloaded(Store::kBuiltInMsgData), row.fetched);
    }
}

TEST_F(PluginBuiltInTest, TheStagingFoldersAreClearedOnceUnlessAnUpdateIsPending) {
    Package("keldodesktop", Store::kBuiltInDesktop, "2.0");
    ListFiles({{Store::BuiltInId(Store::kBuiltInDesktop), "keldodesktop.zip", "2.0"}});
    // Both passes write the same leftovers anew. With the update pending they survive, without it
    // they are gone, and in either case the new package is staged, so clearing must come before
    // staging.
    for (bool pending : {true, false}) {
        SCOPED_TRACE(pending);
        Put("old_version/plugin/V0/files/handed/over", "handed over");
        Put("pluginmanager/old_version/staged/file", "staged");
        WriteUpgradeFile(SeedUrl(), "V1", pending ? "1" : "0");
        store.reset();
        store = MakeStore();
        Start();
        RefreshAndSettle();
        EXPECT_TRUE(store->DesktopNeedsInstall());
        EXPECT_TRUE(store->IsBuiltInDownloaded(Store::kBuiltInDesktop)) << log.Text();
        EXPECT_EQ(fs::exists(Path("old_version/plugin/V0/files/handed/over")), pending);
        EXPECT_EQ(fs::exists(Path("pluginmanager/old_version/staged/file")), pending);
        EXPECT_TRUE(fs::exists(Path("pluginmanager/old_version/plugin_keldodesktop/keldodesktop/PlugInConfig.xml")));
    }
    // Once: a later refresh of the same run leaves what is staged.
    Put("pluginmanager/old_version/staged/file", "staged");
    // This is the store of the second pass, which has already cleared once with no update pending;
    // a second clearing would delete the file just written.
    RefreshAndSettle();
    EXPECT_TRUE(fs::exists(Path("pluginmanager/old_version/staged/file")));
}

TEST_F(PluginBuiltInTest, ASecondRefreshWhileXpdfDownloadsStartsNoSecondDownload) {
    Package("xpdf", Store::kBuiltInXpdf, "2.0");
    ListFiles({{Store::BuiltInId(Store::kBuiltInXpdf), "xpdf.zip", "2.0"}}, "\"fail\": {\"files/xpdf.zip\": {\"hold\": "
                                                                             "\"xpdf\"}}");
    Start();
    ASSERT_TRUE(store->GetPluginData());
    // The first request must have arrived before the second refresh, or that refresh would not
    // meet a running download. The hold keeps the answer back until ReleaseHold, which therefore
    // has to come before the wait for Settled.
    ASSERT_TRUE(Eventually([&] { return FileRequests("xpdf.zip") == 1; }));
    EXPECT_TRUE(store->IsBuiltInDownloading(Store::kBuiltInXpdf));
    ASSERT_TRUE(store->GetPluginData());
    EXPECT_TRUE(store->IsBuiltInDownloading(Store::kBuiltInXpdf));
    ReleaseHold("xpdf");
    ASSERT_TRUE(Eventually([&] { return Settled(); }, 120000));
    EXPECT_TRUE(store->IsBuiltInDownloaded(Store::kBuiltInXpdf)) << log.Text();
    EXPECT_EQ(FileRequests("xpdf.zip"), 1u);
    EXPECT_EQ(ReadAll(Path("plugins/xpdf/bin/tool")), "tool 2.0");
}

TEST_F(PluginBuiltInTest, APackageThatFailsItsCheckIsNeitherStagedNorCopied) {
    // The three packages fail at different points: xpdf is signed with another key, massdata is
    // listed with a wrong md5, and msgdata gets as far as unpacking but holds an entry that leads
    // out of its folder.
    const BuiltPackage xpdf = Package("xpdf", Store::kBuiltInXpdf, "2.0");
    Package("massdata", Store::kBuiltInMassData, "2.0");
    // Signed, but one of its entries would leave its folder.
    packages.Make("msgdata.zip", {{"plugin_msgdata/msgdata/PlugInConfig.xml", "<plugin/>"}, {"../../escaped", "out"}});
    SigningKey other;
    ASSERT_TRUE(other.Ok());
    ListFiles({{Store::BuiltInId(Store::kBuiltInXpdf), "xpdf.zip", "2.0",
                ", \"signature\": \"" + other.Sign(xpdf.file) + "\""},
               {Store::BuiltInId(Store::kBuiltInMassData), "massdata.zip", "2.0", ", \"md5\": \"00ff\""},
               {Store::BuiltInId(Store::kBuiltInMsgData), "msgdata.zip", "2.0"}});
    Start();
    RefreshAndSettle();
    EXPECT_FALSE(store->IsBuiltInDownloaded(Store::kBuiltInXpdf));
    EXPECT_FALSE(store->IsBuiltInDownloaded(Store::kBuiltInMassData));
    EXPECT_TRUE(log.Contains("CPluginStatusDao::Download xpdf failed!"));
    EXPECT_TRUE(log.Contains("CPluginStatusDao::Download keldomassdata failed!"));
    EXPECT_FALSE(store->IsBuiltInDownloaded(Store::kBuiltInMsgData));
    EXPECT_TRUE(log.Contains("CPluginStatusDao: unzip new version file throw error"));
    EXPECT_TRUE(log.Contains("CPluginStatusDao::Download msgdata failed!"));
    // Seen from pluginmanager/old_version, "../../escaped" is a file in the program folder; seen
    // from a package folder below it, one in pluginmanager. Both places are checked.
    EXPECT_FALSE(fs::exists(Path("escaped")));
    EXPECT_FALSE(fs::exists(Path("pluginmanager/escaped")));
    EXPECT_FALSE(fs::exists(Path("plugins/xpdf")));
    std::error_code ec;
    // With an error code is_empty returns false for a missing folder instead of throwing, and the
    // second half then accepts that case. The harmless first entry of msgdata must not stay behind
    // either.
    EXPECT_TRUE(fs::is_empty(Path("pluginmanager/old_version"), ec) || !fs::exists(Path("pluginmanager/old_version")));
    EXPECT_FALSE(fs::exists(Path("pluginmanager/download/xpdf.zip")));
    EXPECT_FALSE(fs::exists(Path("pluginmanager/download/massdata.zip")));
    // Tried again after the next refresh.
    RefreshAndSettle();
    // A failed download does not count as done, so the second refresh asks once more: 1 + 1 = 2.
    EXPECT_EQ(FileRequests("xpdf.zip"), 2u);
}

}  // namespace plugin_built_in_test
