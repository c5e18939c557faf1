// The real KeldoMiniDesktop started as the shell starts it, from an
// installation folder of the test's own on the test's Xvfb: a keldomsg
// window plays the shell's main window, whose handle is on the command
// line, and a helper program is the desktop's parent, as the shell is.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "desktop/DesktopFixture.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "support/Eventually.h"
#include "support/GuiHarness.h"
#include "support/PipedChild.h"
#include "support/ProcHelper.h"

namespace fs = std::filesystem;
using desktoptest::DesktopFolder;

namespace {

const char16_t* const kClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
const char16_t* const kTitle = u"Keldo Vell Desktop";
constexpr int kWaitMs = 60000;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr int kSwShow = 5;
constexpr uint32_t kMsgStarted = 4037;

// A program or library of the build in the installation, as `make root`
// lays them out: a hard link where the file system allows it (a program
// finds its folder through /proc/self/exe, so never a symbolic link).
void Place(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

class DesktopStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows of other tests' programs are never found: a message folder
        // of the test's own.
        fs::create_directories(runtime.Path() + "/run");
        chmod((runtime.Path() + "/run").c_str(), 0700);
        m_runtime.Set((runtime.Path() + "/run").c_str());
        for (const char* library : {"libkeldo_utils.so", "libkeldo_gui.so", "libkeldo_ui.so"})
            Place(std::string(KELDO_BIN_DIR) + "/" + library, folder.Path(library));
        Place(KELDO_DESKTOP_PROGRAM, Desktop());
        ASSERT_TRUE(shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen", "--class", "KeldoDesktopTestShell"}));
        shellHandle = shell.ReadLine(kWaitMs);
        ASSERT_FALSE(shellHandle.empty());
    }

    std::string Desktop() const { return folder.Path("plugins/desktop/KeldoMiniDesktop"); }
    // The shell's argument vector for the desktop.
    std::vector<std::string> Argv(const std::string& program, const std::string& token = desktoptest::kToken) const {
        return {program, shellHandle, token, "localhost", "\r", "7890"};
    }
    static plat::WindowHandle Window() { return plat::FindWindow(kClass, kTitle); }
    // The exit status once the program has ended, -1 when it did not.
    static int ExitStatus(plat::ChildProcess& process) {
        if (process.Wait(kWaitMs) != plat::WaitResult::kSignalled) return -1;
        unsigned int code = 0;
        process.GetExitCode(&code);
        return static_cast<int>(code);
    }

    DesktopFolder folder;
    TempDir runtime;
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
    PipedChild shell;
    std::string shellHandle;
};

}  // namespace

TEST_F(DesktopStartup, ShowsItsWindowToTheShellAndEndsWithItsParent) {
    // The desktop's parent is the helper; once the helper is killed the
    // desktop comes to this process, which reads how it ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    PipedChild parent;
    std::vector<std::string> argv{kProcHelper, "middle"};
    for (const std::string& a : Argv(Desktop())) argv.push_back(a);
    ASSERT_TRUE(parent.Start(argv));
    const pid_t desktop = static_cast<pid_t>(atoi(parent.ReadLine(kWaitMs).c_str()));
    ASSERT_GT(desktop, 0);

    // The window of the desktop's class and title, found by another program.
    ASSERT_TRUE(Eventually([] { return Window() != 0; }, kWaitMs)) << folder.Log();
    std::string found;
    unsigned int code = 1;
    ASSERT_TRUE(plat::RunForOutput({std::string(KELDO_BIN_DIR) + "/keldomsg", "find", "--class",
                                    "KELDO_VELL_DESKTOP_CLASS_NAME", "--title", "Keldo Vell Desktop"},
                                   kWaitMs, &found, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(found, std::to_string(Window()) + "\n");
    // Hidden until the shell shows it.
    std::string visible;
    guitest::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Keldo Vell Desktop$"}, &visible);
    EXPECT_EQ(visible, "");
    // The log's first line, under the desktop's module name.
    const std::vector<std::string> lines = CrLfLines(folder.Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(" [Info] [src/KeldoMiniDesktop.cpp] ["), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("] [desktop] {"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].rfind("} ")), "} HParentProcessExitMonitorThread::Init finished");

    // The shell shows it as it does after its start (the started message,
    // then the window command): a screenshot of it.
    int64_t answer = 0;
    ASSERT_TRUE(plat::SendMessage(Window(), kMsgStarted, 0, 0, &answer, kWaitMs));
    ASSERT_TRUE(plat::PostMessage(Window(), plat::kWindowCommandMessage,
                                  static_cast<uint64_t>(plat::WindowCommand::kShow), kSwShow));
    ASSERT_TRUE(Eventually(
        [&] {
            visible.clear();
            return guitest::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Keldo Vell Desktop$"}, &visible) &&
                   !visible.empty();
        },
        kWaitMs));
    // Painted once shown: its background is no longer black.
    const gui::Point origin = guitest::XWindowOrigin(std::stoul(visible));
    EXPECT_TRUE(Eventually([&] { return guitest::ScreenPixel(origin.x + 150, origin.y + 300) != 0; }, kWaitMs));
    EXPECT_FALSE(guitest::SaveWindowScreenshot("desktop-startup", std::stoul(visible)).empty());

    // The shell ends: so does the desktop, with 0.
    ASSERT_TRUE(parent.proc.Terminate());
    ASSERT_EQ(parent.proc.Wait(kWaitMs), plat::WaitResult::kSignalled);
    int status = -1;
    pid_t ended = 0;
    Eventually([&] { return (ended = waitpid(desktop, &status, WNOHANG)) != 0; }, kWaitMs);
    if (ended != desktop) kill(desktop, SIGKILL);
    ASSERT_EQ(ended, desktop);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(folder.Log().find("} Parent process is exiting, Will exit this process soon. " + Desktop() + "\r\n"),
              std::string::npos)
        << folder.Log();
}

TEST_F(DesktopStartup, TheShellsCloseMessageEndsIt) {
    plat::ChildProcess desktop;
    ASSERT_TRUE(desktop.Start(Argv(Desktop())));
    ASSERT_TRUE(Eventually([] { return Window() != 0; }, kWaitMs)) << folder.Log();
    // A close asks the shell to end everything (DeskPlug's exit default is
    // "1"), and the desktop stays until the shell ends it.
    ASSERT_TRUE(Eventually([&] { return folder.Log().find("} Start up desktop successfully") != std::string::npos; },
                           kWaitMs));
    plat::SendMessage(Window(), kWmClose, 0, 0);
    std::string line;
    while ((line = shell.ReadLine(kWaitMs)).rfind("post msg=4027 ", 0) != 0) ASSERT_FALSE(line.empty());
    EXPECT_NE(Window(), 0u);
    // The shell sends its destroy message at its end and goes on.
    plat::SendMessage(Window(), kWmDestroy, 0, 0);
    EXPECT_EQ(ExitStatus(desktop), 0);
    EXPECT_TRUE(Eventually([] { return Window() == 0; }, kWaitMs));
}

TEST_F(DesktopStartup, InConvertModeItWritesTheTabFilesAndTheUsersFilesOfTheOldDesktop) {
    const std::string oldTools = desktoptest::DataFileText(
        "<shortcut id=\"70001\" toolid=\"toolA\" title=\"Tool A\" status=\"8\"/><shortcut id=\"70002\" "
        "toolid=\"toolB\" title=\"Tool B\" status=\"8\"/><shortcut id=\"60\" title=\"Old tool\"/>");
    folder.Write("userdata/desktop_mt.xml", oldTools);
    folder.Write("userdata/desktop_pd.xml", desktoptest::DataFileText("<shortcut id=\"30\" title=\"Manual\"/>"));
    folder.Write("userdata/alice/usercfg.xml", "<root><tool toolstoreid=\"toolA\" delete=\"0\"/></root>");
    folder.Write("userdata/alice/desktop_pd.xml",
                 desktoptest::DataFileText("<shortcut id=\"70030\" toolid=\"toolC\" status=\"3\"/>"));
    std::vector<std::string> argv = Argv(Desktop());
    argv.back() += "\rconvert\ralice";
    plat::ChildProcess desktop;
    ASSERT_TRUE(desktop.Start(argv));
    ASSERT_TRUE(Eventually([] { return Window() != 0; }, kWaitMs)) << folder.Log();
    // Its dialog's start ends with the line.
    ASSERT_TRUE(Eventually([&] { return folder.Log().find("} Start up desktop successfully") != std::string::npos; },
                           kWaitMs))
        << folder.Log();
    const struct {
        const char* file;
        const char* outline;
    } files[] = {
        {"userdata/product.xml", "commonitem 30, commonitem 1, commonitem 3"},
        {"userdata/desktop_common.xml", "commonitem 60, commonitem 2"},
        {"userdata/desktop_tools.xml", "catalog 900005(commonitem 900007), commonitem 4"},
        {"userdata/desktop_plugins.xml", "catalog 90003(commonitem 90005)"},
        {"userdata/alice/private.xml", "progressitem 70001"},
        {"userdata/alice/ptprivate.xml", "progressitem 70030"},
        {"userdata/desktop_mt.xml", "(none)"},
        {"userdata/desktop_pd.xml", "(none)"},
        {"userdata/alice/desktop_pd.xml", "(none)"},
    };
    for (const auto& f : files) EXPECT_EQ(desktoptest::OutlineOfFile(folder.Path(f.file)), f.outline) << f.file;
    plat::SendMessage(Window(), kWmDestroy, 0, 0);
    EXPECT_EQ(ExitStatus(desktop), 0);
}

TEST_F(DesktopStartup, WithoutTheTokenOrItsInstallationNoWindowComes) {
    // A program of the installation's build outside a "plugins" folder.
    const std::string outside = folder.Path("tools/desktop/KeldoMiniDesktop");
    Place(KELDO_DESKTOP_PROGRAM, outside);
    const struct {
        const char* what;
        std::vector<std::string> argv;
        std::string log;
    } rows[] = {
        {"another token", Argv(Desktop(), "NOT_THE_TOKEN"), folder.Path("plugins/desktop/log/system.log")},
        {"no carriage return after the host", {Desktop(), shellHandle, desktoptest::kToken, "localhost", "7890"},
         folder.Path("plugins/desktop/log/system.log")},
        {"outside a plugins folder", Argv(outside), folder.Path("tools/desktop/log/system.log")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(r.log);
        plat::ChildProcess desktop;
        ASSERT_TRUE(desktop.Start(r.argv));
        EXPECT_EQ(ExitStatus(desktop), 0);
        EXPECT_EQ(Window(), 0u);
        // Only the first line came before the program ended.
        const std::vector<std::string> lines = CrLfLines(ReadAll(r.log));
        ASSERT_EQ(lines.size(), 1u) << ReadAll(r.log);
        EXPECT_NE(lines[0].find("} HParentProcessExitMonitorThread::Init finished"), std::string::npos);
    }
    // An installation without its token file starts none either.
    fs::remove(folder.Path("launch_token"));
    plat::ChildProcess desktop;
    ASSERT_TRUE(desktop.Start(Argv(Desktop())));
    EXPECT_EQ(ExitStatus(desktop), 0);
    EXPECT_EQ(Window(), 0u);
}
