// A user of the test's own for the registration program KeldoWispReg: its
// home, XDG folders, runtime folder and registry store all lie in the test's
// folder (nothing reaches the real user's), no desktop session or session
// bus is named, and the program folder P holds KeldoWispReg with what it
// copies (the host, its library, the extension folder, a package) and the
// assistant's program double as "KeldoWisp".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "npKeldoNpapi/BrowserHandover.h"
#include "npKeldoNpapi/BrowserIdentity.h"
#include "platform/ChildProcess.h"
#include "platform/MD5.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "tests/browser-integration/HandoverFixture.h"
#include "utils/core/StringConvert.h"

namespace registrationtest {

namespace fs = std::filesystem;

const std::string kPackageName = std::string(kFirefoxExtensionId) + ".xpi";
const std::string kPackageBytes = "PK\x03\x04 the extension's package";

inline int64_t MtimeNs(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A file's bytes and modification time, to tell that nothing touched it.
struct FileState {
    std::string digest;
    int64_t mtimeNs = 0;
    bool operator==(const FileState& o) const { return digest == o.digest && mtimeNs == o.mtimeNs; }
};

// Every file below root, relative to it.
inline std::map<std::string, FileState> FilesBelow(const std::string& root) {
    std::map<std::string, FileState> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_directory()) continue;
        files[fs::relative(e.path(), root).string()] = {MD5::GetStringMD5(ReadAll(e.path().string())),
                                                        MtimeNs(e.path().string())};
    }
    return files;
}

class RegistrationFixture : public ::testing::Test {
protected:
    // dataName: the user's data folder below the test's folder, so that a
    // test can give the per-user folder an odd name.
    void MakeUser(const std::string& dataName = "data") {
        RestoreEnvironment();
        home = root / "home";
        data = root / dataName;
        config = root / "config";
        runtime = root / "run";
        record = root / "record";
        for (const std::string& d : {home, data, config, runtime, record}) fs::create_directories(d);
        chmod(runtime.c_str(), 0700);
        envs.emplace_back(new ScopedEnv("HOME", home.c_str()));
        envs.emplace_back(new ScopedEnv("XDG_DATA_HOME", data.c_str()));
        envs.emplace_back(new ScopedEnv("XDG_CONFIG_HOME", config.c_str()));
        envs.emplace_back(new ScopedEnv("XDG_CACHE_HOME", (root / "cache").c_str()));
        envs.emplace_back(new ScopedEnv("XDG_RUNTIME_DIR", runtime.c_str()));
        // The desktop's tools answer from the user's files alone, and no
        // session of the machine's hears of the test.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS",
                                 "WAYLAND_DISPLAY", "DISPLAY", "BROWSER"})
            envs.emplace_back(new ScopedEnv(name, nullptr));
        wispDir = data + "/Tavrel/keldowisp/";
        registry.reset(new plat::RegistryStore(config + "/keldo/registry"));
    }

    // P with the programs linked (never symbolic links: the programs find
    // their folder through /proc/self/exe), the source extension folder, a
    // package, the texts and the assistant's double.
    void MakeProgramFolder(const std::string& name = "wisp program") {
        programDir = root.Slash() + name + "/";
        fs::create_directories(programDir + "appearance");
        fs::create_directories(programDir + "xpi");
        for (const char* f : {"KeldoWispReg", "libkeldo_utils.so", kHostProgramName}) {
            std::error_code ec;
            fs::create_hard_link(std::string(KELDO_BIN_DIR) + "/" + f, programDir + f, ec);
            if (ec) fs::copy_file(std::string(KELDO_BIN_DIR) + "/" + f, programDir + f);
        }
        fs::copy(std::string(KELDO_SOURCE_DIR) + "/npKeldoNpapi/extension",
                 programDir + kExtensionFolderName, fs::copy_options::recursive);
        WriteAll(programDir + "xpi/" + kPackageName, kPackageBytes);
        WriteAll(programDir + "keldowisp.properties",
                 "# the registration's texts\n"
                 "keldowisp.version.value = 3.1.4.1\n"
                 "keldowisp.reg.activex.right.menu=Fetch with the assistant\n"
                 "keldowisp.reg.activex.right.menu=a second line of the key is not read\n"
                 "keldowisp.tip.unistall=Install Keldo Vell first.\n");
        WriteAll(programDir + "appearance/publicinterface.properties",
                 "keldowisp.reg.activex.right.menu=Fetch with Keldo \xe4\xb8\x8b\xe8\xbd\xbd\n");
        const std::string wisp = programDir + "KeldoWisp";
        fs::copy_file(std::string(KELDO_SOURCE_DIR) + "/tests/support/keldowisp_handover_double.py", wisp);
        chmod(wisp.c_str(), 0755);
        WriteAll(programDir + "handover_double.json",
                 nlohmann::json{{"record", record}, {"keldomsg", KELDO_BIN_DIR "/keldomsg"}, {"frame", "none"}}.dump());
    }

    // The shell's key, as an installed shell leaves it.
    void InstallShell() {
        ASSERT_TRUE(registry->SetString(plat::RegRoot::kCurrentUser, kKeldoVellKey, u"", u"/opt/keldo/KeldoVell?5.0"));
    }

    void TearDown() override {
        // The double's first instances stay until they are told to go.
        for (const nlohmann::json& start : Starts())
            if (start["role"] == "first") kill(start["pid"].get<pid_t>(), SIGTERM);
        RestoreEnvironment();
    }
    // The variables as they were, the last set first.
    void RestoreEnvironment() {
        while (!envs.empty()) envs.pop_back();
    }

    // The status KeldoWispReg ends with.
    unsigned int Run(std::vector<std::string> args) {
        args.insert(args.begin(), programDir + "KeldoWispReg");
        std::string out;
        unsigned int code = 999;
        EXPECT_TRUE(plat::RunForOutput(args, 120000, &out, &code));
        return code;
    }
    // What a tool prints, without its line end; its status in *code.
    static std::string Output(const std::vector<std::string>& argv, unsigned int* code = nullptr) {
        std::string out;
        unsigned int status = 999;
        EXPECT_TRUE(plat::RunForOutput(argv, 120000, &out, &status)) << argv[0];
        if (code) *code = status;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    static bool HasTool(const char* name) { return !plat::FindProgramOnPath(name).empty(); }

    std::string Log() const { return ReadAll(programDir + "log/system.log"); }
    std::string ChromiumManifest() const {
        return config + "/chromium/NativeMessagingHosts/" + kNativeHostName + ".json";
    }
    std::string FirefoxManifest() const {
        return home + "/.mozilla/native-messaging-hosts/" + kNativeHostName + ".json";
    }
    std::string DesktopEntry() const { return data + "/applications/keldowisp-handover.desktop"; }
    std::string Profiles() const { return home + "/.mozilla/firefox/"; }
    std::string String(plat::RegRoot rootKey, const StdString& key, const StdString& name) const {
        StdString text;
        return registry->GetString(rootKey, key, name, &text) ? SysText(text) : std::string("(missing)");
    }
    std::vector<nlohmann::json> Starts() const { return handovertest::JsonLines(record + "/starts.jsonl"); }

    TempDir root;
    std::string home, data, config, runtime, record, wispDir, programDir;
    std::vector<std::unique_ptr<ScopedEnv>> envs;
    std::unique_ptr<plat::RegistryStore> registry;
};

}  // namespace registrationtest
