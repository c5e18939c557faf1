// "/newLoginAction.cgi": the new page set's login. Without a usable upgrade
// account the shell is asked for its login dialog (WM_VELL_LOGIN with
// VELL_LOGIN_FOR_REQUESTER) and the request waits for the dialog's end,
// which the shell reports through the named events "check_login_mutex"
// (logged in: "oprerate=refresh&loginUsername=" and the account's user
// name) and "check_close_mutex" (closed: an empty reply). With an account,
// "action=relogin" asks the shell to log in again ("closedialog"), any
// other action answers the user name at once.
//
// The wait ends too when the shell's window is gone, when the server stops
// or after ShellLoginWindow::kShellLoginWaitMs: a shell that ends with its
// dialog open must not hold a connection thread for ever. The server only
// opens the events; without them it answers at once.
#pragma once

#include "httpd/HttpServlet.h"
#include "utils/ShellMessages.h"

class NewLoginActionServlet : public HttpServlet {
public:
    static constexpr const char* kLoginEvent = VELL_LOGIN_EVENT;
    static constexpr const char* kCloseEvent = VELL_CLOSE_EVENT;

    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Posts WM_VELL_LOGIN with VELL_LOGIN_FOR_REQUESTER to the shell; no
    // window under the pointer is known here, so lParam is 0.
    static void AskShellForLogin();
    // 1 the user logged in, 2 the dialog closed without a login, 0 neither
    // (no events, the shell's window gone, the server stopping, the limit).
    static int WaitLoginResult();
    // The wait's limit (ms); 0 restores the built-in one.
    static void SetWaitLimitForTest(int ms);
};
