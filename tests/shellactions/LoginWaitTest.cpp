// The login action's wait in process, with a window of this process as the
// shell and the shell's two events made here: which event ends it, the
// answers of the action, and the ends without a signal (no events, the
// shell's window gone, the limit). Signals and the window's end come from
// other threads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "platform/MessageWindow.h"
#include "platform/NamedEvent.h"
#include "searchpages/ServletCall.h"
#include "servlet/new/NewLoginActionServlet.h"
#include "servlet/new/NewManageSysParamServlet.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "upgrade/dto/DownloadState.h"

namespace {

class LoginWaitTest : public ::testing::Test {
protected:
    LoginWaitTest() : m_scope(m_home.Slash()), m_run("XDG_RUNTIME_DIR", m_runDir.Path().c_str()) {
        chmod(m_runDir.Path().c_str(), 0700);
    }
    void SetUp() override {
        ASSERT_TRUE(m_shell.Create(u"KeldoVell", u"KeldoVell", [this](const plat::WindowMessage& m) -> int64_t {
            // The check times the stored configuration sends are no request.
            if (m.copyData) return 1;
            std::lock_guard<std::mutex> g(m_lock);
            m_posts.push_back(std::to_string(m.msg) + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam));
            return 0;
        }));
        Config::GetInstance()->SetParentHwnd(m_shell.Handle());
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
    }
    void TearDown() override {
        NewLoginActionServlet::SetWaitLimitForTest(0);
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        m_shell.Destroy();
    }
    void MakeEvents() {
        ASSERT_TRUE(m_login.Create(NewLoginActionServlet::kLoginEvent));
        ASSERT_TRUE(m_close.Create(NewLoginActionServlet::kCloseEvent));
    }
    // The messages the shell got, once there are count of them.
    std::vector<std::string> Posts(size_t count) {
        EXPECT_TRUE(Eventually(
            [&] {
                std::lock_guard<std::mutex> g(m_lock);
                return m_posts.size() >= count;
            },
            60000));
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::string> posts = m_posts;
        m_posts.clear();
        return posts;
    }
    static void SetAccount() {
        DownloadConfig config;
        config.support.strName = "alice";
        config.support.strPass = "secret";
        DownloadState::GetInstance()->SetDownloadConfig(config);
    }

    TempDir m_home, m_runDir;
    ConfigScope m_scope;
    ScopedEnv m_run;
    LogCapture m_log;
    plat::MessageWindow m_shell;
    plat::NamedEvent m_login, m_close;
    std::mutex m_lock;
    std::vector<std::string> m_posts;
};

TEST_F(LoginWaitTest, TheSignalledEventDecidesTheResult) {
    MakeEvents();
    const struct {
        const char* name;
        bool login, close;
        int result;
    } cases[] = {
        {"logged in", true, false, 1},
        {"closed without a login", false, true, 2},
        {"both: the login first in the list", true, true, 1},
        {"the close kept from the case before", false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell answers from its own thread, while the wait may or may
        // not have begun: a signal is kept until the wait takes it.
        std::thread shell([&] {
            if (c.login) {
                EXPECT_TRUE(m_login.Set());
            }
            if (c.close) {
                EXPECT_TRUE(m_close.Set());
            }
        });
        EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), c.result);
        shell.join();
    }
}

TEST_F(LoginWaitTest, WithoutBothEventsTheWaitEndsAtOnce) {
    EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), 0);
    EXPECT_TRUE(m_log.Contains("the shell's login events are not there, not waiting"));
    ASSERT_TRUE(m_login.Create(NewLoginActionServlet::kLoginEvent));
    ASSERT_TRUE(m_login.Set());
    EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), 0);
    m_login.Close();
    ASSERT_TRUE(m_close.Create(NewLoginActionServlet::kCloseEvent));
    EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), 0);
}

TEST_F(LoginWaitTest, TheShellsWindowGoingEndsTheWait) {
    MakeEvents();
    std::atomic<bool> waiting{false};
    std::thread shell([&] {
        ASSERT_TRUE(Eventually([&] { return waiting.load(); }, 60000));
        m_shell.Destroy();
    });
    waiting = true;
    EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), 0);
    shell.join();
    EXPECT_TRUE(m_log.Contains("the shell's window is gone, not waiting for its login"));
}

TEST_F(LoginWaitTest, TheWaitEndsAtItsLimit) {
    MakeEvents();
    NewLoginActionServlet::SetWaitLimitForTest(300);
    EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), 0);
    EXPECT_TRUE(m_log.Contains("no answer of the shell's login after 300 ms, not waiting longer"));
    // A signal after the end is the next wait's.
    ASSERT_TRUE(m_close.Set());
    EXPECT_EQ(NewLoginActionServlet::WaitLoginResult(), 2);
}

TEST_F(LoginWaitTest, TheActionsAskTheShellAndAnswer) {
    MakeEvents();
    // Without an account the login waits for the shell's answer.
    std::thread shell([&] {
        EXPECT_EQ(Posts(1), std::vector<std::string>{"4028 80 0"});
        EXPECT_TRUE(m_login.Set());
    });
    ServletReply r = CallServlet<NewLoginActionServlet>("/newLoginAction.cgi");
    shell.join();
    // No account library here: the user name is empty.
    EXPECT_EQ(r.body, "oprerate=refresh&loginUsername=");
    EXPECT_EQ(r.contentType, "text/plain;charset=utf-8");
    EXPECT_NE(r.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);

    std::thread closer([&] {
        EXPECT_EQ(Posts(1), std::vector<std::string>{"4028 80 0"});
        EXPECT_TRUE(m_close.Set());
    });
    EXPECT_EQ(CallServlet<NewLoginActionServlet>("/newLoginAction.cgi?action=relogin").body, "");
    closer.join();

    // "delete" of the new administration without an account: the login only.
    EXPECT_EQ(CallServlet<NewManageSysParamServlet>("/newManageSysParam.cgi?action=Delete").body, "");
    EXPECT_EQ(Posts(1), std::vector<std::string>{"4028 80 0"});

    // With an account the login answers at once; "relogin" asks the shell.
    SetAccount();
    EXPECT_EQ(CallServlet<NewLoginActionServlet>("/newLoginAction.cgi").body, "oprerate=refresh&loginUsername=");
    EXPECT_EQ(CallServlet<NewLoginActionServlet>("/newLoginAction.cgi?action=relogin").body, "closedialog");
    EXPECT_EQ(Posts(1), std::vector<std::string>{"4036 0 0"});
}

}  // namespace
