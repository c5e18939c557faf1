// What the login dialog's window tests stand on: the online double with the
// shell's portal and verification service over a model file of the test,
// an installation whose support.ini and texts name the double's addresses,
// the login host (login_host.cpp) at the place of KeldoVell, and the
// accounts the account library keeps, written as the library keeps them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "online/OnlineDouble.h"
#include "platform/AtomicFile.h"
#include "platform/NamedEvent.h"
#include "platform/RegistryStore.h"
#include "server/ServerFixture.h"
#include "shell/ShellHarness.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace logintest {

using namespace shelltest;

// The dialog's client points of its controls and areas (the layout of its
// 500-pixel-wide window).
constexpr int kPasswordX = 180, kPasswordY = 148;
constexpr int kAccountX = 180, kAccountY = 105;
constexpr int kLoginButtonX = 250, kLoginButtonY = 224;
constexpr int kCloseX = 475, kCloseY = 21;
constexpr int kNetToggleX = 21, kNetToggleY = 267;
constexpr int kRememberX = 133, kAutoLoginX = 275, kCheckY = 184;

struct Model {
    std::string json;
};

class LoginSession {
public:
    // extraTexts: more lines for appearance/publicinterface.properties.
    // doubleArgs: more options of the double (--proxy-auth u:p).
    // realShell: the installation keeps the real KeldoVell (no login host).
    explicit LoginSession(const std::string& model = DefaultModel(), const std::string& extraTexts = "",
                          std::vector<std::string> doubleArgs = {}, bool realShell = false)
        : m_online(DoubleArgs(m_modelDir, std::move(doubleArgs))) {
        SetModel(model);
        EXPECT_TRUE(m_online.Ready());
        Installation& in = session.Install();
        in.Write("appearance/support.ini", "loginVelgateUrl=" + Url("/shell/login.do") + "\nlogoutVelgateUrl=" +
                                               Url("/shell/logout.do") + "\ndownloadLoginUrl=\n");
        std::string texts = in.Read("appearance/publicinterface.properties");
        texts += "\nLoLoginDlg.connetserver.url=" + Url("/shell/verify.do") + "\n" + extraTexts;
        in.Write("appearance/publicinterface.properties", texts);
        if (!realShell) in.UseProgram("KeldoVell", "test_login_host");
        m_ca = std::make_unique<ScopedEnv>("KELDO_CA_FILE", m_online.CaFile().c_str());
    }

    static std::vector<std::string> DoubleArgs(const TempDir& dir, std::vector<std::string> more) {
        more.insert(more.begin(), {"--shell", dir.Slash() + "shell.json"});
        return more;
    }
    static std::string DefaultModel() {
        return R"({"accounts": {"alice": {"password": "s3cret", "failures": 3}}})";
    }

    // The folder of the double's model (the service's side, not the shell's).
    std::string ModelFolder() const { return m_modelDir.Slash(); }
    void SetModel(const std::string& json) { WriteFileAtomic(m_modelDir.Slash() + "shell.json", json); }
    std::string Url(const std::string& path) const { return m_online.Url("https", path); }
    OnlineDouble& Online() { return m_online; }
    Installation& In() { return session.Install(); }

    // An account as the library keeps it (no password: that is the secret
    // store's).
    void Remember(const std::u16string& name, bool rememberPassword, bool autoLogin, int64_t lastUse = 100) {
        plat::RegistryStore store(session.ConfigHome() + "/keldo/accountinfo");
        const std::u16string key = u"Users\\" + name;
        store.SetDword(plat::RegRoot::kCurrentUser, key, u"remember", rememberPassword ? 1 : 0);
        store.SetDword(plat::RegRoot::kCurrentUser, key, u"autologin", autoLogin ? 1 : 0);
        store.SetString(plat::RegRoot::kCurrentUser, key, u"lastuse", StdString(Utf8ToWString(std::to_string(lastUse))));
        store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", name);
    }
    plat::RegistryStore AccountStore() { return plat::RegistryStore(session.ConfigHome() + "/keldo/accountinfo"); }

    // Starts the host and waits for its owner window.
    bool StartHost() {
        if (!host.Start({In().Path("KeldoVell")}, true)) return false;
        if (!host.WaitFor("ready ", 1, kWaitMs)) return false;
        owner = static_cast<plat::WindowHandle>(std::stoul(host.Last("ready ").substr(6)));
        return true;
    }
    // Opens the dialog ("show" and its words) and waits for its window;
    // 0 when it did not come.
    unsigned long Show(const std::string& words = "", bool mapped = true) {
        const size_t before = host.Count("dialog hwnd=");
        host.Say("show " + words);
        if (!host.WaitFor("dialog hwnd=", before + 1, kWaitMs)) return 0;
        dialog = static_cast<plat::WindowHandle>(std::stoul(host.Last("dialog hwnd=").substr(12)));
        xwin = XWindowOf(dialog);
        if (mapped && xwin && !WaitUntilShown(xwin)) return 0;
        return xwin;
    }
    // A client point of the dialog clicked.
    bool Click(int x, int y) { return ClickAt(xwin, x, y); }
    bool TypePassword(const std::string& password) {
        // The edit box, as the system's, has no Ctrl+A.
        return Click(kPasswordX, kPasswordY) && guitest::Xdotool({"key", "End", "shift+Home", "BackSpace"}) &&
               guitest::Xdotool({"type", "--delay", "30", password});
    }
    bool TypeAccount(const std::string& account) {
        return Click(kAccountX, kAccountY) && guitest::Xdotool({"key", "End"}) &&
               guitest::Xdotool({"key", "shift+Home", "BackSpace"}) &&
               guitest::Xdotool({"type", "--delay", "30", account});
    }
    bool Enter() { return guitest::Xdotool({"key", "Return"}); }
    // The host's state line, asked now.
    std::string State() {
        const size_t before = host.Count("state ");
        host.Say("state");
        host.WaitFor("state ", before + 1, kWaitMs);
        return host.Last("state ");
    }
    // The double's requests to the shell's service, each as its path.
    std::vector<std::string> ServicePaths() {
        std::vector<std::string> paths;
        for (const std::string& line : m_online.RequestsWith("\"target\":\"/shell/")) {
            const size_t at = line.find("\"target\":\"") + 10;
            paths.push_back(line.substr(at, line.find('"', at) - at));
        }
        return paths;
    }
    bool WaitForModalEnd(size_t count = 1) { return host.WaitFor("modal-end ", count, kLongWaitMs); }

    // A text of the installation's bundles, as the dialog shows it.
    std::string T(const char16_t* key) { return TrayText(In(), key); }
    // What the dialog shows now of a field ("button", "detail", "link",
    // "message"): the text of its last line.
    std::string Shown(const std::string& field) {
        const std::string line = host.Last(field + " ");
        return line.empty() ? std::string() : line.substr(field.size() + 1);
    }
    // Waits for the host's line exactly.
    bool WaitLine(const std::string& line, int timeoutMs = kWaitMs) {
        return guitest::PumpUntil(
            [&] {
                for (const std::string& l : host.Lines())
                    if (l == line) return true;
                return false;
            },
            timeoutMs);
    }
    // The "button" texts shown so far, in their order.
    std::vector<std::string> ButtonTexts() {
        std::vector<std::string> texts;
        for (const std::string& l : host.Lines())
            if (l.rfind("button ", 0) == 0) texts.push_back(l.substr(7));
        return texts;
    }
    // Enter starts an attempt: its end is the login button's text back
    // from the cancel text.
    bool Attempt() {
        const std::string cancel = "button " + T(u"LoginDlg.button.cancel");
        const size_t before = host.Count(cancel);
        return Enter() && host.WaitFor(cancel, before + 1, kLongWaitMs) &&
               guitest::PumpUntil([&] { return host.Last("button ") != cancel; }, kLongWaitMs);
    }
    // One value of the host's state line ("password", "addr", ...).
    std::string StateOf(const std::string& field) {
        const std::string line = " " + State() + " ";
        const size_t at = line.find(" " + field + "=");
        if (at == std::string::npos) return std::string();
        const size_t from = at + field.size() + 2;
        return line.substr(from, line.find(' ', from) - from);
    }
    // Ends a hold of the double (a held verification answers).
    bool Release(const std::string& name) {
        return server_test::Get(m_online.Port("http"), "/library/release?name=" + name).find("released") !=
               std::string::npos;
    }
    // The account's loginstate.xml, empty when there is none.
    std::string LoginState(const std::string& user) { return In().Read("userdata/" + user + "/loginstate.xml"); }
    // A flag of a remembered account as the library keeps it (-1: none).
    int AccountFlag(const std::u16string& name, const char16_t* flag) {
        uint32_t value = 0;
        if (!AccountStore().GetDword(plat::RegRoot::kCurrentUser, u"Users\\" + name, flag, &value)) return -1;
        return static_cast<int>(value);
    }

    ShellSession session;
    guitest::LineChild host;
    plat::WindowHandle owner = 0;
    plat::WindowHandle dialog = 0;
    unsigned long xwin = 0;

private:
    TempDir m_modelDir;
    OnlineDouble m_online;
    std::unique_ptr<ScopedEnv> m_ca;
};

}  // namespace logintest
