// The shell's watch over KeldoHS, on doubles of the server that fail as a
// test asks: a server that dies before it reports its start, one that asks
// for restarts, one that is missing, one that reports a failed start; and
// the shell's own restart, whose new process becomes the single instance.
#include <gtest/gtest.h>

#include "platform/DesktopDialog.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessUtils.h"
#include "shell/ShellHarness.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;

// The arguments of a double's start event (after "start PID MODE").
std::string StartArguments(const std::string& event) {
    size_t at = event.find(' ');
    for (int skip = 0; skip < 2 && at != std::string::npos; ++skip) at = event.find(' ', at + 1);
    return at == std::string::npos ? std::string() : event.substr(at + 1);
}

std::vector<std::string> StartEvents(const Installation& in) {
    std::vector<std::string> starts;
    for (const std::string& e : in.DoubleEvents()) {
        if (e.rfind("start ", 0) == 0) starts.push_back(e);
    }
    return starts;
}

TEST(ShellSupervision, AServerThatDiesBeforeItsStartEndsTheShellWith10) {
    ShellSession session;
    Installation& in = session.Install();
    in.UseServer(Server::kNeverStarts);
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    // Seven polls without the server in a row, then the watch stops
    // everything and ends the shell.
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(10)) << shell.Output();
    const std::string log = in.Log();
    size_t at = 0;
    for (int miss = 1; miss <= 7; ++miss) {
        at = log.find("Checked HS Process,Not Found Times: " + std::to_string(miss), at);
        EXPECT_NE(at, std::string::npos) << miss << "\n" << log;
    }
    EXPECT_NE(log.find("HS Not Exist ,Vell has to Kill all related Processes", at == std::string::npos ? 0 : at),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Not Found Times: 8"), std::string::npos);
    EXPECT_EQ(in.DoubleEventCount("start "), 1u);
    // It never came up: no icon, no home page; the name is free.
    EXPECT_EQ(session.Tray()->Count("dock "), 0u) << session.Tray()->All();
    EXPECT_TRUE(session.BrowserUrls().empty());
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kInstanceMutex));
    EXPECT_EQ(plat::FindWindow(kMainDialogClass, nullptr), 0u);
}

TEST(ShellSupervision, ThreeRestartRequestsRelaunchTheServerAndTheFourthEndsTheShell) {
    ShellSession session;
    Installation& in = session.Install();
    in.UseServer(Server::kRestarts);
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    ASSERT_NE(session.WaitForDockedIcon(), 0u) << session.Tray()->All() << shell.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl()) << shell.Output();
    // The double's page does not name the product at either host, so the
    // settings window's basic page, set up at the start, keeps "localhost"
    // in tray.xml, and the shell relaunches the server there.
    const std::string first = StartArguments(StartEvents(in).front());
    EXPECT_EQ(first, in.Token() + " " + std::to_string(WaitForWindow(kMainDialogClass)) + " localhost 0");
    const std::string arguments = first;
    EXPECT_NE(in.Read("appearance/tray.xml").find("\"localhost\""), std::string::npos) << in.Read("appearance/tray.xml");
    for (size_t restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        ASSERT_TRUE(in.RequestRestart());
        // Relaunched with the same arguments, and ready for the next request.
        ASSERT_TRUE(in.WaitForDoubleEvent("port ", restart + 1)) << shell.Output();
        EXPECT_EQ(StartArguments(StartEvents(in).back()), arguments);
        EXPECT_EQ(in.LogCount("restart message Keldo HS "), restart);
        EXPECT_TRUE(shell.IsRunning());
    }
    EXPECT_EQ(in.LogCount("more than 3 times"), 0u);
    // The fourth request: relaunched once more, then everything stops.
    ASSERT_TRUE(in.RequestRestart());
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_EQ(in.LogCount("restart message Keldo HS "), 4u) << in.Log();
    EXPECT_EQ(in.LogCount("restart  Keldo Hs more than 3 times,exit keldo Vell "), 1u) << in.Log();
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
    // The start went on once, whatever the restarts reported.
    EXPECT_EQ(session.BrowserUrls().size(), 1u);
    EXPECT_TRUE(session.Tray()->WaitFor("undock ")) << session.Tray()->All();
    EXPECT_EQ(session.Tray()->Count("dock "), 1u) << session.Tray()->All();
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kInstanceMutex));
}

TEST(ShellSupervision, AServerThatCannotStartIsToldInABoxAndTheShellEndsWith0) {
    const struct {
        const char* name;
        Server server;
        const char* text;  // the box's
        const char* log;   // the shell's line
    } cases[] = {
        // The text and the error number (the texts' values are trimmed).
        {"missing", Server::kMissing, "A program could not be started. Error number:2",
         "Create launch KeldoHS process failed: 2"},
        {"failed start", Server::kFailsStart,
         "The documentation service could not be started. Keldo Vell will close.", "Launch service failed"},
    };
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in.UseServer(c.server);
        // Each row starts while the name of the row before is free again.
        Program& shell = session.StartShell();
        const unsigned long box = WaitForBox();
        ASSERT_NE(box, 0u) << shell.Output();
        EXPECT_EQ(BoxText(box), c.text);
        Screenshot(std::string("supervision-box-") + (c.server == Server::kMissing ? "missing" : "failed-start"), box);
        EXPECT_EQ(in.LogCount(c.log), 1u) << in.Log();
        const std::vector<pid_t> server = in.Running("KeldoHS");
        if (c.server == Server::kFailsStart) {
            // The stop request comes once the box is answered.
            ASSERT_EQ(server.size(), 1u);
            EXPECT_EQ(in.DoubleEventCount("stop"), 0u);
        } else {
            EXPECT_TRUE(server.empty());
        }
        ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
        EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
        if (c.server == Server::kFailsStart) {
            EXPECT_EQ(in.DoubleEventCount("stop"), 1u) << in.Read("log/keldohs_double.log");
            EXPECT_TRUE(WaitForEnd(server.front()));
        }
        EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
        EXPECT_EQ(session.Tray()->Count("dock "), 0u) << session.Tray()->All();
        EXPECT_TRUE(session.BrowserUrls().empty());
        EXPECT_FALSE(plat::NamedMutex::IsHeld(kInstanceMutex));
    }
}

TEST(ShellSupervision, TheShellsRestartStartsANewShellThatBecomesTheSingleInstance) {
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    Program& first = session.StartShell();
    ASSERT_NE(session.WaitForDockedIcon(), 0u) << session.Tray()->All() << first.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl()) << first.Output();
    const plat::WindowHandle firstMain = WaitForWindow(kMainDialogClass);
    const pid_t firstServer = in.Running("KeldoHS").front();
    ASSERT_TRUE(Post(firstMain, WM_VELL_RESTART));
    // The first stops everything and ends with 0; the one it started comes
    // up in its place with a server of its own.
    EXPECT_EQ(first.WaitExit(), std::optional<unsigned int>(0)) << first.Output();
    EXPECT_TRUE(WaitForEnd(firstServer));
    EXPECT_TRUE(session.Tray()->WaitFor("undock ")) << session.Tray()->All();
    ASSERT_NE(session.WaitForDockedIcon(2), 0u) << session.Tray()->All() << first.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl(2)) << first.Output();
    const std::vector<pid_t> shells = in.Running("KeldoVell");
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(CommandLineOf(shells.front()), std::vector<std::string>{in.Root() + "KeldoVell"});
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u);
    EXPECT_NE(main, firstMain);
    EXPECT_TRUE(plat::NamedMutex::IsHeld(kInstanceMutex));
    // It is the single instance: another start hands over to it and ends.
    Program& second = session.StartShell();
    EXPECT_EQ(second.WaitExit(), std::optional<unsigned int>(1)) << second.Output();
    EXPECT_TRUE(session.WaitForBrowserUrl(3)) << first.Output();
    EXPECT_EQ(in.Running("KeldoVell"), shells);
    ASSERT_TRUE(Post(main, WM_VELL_EXIT));
    EXPECT_TRUE(WaitForEnd(shells.front()));
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kInstanceMutex));
}

}  // namespace
