// The ways out of a running shell, on the real KeldoHS and on a double that
// ignores the stop request: the tray menu's exit with its question
// (answered with keys in the zenity box), the stop message, SIGTERM and
// Ctrl+C at the terminal of scripts/run-shell. Each stops the server by its
// stop request, takes the icon out of the tray and lets the name of the
// single instance go, so that the next start becomes the shell.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/DesktopDialog.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "server/ServerFixture.h"
#include "shell/ShellHarness.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;

// A shell that has come up: the server started, the icon docked, the home
// page opened.
struct RunningShell {
    Program* program = nullptr;  // KeldoVell, or scripts/run-shell that runs it
    pid_t shell = 0;
    pid_t server = 0;
    plat::WindowHandle main = 0;
};

// Starts the shell (through scripts/run-shell when asked) and waits until
// it runs; starts is how many shells the session started before.
RunningShell StartUntilUp(ShellSession& session, bool runShell, size_t starts) {
    Installation& in = session.Install();
    RunningShell up;
    up.program = runShell ? &session.StartRunShell() : &session.StartShell();
    EXPECT_NE(session.WaitForDockedIcon(starts + 1), 0u) << session.Tray()->All() << up.program->Output();
    EXPECT_TRUE(session.WaitForBrowserUrl(starts + 1)) << up.program->Output();
    up.main = WaitForWindow(kMainDialogClass);
    const std::vector<pid_t> shells = in.Running("KeldoVell");
    const std::vector<pid_t> servers = in.Running("KeldoHS");
    EXPECT_EQ(shells.size(), 1u);
    EXPECT_EQ(servers.size(), 1u);
    if (!shells.empty()) up.shell = shells.front();
    if (!servers.empty()) up.server = servers.front();
    EXPECT_TRUE(plat::NamedMutex::IsHeld(kInstanceMutex));
    return up;
}

// The exit question of the tray menu, shown and answered with a key.
unsigned long AskToExit(const RunningShell& up, const std::string& screenshot) {
    EXPECT_TRUE(Post(up.main, WM_VELL_MENU_EXIT));
    const unsigned long box = WaitForBox();
    EXPECT_NE(box, 0u) << up.program->Output();
    if (!box) return 0;
    EXPECT_EQ(BoxText(box), "Do you want to close Keldo Vell? The documentation service stops with it.");
    if (!screenshot.empty()) Screenshot(screenshot, box);
    return box;
}

TEST(ShellStop, EachWayOutStopsTheServerTakesTheIconAwayAndFreesTheSingleInstance) {
    enum class Way { kMenuExit, kExitMessage, kSigterm, kCtrlC };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"the tray menu's exit answered Yes", Way::kMenuExit},
        {"the stop message", Way::kExitMessage},
        {"SIGTERM", Way::kSigterm},
        {"Ctrl+C at the terminal of scripts/run-shell", Way::kCtrlC},
    };
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    // The question is brought to the front through the window manager.
    guitest::LineChild* wm = session.StartWindowManager();
    ASSERT_NE(wm, nullptr);
    size_t starts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row after the first starts while the name of the previous
        // shell's single instance is free again: it becomes the shell.
        const RunningShell up = StartUntilUp(session, c.way == Way::kCtrlC, starts);
        ASSERT_NE(up.server, 0);
        ++starts;
        const size_t stopsBefore = in.LogCount("stop request received, the server stops");
        switch (c.way) {
            case Way::kMenuExit: {
                // A desktop window is registered: the question disables it,
                // and No shows it again.
                ListenWindow& desktop = session.Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
                // Sent: it returns once the shell has registered the window.
                ASSERT_TRUE(Send(up.main, WM_VELL_SMALL_DESKTOP_UP));
                const unsigned long box = AskToExit(up, "stop-exit-question");
                ASSERT_NE(box, 0u);
                // A second exit while the question is open only brings it
                // to the front, as a pager asks (source 2; the box's own
                // requests say 1).
                const std::string raised = "active " + std::to_string(box) + " 2";
                const size_t raisedBefore = wm->Count(raised);
                ASSERT_TRUE(Post(up.main, WM_VELL_MENU_EXIT));
                EXPECT_TRUE(wm->WaitFor(raised, raisedBefore + 1)) << wm->All();
                ASSERT_TRUE(AnswerBox(box, plat::kIdNo));
                const std::string show = "send msg=" + std::to_string(WM_DESKTOP_SHOW) + " w=0 l=0";
                ASSERT_TRUE(desktop.WaitFor(show)) << up.program->Output();
                // Disabled while the question was open, enabled again, shown.
                const std::string enable = "post msg=" + std::to_string(plat::kWindowCommandMessage) + " w=" +
                                           std::to_string(static_cast<int>(plat::WindowCommand::kEnable)) + " l=";
                std::vector<std::string> seen;
                for (const std::string& m : desktop.Messages()) {
                    if (m.rfind(enable, 0) == 0 || m == show) seen.push_back(m);
                }
                EXPECT_EQ(seen, (std::vector<std::string>{enable + "0", enable + "1", show}));
                // No: no box is left, and everything keeps running.
                EXPECT_TRUE(WaitUntil([] { return RunningBoxes() == 0; }, kWaitMs));
                EXPECT_TRUE(up.program->IsRunning());
                EXPECT_EQ(in.Running("KeldoHS"), std::vector<pid_t>{up.server});
                EXPECT_NE(server_test::Get(in.ServerPort(), "/index.cgi").find("HTTP/1.1 200"), std::string::npos);
                EXPECT_EQ(plat::FindWindow(kMainDialogClass, nullptr), up.main);
                EXPECT_EQ(session.Tray()->Count("undock "), 0u) << session.Tray()->All();
                EXPECT_TRUE(plat::NamedMutex::IsHeld(kInstanceMutex));
                EXPECT_EQ(in.LogCount("stop request received, the server stops"), stopsBefore);
                // Asked again and answered Yes.
                const unsigned long again = AskToExit(up, "");
                ASSERT_NE(again, 0u);
                ASSERT_TRUE(AnswerBox(again, plat::kIdYes));
                desktop.End();
                break;
            }
            case Way::kExitMessage: ASSERT_TRUE(Post(up.main, WM_VELL_EXIT)); break;
            case Way::kSigterm: ASSERT_TRUE(up.program->Signal(SIGTERM)); break;
            case Way::kCtrlC: ASSERT_TRUE(up.program->SignalGroup(SIGINT)); break;
        }
        EXPECT_EQ(up.program->WaitExit(), std::optional<unsigned int>(0)) << up.program->Output();
        EXPECT_TRUE(WaitForEnd(up.shell));
        // The server ended on its stop request, not killed by the shell.
        EXPECT_TRUE(WaitForEnd(up.server)) << in.Log();
        EXPECT_EQ(in.LogCount("stop request received, the server stops"), stopsBefore + 1) << in.Log();
        EXPECT_EQ(in.LogCount("StopServer: HS has exit."), starts) << in.Log();
        EXPECT_EQ(in.LogCount("StopServer: the launched HS is still running"), 0u) << in.Log();
        EXPECT_TRUE(session.Tray()->WaitFor("undock ", starts)) << session.Tray()->All();
        EXPECT_FALSE(plat::NamedMutex::IsHeld(kInstanceMutex));
        EXPECT_EQ(plat::FindWindow(kMainDialogClass, nullptr), 0u);
        if (c.way == Way::kCtrlC) {
            EXPECT_EQ(up.program->Output().find("run-shell: "), std::string::npos) << up.program->Output();
        }
    }
}

TEST(ShellStop, AServerThatIgnoresTheStopRequestIsEndedAfterTheWait) {
    ShellSession session;
    Installation& in = session.Install();
    in.UseServer(Server::kIgnoresStop);
    ASSERT_NE(session.StartTray(), nullptr);
    const RunningShell up = StartUntilUp(session, false, 0);
    ASSERT_NE(up.server, 0);
    ASSERT_TRUE(Post(up.main, WM_VELL_EXIT));
    // The request reached the double, which held it; the shell waited for
    // an answer that never came and then ended the double itself.
    EXPECT_TRUE(in.WaitForDoubleEvent("ignored"));
    EXPECT_TRUE(WaitForEnd(up.server));
    EXPECT_EQ(up.program->WaitExit(), std::optional<unsigned int>(0)) << up.program->Output();
    const std::string log = in.Log();
    EXPECT_NE(log.find("StopServer: begin wait HS exit."), std::string::npos) << log;
    EXPECT_EQ(log.find("StopServer: HS has exit."), std::string::npos) << log;
    EXPECT_EQ(log.find("TerminateProcess failed"), std::string::npos) << log;
    EXPECT_EQ(in.DoubleEventCount("end"), 0u);
    EXPECT_TRUE(session.Tray()->WaitFor("undock ")) << session.Tray()->All();
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kInstanceMutex));
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
}

}  // namespace
