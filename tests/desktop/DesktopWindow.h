// The real KeldoMiniDesktop in a shell session of the test's own
// (shell/ShellHarness.h: private folders, the run's installation copied,
// an Xvfb): a keldomsg window plays the shell's main window, whose handle
// is on the desktop's command line and which logs every post, send and
// copy-data the desktop makes. The desktop runs with KELDO_UI_DUMP_DIR set,
// so its scene tells what it shows (tiles, tabs, buttons, tips); clicks go
// through xdotool at the places the scene gives.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop/DesktopFixture.h"
#include "desktop/DesktopScene.h"
#include "platform/WindowMessage.h"
#include "platform/gui/GuiTypes.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"

namespace desktoptest {

using shelltest::Installation;
using shelltest::ListenWindow;
using shelltest::Program;
using shelltest::ShellSession;

// The scene-dump message and the shell's show message.
constexpr uint32_t kDumpScene = 0xBF00;
constexpr uint32_t kMsgShow = 2324;
constexpr uint32_t kMsgStarted = 4037;

class DesktopWindow {
public:
    static constexpr int kWaitMs = shelltest::kWaitMs;

    // The desktop program placed in the session's installation (the shell's
    // tests lay it out without one) and the shell's window listening.
    explicit DesktopWindow(ShellSession& session)
        : m_session(session), in(session.Install()), shell(session.Listen("KeldoDesktopTestShell", "shell")) {
        const std::string path = ProgramPath();
        std::error_code ec;
        if (!std::filesystem::exists(path)) std::filesystem::create_hard_link(KELDO_DESKTOP_PROGRAM, path, ec);
        if (ec) std::filesystem::copy_file(KELDO_DESKTOP_PROGRAM, path);
        m_dumps = session.Folder() + "scenes";
        std::filesystem::create_directories(m_dumps);
    }

    std::string ProgramPath() const { return in.Path("plugins/desktop/KeldoMiniDesktop"); }
    // The scene dumps' folder, for a desktop another program starts.
    std::string DumpEnvironment() const { return "KELDO_UI_DUMP_DIR=" + m_dumps; }
    // The desktop's own log.
    std::string Log() const { return in.Read("plugins/desktop/log/system.log"); }
    bool WaitForLog(const std::string& text) const {
        return shelltest::WaitUntil([&] { return Log().find(text) != std::string::npos; }, kWaitMs);
    }

    // Starts it as the shell does (the server's port, a user in convert
    // mode), waits for its window and its registration.
    bool Start(int port = 7890, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> env = environment;
        env.push_back(DumpEnvironment());
        program = &m_session.StartProgram(
            {ProgramPath(), std::to_string(shell.Handle()), in.Token(), "localhost", "\r", std::to_string(port)}, env);
        handle = shelltest::WaitForWindow(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop", kWaitMs);
        if (!handle) return false;
        xwin = shelltest::XWindowOf(handle);
        return xwin != 0 && shell.WaitFor("post msg=5032 w=0 l=" + std::to_string(handle));
    }

    // Starts it on another X display (guitest::OwnScreen), found and talked
    // to through its messages only (xwin stays 0), and shows it.
    bool StartOnAndShow(const std::string& display, int port = 7890) {
        program = &m_session.StartProgram(
            {ProgramPath(), std::to_string(shell.Handle()), in.Token(), "localhost", "\r", std::to_string(port)},
            {DumpEnvironment(), "DISPLAY=" + display});
        handle = shelltest::WaitForWindow(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop", kWaitMs);
        return handle && shell.WaitFor("post msg=5032 w=0 l=" + std::to_string(handle)) &&
               plat::PostMessage(handle, kMsgShow, 0, 0) &&
               WaitForScene([](const Scene& s) { return s.Of("box").Int("paints") > 0; });
    }

    Scene GetScene() const {
        if (shelltest::Keldomsg({"send", std::to_string(handle), std::to_string(kDumpScene), "0", "0"}) != "1")
            return Scene();
        return Scene(ReadAll(m_dumps + "/" + std::to_string(handle) + ".scene"));
    }
    // Waits until the scene holds.
    bool WaitForScene(const std::function<bool(const Scene&)>& holds, Scene* last = nullptr) const {
        Scene scene;
        const bool ok = shelltest::WaitUntil(
            [&] {
                scene = GetScene();
                return holds(scene);
            },
            kWaitMs);
        if (last) *last = scene;
        return ok;
    }

    // The shell shows it; true once it is on the screen and painted.
    bool Show() {
        if (!plat::PostMessage(handle, kMsgShow, 0, 0)) return false;
        return shelltest::WaitUntilShown(xwin, true) &&
               WaitForScene([](const Scene& s) { return s.Of("box").Int("paints") > 0; });
    }
    // Posts a message and waits until the desktop has handled it (a scene
    // is answered after it).
    bool Post(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
        return plat::PostMessage(handle, message, wParam, lParam) && GetScene().Of("main").found;
    }
    // keldomsg copydata with the text (UTF-8 bytes with utf8); its answer.
    std::string CopyData(uint64_t dwData, const std::string& text, bool utf8 = true, uint64_t code = 0) const {
        std::vector<std::string> args{"copydata", std::to_string(handle), std::to_string(code), text, "--dwdata",
                                      std::to_string(dwData)};
        if (utf8) args.push_back("--utf8");
        return shelltest::Keldomsg(args);
    }

    // A real click at a point of the window's client area.
    bool ClickAt(gui::Point client) { return shelltest::ClickAt(xwin, client.x, client.y); }
    bool Click(const SceneLine& line, const std::string& field = "rect") {
        return line.found && ClickAt(line.Centre(field));
    }
    bool MoveTo(gui::Point client) {
        const gui::Rect r = shelltest::XWindowRect(xwin);
        return guitest::MoveMouse(r.left + client.x, r.top + client.y);
    }
    // The screen where the window is (with the tips over it).
    std::string Screenshot(const std::string& name) const {
        return guitest::SaveScreenshot("desktop-" + name, shelltest::XWindowRect(xwin));
    }
    // The messages the shell's window got so far, in order.
    std::vector<std::string> ShellMessages() { return shell.Messages(); }

    ShellSession& m_session;
    Installation& in;
    ListenWindow& shell;
    Program* program = nullptr;
    plat::WindowHandle handle = 0;
    unsigned long xwin = 0;

private:
    std::string m_dumps;
};

}  // namespace desktoptest
