// The helper programs of the windowed tests that write a line per event:
// a line reader for such a child, the tray manager double
// (tests/support/traymanager_double.cpp) started and ready, and Debian's
// trayer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/Eventually.h"
#include "support/GuiHarness.h"

namespace guitest {

// How long a line may take to come: long enough for a loaded machine.
constexpr int kLineWaitMs = 60000;

// A helper program (a tray double, a tray, a listening window): its
// output lines, read while the test's loop runs.
class LineChild {
public:
    ~LineChild() {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        if (proc.IsRunning()) {
            proc.Terminate();
            proc.Wait(kProcessEndMs);
        }
    }
    bool Start(const std::vector<std::string>& argv, bool withInput = false) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        plat::SpawnOptions options;
        options.stdoutFd = out[1];
        int in[2] = {-1, -1};
        if (withInput) {
            if (pipe2(in, O_CLOEXEC) != 0) return false;
            options.stdinFd = in[0];
        }
        bool ok = proc.Start(argv, options);
        close(out[1]);
        m_out = out[0];
        if (withInput) {
            close(in[0]);
            m_in = in[1];
        }
        m_lines.clear();
        m_partial.clear();
        return ok;
    }
    // Every line so far.
    const std::vector<std::string>& Lines() {
        for (;;) {
            pollfd p{m_out, POLLIN, 0};
            if (m_out < 0 || poll(&p, 1, 0) <= 0) break;
            char buf[4096];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) {
                close(m_out);
                m_out = -1;
                break;
            }
            m_partial.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = m_partial.find('\n')) != std::string::npos) {
                m_lines.push_back(m_partial.substr(0, nl));
                m_partial.erase(0, nl + 1);
            }
        }
        return m_lines;
    }
    size_t Count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& l : Lines()) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // The last line that starts with the prefix (empty when none).
    std::string Last(const std::string& prefix) {
        const auto& lines = Lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->compare(0, prefix.size(), prefix) == 0) return *it;
        }
        return std::string();
    }
    // Waits (running the test's loop) until a line with the prefix came.
    bool WaitFor(const std::string& prefix, size_t count = 1, int timeoutMs = kLineWaitMs) {
        return PumpUntil([&] { return Count(prefix) >= count; }, timeoutMs);
    }
    // Every line so far, for a failure's message.
    std::string All() {
        std::string out;
        for (const std::string& l : Lines()) out += l + "\n";
        return out;
    }
    bool Say(const std::string& line) {
        std::string text = line + "\n";
        return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // SIGTERM (a clean end), or SIGKILL (a crash); waits for the end.
    bool End(bool crash) {
        if (crash)
            proc.Terminate();
        else
            kill(proc.Pid(), SIGTERM);
        return PumpUntil([&] { return !proc.IsRunning(); }, kProcessEndMs);
    }

    plat::ChildProcess proc;

private:
    int m_in = -1;
    int m_out = -1;
    std::vector<std::string> m_lines;
    std::string m_partial;
};

// The tray manager double of tests/support/traymanager_double.cpp, ready.
inline std::unique_ptr<LineChild> StartTrayManager(std::vector<std::string> options = {}) {
    auto tray = std::make_unique<LineChild>();
    std::vector<std::string> argv{KELDO_BIN_DIR "/test_traymanager_double"};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!tray->Start(argv) || !tray->WaitFor("ready ")) return nullptr;
    return tray;
}

// Debian's trayer at the screen's top left, in a strip of 32 pixels:
// a real X tray.
inline bool StartTrayer(LineChild* trayer) {
    return trayer->Start({"trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--heighttype",
                          "pixel", "--height", "32", "--transparent", "false", "--SetDockType", "false",
                          "--SetPartialStrut", "false", "--tint", "0x336699"});
}

// The X window id of a line "word 0xID ...".
inline unsigned long WindowOfLine(const std::string& line) {
    size_t at = line.find("0x");
    return at == std::string::npos ? 0 : std::strtoul(line.c_str() + at, nullptr, 16);
}

}  // namespace guitest
