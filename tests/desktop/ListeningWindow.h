// A window of keldomsg listen standing for the shell's (or the desktop's
// own) window: its handle, and the messages it got, in order, each as
// keldomsg prints it ("post msg=2237 w=30 l=0"). The message endpoints
// live in a runtime folder of the test's own.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowMessage.h"
#include "support/PipedChild.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace desktoptest {

// The runtime folder of the message endpoints, private to the test.
class PrivateRuntime {
public:
    PrivateRuntime() {
        std::filesystem::create_directories(m_dir.Path() + "/run");
        chmod((m_dir.Path() + "/run").c_str(), 0700);
        m_env.Set((m_dir.Path() + "/run").c_str());
    }
    std::string Path() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    ScopedEnv m_env{"XDG_RUNTIME_DIR", nullptr};
};

class ListeningWindow {
public:
    static constexpr int kWaitMs = 60000;

    // The window of that class; false when it does not come up.
    bool Start(const std::string& className) {
        if (!m_window.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen", "--class", className})) return false;
        const std::string handle = m_window.ReadLine(kWaitMs);
        if (handle.empty()) return false;
        m_handle = static_cast<uint32_t>(std::stoul(handle));
        return true;
    }
    uint32_t Handle() const { return m_handle; }

    // The messages since the last call: a sentinel posted last marks the
    // end of what came before it.
    std::vector<std::string> Messages() {
        constexpr uint32_t kSentinel = 9999;
        std::vector<std::string> lines;
        if (!plat::PostMessage(m_handle, kSentinel, 0, 0)) return {"(the window is gone)"};
        for (;;) {
            const std::string line = m_window.ReadLine(kWaitMs);
            if (line.empty() || line == "post msg=" + std::to_string(kSentinel) + " w=0 l=0") break;
            lines.push_back(line);
        }
        return lines;
    }

private:
    PipedChild m_window;
    uint32_t m_handle = 0;
};

}  // namespace desktoptest
