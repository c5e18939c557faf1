// A companion double (tests/support/companion_double.cpp, the program
// test_companion_double) at a companion's place in an installation, and
// the record it keeps beside itself, for the shell's end-to-end tests.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"
#include "platform/ProfileIni.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Messages.h"
#include "shell/ShellHarness.h"
#include "support/TempDir.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace shelltest {

// A companion double at its program's place in the installation, and the
// record it keeps beside itself (companion_double.cpp): "PID EVENT" lines.
class Companion {
public:
    Companion(const Installation& in, const std::string& relative) : m_path(in.Path(relative)) {}

    const std::string& Path() const { return m_path; }
    void Place() const {
        std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        std::filesystem::create_hard_link(KELDO_BIN_DIR "/test_companion_double", m_path, ec);
        if (ec) std::filesystem::copy_file(KELDO_BIN_DIR "/test_companion_double", m_path);
    }
    // The program goes; a running double runs on.
    void Remove() const { std::filesystem::remove(m_path); }

    std::string Record() const { return ReadAll(m_path + ".record"); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string text = Record();
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    // The doubles started so far, in order.
    std::vector<pid_t> Starts() const {
        std::vector<pid_t> pids;
        for (const std::string& line : Lines()) {
            const size_t blank = line.find(' ');
            if (blank != std::string::npos && line.compare(blank + 1, std::string::npos, "start") == 0)
                pids.push_back(static_cast<pid_t>(std::atol(line.c_str())));
        }
        return pids;
    }
    // The events of one double, without its pid.
    std::vector<std::string> Events(pid_t pid) const {
        std::vector<std::string> events;
        const std::string prefix = std::to_string(pid) + " ";
        for (const std::string& line : Lines()) {
            if (line.rfind(prefix, 0) == 0) events.push_back(line.substr(prefix.size()));
        }
        return events;
    }
    std::vector<std::string> Args(pid_t pid) const {
        std::vector<std::string> args;
        for (const std::string& e : Events(pid)) {
            if (e.rfind("arg ", 0) == 0) args.push_back(plat::msgwire::UnescapeLine(e.substr(4)));
        }
        return args;
    }
    // Where the event stands among the double's events; -1 when it is not there.
    static int IndexOf(const std::vector<std::string>& events, const std::string& event) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] == event) return static_cast<int>(i);
        }
        return -1;
    }
    // Where the line stands in the whole record; -1 when it is not there.
    int LineOf(pid_t pid, const std::string& event) const {
        return IndexOf(Lines(), std::to_string(pid) + " " + event);
    }
    bool WaitForStarts(size_t count, int timeoutMs = kLongWaitMs) const {
        return WaitUntil([&] { return Starts().size() >= count; }, timeoutMs);
    }
    bool WaitForEvent(pid_t pid, const std::string& event, int timeoutMs = kLongWaitMs) const {
        return WaitUntil([&] { return IndexOf(Events(pid), event) >= 0; }, timeoutMs);
    }
    // Its window's handle once it has one; 0 otherwise.
    plat::WindowHandle WaitForWindow(pid_t pid) const {
        plat::WindowHandle handle = 0;
        WaitUntil(
            [&] {
                for (const std::string& e : Events(pid)) {
                    if (e.rfind("window ", 0) == 0) handle = static_cast<plat::WindowHandle>(std::atol(e.c_str() + 7));
                }
                return handle != 0;
            },
            kLongWaitMs);
        return handle;
    }
    // The close message came, the double said so and is gone.
    void ExpectClosedBy(pid_t pid, const std::string& message) const {
        SCOPED_TRACE(m_path);
        EXPECT_TRUE(WaitForEvent(pid, message)) << Record();
        EXPECT_TRUE(WaitForEvent(pid, "end")) << Record();
        EXPECT_TRUE(WaitForEnd(pid));
    }

private:
    std::string m_path;
};

// What the shell asks of another program's window (the window layer's
// command message).
inline std::string Commanded(int command, int64_t argument) {
    return "post msg=" + std::to_string(plat::kWindowCommandMessage) + " w=" + std::to_string(command) +
           " l=" + std::to_string(argument);
}
const int kShowCommand = static_cast<int>(plat::WindowCommand::kShow);
const int kForegroundCommand = static_cast<int>(plat::WindowCommand::kForeground);

inline std::string Sent(uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0) {
    return "send msg=" + std::to_string(msg) + " w=" + std::to_string(wParam) + " l=" + std::to_string(lParam);
}

// A desktop double the shell kept hidden: hidden once found, then told it
// started, and never shown.
inline void ExpectStartedHidden(const Companion& desktop, pid_t pid) {
    SCOPED_TRACE(desktop.Path());
    ASSERT_TRUE(desktop.WaitForEvent(pid, Sent(WM_DESKTOP_STARTED))) << desktop.Record();
    const std::vector<std::string> events = desktop.Events(pid);
    const int hidden = Companion::IndexOf(events, Commanded(kShowCommand, gui::SW_HIDE));
    EXPECT_GE(hidden, 0) << desktop.Record();
    EXPECT_LT(hidden, Companion::IndexOf(events, Sent(WM_DESKTOP_STARTED))) << desktop.Record();
    EXPECT_EQ(Companion::IndexOf(events, Commanded(kShowCommand, gui::SW_SHOW)), -1) << desktop.Record();
}

// InitDesktop of section Desktop in userdata/keldovell.ini, "(none)"
// without one.
inline std::string InitDesktopOf(const Installation& in) {
    return SysText(plat::GetProfileString(in.Path("userdata/keldovell.ini"), u"Desktop", u"InitDesktop", u"(none)"));
}

}  // namespace shelltest
