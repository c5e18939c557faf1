// A fixture of the browser hand-over without a browser: a user whose
// runtime folder (the request files' folder) and the assistant's program
// folder both hold blanks, the assistant's program being the double
// tests/support/keldowisp_handover_double.py, and downloadexe_path in the
// user's registry store naming it.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "npKeldoNpapi/BrowserHandover.h"
#include "platform/ChildProcess.h"
#include "platform/MessageWindow.h"
#include "platform/RegistryStore.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace handovertest {

const std::string kKeldomsg = KELDO_BIN_DIR "/keldomsg";

// The user's registry store is read through RegistryStore::Default, which
// keeps the path of the first use: one configuration folder for the whole
// test program.
inline const std::string& ConfigHome() {
    static TempDir* dir = new TempDir;
    return dir->Path();
}

inline std::vector<nlohmann::json> JsonLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_discarded()) lines.push_back(entry);
    }
    return lines;
}

// The hand-over's waits, recorded ("pause 200", "wait 500", "find"), with
// the tests' own answers. By default a wait lasts until the process ends
// (a second instance ends at once; a generous deadline) and a look for the
// assistant's window is the real one.
class ScriptedWaits : public HandoverWaits {
public:
    std::vector<std::string> calls;
    std::function<void(int)> onPause = [](int) {};
    std::function<bool(plat::ChildProcess&, int)> onWait = [](plat::ChildProcess& p, int) {
        return p.Wait(kProcessEndMs) == plat::WaitResult::kSignalled;
    };
    // n counts the looks, from 1 (the look before the start).
    std::function<plat::WindowHandle(int n)> onFind = [this](int) { return HandoverWaits::FindAssistantWindow(); };

    void Pause(int ms) override {
        calls.push_back("pause " + std::to_string(ms));
        onPause(ms);
    }
    bool WaitForExit(plat::ChildProcess& process, int ms) override {
        calls.push_back("wait " + std::to_string(ms));
        return onWait(process, ms);
    }
    plat::WindowHandle FindAssistantWindow() override {
        calls.push_back("find");
        return onFind(++m_finds);
    }

private:
    int m_finds = 0;
};

// A window of this process standing for one of the running assistant's,
// with what it received.
class OwnWindow {
public:
    bool Create(const char16_t* className, const char16_t* title, bool visible) {
        m_window.SetVisible(visible);
        return m_window.Create(className, title, [this](const plat::WindowMessage& m) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_messages.push_back(m);
            m_arrived.notify_all();
            return int64_t{0};
        });
    }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    std::vector<plat::WindowMessage> Messages() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_messages;
    }
    // Waits until a message of that code has come.
    bool WaitFor(uint32_t msg) {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_arrived.wait_for(l, std::chrono::milliseconds(kProcessEndMs), [&] {
            for (const auto& m : m_messages)
                if (m.msg == msg) return true;
            return false;
        });
    }
    bool Received(uint32_t msg) {
        for (const auto& m : Messages())
            if (m.msg == msg) return true;
        return false;
    }

private:
    plat::MessageWindow m_window;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<plat::WindowMessage> m_messages;
};

class HandoverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
        runtimeDir = dir / "run time";
        std::filesystem::create_directories(runtimeDir);
        chmod(runtimeDir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        requestDir = runtimeDir + "/keldo/";
        programDir = dir / "wisp program";
        recordDir = dir / "record";
        std::filesystem::create_directories(programDir);
        std::filesystem::create_directories(recordDir);
        program = programDir + "/KeldoWisp";
        std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR) + "/tests/support/keldowisp_handover_double.py",
                                   program);
        chmod(program.c_str(), 0755);
        Script({});
        store().DeleteKey(plat::RegRoot::kCurrentUser, kKeldoVellKey);
        SetPath(program);
        SetHandoverWaits(&waits);
    }
    void TearDown() override {
        SetHandoverWaits(nullptr);
        // First instances stay until they are told to go.
        for (const nlohmann::json& start : Starts())
            if (start["role"] == "first") kill(start["pid"].get<pid_t>(), SIGTERM);
    }

    static plat::RegistryStore& store() { return plat::RegistryStore::Default(); }
    static void SetPath(const std::string& path) {
        store().SetString(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue, SysToWide(path));
    }
    static void SetVersion(const std::string& version) {
        store().SetString(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue, SysToWide(version));
    }

    // The double's script: its fields over {"record", "keldomsg"}.
    void Script(const nlohmann::json& fields) {
        nlohmann::json script{{"record", recordDir}, {"keldomsg", kKeldomsg}};
        for (auto it = fields.begin(); it != fields.end(); ++it) script[it.key()] = it.value();
        std::ofstream(programDir + "/handover_double.json") << script.dump();
    }
    std::vector<nlohmann::json> Starts() const { return JsonLines(recordDir + "/starts.jsonl"); }
    std::vector<nlohmann::json> Messages() const { return JsonLines(recordDir + "/messages.jsonl"); }
    // The lines one window of the double printed.
    std::vector<std::string> WindowLines(const std::string& window) const {
        std::vector<std::string> lines;
        for (const nlohmann::json& m : Messages())
            if (m["window"] == window) lines.push_back(m["line"].get<std::string>());
        return lines;
    }
    bool WindowOpened(const std::string& window) const {
        for (const std::string& line : WindowLines(window))
            if (line.rfind("open ", 0) == 0) return true;
        return false;
    }
    // A first instance's polls see its window: each wait lasts until the
    // double's window is up (or the process has ended).
    void WaitForTheDoublesWindow() {
        waits.onWait = [this](plat::ChildProcess& p, int) {
            Eventually([&] { return WindowOpened("KeldoWisp") || !p.IsRunning(); }, kProcessEndMs);
            return !p.IsRunning();
        };
    }
    bool Exists(const std::string& path) const {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }

    TempDir dir;
    std::string runtimeDir, requestDir, programDir, recordDir, program;
    ScriptedWaits waits;
};

}  // namespace handovertest
