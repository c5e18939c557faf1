// The login that a page of the real KeldoHS asks of the real KeldoVell:
// the login page posts 4028 with wParam 80 to the shell's main window and
// waits; the shell opens its login dialog with the signal on close; the
// page answers with the account after a login (the login event) and with
// nothing after a close (the close event).
#include <gtest/gtest.h>

#include <thread>

#include "LoginSession.h"
#include "platform/gui/Dialog.h"

namespace {

using namespace logintest;

TEST(LoginShell, TheServersLoginPageWaitsForTheShellsDialog) {
    LoginSession s(LoginSession::DefaultModel(), "", {}, true);
    s.Remember(u"alice", false, false);
    s.In().Write("userdata/alice/loginstate.xml",
                 "<?xml version=\"1.0\"?><root><loginstate isneedconfirm=\"false\"/></root>");
    ASSERT_NE(s.session.StartTray(), nullptr);
    Program& shell = s.session.StartShell();
    ASSERT_TRUE(s.session.WaitForBrowserUrl()) << shell.Output() << s.In().Log();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    const StdString title = Utf8ToWString(s.T(u"LoginDlg.statictext.logintitle"));
    const struct {
        const char* name;
        bool logIn;
        const char* body;
    } cases[] = {
        {"closed", false, ""},
        // The account's name comes once the after-login steps have told the
        // server of the login (they are not made yet): the page's answer to
        // the login event is the refresh.
        {"logged in", true, "oprerate=refresh&loginUsername="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply;
        std::thread page([&] {
            reply = server_test::Request(s.In().ServerPort(), "GET /newLoginAction.cgi HTTP/1.1\r\n\r\n", kLongWaitMs);
        });
        // The shell was asked (4028, 80) and shows its dialog.
        const plat::WindowHandle dialog = WaitForWindow(gui::kDialogClassName, title.CStr());
        EXPECT_NE(dialog, 0u) << s.In().Log();
        s.dialog = dialog;
        s.xwin = dialog ? XWindowOf(dialog) : 0;
        EXPECT_TRUE(s.xwin && WaitUntilShown(s.xwin));
        if (s.xwin && c.logIn) {
            Screenshot("login-for-the-server", s.xwin);
            EXPECT_TRUE(s.TypePassword("s3cret"));
            EXPECT_TRUE(s.Enter());
        } else if (s.xwin) {
            EXPECT_TRUE(s.Click(kCloseX, kCloseY));
        }
        page.join();
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply << s.In().Log();
        const std::string body = server_test::BodyOf(reply);
        if (c.logIn) {
            EXPECT_EQ(body.rfind(c.body, 0), 0u) << body;
        } else {
            EXPECT_EQ(body, "");
        }
        EXPECT_TRUE(WaitForNoWindow(gui::kDialogClassName, title.CStr()));
    }
    EXPECT_EQ(s.In().LogCount("LoginVelgate, Username:"), 1u) << s.In().Log();
    // The shell's end with the dialog open ends the dialog first.
    std::string reply;
    std::thread page([&] {
        reply = server_test::Request(s.In().ServerPort(), "GET /newLoginAction.cgi HTTP/1.1\r\n\r\n", kLongWaitMs);
    });
    EXPECT_NE(WaitForWindow(gui::kDialogClassName, title.CStr()), 0u) << s.In().Log();
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_TRUE(shell.WaitExit().has_value()) << shell.Output();
    page.join();
    EXPECT_EQ(server_test::BodyOf(reply), "");
}

}  // namespace
