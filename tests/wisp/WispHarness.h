// What KeldoWisp's end-to-end tests stand on, over the shell's harness
// (shell/ShellHarness.h): the session's installation with the shell double
// (test_companion_double as "KeldoVell": its window, its registry value, the
// lift of the start-up limit when KeldoWisp says it started), KeldoWisp
// started as a person or the shell starts it, its window found and read
// through its scene dump, and the task list it keeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ProcessUtils.h"
#include "shell/ShellHarness.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispOnline.h"

namespace wisptest {

using shelltest::Installation;
using shelltest::Program;
using shelltest::ShellSession;

inline constexpr const char16_t* kWispClass = u"KeldoWisp";
inline constexpr const char16_t* kVellClass = u"KELDO_VELL_CLASS_NAME";
inline constexpr uint32_t kDumpSceneMessage = 0xBF00;

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The exit codes of a start of KeldoWisp.
inline const std::optional<unsigned int> kEnded(0);
inline const std::optional<unsigned int> kHandedOver(plat::ExitStatusOf(-1));
inline const std::optional<unsigned int> kAlreadyRunning(plat::ExitStatusOf(-2));
inline const std::optional<unsigned int> kVellCheckFailed(plat::ExitStatusOf(-3));

class WispSession {
public:
    WispSession() { Install().UseProgram("KeldoVell", "test_companion_double"); }

    ShellSession& Session() { return m_session; }
    Installation& Install() { return m_session.Install(); }
    std::string Root() { return Install().Root(); }

    // The shell double of the installation, running with its window.
    Program& StartShell(Installation* installation = nullptr) {
        Installation& in = installation ? *installation : Install();
        Program& shell = m_session.StartProgram({in.Path("KeldoVell")});
        EXPECT_NE(shelltest::WaitForWindow(kVellClass), 0u);
        return shell;
    }
    // The shell double's record ("PID EVENT" lines).
    std::string ShellRecord(Installation* installation = nullptr) {
        return (installation ? *installation : Install()).Read("KeldoVell.record");
    }
    bool WaitForShellEvent(const std::string& event) {
        return shelltest::WaitUntil([&] { return ShellRecord().find(" " + event) != std::string::npos; },
                                    shelltest::kLongWaitMs);
    }

    // KeldoWisp with the arguments; its scenes go to a folder of the test.
    Program& StartWisp(const std::vector<std::string>& args = {}, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv{Root() + "KeldoWisp"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env{"KELDO_UI_DUMP_DIR=" + m_scenes.Path()};
        env.insert(env.end(), environment.begin(), environment.end());
        return m_session.StartProgram(argv, env);
    }
    // KeldoWisp as the shell starts it: with the installation's launch token.
    Program& StartWispHidden() { return StartWisp({Install().Token()}); }

    // The main window once it is built up (the shell double heard 2228).
    plat::WindowHandle WaitForMainWindow() {
        const plat::WindowHandle window = shelltest::WaitForWindow(kWispClass, kWispClass);
        EXPECT_NE(window, 0u);
        return window;
    }
    // The window's controls as text (UIManager::DumpScene).
    std::string Scene(plat::WindowHandle window) {
        int64_t answer = 0;
        if (!shelltest::Send(window, kDumpSceneMessage, 0, 0, &answer) || answer != 1) return std::string();
        return ReadAll(m_scenes / (std::to_string(window) + ".scene"));
    }
    bool WaitForScene(plat::WindowHandle window, const std::string& part, int timeoutMs = shelltest::kLongWaitMs) {
        return shelltest::WaitUntil([&] { return Scene(window).find(part) != std::string::npos; }, timeoutMs);
    }

    // The box of the first control of the scene line that holds part
    // ("class=pausebtn"), in the window's client coordinates; empty when
    // none is shown.
    static gui::Rect BoxOf(const std::string& scene, const std::string& part) {
        for (size_t at = scene.find(part); at != std::string::npos; at = scene.find(part, at + 1)) {
            const size_t line = scene.rfind('\n', at) + 1;
            const size_t box = scene.find(" vis=", line);
            if (box == std::string::npos || box > scene.find('\n', at)) continue;
            int x = 0, y = 0, w = 0, h = 0;
            if (sscanf(scene.c_str() + box + 5, "%d,%d,%dx%d", &x, &y, &w, &h) == 4 && w > 0 && h > 0)
                return gui::Rect{x, y, x + w, y + h};
        }
        return gui::Rect{};
    }
    // A real click in the middle of the control the scene line shows.
    bool ClickControl(plat::WindowHandle window, const std::string& part) {
        gui::Rect box;
        if (!shelltest::WaitUntil([&] { return !(box = BoxOf(Scene(window), part)).IsEmpty(); })) return false;
        return shelltest::ClickAt(shelltest::XWindowOf(window), (box.left + box.right) / 2,
                                  (box.top + box.bottom) / 2);
    }

    std::string TaskList() { return Install().Read("userdata/keldowisp/keldowisptask.xml"); }
    std::string Downloads() { return m_session.Home() + "/Downloads/"; }

private:
    ShellSession m_session;
    TempDir m_scenes;
};

}  // namespace wisptest
