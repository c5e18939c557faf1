// The account data files of a first start stay only while the record of
// valid files names userDllData_new with its exact size.
#include "KeldoVell/src/utils/AccountDataFiles.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HFile.h"

namespace {

class AccountDataFilesTest : public ::testing::Test {
protected:
    void SetUp() override { HFile::CreateDirs(dir.Slash() + "userdata"); }
    void WriteAccountData() {
        WriteAll(UserData(), "0123456789");  // 10 bytes
        WriteAll(dir.Slash() + "userdata/proxyData_new", "proxy");
    }
    std::string UserData() const { return dir.Slash() + "userdata/userDllData_new"; }
    bool BothThere() const {
        return HFile::IsFileExist(UserData()) && HFile::IsFileExist(dir.Slash() + "userdata/proxyData_new");
    }
    bool BothGone() const {
        return !HFile::IsPathExist(UserData()) && !HFile::IsPathExist(dir.Slash() + "userdata/proxyData_new");
    }

    LogCapture log;
    TempDir dir;   // the program folder
    TempDir data;  // the application-data folder
    ScopedEnv m_dataHome{"XDG_DATA_HOME", data.Path().c_str()};
};

}  // namespace

TEST_F(AccountDataFilesTest, TheRecordLiesInTheApplicationDataFolder) {
    EXPECT_EQ(GetAccountDataRecordPath(), data.Slash() + "Common Files/tavrel/Keldo Vell/Data Sources/data.db");
}

TEST_F(AccountDataFilesTest, FilesStayOnlyForTheirExactPair) {
    const std::string path = dir.Slash() + "userdata/userDllData_new";
    std::string upper = path;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const struct {
        std::string record;
        bool stay;
    } cases[] = {
        {path + "\n10\n", true},
        {"  " + path + "  \r\n  10 \r\n", true},
        {upper + "\n10\n", true},  // the path compares without case
        {path + "\n11\n\n" + path + "\n10\n", true},  // a wrong pair, an empty line, the right pair
        {"/other/file\n10\n" + path + "\n10\n", true},
        {"10\n" + path + "\n", false},  // size first, path second
        {path + "\n\n10\n", false},  // the empty line ends the pair begun
        {path + "\n010\n", false},
        {path + "\n11\n", false},
        {path + "\n", false},
        {"", false},
    };
    const std::string record = data.Slash() + "data.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        WriteAccountData();
        WriteAll(record, c.record);
        CheckAccountDataFiles(dir.Slash(), record);
        EXPECT_EQ(BothThere(), c.stay);
        EXPECT_EQ(BothGone(), !c.stay);
    }
    EXPECT_TRUE(log.Contains("userDllData and proxyData file had been deleted because of data.db info error."));
}

TEST_F(AccountDataFilesTest, AMissingRecordOrFileDecides) {
    // No userDllData_new: nothing is touched.
    WriteAll(dir.Slash() + "userdata/proxyData_new", "proxy");
    CheckAccountDataFiles(dir.Slash());
    EXPECT_TRUE(HFile::IsFileExist(dir.Slash() + "userdata/proxyData_new"));
    EXPECT_TRUE(log.Contains("userDllData does not exit when program was launched first"));
    // No record: both go.
    WriteAccountData();
    CheckAccountDataFiles(dir.Slash());
    EXPECT_TRUE(BothGone());
    EXPECT_TRUE(log.Contains("userDllData and proxyData file had been deleted because of data.db does not exist."));
    // The record in its place keeps them.
    WriteAccountData();
    HFile::CreateDirs(HFile::GetDirPart(GetAccountDataRecordPath()));
    WriteAll(GetAccountDataRecordPath(), UserData() + "\n10\n");
    CheckAccountDataFiles(dir.Slash());
    EXPECT_TRUE(BothThere());
}
