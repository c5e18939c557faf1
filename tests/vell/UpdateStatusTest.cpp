// appearance/upgrade.xml's pending mark, and the shut-down hand-over of the
// packages staged for the next start.
#include <sys/stat.h>

#include <csignal>

#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "support/ReadOnlyFolder.h"
#include "vell/PluginStoreFixture.h"

namespace update_status_test {

using namespace plugintest;

class UpdateStatusTest : public PluginStoreTest {
protected:
    std::string UpgradeXml() const { return Path("appearance/upgrade.xml"); }
};

// The status is compared as text, not parsed as a number: '01' and ' 1' would both read as 1, yet
// they do not count as pending. The root's name does not matter, and of several update elements
// the first decides.
TEST_F(UpdateStatusTest, OnlyStatusOneIsPending) {
    struct Row {
        const char* xml;  // null: no file
        bool pending;
    } rows[] = {
        {nullptr, false},
        {"not xml", false},
        {"<upgrade/>", false},
        {"<upgrade><software version='1'/></upgrade>", false},
        {"<upgrade><update/></upgrade>", false},
        {"<upgrade><update status='0'/></upgrade>", false},
        {"<upgrade><update status='01'/></upgrade>", false},
        {"<upgrade><update status=' 1'/></upgrade>", false},
        {"<upgrade><update status='1'/></upgrade>", true},
        {"<any><other/><update status='1'/><update status='0'/></any>", true},
        {"<any><update status='0'/><update status='1'/></any>", false},  // the first one counts
    };
    auto store = MakeStore();
    for (const Row& row : rows) {
        // One store serves all the rows, so each row's answer has to come from the file as it is
        // now. Removing the old file first lets the null row meet no file at all.
        std::filesystem::remove(UpgradeXml());
        if (row.xml) WriteAll(UpgradeXml(), row.xml);
        EXPECT_EQ(store->NoUpdatePending(), !row.pending) << (row.xml ? row.xml : "no file");
    }
}

TEST_F(UpdateStatusTest, SettingThePendingMarkKeepsWhatElseTheFileHolds) {
    auto store = MakeStore();
    // Nothing to mark in: no file, no update element.
    store->SetUpdatePending();
    // A missing file is not created by the marking.
    EXPECT_FALSE(std::filesystem::exists(UpgradeXml()));
    WriteAll(UpgradeXml(), "<upgrade><software version='1.0'/></upgrade>");
    store->SetUpdatePending();
    // The single quotes make a needless rewrite visible, since TinyXML would print the attributes
    // with double quotes.
    EXPECT_EQ(ReadAll(UpgradeXml()), "<upgrade><software version='1.0'/></upgrade>");

    // The update element starts without a status, so nothing is pending at first. The extra
    // attributes and the unknown element stand for content that has to survive the rewrite.
    WriteAll(UpgradeXml(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<upgrade custom=\"kept\">\n"
             "  <software name=\"KeldoVell\" version=\"V1\" language=\"en_us\"/>\n"
             "  <update last_time=\"12\" loop=\"3\" extra=\"x\"/>\n"
             "  <upgrade version=\"9\" url=\"https://u\"/>\n  <seed_url value=\"https://s\"/>\n  <unknown "
             "a=\"b\">t</unknown>\n"
             "</upgrade>\n");
    EXPECT_TRUE(store->NoUpdatePending());
    store->SetUpdatePending();
    EXPECT_FALSE(store->NoUpdatePending());
    // The result is parsed afresh from disk, so the checks below see what was saved and not what
    // the store holds in memory.
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(UpgradeXml().c_str()));
    const TiXmlElement* root = doc.RootElement();
    EXPECT_STREQ(root->Attribute("custom"), "kept");
    const TiXmlElement* update = root->FirstChildElement("update");
    EXPECT_STREQ(update->Attribute("status"), "1");
    // The input had no exepath: marking adds it together with the status.
    EXPECT_STREQ(update->Attribute("exepath"), "KeldoVersion.exe");
    EXPECT_STREQ(update->Attribute("last_time"), "12");
    EXPECT_STREQ(update->Attribute("extra"), "x");
    EXPECT_STREQ(root->FirstChildElement("software")->Attribute("language"), "en_us");
    EXPECT_STREQ(root->FirstChildElement("seed_url")->Attribute("value"), "https://s");
    EXPECT_STREQ(root->FirstChildElement("unknown")->GetText(), "t");
}

// Each test starts with two staged packages and an update that is not pending. Which packages move
// depends on the ids given to StoreWaitingFor and on the large desktop's next-start flag.
class HandOverTest : public PluginStoreTest {
protected:
    void SetUp() override {
        PluginStoreTest::SetUp();
        WriteAll(Path("appearance/upgrade.xml"), kUpgradeXml);
        // Two staged packages: a plug-in and the large desktop.
        Stage("pluginA/tool/PlugInConfig.xml", "<plugin id='com.tool'/>");
        Stage("pluginA/tool/lib.so", "bytes");
        Stage("desktopB/keldodesktop/PlugInConfig.xml", "<plugin id='com.tavrel.keldo.keldodesktop'/>");
    }
    void Stage(const std::string& relative, const std::string& text) {
        const std::string path = Path("pluginmanager/old_version/" + relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteAll(path, text);
    }
    // Builds a store whose listed plug-ins are hidden and wait for a restart. The list must be on
    // disk before LoadFile, and the ids are then registered as restart-bound as well. Without ids
    // the file is an empty root and nothing waits.
    std::unique_ptr<CPluginStatusDao> StoreWaitingFor(const std::vector<std::string>& ids) {
        auto store = MakeStore();
        PluginStoreTestEntry::SetSoftwareVersions(*store, "V200", "V100");
        std::string list = "<root>";
        for (const std::string& id : ids) list += "<shortcut id='" + id + "' hide='true' restart='1'/>";
        WriteAll(Path("userdata/pluginmanager.xml"), list + "</root>");
        store->LoadFile();
        for (const std::string& id : ids) store->AddRestartBound(id);
        return store;
    }
    static constexpr const char* kUpgradeXml = "<upgrade><update status='0' exepath=''/></upgrade>";
};

TEST_F(HandOverTest, StagedPackagesMoveAndTheUpdateIsMarkedPendingForTheNextStart) {
    // The upgrade program of this installation, and one of the same name elsewhere.
    TempDir elsewhere;
    // A copy of sleep under the name Upgrade stands in for the program; the two processes differ
    // in their folder, not in name or arguments.
    for (const std::string& file : {Path("Upgrade"), elsewhere / "Upgrade"})
        std::filesystem::copy_file(plat::FindProgramOnPath("sleep"), file);
    plat::ChildProcess mine, other;
    ASSERT_TRUE(other.Start({elsewhere / "Upgrade", "600"}));
    ASSERT_TRUE(mine.Start({Path("Upgrade"), "600"}));

    auto store = StoreWaitingFor({"com.tool"});
    // This one call moves the wanted package, drops the other, marks the update, resets the
    // plug-in's entry and ends the installation's Upgrade.
    store->HandOverOldVersions();

    const std::string files = Path("old_version/plugin/V200/files/");
    EXPECT_EQ(ReadAll(files + "pluginA/tool/lib.so"), "bytes");
    // The large desktop was not asked for: its package is dropped.
    EXPECT_FALSE(std::filesystem::exists(files + "desktopB"));
    EXPECT_FALSE(std::filesystem::exists(Path("pluginmanager/old_version")));
    EXPECT_FALSE(store->NoUpdatePending());
    const auto local = PluginStoreTestEntry::Local(*store, "com.tool");
    // The entry was loaded with hide='true' and restart='1'; the hand-over clears both, so the
    // plug-in shows at the next start.
    EXPECT_FALSE(local->hide);
    EXPECT_EQ(local->status, "added");
    EXPECT_FALSE(local->restart);
    // The program would sleep for 600 seconds and the wait lasts 60, so an end by signal within it
    // cannot be the sleep running out.
    ASSERT_EQ(mine.Wait(60000), plat::WaitResult::kSignalled);
    // Looked at after the first program's end, when a match by name alone would have hit this one
    // too.
    EXPECT_TRUE(other.IsRunning());
    other.Terminate();
}

TEST_F(HandOverTest, WithNothingWaitingTheFileStaysAndNothingEnds) {
    auto store = StoreWaitingFor({});
    // The desktop is requested by this flag, not by an id in the waiting list.
    PluginStoreTestEntry::SetLargeDesktopNextStart(*store, true);
    std::filesystem::copy_file(plat::FindProgramOnPath("sleep"), Path("Upgrade"));
    plat::ChildProcess mine;
    ASSERT_TRUE(mine.Start({Path("Upgrade"), "600"}));
    store->HandOverOldVersions();
    // The desktop was asked for: it goes along.
    EXPECT_TRUE(std::filesystem::exists(Path("old_version/plugin/V200/files/desktopB/keldodesktop/PlugInConfig.xml")));
    // Moving the desktop alone leaves the mark untouched and the running Upgrade alive; both
    // change in the test above, where a plug-in waits.
    EXPECT_EQ(ReadAll(Path("appearance/upgrade.xml")), kUpgradeXml);
    EXPECT_TRUE(mine.IsRunning());
    mine.Terminate();
}

TEST_F(HandOverTest, AFailedCopyKeepsTheStagingFolderForTheNextShutDown) {
    std::filesystem::create_directories(Path("old_version/plugin"));
    // The target's parent exists but takes no new entries, so the V200 folder cannot be made and
    // the copy fails.
    ReadOnlyFolder readOnly(Path("old_version/plugin"));
    ASSERT_TRUE(readOnly.Ok());
    auto store = StoreWaitingFor({"com.tool"});
    store->HandOverOldVersions();
    EXPECT_EQ(ReadAll(Path("pluginmanager/old_version/pluginA/tool/lib.so")), "bytes");
    EXPECT_TRUE(
        log.Contains("old versions not handed over, copy to [" + Path("old_version/plugin/V200/files/") + "] failed"));
}

TEST_F(HandOverTest, ASoftwareVersionThatIsNoFolderNameHandsNothingOver) {
    // The version becomes a folder name below old_version/plugin/. Taken as it is, "../../x" would
    // climb two levels and land in x beside old_version, which is why that path is checked too.
    for (const char* version : {"", "..", "../../x", "a/b"}) {
        auto store = StoreWaitingFor({"com.tool"});
        // Replaces the V200 that StoreWaitingFor has set, so it must come after it and before the
        // hand-over.
        PluginStoreTestEntry::SetSoftwareVersions(*store, version, "V100");
        store->HandOverOldVersions();
        EXPECT_EQ(ReadAll(Path("pluginmanager/old_version/pluginA/tool/lib.so")), "bytes") << version;
        EXPECT_FALSE(std::filesystem::exists(Path("x"))) << version;
        // Not even the parent folder is made, so the version is refused before anything is
        // written. The staged files stay, which lets the next round use them again.
        EXPECT_FALSE(std::filesystem::exists(Path("old_version/plugin"))) << version;
    }
}

TEST_F(HandOverTest, ClearingTheStagingFoldersRemovesBoth) {
    // SetUp fills just the other staging folder; this one is given nested content so that its
    // removal has to be recursive.
    std::filesystem::create_directories(Path("old_version/plugin/V1/files"));
    MakeStore()->ClearStagingFolders();
    EXPECT_FALSE(std::filesystem::exists(Path("old_version/plugin")));
    EXPECT_FALSE(std::filesystem::exists(Path("pluginmanager/old_version")));
}

}  // namespace update_status_test
