// The login dialog's rules without a window: the texts of the result codes,
// the lock-out countdown, the message rectangle and the desktop proxy's
// text.
#include <gtest/gtest.h>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "support/ScopedEnv.h"
#include "utils/DesktopProxy.h"
#include "utils/core/StringConvert.h"

namespace {

TEST(LoginRules, EachResultCodeHasItsTextKey) {
    const struct {
        uint8_t code;
        const char* key;
    } cases[] = {
        {3, "LgoinDlg.statictext.alarm.err.server"},
        {4, "LgoinDlg.statictext.alarm.err.send"},
        {5, "LgoinDlg.statictext.alarm.err.create"},
        {6, "LgoinDlg.statictext.alarm.err.time"},
        {8, "LgoinDlg.statictext.alarm.err.http"},
        {9, "LoginDlg.statictext.alarm.err.nameorpassword"},
        {10, "LgoinDlg.statictext.alarm.err.mess"},
        {11, "LgoinDlg.statictext.alarm.err.server.max"},
        {13, "LoginDlg.statictext.alarm.err.proxy.nameorpassword"},
        {15, "LoginDlg.statictext.alarm.err.cannot.save.pwd"},
        // A redirect and every other code: the unknown error.
        {25, "LgoinDlg.statictext.alarm.err.unkonw"},
        {0, "LgoinDlg.statictext.alarm.err.unkonw"},
        {30, "LgoinDlg.statictext.alarm.err.unkonw"},
        {255, "LgoinDlg.statictext.alarm.err.unkonw"},
    };
    for (const auto& c : cases) EXPECT_EQ(WideToUtf8(DlgLogin::ResultTextKey(c.code)), c.key) << int(c.code);
}

TEST(LoginRules, TheCountdownRunsFiveSecondsFromTheFailureReport) {
    const struct {
        int64_t elapsed;
        int seconds;
    } cases[] = {{-5, 0}, {0, 0}, {1, 5}, {999, 5}, {1000, 4}, {1001, 4}, {4000, 1}, {4999, 1}, {5000, 0}, {60000, 0}};
    for (const auto& c : cases) EXPECT_EQ(DlgLogin::CountdownSeconds(c.elapsed), c.seconds) << c.elapsed;
}

TEST(LoginRules, TheMessageRectangleFollowsTheTextWidth) {
    const struct {
        int width;
        bool error;
        int top;
        int bottom;  // 0: left as it is
    } cases[] = {{0, false, 62, 0},   {320, false, 62, 0}, {320, true, 62, 0},
                 {321, false, 46, 0}, {321, true, 52, 72}, {900, true, 52, 72}};
    for (const auto& c : cases) {
        int bottom = -1;
        EXPECT_EQ(DlgLogin::MessageTop(c.width, c.error, &bottom), c.top) << c.width << " " << c.error;
        EXPECT_EQ(bottom, c.bottom) << c.width << " " << c.error;
    }
}

TEST(LoginRules, TheDesktopProxyTextGivesAddressAndPort) {
    const struct {
        const char* text;
        bool split;
        const char* address;
        const char* port;
    } cases[] = {
        // "http=" in any letters: the part after it, up to the next ";".
        {"HTTP=10.0.0.1:8080;https=10.0.0.2:443", true, "10.0.0.1", "8080"},
        {"ftp=10.9.9.9:21;http=10.0.0.5:81", true, "10.0.0.5", "81"},
        // One proxy for every protocol.
        {"10.0.0.3:3128", true, "10.0.0.3", "3128"},
        // The last ":" splits.
        {"[::1]:8443", true, "[::1]", "8443"},
        // No ":" after the first character, or nothing at all: not split.
        {"10.0.0.4", false, "", ""},
        {":3128", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string address = "kept", port = "kept";
        EXPECT_EQ(SplitProxyText(DlgLogin::ApplyHttpRule(c.text), &address, &port), c.split) << c.text;
        EXPECT_EQ(address, c.split ? c.address : "kept") << c.text;
        EXPECT_EQ(port, c.split ? c.port : "kept") << c.text;
    }
}

TEST(LoginRules, TheDesktopProxyIsTheSessionsProxyVariable) {
    ScopedEnv https("https_proxy", nullptr), http("http_proxy", "http://user:pw@proxy.example:3128/");
    EXPECT_EQ(ReadDesktopProxy(), "proxy.example:3128");
}

}  // namespace
