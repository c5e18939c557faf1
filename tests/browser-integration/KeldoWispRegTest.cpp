// KeldoWispReg run as the download assistant runs it, for a user whose
// folders are the test's own: its command line, what "ActivexRegister"
// copies and registers (and that a desktop hands a keldowisp: address to
// the copied host), the Firefox profiles, and what "ShortCutRepair" puts
// right.
#include <gtest/gtest.h>

#include <set>

#include "platform/DesktopEntry.h"
#include "platform/NamedMutex.h"
#include "support/Eventually.h"
#include "tests/browser-integration/RegistrationFixture.h"

using namespace registrationtest;

namespace {

class KeldoWispRegTest : public RegistrationFixture {
protected:
    void SetUp() override {
        MakeUser();
        MakeProgramFolder();
    }
    // The state a run may change: the user's folders and registry store.
    std::map<std::string, FileState> UserState() const {
        std::map<std::string, FileState> all;
        for (const std::string& d : {home, data, config})
            for (const auto& [name, state] : FilesBelow(d)) all[d + "/" + name] = state;
        return all;
    }
};

TEST_F(KeldoWispRegTest, TheCommandLine) {
    InstallShell();
    const auto before = UserState();
    // No argument: nothing at all, not even a log or the lock's folder.
    EXPECT_EQ(Run({}), 255u);
    EXPECT_FALSE(fs::exists(programDir + "log"));
    EXPECT_FALSE(fs::exists(runtime + "/keldo"));

    struct Case {
        std::vector<std::string> args;
        unsigned int status;
    };
    const std::vector<Case> cases = {
        {{"ActivexRegister", "ShortCutRepair"}, 253},
        {{"ActivexRegister", ""}, 253},
        // Verbs are compared byte for byte.
        {{"activexregister"}, 0},
        {{"SHORTCUTREPAIR"}, 0},
        {{"ActivexRegister "}, 0},
        {{"Register"}, 0},
        {{""}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(Run(c.args), c.status) << shown;
        EXPECT_EQ(UserState(), before) << shown;
    }
    EXPECT_FALSE(fs::exists(wispDir));

    // While another holds the lock, any run with a verb ends at once.
    plat::NamedMutex held;
    ASSERT_TRUE(held.Create("KLDOWISP_REG_PROGRAM_SINGLE_INSTANCE_MUTEX"));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"ActivexRegister"}, {"a", "b"}})
        EXPECT_EQ(Run(args), 254u);
    EXPECT_EQ(UserState(), before);
    const std::string log = Log();
    EXPECT_EQ(CountOccurrences(log, "The KeldoWispReg.exe has existed."), 2u) << log;
    for (const std::string& line : CrLfLines(log))
        if (line.find("has existed") != std::string::npos) {
            EXPECT_NE(line.find("[Info] [src/KeldoWispReg] "), std::string::npos) << line;
        }
    held.Close();
    EXPECT_EQ(Run({"ActivexRegister"}), 0u);
    EXPECT_TRUE(plat::IsFile(ChromiumManifest()));
}

TEST_F(KeldoWispRegTest, ActivexRegisterPutsTheBrowserSideInPlace) {
    InstallShell();
    WriteAll(programDir + "appearance/support.ini", "supportSiteHost = Support.Keldo.Test\n");
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);

    // The copies in the per-user folder, the host runnable.
    const std::string host = wispDir + kHostProgramName;
    struct stat st {};
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadAll(host), ReadAll(programDir + kHostProgramName));
    // A copy keeps its source's time, so an unchanged file looks unchanged.
    EXPECT_EQ(MtimeNs(host), MtimeNs(programDir + kHostProgramName));
    EXPECT_EQ(MtimeNs(wispDir + kPackageName), MtimeNs(programDir + "xpi/" + kPackageName));
    EXPECT_EQ(ReadAll(wispDir + "libkeldo_utils.so"), ReadAll(programDir + "libkeldo_utils.so"));
    EXPECT_EQ(ReadAll(wispDir + kPackageName), kPackageBytes);
    ASSERT_EQ(stat((wispDir + kPackageName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string extension = wispDir + kExtensionFolderName + "/";
    for (const char* f : {"background.js", "page.js", "relay.js", "hook.html"})
        EXPECT_EQ(ReadAll(extension + f), ReadAll(programDir + kExtensionFolderName + "/" + f)) << f;
    // Its own settings: the entry's title (the merged text), the support
    // site's pages.
    EXPECT_EQ(nlohmann::json::parse(ReadAll(extension + "menu.json")),
              nlohmann::json({{"title", "Fetch with Keldo \xe4\xb8\x8b\xe8\xbd\xbd"}}));
    const nlohmann::json manifest = nlohmann::json::parse(ReadAll(extension + "manifest.json"));
    const nlohmann::json source = nlohmann::json::parse(ReadAll(programDir + kExtensionFolderName + "/manifest.json"));
    ASSERT_EQ(manifest["content_scripts"].size(), source["content_scripts"].size());
    for (size_t i = 0; i < source["content_scripts"].size(); ++i) {
        nlohmann::json expected = source["content_scripts"][i];
        expected["matches"].push_back("https://support.keldo.test/*");
        EXPECT_EQ(manifest["content_scripts"][i], expected);
    }
    nlohmann::json rest = manifest, sourceRest = source;
    rest.erase("content_scripts");
    sourceRest.erase("content_scripts");
    EXPECT_EQ(rest, sourceRest);
    // No stage is left beside the copy.
    std::set<std::string> entries;
    for (const auto& e : fs::directory_iterator(wispDir)) entries.insert(e.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{kHostProgramName, "libkeldo_utils.so", kExtensionFolderName, kPackageName}));

    // The manifests: exactly these fields, only the extension admitted.
    const nlohmann::json common = {{"name", kNativeHostName},
                                   {"description", "Hands the download requests of pages to the download assistant KeldoWisp"},
                                   {"path", host},
                                   {"type", "stdio"}};
    nlohmann::json chromium = common, firefox = common;
    chromium["allowed_origins"] = {std::string("chrome-extension://") + kChromiumExtensionId + "/"};
    firefox["allowed_extensions"] = {kFirefoxExtensionId};
    EXPECT_EQ(nlohmann::json::parse(ReadAll(ChromiumManifest())), chromium);
    EXPECT_EQ(nlohmann::json::parse(ReadAll(FirefoxManifest())), firefox);
    for (const std::string& f : {ChromiumManifest(), FirefoxManifest(), DesktopEntry()}) {
        ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << f;
    }

    // The scheme's handler, as the desktop's tools see it.
    plat::DesktopEntry entry;
    ASSERT_TRUE(entry.Load(DesktopEntry()));
    EXPECT_EQ(entry.Get("MimeType"), "x-scheme-handler/keldowisp;");
    EXPECT_EQ(entry.Get("NoDisplay"), "true");
    std::vector<std::string> argv;
    ASSERT_TRUE(entry.GetExecArgv(&argv));
    EXPECT_EQ(argv, (std::vector<std::string>{host, "--url"}));
    if (HasTool("desktop-file-validate")) {
        unsigned int code = 0;
        EXPECT_EQ(Output({"desktop-file-validate", DesktopEntry()}, &code), "");
        EXPECT_EQ(code, 0u);
    }
    if (HasTool("xdg-mime")) {
        EXPECT_EQ(Output({"xdg-mime", "query", "default", "x-scheme-handler/keldowisp"}), "keldowisp-handover.desktop");
    }

    // The registry: the assistant's path and version, and the marks its
    // check compares.
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue), programDir + "KeldoWisp");
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue), "3.1.4.1");
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, u""), "/opt/keldo/KeldoVell?5.0");
    EXPECT_EQ(String(plat::RegRoot::kClassesRoot, kActiveXProgId, u""), "KeldoActive Control");
    EXPECT_EQ(String(plat::RegRoot::kLocalMachine, kNpapiPluginKey, kNpapiPluginPathValue),
              wispDir + "npKeldoNpapi.dll");

    // Again: only the copies are written anew.
    const std::map<std::string, std::string> files = {
        {"chromium", ReadAll(ChromiumManifest())}, {"firefox", ReadAll(FirefoxManifest())},
        {"entry", ReadAll(DesktopEntry())},        {"registry", ReadAll(registry->Path())},
        {"mime", ReadAll(config + "/mimeapps.list")}};
    // A manifest whose mode was narrowed gets the one the browsers read.
    chmod(ChromiumManifest().c_str(), 0600);
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    ASSERT_EQ(stat(ChromiumManifest().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"chromium", ReadAll(ChromiumManifest())}, {"firefox", ReadAll(FirefoxManifest())},
                         {"entry", ReadAll(DesktopEntry())},        {"registry", ReadAll(registry->Path())},
                         {"mime", ReadAll(config + "/mimeapps.list")}}));
    EXPECT_EQ(nlohmann::json::parse(ReadAll(extension + "manifest.json")), manifest);
}

TEST_F(KeldoWispRegTest, ADesktopHandsAKeldowispAddressToTheCopiedHost) {
    if (!HasTool("xdg-open")) GTEST_SKIP() << "xdg-open is not installed";
    InstallShell();
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    // xdg-open hands addresses to their handlers only for a display (any
    // name: no window is shown).
    ScopedEnv display("DISPLAY", ":keldo-none");
    unsigned int code = 999;
    Output({"xdg-open", "keldowisp:%7B'url'%3A'http%253A//downloads.example/a.zip','title'%3A'%E6%89%8B%E5%86%8C'%7D"},
           &code);
    EXPECT_EQ(code, 0u);
    ASSERT_TRUE(Eventually([&] { return Starts().size() == 1; }));
    const nlohmann::json start = Starts()[0];
    EXPECT_EQ(start["argv"], nlohmann::json::array({runtime + "/keldo/Fcookiefile"}));
    EXPECT_EQ(start["request"],
              BytesToHex(WStringToGbk(u"{'url':'http%3A//downloads.example/a.zip','title':'\u624b\u518c'}")));
}

TEST_F(KeldoWispRegTest, OddFolderNamesStayOneArgument) {
    // Users' data folders whose names hold the characters the Desktop Entry
    // and JSON rules treat specially (a backslash never reaches the per-user
    // folder: the application-data folder is read with "/" for each one).
    // GIO looks a program up before it reads "%%", so only the name without
    // "%" is also launched by it.
    struct Case {
        const char* data;
        bool launch;
    };
    for (const Case& c : {Case{"data \"odd\" 'x' 100% $HOME `y` ;z", false}, Case{"data \"odd\" 'x' $HOME `y` ;z", true}}) {
        MakeUser(c.data);
        InstallShell();
        ASSERT_EQ(Run({"ActivexRegister"}), 0u) << c.data;
        const std::string host = wispDir + kHostProgramName;
        EXPECT_EQ(nlohmann::json::parse(ReadAll(ChromiumManifest()))["path"], host);
        EXPECT_EQ(nlohmann::json::parse(ReadAll(FirefoxManifest()))["path"], host);
        plat::DesktopEntry entry;
        ASSERT_TRUE(entry.Load(DesktopEntry())) << c.data;
        std::vector<std::string> argv;
        ASSERT_TRUE(entry.GetExecArgv(&argv));
        EXPECT_EQ(argv, (std::vector<std::string>{host, "--url"})) << c.data;
        if (HasTool("desktop-file-validate")) {
            EXPECT_EQ(Output({"desktop-file-validate", DesktopEntry()}), "");
        }
        if (!c.launch || !HasTool("gio")) continue;
        // A desktop that reads Exec by the rules starts the host with the
        // address as the one argument after "--url".
        unsigned int code = 999;
        Output({"gio", "launch", DesktopEntry(), "keldowisp:one%20request;$(touch%20x)"}, &code);
        EXPECT_EQ(code, 0u);
        ASSERT_TRUE(Eventually([&] { return Starts().size() == 1; }));
        EXPECT_EQ(Starts()[0]["request"], BytesToHex("one request;$(touch x)"));
    }
}

TEST_F(KeldoWispRegTest, TheMarksWaitForAHostThatIsThere) {
    InstallShell();
    fs::remove(programDir + kHostProgramName);
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    // The manifests are written, but name no host: the assistant's check
    // finds the marks missing and asks again.
    EXPECT_TRUE(plat::IsFile(ChromiumManifest()));
    EXPECT_EQ(String(plat::RegRoot::kClassesRoot, kActiveXProgId, u""), "(missing)");
    EXPECT_EQ(String(plat::RegRoot::kLocalMachine, kNpapiPluginKey, kNpapiPluginPathValue), "(missing)");
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue), "3.1.4.1");
    EXPECT_NE(Log().find("copy file failed: [" + programDir + kHostProgramName), std::string::npos) << Log();
    // Once the host can be copied the marks follow.
    fs::create_hard_link(std::string(KELDO_BIN_DIR) + "/" + kHostProgramName, programDir + kHostProgramName);
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    EXPECT_EQ(String(plat::RegRoot::kClassesRoot, kActiveXProgId, u""), "KeldoActive Control");
}

TEST_F(KeldoWispRegTest, WithoutTheShellOnlyTheVersionIsWritten) {
    // No display: the box cannot be shown, and the run goes on.
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    EXPECT_TRUE(registry->KeyExists(plat::RegRoot::kCurrentUser, kKeldoVellKey));
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue), "(missing)");
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue), "3.1.4.1");
    EXPECT_NE(Log().find("[Install Keldo] Install Keldo Vell first."), std::string::npos) << Log();
}

TEST_F(KeldoWispRegTest, SupportSiteHostsThatAreNoHostNamesAddNoPages) {
    for (const char* host : {"*", "evil.example/*", "a..b", ".example", "https://x.example"}) {
        WriteAll(programDir + "appearance/support.ini", std::string("supportSiteHost=") + host + "\n");
        ASSERT_EQ(Run({"ActivexRegister"}), 0u);
        EXPECT_EQ(nlohmann::json::parse(ReadAll(wispDir + kExtensionFolderName + "/manifest.json")),
                  nlohmann::json::parse(ReadAll(programDir + kExtensionFolderName + "/manifest.json")))
            << host;
    }
    EXPECT_EQ(CountOccurrences(Log(), "is no host name"), 5u) << Log();
}

TEST_F(KeldoWispRegTest, TheFirefoxProfiles) {
    InstallShell();
    // No profile folder: the step's Error line.
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    EXPECT_EQ(CountOccurrences(Log(), "[Error] [src/RegCorrelateDao] "), 1u) << Log();
    EXPECT_NE(Log().find("fail : firefox is no install"), std::string::npos) << Log();

    // Two profiles, only the second with "extensions" (and a file that
    // is no profile): the package goes into the second only.
    fs::create_directories(Profiles() + "a.first");
    fs::create_directories(Profiles() + "b.second/extensions");
    WriteAll(Profiles() + "profiles.ini", "[General]\n");
    fs::create_directories(Profiles() + "a.first/Extensions");
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    EXPECT_EQ(ReadAll(Profiles() + "b.second/extensions/" + kPackageName), kPackageBytes);
    // Firefox installs a package again, restarting the extension, when its
    // time moves: a copy of the same package keeps the time.
    EXPECT_EQ(MtimeNs(Profiles() + "b.second/extensions/" + kPackageName), MtimeNs(programDir + "xpi/" + kPackageName));
    EXPECT_FALSE(fs::exists(Profiles() + "a.first/Extensions/" + kPackageName));
    EXPECT_EQ(FilesBelow(Profiles() + "a.first").size(), 0u);

    // The removal of the repair stops at the first profile that has
    // "extensions" without the package; with no package in the per-user
    // folder the install that follows stops at once, so what the removal
    // left shows.
    fs::create_directories(Profiles() + "c.third/extensions");
    WriteAll(Profiles() + "c.third/extensions/" + kPackageName, "the third's own");
    fs::remove(Profiles() + "b.second/extensions/" + kPackageName);
    fs::create_directories(Profiles() + "a.first/extensions");
    WriteAll(Profiles() + "a.first/extensions/" + kPackageName, "the first's own");
    fs::remove(wispDir + kPackageName);
    ASSERT_EQ(Run({"ShortCutRepair"}), 0u);
    EXPECT_FALSE(fs::exists(Profiles() + "a.first/extensions/" + kPackageName));
    EXPECT_FALSE(fs::exists(Profiles() + "b.second/extensions/" + kPackageName));
    EXPECT_EQ(ReadAll(Profiles() + "c.third/extensions/" + kPackageName), "the third's own");
    const std::string log = Log();
    EXPECT_EQ(CountOccurrences(log, "Uninstall: xpi file no exists"), 1u) << log;
    EXPECT_EQ(CountOccurrences(log, "install: xpi file no exists"), 2u) << log;  // both texts hold it
}

TEST_F(KeldoWispRegTest, ShortCutRepairPutsTheRegistrationsRight) {
    InstallShell();
    fs::create_directories(Profiles() + "p/extensions");
    ASSERT_EQ(Run({"ActivexRegister"}), 0u);
    const std::string chromium = ReadAll(ChromiumManifest()), firefox = ReadAll(FirefoxManifest()),
                      entry = ReadAll(DesktopEntry());
    const auto copies = FilesBelow(wispDir);
    ASSERT_FALSE(copies.empty());

    // Registrations of another installation, an old version, a package
    // gone from the profile, marks gone.
    nlohmann::json other = nlohmann::json::parse(chromium);
    other["path"] = "/elsewhere/npKeldoNpapi";
    other["allowed_origins"] = {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"};
    WriteAll(ChromiumManifest(), other.dump());
    other = nlohmann::json::parse(firefox);
    other["path"] = "/elsewhere/npKeldoNpapi";
    WriteAll(FirefoxManifest(), other.dump());
    WriteAll(DesktopEntry(), "[Desktop Entry]\nType=Application\nName=x\nExec=/elsewhere/npKeldoNpapi --url %u\n"
                             "MimeType=x-scheme-handler/keldowisp;\n");
    ASSERT_TRUE(registry->SetString(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue, u"0.9"));
    ASSERT_TRUE(registry->SetString(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue, u"/elsewhere/KeldoWisp"));
    ASSERT_TRUE(registry->DeleteKey(plat::RegRoot::kClassesRoot, kActiveXProgId));
    WriteAll(Profiles() + "p/extensions/" + kPackageName, "an older package");

    ASSERT_EQ(Run({"ShortCutRepair"}), 0u);
    EXPECT_EQ(ReadAll(ChromiumManifest()), chromium);
    EXPECT_EQ(ReadAll(FirefoxManifest()), firefox);
    EXPECT_EQ(ReadAll(DesktopEntry()), entry);
    EXPECT_EQ(ReadAll(Profiles() + "p/extensions/" + kPackageName), kPackageBytes);
    EXPECT_EQ(FilesBelow(wispDir), copies);
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue), "0.9");
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue), programDir + "KeldoWisp");
    EXPECT_EQ(String(plat::RegRoot::kClassesRoot, kActiveXProgId, u""), "KeldoActive Control");
    EXPECT_EQ(String(plat::RegRoot::kLocalMachine, kNpapiPluginKey, kNpapiPluginPathValue),
              wispDir + "npKeldoNpapi.dll");
    if (HasTool("xdg-mime")) {
        EXPECT_EQ(Output({"xdg-mime", "query", "default", "x-scheme-handler/keldowisp"}), "keldowisp-handover.desktop");
    }
}

}  // namespace
