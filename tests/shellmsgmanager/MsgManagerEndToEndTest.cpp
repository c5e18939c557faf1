// The real KeldoMsgManager in a home folder of the test's own, as the
// shell starts it (no arguments, the test its parent), with the message
// plug-in doubles: the records sent with keldomsg (2224 the server's
// address, 6130 the account, 6131 a search text, 4130 and 4131 the
// engineers' commands) reach the exports the table of the host names,
// WM_DESTROY tells every library of the end in table order and ends the
// host with 0, and the host ends with its parent. The engineer flag comes
// from the download engine: the build's (nobody is an engineer in a host
// that only ever configures an empty user) or a double that a file of the
// test decides.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>

#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "shellmsgmanager/MsgManagerFixture.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "support/ProcHelper.h"
#include "utils/core/StringConvert.h"

using msgtest::HomeFolder;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 60000;
constexpr const char16_t* kClass = u"KELDO_VELL_MSGMANAGER_CLASS_NAME";

class MsgManager : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(runtime.Path() + "/run");
        fs::permissions(runtime.Path() + "/run", fs::perms::owner_all);
        m_runtime.Set((runtime.Path() + "/run").c_str());
        home.Link(std::string(KELDO_BIN_DIR) + "/libkeldo_utils.so", "libkeldo_utils.so");
        home.Link(KELDO_MSGMANAGER_PROGRAM, "KeldoMsgManager");
    }
    // The build's engine, or the double.
    void UseEngine(bool doubled) const {
        home.Link(doubled ? msgtest::kModules + "/download/libDownload.so" : std::string(KELDO_BIN_DIR) + "/libDownload.so",
                  "libDownload.so");
    }
    bool Start() {
        if (!process.Start({home.Path("KeldoMsgManager")})) return false;
        return Eventually([this] { return (window = plat::FindWindow(kClass, nullptr)) != 0; }, kWaitMs);
    }
    // keldomsg with the arguments: its status, the output in *out.
    static int Keldomsg(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::vector<std::string> argv{std::string(KELDO_BIN_DIR) + "/keldomsg"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        unsigned int code = 1;
        if (!plat::RunForOutput(argv, kWaitMs * 2, &output, &code)) return -1;
        if (out) *out = output;
        return static_cast<int>(code);
    }
    // A record with its bytes, sent; the host has handled it once this
    // returns.
    bool Send(uint64_t code, const std::string& bytes) const {
        return Keldomsg({"copydata", std::to_string(window), "0", BytesToHex(bytes), "--hex", "--dwdata",
                         std::to_string(code), "--timeout", std::to_string(kWaitMs)}) == 0;
    }
    // WM_DESTROY, sent as the shell sends it: the end's status.
    int Destroy() {
        Keldomsg({"send", std::to_string(window), "2", "0", "0", "--timeout", std::to_string(kWaitMs)});
        if (process.Wait(kWaitMs) != plat::WaitResult::kSignalled) return -1;
        unsigned int code = 1;
        process.GetExitCode(&code);
        return static_cast<int>(code);
    }
    size_t LogCount(const std::string& text) const { return CountOccurrences(home.Log(), text); }

    HomeFolder home;
    TempDir runtime;
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
    plat::ChildProcess process;
    plat::WindowHandle window = 0;
};

}  // namespace

// One host, one record after the other: what each adds to the plug-ins'
// calls.
TEST_F(MsgManager, HandsEachRecordToThePlugInsTheTableNames) {
    home.AddAllPlugins();
    UseEngine(false);
    ASSERT_TRUE(Start()) << home.Log();
    // Loaded at the start, each told the home folder, in discovery order.
    ASSERT_TRUE(Eventually([&] { return home.Calls().size() >= 3; }, kWaitMs)) << home.Log();
    EXPECT_EQ(home.Calls(), (std::vector<std::string>{"KeldoMassData InitResource " + home.Path(),
                                                      "KeldoMirvo InitResource " + home.Path(),
                                                      "KeldoMyToDo InitResource " + home.Path()}));
    // The window is nobody's to see.
    EXPECT_FALSE(plat::IsWindowVisible(window));

    struct Step {
        const char* what;
        uint64_t code;
        std::string bytes;
        std::vector<std::string> calls;
    } const steps[] = {
        {"the commands before any address", 4130, "", {}},
        {"", 4131, "", {}},
        {"an address without a colon keeps the empty host and port", 2224, "localhost", {"KeldoMirvo Online -|-"}},
        {"two colons: the port keeps the second", 2224, "127.0.0.1:7890:9", {"KeldoMirvo Online 127.0.0.1|7890:9"}},
        {"no colon again keeps the last address", 2224, "nocolon", {"KeldoMirvo Online 127.0.0.1|7890:9"}},
        {"a zero byte ends the text", 2224, std::string("host:81\0:99", 11), {"KeldoMirvo Online host|81"}},
        {"an empty block", 2224, "", {"KeldoMirvo Online host|81"}},
        {"an account without data calls nothing", 6130, "", {}},
        {"the account", 6130, "anna", {"KeldoMassData SetOnline anna|host|81"}},
        {"a search text in GBK", 6131, Utf8ToGbk("路由器"), {"KeldoMassData DownloadHotWords " + Utf8ToGbk("路由器")}},
        {"a search text cut at a zero byte", 6131, std::string("word\0rest", 9), {"KeldoMassData DownloadHotWords word"}},
        {"an empty search text", 6131, "", {"KeldoMassData DownloadHotWords -"}},
        {"the engineers' commands for nobody", 4130, "", {}},
        {"", 4131, "", {}},
        {"another code", 5, "x", {}},
    };
    for (const Step& step : steps) {
        const size_t before = home.Calls().size();
        ASSERT_TRUE(Send(step.code, step.bytes)) << step.what;
        EXPECT_EQ(home.CallsAfter(before), step.calls) << step.code << " " << step.what;
    }
    // The end: every library told in table order (by name), the host gone
    // with 0.
    const size_t before = home.Calls().size();
    EXPECT_EQ(Destroy(), 0);
    EXPECT_EQ(home.CallsAfter(before), (std::vector<std::string>{"KeldoMassData OnResourceDestroy",
                                                                 "KeldoMirvo OnResourceDestroy",
                                                                 "KeldoMyToDo OnResourceDestroy"}));
    const std::string log = home.Log();
    EXPECT_NE(log.find("[KeldoMsgManager] {"), std::string::npos) << log;
    EXPECT_NE(log.find("} HParentProcessExitMonitorThread::Init finished\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("wait dll loaded failed"), std::string::npos) << log;
}

// With an engineer the first record fetches the flag once: the commands
// reach their plug-ins after an address, KeldoMyToDo gets the address
// first, and a later change of the engine's answer is not seen.
TEST_F(MsgManager, EngineersGetTheirCommandsAndTheFlagIsFetchedOnce) {
    home.AddAllPlugins();
    UseEngine(true);
    WriteAll(home.Path("engineer-mark"), "");
    ASSERT_TRUE(Start()) << home.Log();
    ASSERT_TRUE(Eventually([&] { return home.Calls().size() >= 4; }, kWaitMs)) << home.Log();
    EXPECT_EQ(home.Calls().front(), "Download InitDownloadParam " + home.Path() + "|" + home.Path() +
                                        "userdata/msgmanager/|" + home.Path() + "log/");
    size_t before = home.Calls().size();
    ASSERT_TRUE(Send(4130, ""));
    EXPECT_EQ(home.CallsAfter(before), std::vector<std::string>{"Download IsEngineer"});
    before = home.Calls().size();
    ASSERT_TRUE(Send(2224, "localhost:7890"));
    EXPECT_EQ(home.CallsAfter(before), (std::vector<std::string>{"Download SetUserConfig zero",
                                                                 "KeldoMyToDo Online localhost|7890",
                                                                 "KeldoMirvo Online localhost|7890"}));
    fs::remove(home.Path("engineer-mark"));
    before = home.Calls().size();
    ASSERT_TRUE(Send(4130, ""));
    ASSERT_TRUE(Send(4131, ""));
    ASSERT_TRUE(Send(2224, "localhost:7891"));
    EXPECT_EQ(home.CallsAfter(before), (std::vector<std::string>{"KeldoMirvo SendDataToWin", "KeldoMyToDo SendDataToWin",
                                                                 "Download SetUserConfig zero",
                                                                 "KeldoMyToDo Online localhost|7891",
                                                                 "KeldoMirvo Online localhost|7891"}));
    EXPECT_EQ(Destroy(), 0);
}

// Two configurations naming one library file: both are loaded and told the
// home folder, the table keeps the first, which alone is told of the end.
// A mass-data plug-in without its exports is logged at each call.
TEST_F(MsgManager, TheFirstLibraryOfANameKeepsItAndMissingExportsAreLogged) {
    home.AddPlugin("first", "first", "KeldoMirvo.dll", "libKeldoMirvo.so");
    home.AddPlugin("second", "second", "KeldoMirvo.dll", "libKeldoMirvo.so");
    home.AddPlugin("third", "third", "KeldoMassData.dll", "bare/libKeldoMassData.so");
    // A library without InitResource is logged and stays.
    home.AddPlugin("fourth", "fourth", "KeldoOther.dll", "../guide/libguidepage.so");
    UseEngine(false);
    ASSERT_TRUE(Start()) << home.Log();
    ASSERT_TRUE(Eventually([&] { return home.Calls().size() >= 3; }, kWaitMs)) << home.Log();
    ASSERT_TRUE(Send(5, ""));
    EXPECT_EQ(LogCount("[Info] [src/config/MsgManagerConfig] ["), 2u) << home.Log();
    EXPECT_EQ(LogCount("} GetProcAddress [InitResource] failed, LastError is ["), 1u) << home.Log();
    const std::string plugins = home.Path("plugins/");
    EXPECT_EQ(home.CallsWithFolders(),
              (std::vector<std::string>{"KeldoMirvo " + plugins + "first InitResource " + home.Path(),
                                        "KeldoMirvo " + plugins + "second InitResource " + home.Path(),
                                        "KeldoMassData " + plugins + "third InitResource " + home.Path()}));
    ASSERT_TRUE(Send(2224, "h:1"));
    ASSERT_TRUE(Send(6130, "anna"));
    ASSERT_TRUE(Send(6131, "word"));
    EXPECT_EQ(LogCount("[Error] [src/utils/MassDataUtils] ["), 2u) << home.Log();
    EXPECT_EQ(LogCount("} GetProcAddress [SetUserName] failed, LastError is ["), 2u) << home.Log();
    EXPECT_EQ(Destroy(), 0);
    const std::vector<std::string> calls = home.CallsWithFolders();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()),
              (std::vector<std::string>{"KeldoMirvo " + plugins + "first Online h|1",
                                        "KeldoMassData " + plugins + "third OnResourceDestroy",
                                        "KeldoMirvo " + plugins + "first OnResourceDestroy"}));
}

// A configuration whose name or library would lead the load out of its
// plug-in folder is refused with a log line; nothing of it is loaded.
TEST_F(MsgManager, LibraryPathsThatLeaveThePluginFolderAreRefused) {
    TempDir outside;
    fs::copy_file(msgtest::kModules + "/libKeldoMirvo.so", outside / "libKeldoMirvo.so");
    home.AddPlugin("updir", "updir", "../../KeldoMirvo.dll", "");
    home.AddPlugin("upname", "..", "KeldoMirvo.dll", "");
    home.AddPlugin("absolute", "absolute", outside / "KeldoMirvo.dll", "");
    home.AddPlugin("link", "link", "KeldoMirvo.dll", "");
    fs::create_directories(home.Path("plugins/link"));
    fs::create_symlink(outside / "libKeldoMirvo.so", home.Path("plugins/link/libKeldoMirvo.so"));
    // A sub-folder of its own folder is fine.
    home.AddPlugin("inner", "inner", "lib/KeldoMyToDo.dll", "libKeldoMyToDo.so");
    UseEngine(false);
    ASSERT_TRUE(Start()) << home.Log();
    ASSERT_TRUE(Eventually([&] { return !home.Calls().empty(); }, kWaitMs)) << home.Log();
    ASSERT_TRUE(Send(2224, "h:1"));
    EXPECT_EQ(home.Calls(), std::vector<std::string>{"KeldoMyToDo InitResource " + home.Path()});
    EXPECT_EQ(LogCount("] refused: it leads outside its folder"), 4u) << home.Log();
    EXPECT_NE(home.Log().find("plug-in library [plugins/updir/../../KeldoMirvo.dll] refused"), std::string::npos);
    EXPECT_EQ(Destroy(), 0);
}

// A load thread held past the wait: the record waits 10 s, logs it and is
// handled with what is loaded (the mass-data plug-in before the held one);
// the end waits 1 s, logs both lines, tells only the libraries the thread
// is not in, and ends with 0.
TEST_F(MsgManager, AHeldLoadThreadIsWaitedForAndLeftToTheEnd) {
    home.AddAllPlugins();
    UseEngine(false);
    WriteAll(home.Path("hold-KeldoMirvo"), "");
    ASSERT_TRUE(Start()) << home.Log();
    ASSERT_TRUE(Eventually([&] { return home.Calls().size() >= 2; }, kWaitMs)) << home.Log();
    ASSERT_TRUE(Send(6131, "word"));
    EXPECT_EQ(LogCount("[Info] [src/MsgManagerHideDlg] ["), 1u) << home.Log();
    EXPECT_EQ(LogCount("} wait dll loaded failed\r\n"), 1u) << home.Log();
    EXPECT_EQ(home.Calls(), (std::vector<std::string>{"KeldoMassData InitResource " + home.Path(),
                                                      "KeldoMirvo InitResource " + home.Path(),
                                                      "KeldoMassData DownloadHotWords word"}));
    EXPECT_EQ(Destroy(), 0);
    const std::string log = home.Log();
    const size_t begin = log.find("} wait load dll thread exit failed,begin to kill\r\n");
    const size_t end = log.find("} wait load dll thread exit failed,end kill\r\n");
    EXPECT_NE(begin, std::string::npos) << log;
    EXPECT_NE(end, std::string::npos) << log;
    EXPECT_LT(begin, end);
    EXPECT_EQ(LogCount("[Error] [src/config/MsgManagerConfig] ["), 2u) << log;
    EXPECT_EQ(home.CallsAfter(3), std::vector<std::string>{"KeldoMassData OnResourceDestroy"});
}

// The host ends with the program that started it.
TEST_F(MsgManager, EndsWithItsParent) {
    UseEngine(false);
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    PipedChild parent;
    ASSERT_TRUE(parent.Start({kProcHelper, "middle", home.Path("KeldoMsgManager")}));
    const pid_t host = static_cast<pid_t>(atoi(parent.ReadLine(kWaitMs).c_str()));
    ASSERT_GT(host, 0);
    ASSERT_TRUE(Eventually([] { return plat::FindWindow(kClass, nullptr) != 0; }, kWaitMs)) << home.Log();
    ASSERT_TRUE(parent.proc.Terminate());
    ASSERT_EQ(parent.proc.Wait(kWaitMs), plat::WaitResult::kSignalled);
    int status = -1;
    pid_t ended = 0;
    Eventually([&] { return (ended = waitpid(host, &status, WNOHANG)) != 0; }, kWaitMs);
    if (ended != host) kill(host, SIGKILL);
    ASSERT_EQ(ended, host);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(home.Log().find("} Parent process is exiting, Will exit this process soon. " + home.Path("KeldoMsgManager")),
              std::string::npos)
        << home.Log();
}
