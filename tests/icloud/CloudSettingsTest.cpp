// The user's cloud settings (cloud_msg_config.xml) with an injected clock
// and user, and the restore state of the installation
// (restore_libs_config.xml).
#include <gtest/gtest.h>

#include "icloud/CloudFixture.h"
#include "icloud/dao/RestoreLibsConfig.h"

using namespace cloud_test;

namespace {

// Drives the cloud settings file of the current user and the restore state file, then compares
// getter answers and file text on disk. Tests steer time and user by assigning to ClockMillis()
// and UserName(), so a result changes without waiting or logging in. Reading a missing cloud file
// gives fallback answers and SetInfoValue does not create it; CreateConfig, RecordBackupNow and
// SetRecoveryNow do. The restore file follows a similar rule: EnsureFile has to make it before
// SetValue or Reset has an effect.
constexpr int64_t kHour = 3600 * 1000;
constexpr int64_t kDay = 24 * kHour;

class CloudSettingsTest : public CloudTest {
protected:
    static CloudMessageDao* Cloud() { return CloudMessageDao::GetInstance(); }
    static RestoreLibsConfig* Restore() { return RestoreLibsConfig::GetInstance(); }
    // The path holds no user name, unlike the cloud settings, which lie in a folder below
    // userdata/ named after the user.
    std::string RestoreFile() const { return Root() + "userdata/restore_libs_config.xml"; }
};

TEST_F(CloudSettingsTest, NewFileHoldsItsStartValuesInOrder) {
    EXPECT_FALSE(Cloud()->ConfigExists());
    // Getters of a missing file answer "0", setters write nothing.
    EXPECT_EQ(Cloud()->GetInfoValue("backup"), "0");
    Cloud()->SetInfoValue("backup", "5");
    Cloud()->SetRecFlag("1");
    EXPECT_FALSE(std::filesystem::exists(CloudFile()));
    EXPECT_EQ(Cloud()->GetBackupTimes(), 0);
    EXPECT_FALSE(Cloud()->HasRecovered());
    EXPECT_FALSE(Cloud()->IsRecFlagSet());
    // -1.0 stands for "no backup known". It is the answer for a missing file and also for a new
    // file whose backup is still "0".
    EXPECT_EQ(Cloud()->GetDaysSinceBackup(), -1.0);

    Cloud()->CreateConfig();
    EXPECT_TRUE(Cloud()->ConfigExists());
    const std::string text = ReadAll(CloudFile());
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>"), std::string::npos) << text;
    EXPECT_NE(text.find("<config>"), std::string::npos) << text;
    // inittime is the clock's value at creation. The search covers the whole element, so a changed
    // attribute order fails as well as a changed value.
    EXPECT_NE(text.find("<accountinfo inittime=\"1700000000000\" backup=\"0\" recovery=\"0\" rec_flag=\"1\" "
                        "backup_times=\"0\" />"),
              std::string::npos)
        << text;
    EXPECT_TRUE(Cloud()->IsRecFlagSet());
    // An unknown name in an existing file gives an empty string, while a missing file gives "0".
    // Callers can tell the two apart.
    EXPECT_EQ(Cloud()->GetInfoValue("missing"), "");
}

TEST_F(CloudSettingsTest, DaysSinceTheLastBackup) {
    Cloud()->CreateConfig();
    EXPECT_EQ(Cloud()->GetDaysSinceBackup(), -1.0);
    Cloud()->RecordBackupNow();
    const struct {
        int64_t later;
        double days;
    } cases[] = {{0, 0.0}, {36 * kHour, 1.5}, {10 * kDay, 10.0}, {11 * kDay, 11.0}};
    // The clock has not moved since RecordBackupNow, so this equals the stored stamp.
    const int64_t backup = ClockMillis();
    for (const auto& c : cases) {
        // Set from the stamp and not added to the clock, so the rows do not build on each other.
        // For 36 hours: 129600000 ms / 86400000 ms per day = 1.5, so part days are kept.
        ClockMillis() = backup + c.later;
        EXPECT_DOUBLE_EQ(Cloud()->GetDaysSinceBackup(), c.days) << c.later;
    }
    // A stamp that is no number counts as 0 milliseconds: long ago.
    Cloud()->SetInfoValue("backup", "");
    // The clock stands 11 days past 1700000000000, which is about 19686.9 days after 0. The text
    // "0" would give -1.0 instead, so an empty stamp is not treated like the start value.
    EXPECT_GT(Cloud()->GetDaysSinceBackup(), 19000.0);
    Cloud()->SetInfoValue("backup", "soon");
    EXPECT_GT(Cloud()->GetDaysSinceBackup(), 19000.0);
}

TEST_F(CloudSettingsTest, RecordBackupNowAndTheRecoveryHint) {
    // A fresh file: the time is stored and the recovery hint goes off.
    Cloud()->RecordBackupNow();
    EXPECT_EQ(Cloud()->GetInfoValue("backup"), "1700000000000");
    EXPECT_EQ(Cloud()->GetInfoValue("rec_flag"), "0");
    // Once the service lists backups the flag is left alone.
    Cloud()->SetRecFlag("1");
    // A count other than 0 is what keeps the next RecordBackupNow from turning rec_flag off.
    Cloud()->SetInfoValue("backup_times", "3");
    ClockMillis() += kHour;
    Cloud()->RecordBackupNow();
    // One hour on: 1700000000000 + 3600000.
    EXPECT_EQ(Cloud()->GetInfoValue("backup"), "1700003600000");
    EXPECT_EQ(Cloud()->GetInfoValue("rec_flag"), "1");
    EXPECT_EQ(Cloud()->GetBackupTimes(), 3);
    // The restore's stamp, made when the file is missing as well.
    Cloud()->SetRecoveryNow();
    EXPECT_TRUE(Cloud()->HasRecovered());
    // Another user means another file, and bob has none yet. SetRecoveryNow therefore has to
    // create it before it can store the stamp.
    UserName() = "bob";
    Cloud()->SetRecoveryNow();
    // The clock is shared by both users and still one hour ahead. rec_flag keeps the "1" of a new
    // file, as a recovery stamp does not touch it.
    EXPECT_EQ(Cloud()->GetInfoValue("recovery"), "1700003600000");
    EXPECT_EQ(Cloud()->GetInfoValue("rec_flag"), "1");
}

TEST_F(CloudSettingsTest, UserNamesThatLeaveTheUserFolderNameNoFile) {
    // The names fail in different ways: "" and "." would put the file straight into userdata/,
    // ".." beside it, and "a/../../b" climbs out only after a harmless start. An empty config path
    // is the sign that makes the calls below write nothing.
    for (const char* name : {"../x", "/", "", "..", ".", "../../etc", "a/../../b"}) {
        UserName() = name;
        EXPECT_EQ(Cloud()->GetConfigPath(), "") << name;
        Cloud()->CreateConfig();
        Cloud()->RecordBackupNow();
        Cloud()->SetRecoveryNow();
        Cloud()->RefreshBackupTimes();
        EXPECT_EQ(Cloud()->GetInfoValue("backup"), "0") << name;
        EXPECT_EQ(Cloud()->GetDaysSinceBackup(), -1.0) << name;
    }
    // Nothing was written anywhere, userdata/ included.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "userdata/cloud_msg_config.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "cloud_msg_config.xml"));
    // Catches a stray folder too, for example an "a" made on the way to "a/../../b".
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "userdata"));
    EXPECT_TRUE(m_log.Contains("names no folder of userdata")) << m_log.Text();
    // A plain name is one folder below userdata/.
    UserName() = "carol";
    Cloud()->RecordBackupNow();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "userdata/carol/cloud_msg_config.xml"));
}

TEST_F(CloudSettingsTest, BackupTimesWithoutTheServiceAreZero) {
    Cloud()->CreateConfig();
    // A count other than 0 is stored first, so that the 0 read below must come from
    // RefreshBackupTimes and not from the new file.
    Cloud()->SetInfoValue("backup_times", "4");
    // The server has not gone online: no download, 0 stored.
    Cloud()->RefreshBackupTimes();
    EXPECT_EQ(Cloud()->GetBackupTimes(), 0);
    EXPECT_FALSE(std::filesystem::exists(Root() + "temp/temp_data.xml"));
    EXPECT_TRUE(m_log.Contains("begin to download the backup list")) << m_log.Text();
}

TEST_F(CloudSettingsTest, RestoreStateByKey) {
    // No file: 504; a setter before the first restore writes nothing.
    EXPECT_EQ(Restore()->GetState("restart"), "504");
    EXPECT_EQ(Restore()->GetState("single_page"), "504");
    Restore()->SetValue("rec", "1");
    Restore()->Reset();
    EXPECT_FALSE(std::filesystem::exists(RestoreFile()));

    Restore()->EnsureFile();
    EXPECT_EQ(ReadAll(RestoreFile()), RestoreLibsConfig::kNewFileText);
    // How to read the rows: the restart state is 200 when mutils_libs is "1", else 100 when rec is
    // "1", else 504. The page state needs rec "1" and then follows restart: "0" gives 200, "1"
    // gives 100, other text 504.
    const struct {
        const char* rec;
        const char* mutils;
        const char* restart;
        const char* restartState;
        const char* pageState;
    } cases[] = {
        {"0", "0", "0", "504", "504"}, {"1", "0", "0", "100", "200"}, {"1", "1", "0", "200", "200"},
        {"1", "0", "1", "100", "100"}, {"1", "0", "-1", "100", "504"}, {"1", "1", "x", "200", "504"},
        {"0", "1", "1", "200", "504"}, {"2", "0", "0", "504", "504"},
    };
    for (const auto& c : cases) {
        Restore()->SetValue("mutils_libs", c.mutils);
        Restore()->SetValue("restart", c.restart);
        // rec goes last because writing "1" to it overwrites restart. The 504 checked just below
        // is the page state for that -1.
        Restore()->SetValue("rec", c.rec);
        // "rec" "1" is a restore: restart becomes -1 with it.
        if (std::string(c.rec) == "1") {
            EXPECT_EQ(Restore()->GetState("single_page"), "504");
            // Puts the row's own restart value back; without it, rows with rec "1" would all be
            // judged with -1.
            Restore()->SetValue("restart", c.restart);
        }
        EXPECT_EQ(Restore()->GetState("restart"), c.restartState) << c.rec << c.mutils << c.restart;
        EXPECT_EQ(Restore()->GetState("single_page"), c.pageState) << c.rec << c.mutils << c.restart;
    }
    Restore()->Reset();
    EXPECT_EQ(Restore()->GetState("restart"), "504");
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(RestoreFile().c_str(), TIXML_ENCODING_UTF8));
    // Reset sets the three attributes to "0" and keeps the file, so the 504 above comes from the
    // values and not from a missing file.
    for (const char* name : {"rec", "mutils_libs", "restart"}) EXPECT_STREQ(doc.RootElement()->Attribute(name), "0");
    // A file that does not load answers 504 and is not replaced.
    WriteAll(RestoreFile(), "<config rec=\"1\"");
    EXPECT_EQ(Restore()->GetState("restart"), "504");
    Restore()->SetValue("rec", "1");
    EXPECT_EQ(ReadAll(RestoreFile()), "<config rec=\"1\"");
    Restore()->EnsureFile();
    // EnsureFile creates a file where there is none but does not repair one that is there, even if
    // it cannot be parsed.
    EXPECT_EQ(ReadAll(RestoreFile()), "<config rec=\"1\"");
}

}  // namespace
