// A desktop secret store of the test's own: a private session bus
// (dbus-run-session) with gnome-keyring's Secret Service, its login keyring
// created and unlocked with a test password in a folder of its own (never
// the person's keyring). The process takes the bus as its session bus
// (DBUS_SESSION_BUS_ADDRESS), so plat::SecretStore, and every program the
// test starts, talk to it.
//
// One session for a whole test program, made before the first call into
// the store (GLib keeps the first session bus it connects to): Get() makes
// it once and keeps it to the program's end, when the end of its standard
// input ends the bus, and with it the keyring daemon, and its folder goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/PipedChild.h"
#include "support/TempDir.h"

class KeyringSession {
public:
    // The program's session, started on the first call; null when the bus
    // or the keyring did not come up (the reason in Failure()).
    static KeyringSession* Get() {
        static std::unique_ptr<KeyringSession> session = [] {
            std::unique_ptr<KeyringSession> s(new KeyringSession);
            if (!s->Start()) {
                s_failure = s->m_failure;
                s.reset();
            }
            return s;
        }();
        return session.get();
    }
    ~KeyringSession() {
        if (m_input >= 0) close(m_input);
        if (m_child.proc.IsRunning()) m_child.proc.Wait(10000);
    }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;
    static const std::string& Failure() { return s_failure; }

    const std::string& Address() const { return m_address; }
    // Where the keyring daemon keeps its files (its keyrings/ folder).
    std::string DataHome() const { return m_dir / "home/data"; }

private:
    KeyringSession() = default;

    bool Start() {
        namespace fs = std::filesystem;
        fs::create_directories(m_dir / "home/data");
        fs::create_directories(m_dir / "run");
        fs::permissions(m_dir / "run", fs::perms::owner_all);
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0) return Fail("no pipe");
        plat::SpawnOptions options;
        options.stdinFd = in[0];
        // No display: a keyring prompt never opens a window of its own.
        options.environment = {"HOME=" + (m_dir / "home"), "XDG_DATA_HOME=" + DataHome(),
                               "XDG_RUNTIME_DIR=" + (m_dir / "run"), "DISPLAY=", "WAYLAND_DISPLAY="};
        const bool started = m_child.Start(
            {"dbus-run-session", "--", "sh", "-c",
             "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; "
             "if printf %s keldo-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
             "then echo unlocked; else echo failed; fi; exec cat >/dev/null"},
            options);
        close(in[0]);
        m_input = in[1];
        if (!started) return Fail("dbus-run-session cannot be started");
        m_address = m_child.ReadLine(60000);
        if (m_address.compare(0, 5, "unix:") != 0) return Fail("no bus address: [" + m_address + "]");
        const std::string unlocked = m_child.ReadLine(60000);
        if (unlocked != "unlocked") return Fail("the keyring was not unlocked: [" + unlocked + "]");
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        return true;
    }
    bool Fail(const std::string& why) {
        m_failure = why;
        return false;
    }

    TempDir m_dir;
    PipedChild m_child;
    int m_input = -1;  // held open for the program's life
    std::string m_address;
    std::string m_failure;
    static inline std::string s_failure;
};
