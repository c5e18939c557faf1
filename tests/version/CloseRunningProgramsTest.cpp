// The update program closes the installation before it backs it up: the
// shell's window is asked to exit, then every program of the installation
// that still runs is ended, but never an update program and never what runs
// from old_version/.
#include <gtest/gtest.h>

#include "KeldoVersion/src/GlobalFun.h"
#include "desktop/ListeningWindow.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

class CloseRunningProgramsTest : public ::testing::Test {
protected:
    // A copy of the test program that runs until it is ended.
    std::string CopySleeper(const std::string& rel, unsigned int mode = 0755) {
        const std::string path = m_inst.Root() + rel;
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/version_sleeper", path);
        chmod(path.c_str(), mode);
        return path;
    }

    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
    Installation m_inst{m_key};
    LogCapture m_log;
};

TEST_F(CloseRunningProgramsTest, TheShellIsAskedToExitAndTheOtherProgramsOfTheInstallationEnd) {
    desktoptest::ListeningWindow shell;
    ASSERT_TRUE(shell.Start("KELDO_VELL_CLASS_NAME"));
    const std::string tool = CopySleeper("tool");
    const std::string helper = CopySleeper("plugins/p/helper");
    const std::string shellProgram = CopySleeper("KeldoVell");
    const std::string packaged = CopySleeper("old_version/V2/files/Keldo Vell/bin/tool");
    const std::string updater = CopySleeper("KeldoVersion");
    CopySleeper("data.bin", 0644);
    m_inst.Use(m_inst.Root());

    EXPECT_EQ(GlobalFun::GetInstance()->FindExeFiles(),
              (std::set<std::string>{helper, shellProgram, tool, updater}));

    plat::ChildProcess running[5];
    const std::string programs[5] = {tool, helper, shellProgram, packaged, updater};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(running[i].Start({programs[i]})) << programs[i];

    GlobalFun::GetInstance()->CloseRunningPrograms();

    EXPECT_EQ(shell.Messages(), std::vector<std::string>{"post msg=3026 w=0 l=0"});
    // A shell that does not end in time is ended with the rest.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(running[i].Wait(kProcessEndMs), plat::WaitResult::kSignalled) << programs[i];
    EXPECT_TRUE(running[3].IsRunning()) << packaged;
    EXPECT_TRUE(running[4].IsRunning()) << updater;
    running[3].Terminate();
    running[4].Terminate();
}

TEST_F(CloseRunningProgramsTest, WithoutAShellWindowNothingIsPostedAndTheProgramsStillEnd) {
    const std::string tool = CopySleeper("tool");
    m_inst.Use(m_inst.Root());
    plat::ChildProcess running;
    ASSERT_TRUE(running.Start({tool}));
    GlobalFun::GetInstance()->CloseRunningPrograms();
    EXPECT_EQ(running.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
}

}  // namespace
