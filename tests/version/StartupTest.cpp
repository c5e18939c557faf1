// The update program's start before any window opens, run for real without
// a display: one update at a time, the program folder's name, the command
// line, the PDF tools' clean-up and the journal a killed run left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "KeldoVersion/src/UpdateJournal.h"
#include "desktop/ListeningWindow.h"
#include "platform/ChildProcess.h"
#include "platform/NamedMutex.h"
#include "support/ScopedEnv.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

constexpr int kWaitMs = 120000;

class VersionStartupTest : public ::testing::Test {
protected:
    // The installation's own update program at folder (relative to the
    // test's folder), as for a plug-in update.
    std::string PlaceProgram(const std::string& folder) {
        const std::string path = m_inst.Outside() + folder + "KeldoVersion";
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/KeldoVersion", path);
        chmod(path.c_str(), 0755);
        return path;
    }
    unsigned int Run(const std::vector<std::string>& argv) {
        plat::ChildProcess run;
        EXPECT_TRUE(run.Start(argv));
        EXPECT_EQ(run.Wait(kWaitMs), plat::WaitResult::kSignalled);
        unsigned int code = 999;
        run.GetExitCode(&code);
        return code;
    }
    void PutXpdf() {
        m_inst.Write("xpdf.zip", "an archive");
        m_inst.Write("xpdf/bin/pdftotext", "a tool");
    }

    desktoptest::PrivateRuntime m_runtime;
    // No window opens on these paths.
    ScopedEnv m_display{"DISPLAY", nullptr};
    ScopedEnv m_libraries{"LD_LIBRARY_PATH", KELDO_BIN_DIR};
    SigningKey m_key;
    Installation m_inst{m_key};
};

TEST_F(VersionStartupTest, AnEmptyCommandLineEndsWith255AfterTheXpdfCleanUp) {
    const std::string program = PlaceProgram("inst/");
    const std::vector<std::vector<std::string>> lines = {{program}, {program, "   "}, {program, "", "\t"}};
    for (const auto& argv : lines) {
        SCOPED_TRACE(argv.size());
        PutXpdf();
        EXPECT_EQ(Run(argv), 255u);
        EXPECT_FALSE(m_inst.Has("xpdf.zip"));
        EXPECT_FALSE(m_inst.Has("xpdf"));
        // The log was started (its folder made), and the pending mark is
        // still there.
        EXPECT_TRUE(m_inst.Has("log"));
        EXPECT_EQ(m_inst.Status("status"), "1");
    }
}

TEST_F(VersionStartupTest, WhileAnotherUpdateHoldsTheMutexTheStartEndsWith254AndTouchesNothing) {
    const std::string program = PlaceProgram("inst/");
    PutXpdf();
    plat::NamedMutex first;
    ASSERT_TRUE(first.Create("KELDO_VELL_UPDATE_MUTEX_NAME"));
    EXPECT_EQ(Run({program, "-u"}), 254u);
    EXPECT_TRUE(first.IsOpen());
    EXPECT_TRUE(plat::NamedMutex::IsHeld("KELDO_VELL_UPDATE_MUTEX_NAME"));
    EXPECT_TRUE(m_inst.Has("xpdf.zip"));
    EXPECT_FALSE(m_inst.Has("log"));
    // Once the first has gone the name is free again.
    first.Close();
    EXPECT_EQ(Run({program}), 255u);
    EXPECT_FALSE(plat::NamedMutex::IsHeld("KELDO_VELL_UPDATE_MUTEX_NAME"));
}

TEST_F(VersionStartupTest, AProgramFolderThatIsNoUtf8ShowsTheBoxAndEndsWith255WithoutALog) {
    // zenity, first in PATH, records the box; a display is named for it.
    const std::string bin = m_inst.Outside() + "bin/";
    Put(bin + "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + bin + "zenity.log'\n", 0755);
    const std::string path = std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    ScopedEnv searched("PATH", (bin.substr(0, bin.size() - 1) + ":" + path).c_str());
    ScopedEnv display("DISPLAY", ":98765");
    const std::string folder = "inst/caf\xe9/";
    const std::string program = PlaceProgram(folder);
    EXPECT_EQ(Run({program, "-u"}), 255u);
    std::istringstream box(ReadAll(bin + "zenity.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(box, line);) lines.push_back(line);
    const std::vector<std::string> expected = {"--info", "--title=Keldo Vell Update",
                                               "--text=The path name cannot contain non-English characters.",
                                               "Use another path that contains only English characters.",
                                               "Click OK to exit.", "--no-markup"};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(fs::exists(m_inst.Outside() + folder + "log"));
}

TEST_F(VersionStartupTest, AJournalLeftByAKilledRunIsRolledBackAtTheStart) {
    m_inst.Write("docs/guide.txt", "guide 1.0");
    m_inst.Write("docs/old.txt", "to be removed");
    const std::string program = PlaceProgram("inst/");
    const auto before = TreeState(m_inst.Root(), {"log"});
    {
        // A run that got as far as two changes and was never finished.
        UpdateJournal journal;
        ASSERT_TRUE(journal.Begin(m_inst.Root()));
        ASSERT_TRUE(journal.WriteFile(m_inst.Root() + "docs/guide.txt", "guide 2.0", 0644));
        ASSERT_TRUE(journal.RemovePath(m_inst.Root() + "docs/old.txt"));
    }
    ASSERT_NE(TreeState(m_inst.Root(), {"log"}), before);
    EXPECT_EQ(Run({program}), 255u);
    EXPECT_EQ(TreeState(m_inst.Root(), {"log"}), before);
    EXPECT_EQ(m_inst.Read("docs/guide.txt"), "guide 1.0");
}

}  // namespace
