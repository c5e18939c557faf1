// The browser hand-over without a browser: the npKeldoNpapi and KeldoActive
// objects hand requests to the assistant's double through the real core,
// with the waits driven through their seam.
#include <gtest/gtest.h>

#include <unistd.h>

#include "HandoverFixture.h"
#include "KeldoActive/CKeldoActiveCtrl.h"
#include "npKeldoNpapi/ScriptablePluginObject.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/WindowMessage.h"

using handovertest::HandoverFixture;
using handovertest::OwnWindow;
using nlohmann::json;

namespace {

// A message of ours that the window answers only after every message that
// reached it before.
constexpr uint32_t kMarker = 0x7777;

// Hands one text over through a fresh npKeldoNpapi object. Invoke's own return value says that the
// method was known, and the result holds the outcome. The result starts as JSON null, so anything
// but a plain true, null included, comes back as false.
bool Click(const std::string& text) {
    ScriptablePluginObject object;
    json result;
    EXPECT_TRUE(object.Invoke("ClickLanunchExe", json::array({text}), &result));
    return result == true;
}

// TEST_F takes the suite's name from the class, so this empty subclass gives the shared fixture
// the name of these tests.
class BrowserHandoverTest : public HandoverFixture {};

}  // namespace

TEST_F(BrowserHandoverTest, AnEmptyTextWritesAnEmptyFileAndStartsTheAssistant) {
    // Script writes these fields over the default ones into the double's script file, so it has to
    // run before the click that starts the double.
    Script({{"windows", false}});
    // The assistant keeps running without a window: ten polls, then on.
    waits.onWait = [](plat::ChildProcess&, int) { return false; };
    EXPECT_TRUE(Click(""));
    // Nothing waited for the double: its record comes when it has started.
    ASSERT_TRUE(Eventually([&] { return Starts().size() == 1; }, kProcessEndMs));
    // The double's record holds the request as hex digits, so an empty file shows as an empty
    // text.
    EXPECT_EQ(Starts()[0]["request"], "");
    EXPECT_EQ(ReadAll(requestDir + "Fcookiefile"), "");
    int polls = 0;
    // Counts the 500 ms waits alone. The looks for the window and any wait of another length are
    // in the same list and must not add to the sum.
    for (const std::string& call : waits.calls) polls += call == "wait 500";
    EXPECT_EQ(polls, 10);
}

// Each way of having no program must be noticed before anything is written, waited for or started,
// by both objects.
TEST_F(BrowserHandoverTest, APathThatNamesNoProgramFailsWithNoFileAndNoStart) {
    std::filesystem::create_directories(dir / "a folder");
    struct Case {
        const char* what;
        // Puts the registry value into the state under test. It runs inside the loop, since each
        // case overwrites what the one before it left there.
        std::function<void()> set;
    } cases[] = {
        {"a folder", [&] { SetPath(dir / "a folder"); }},
        {"nothing", [&] { SetPath(dir / "no such program"); }},
        {"empty", [&] { SetPath(""); }},
        {"missing", [&] { store().DeleteValue(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_FALSE(Click("{'url':'http://a/b.zip'}"));
        CKeldoActiveCtrl ctrl;
        EXPECT_EQ(ctrl.ClickLanunchExe(u"x"), StdString(u"failed"));
        EXPECT_EQ(ctrl.ClickLanunchExeForBatch(u"<root/>"), StdString(u"failed"));
        // Exists uses lstat, so even a dangling link under the name would count as a file left
        // behind.
        EXPECT_FALSE(Exists(requestDir + "Fcookiefile"));
        EXPECT_FALSE(Exists(requestDir + "IEcookiefile"));
        EXPECT_FALSE(Exists(requestDir + "IEbatchfile.xml"));
    }
    // Checked once after the loop, as both records add up over the rounds. No entry in the waits
    // means that the calls failed before the first pause or look for the window.
    EXPECT_TRUE(Starts().empty());
    EXPECT_TRUE(waits.calls.empty());
}

TEST_F(BrowserHandoverTest, EachMethodWritesItsFileAndTailWithBlanksKeptInOneArgument) {
    // A running assistant: each start is a second instance that hands the
    // file to it and ends with -1.
    OwnWindow wisp;
    // The fixture's default look for the assistant is the real one, so a window of this class and
    // title is enough to make the core take the assistant for running.
    ASSERT_TRUE(wisp.Create(u"KeldoWisp", u"KeldoWisp", true));
    struct Case {
        const char* method;
        std::function<std::string()> call;
        std::string file;
        // The arguments expected after the file's path, each as an argument of its own.
        std::vector<std::string> tail;
        // True where the call pauses for 200 ms before it writes its file.
        bool paused;
        uint64_t code;  // of the copy-data the assistant was handed
    } cases[] = {
        {"npKeldoNpapi ClickLanunchExe", [] { return Click("one") ? "true" : "false"; }, "Fcookiefile", {}, false, 1},
        {"npKeldoNpapi ClickLanunchExeForBatch",
         [] {
             ScriptablePluginObject object;
             json result;
             object.Invoke("ClickLanunchExeForBatch", json::array({"<root/>"}), &result);
             return result.dump();
         },
         "Foxbatchfile.xml", {"batch", "true"}, false, 1132},
        {"KeldoActive ClickLanunchExe", [] { return SysText(CKeldoActiveCtrl().ClickLanunchExe(u"one")); },
         "IEcookiefile", {"false"}, true, 1},
        {"KeldoActive LaunchDownLoadExe", [] { return SysText(CKeldoActiveCtrl().LaunchDownLoadExe(u"one")); },
         "IEcookiefile", {"false"}, true, 1},
        {"KeldoActive ClickLanunchExeForBatch",
         [] { return SysText(CKeldoActiveCtrl().ClickLanunchExeForBatch(u"<root/>")); }, "IEbatchfile.xml",
         {"batch", "true"}, false, 1132},
    };
    // Runs parallel to cases: entry i is the answer of case i. The npKeldoNpapi object answers
    // with a boolean, written here as text, and KeldoActive with a word.
    const std::vector<std::string> success = {"true", "true", "success", "success", "success"};
    size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        waits.calls.clear();
        // Two cases share IEcookiefile. Without the removal the second would find the first one's
        // file during its pause, and the check of the order would fail.
        std::filesystem::remove(requestDir + c.file);
        // Starts as true so that a paused case whose pause never comes fails below instead of
        // passing unnoticed.
        bool fileBeforePause = true;
        waits.onPause = [&](int) { fileBeforePause = Exists(requestDir + c.file); };
        EXPECT_EQ(c.call(), success[i]);
        // The starts are not cleared between rounds, so case i finds i + 1 of them. No polling is
        // needed, because the default wait lasts until the second instance has ended.
        ASSERT_EQ(Starts().size(), i + 1);
        const json start = Starts()[i];
        // The path has to arrive as one argument despite its blanks. For the npKeldoNpapi batch
        // call the list is the path of Foxbatchfile.xml, "batch" and "true".
        std::vector<std::string> argv{requestDir + c.file};
        argv.insert(argv.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(start["argv"].get<std::vector<std::string>>(), argv);
        EXPECT_EQ(start["role"], "second");
        // A running assistant: one wait of up to 10 s for the second instance.
        std::vector<std::string> expected{"find", "wait 10000"};
        // The pause comes before the look for the window, which gives "pause 200", "find", "wait
        // 10000".
        if (c.paused) expected.insert(expected.begin(), "pause 200");
        EXPECT_EQ(waits.calls, expected);
        if (c.paused) {
            EXPECT_FALSE(fileBeforePause);
        }
        // What the second instance handed to the running window.
        ASSERT_TRUE(Eventually([&] { return wisp.Messages().size() == i + 1; }, kProcessEndMs));
        const plat::WindowMessage m = wisp.Messages()[i];
        EXPECT_TRUE(m.copyData);
        EXPECT_EQ(m.wParam, c.code);
        EXPECT_EQ(m.dwData, 1u);
        // The copy-data carries the path of the request file as UTF-16 bytes, not the request
        // itself.
        EXPECT_EQ(m.data, Utf16ToBytes(Utf8ToWString(requestDir + c.file)));
        ++i;
    }
    // Guards the test's own premise: if the fixture's folders lost their blanks, the argument
    // checks above would still pass but prove nothing about blanks.
    EXPECT_NE(requestDir.find(' '), std::string::npos);
    EXPECT_NE(program.find(' '), std::string::npos);

    // The assistant's window is asked to come to the front.
    CKeldoActiveCtrl().OnKeldoWispSetShowForBrowser();
    EXPECT_TRUE(wisp.WaitFor(plat::kRaiseWindowMessage));
}

// The calls take their answer from the second instance's exit code. An end with -1 is seen as 255,
// its low eight bits, and is the one code here that means success.
TEST_F(BrowserHandoverTest, ASecondInstancesExitCodeDecidesAndOnlySuccessTouchesTheFrame) {
    OwnWindow wisp, frame;
    ASSERT_TRUE(wisp.Create(u"KeldoWisp", u"KeldoWisp", true));
    ASSERT_TRUE(frame.Create(u"KeldoWispFrame", u"KeldoDownloadFrameForBrowser", true));
    // The order matters: the frame's messages add up over the rounds, so the successful case must
    // come last, or the failing ones would see its messages.
    struct Case {
        json script;
        bool success;
    } cases[] = {
        {json{{"exit", 254}}, false},  // another instance has no window yet
        {json{{"exit", 253}}, false},  // its start-up check refused
        {json::object(), true},        // handed to the running one: 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.dump());
        Script(c.script);
        EXPECT_EQ(Click("{'url':'http://a/b.zip'}"), c.success);
        CKeldoActiveCtrl ctrl;
        EXPECT_EQ(ctrl.ClickLanunchExe(u"x"), StdString(c.success ? u"success" : u"failed"));
        // The two KeldoActive methods word a failure differently: "failed" from ClickLanunchExe,
        // "fail" from LaunchDownLoadExe.
        EXPECT_EQ(ctrl.LaunchDownLoadExe(u"x"), StdString(c.success ? u"success" : u"fail"));
        // Sent so that whatever was posted to the frame before it has been recorded by the time it
        // returns. Without it the checks for no message could simply be too early.
        plat::SendMessage(frame.Handle(), kMarker, 0, 0);
        EXPECT_EQ(frame.Received(WISP_MSG_FRAME_FRONT), c.success);
        EXPECT_EQ(frame.Received(plat::kRaiseWindowMessage), c.success);
    }
    for (const auto& m : frame.Messages())
        if (m.msg == WISP_MSG_FRAME_FRONT) {
            // The message is expected with both parameters at 0, which makes their sum 0.
            EXPECT_EQ(m.wParam + static_cast<uint64_t>(m.lParam), 0u);
        }
}

TEST_F(BrowserHandoverTest, TheFrameIsBroughtToTheFrontOnlyWhenItShows) {
    // The first instance opens its frame, then its window, and stays.
    WaitForTheDoublesWindow();
    struct Case {
        const char* frame;
        bool fronted;
    } cases[] = {{"shown", true}, {"hidden", false}, {"none", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // The first instance of the round before stays until it is told to end, so it is stopped
        // here. On the first round there are no starts and nothing happens.
        for (const json& start : Starts())
            if (start["role"] == "first") kill(start["pid"].get<pid_t>(), SIGTERM);
        // The old window has to be gone first. Otherwise the next click would find a running
        // assistant and the new process would be a second instance.
        ASSERT_TRUE(Eventually([] { return plat::FindWindow(u"KeldoWisp", nullptr) == 0; }, kProcessEndMs));
        // An "open" line left from the last round would end the wait for the new window too early,
        // and old posts would be taken for new ones.
        std::filesystem::remove(recordDir + "/messages.jsonl");
        Script({{"frame", c.frame}});
        EXPECT_TRUE(Click("{'url':'http://a/b.zip'}"));
        EXPECT_EQ(waits.calls.back(), "wait 200");  // the window came at the first poll
        waits.calls.clear();
        // With no frame there is no window to send the marker to, so the successful click is all
        // this round checks.
        if (std::string(c.frame) == "none") continue;
        // Looked up by title alone, with any class accepted.
        plat::WindowHandle frameWindow = plat::FindWindow(nullptr, u"KeldoDownloadFrameForBrowser");
        ASSERT_NE(frameWindow, 0u);
        ASSERT_TRUE(plat::SendMessage(frameWindow, kMarker, 0, 0));
        // The frame lives in the double's process and its lines reach the record with a delay.
        // Once the marker's line, "send msg=30583" for 0x7777, is there, the earlier messages are
        // there too, and a line not found was not received.
        ASSERT_TRUE(Eventually([&] {
            for (const std::string& line : WindowLines("frame"))
                if (line.rfind("send msg=" + std::to_string(kMarker), 0) == 0) return true;
            return false;
        }, kProcessEndMs));
        const std::vector<std::string> lines = WindowLines("frame");
        // Compares whole lines, so the zero parameters are part of the check.
        auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
        EXPECT_EQ(has("post msg=2327 w=0 l=0"), c.fronted);
        EXPECT_EQ(has("post msg=" + std::to_string(plat::kRaiseWindowMessage) + " w=0 l=0"), c.fronted);
    }
}

// The double opens no window here, so the looks see just what onFind answers, and the waits return
// at once as if the process were still running.
TEST_F(BrowserHandoverTest, AWindowFirstSeenAtTheThirdPollEndsThePolling) {
    Script({{"windows", false}});
    waits.onWait = [](plat::ChildProcess&, int) { return false; };
    // Look 1 is the one before the start; looks 2 to 4 follow the polls.
    waits.onFind = [](int n) { return n == 4 ? plat::WindowHandle{4242} : plat::WindowHandle{0}; };
    EXPECT_TRUE(Click("{'url':'http://a/b.zip'}"));
    // Looks 1 to 3 answer 0 and look 4 answers 4242, which gives three waits of 500 ms instead of
    // ten. The wait of 200 ms follows once a window is found.
    EXPECT_EQ(waits.calls, (std::vector<std::string>{"find", "wait 500", "find", "wait 500", "find", "wait 500",
                                                      "find", "wait 200"}));
    // The scripted waits did not wait for the double, so its record may come after the click has
    // returned.
    ASSERT_TRUE(Eventually([&] { return Starts().size() == 1; }, kProcessEndMs));
}

// When the process cannot be started, the program goes to the shell executor, and if that refuses,
// to the "open with" dialog. The callers are told of success in all three cases.
TEST_F(BrowserHandoverTest, AProgramThatCannotBeStartedGoesToTheDesktopAndStillSucceeds) {
    // A file that is there but cannot be run.
    const std::string plain = programDir + "/KeldoWisp.exe";
    std::ofstream(plain) << "not a program";
    chmod(plain.c_str(), 0644);
    SetPath(plain);
    plat::RecordingShellExecutor shell;
    plat::ScriptedDesktopDialog dialog;
    // The executor and the dialog are installed for the whole process but live on this test's
    // stack, so they must be taken out again before the test ends.
    plat::SetShellExecutor(&shell);
    plat::SetDesktopDialog(&dialog);
    struct Case {
        int shellAnswer;
        bool openWith;
    } cases[] = {{plat::kShellOk, false}, {plat::kShellNoAssociation, true}, {plat::kShellAccessDenied, true}};
    // The dialog's list is not cleared between rounds, so this is a running total: 0 after the
    // first case, 2 after the second, 4 after the third.
    size_t openWiths = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shellAnswer);
        shell.Clear();
        // Two answers are queued because each round makes two calls, one through each object.
        shell.PushResult(c.shellAnswer);
        shell.PushResult(c.shellAnswer);
        EXPECT_TRUE(Click("one"));
        EXPECT_EQ(CKeldoActiveCtrl().LaunchDownLoadExe(u"one"), StdString(u"success"));
        const auto calls = shell.Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_TRUE(calls[0].program);
        EXPECT_EQ(calls[0].target, plain);
        EXPECT_EQ(calls[0].args, std::vector<std::string>{requestDir + "Fcookiefile"});
        // The working folder is the program's own folder with the separator kept at its end.
        EXPECT_EQ(calls[0].workDir, programDir + "/");
        EXPECT_EQ(calls[1].args, std::vector<std::string>{requestDir + "IEcookiefile"});
        if (c.openWith) openWiths += 2;
        EXPECT_EQ(dialog.OpenWithPaths().size(), openWiths);
    }
    for (const std::string& path : dialog.OpenWithPaths()) EXPECT_EQ(path, plain);
    plat::SetShellExecutor(nullptr);
    plat::SetDesktopDialog(nullptr);
}

TEST(ShellOpenFolder, IsTheProgramsFolderWithItsSeparator) {
    EXPECT_EQ(ShellOpenFolder("/opt/keldo/KeldoWisp"), "/opt/keldo/");
    // Separators at the end are dropped before the last name is cut off, so the answer is the same
    // as without them.
    EXPECT_EQ(ShellOpenFolder("/opt/keldo/KeldoWisp//"), "/opt/keldo/");
    EXPECT_EQ(ShellOpenFolder("C:\\Keldo\\KeldoWisp.exe"), "C:\\Keldo\\");
    // A program directly under the root gives an empty text, not "/", just like a bare name
    // without a folder.
    EXPECT_EQ(ShellOpenFolder("/KeldoWisp"), "");
    EXPECT_EQ(ShellOpenFolder("KeldoWisp"), "");
}

TEST_F(BrowserHandoverTest, TextsArriveInGbkWithCrLf) {
    OwnWindow wisp;
    ASSERT_TRUE(wisp.Create(u"KeldoWisp", u"KeldoWisp", true));
    struct Case {
        const char* what;
        std::u16string text;
        // The expected file, byte for byte. Each line feed gains a carriage return, even after one
        // that is already there, so "\r\n" becomes "\r\r\n". A character GBK lacks gives one
        // question mark for each UTF-16 unit: one for U+0E01, two for U+1F600, which is a
        // surrogate pair.
        std::string bytes;
    } cases[] = {
        {"Chinese on two lines", u"{'title':'中文'}\n第二行\n", "{'title':'\xd6\xd0\xce\xc4'}\r\n\xb5\xda\xb6\xfe\xd0\xd0\r\n"},
        {"a carriage return of its own stays", u"a\r\nb", "a\r\r\nb"},
        {"characters GBK lacks", u"a\u0E01b\U0001F600c", "a?b??c"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From UTF-8 (npKeldoNpapi) and from UTF-16 (KeldoActive).
        EXPECT_TRUE(Click(WStringToUtf8(c.text)));
        EXPECT_EQ(CKeldoActiveCtrl().ClickLanunchExe(StdString(c.text)), StdString(u"success"));
        ASSERT_EQ(Starts().size(), n + 2);
        // Compared as hex because GBK bytes are not valid UTF-8 and could not stand in a JSON text
        // as they are. Start n is the npKeldoNpapi one, n + 1 the KeldoActive one.
        EXPECT_EQ(Starts()[n]["request"], BytesToHex(c.bytes));
        EXPECT_EQ(Starts()[n + 1]["request"], BytesToHex(c.bytes));
        n += 2;
    }
}

TEST_F(BrowserHandoverTest, ALinkPlantedUnderARequestFilesNameIsReplacedNotWrittenThrough) {
    OwnWindow wisp;
    ASSERT_TRUE(wisp.Create(u"KeldoWisp", u"KeldoWisp", true));
    // The fixture makes the runtime folder but not the request folder below it. This call has to
    // come first, as the links need that folder to be there.
    ASSERT_FALSE(GetRequestFolder().empty());
    const std::string target = dir / "someone else's file";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), (requestDir + "Fcookiefile").c_str()), 0);
    // A link to nothing is a case of its own: writing through it would create the file it names,
    // which the check for "nothing there" below would notice.
    ASSERT_EQ(symlink((dir / "nothing there").c_str(), (requestDir + "IEcookiefile").c_str()), 0);
    EXPECT_TRUE(Click("request"));
    EXPECT_EQ(CKeldoActiveCtrl().ClickLanunchExe(u"request"), StdString(u"success"));
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_FALSE(Exists(dir / "nothing there"));
    for (const char* name : {"Fcookiefile", "IEcookiefile"}) {
        struct stat st {};
        // lstat looks at the name itself. With stat, a link left in place would pass for the
        // regular file it points to.
        ASSERT_EQ(lstat((requestDir + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(ReadAll(requestDir + name), "request");
    }
    // The folder is the user's own.
    struct stat st {};
    ASSERT_EQ(stat(requestDir.c_str(), &st), 0);
    // The mask keeps the permission bits: the owner has full access, group and others have none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(BrowserHandoverTest, KeldoActiveVersionJoinAndTheOutdatedVersionBox) {
    CKeldoActiveCtrl ctrl;
    // SetUp deletes the whole key, so no version is stored yet and the answer is an empty text.
    EXPECT_EQ(ctrl.GetVersion(), StdString());
    SetVersion("2.1.0.3");
    EXPECT_EQ(ctrl.GetVersion(), StdString(u"2.1.0.3"));
    EXPECT_EQ(ctrl.ConcatString(u"", u""), StdString());
    EXPECT_EQ(ctrl.ConcatString(u"lib", u"http://a/"), StdString(u"libhttp://a/"));

    // No program at the path: the box speaks the installation's language.
    SetPath(programDir + "/gone");
    plat::ScriptedDesktopDialog dialog;
    plat::SetDesktopDialog(&dialog);
    struct Case {
        const char* config;  // null: no config.xml
        // The language must match "zh_cn" exactly. "ZH_CN" and an absent config.xml both give the
        // English box.
        bool chinese;
    } cases[] = {{"zh_cn", true}, {"en_us", false}, {"ZH_CN", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no config.xml");
        // Takes away the last round's file, without which the null case would still read a
        // language.
        std::filesystem::remove(programDir + "/config.xml");
        if (c.config)
            std::ofstream(programDir + "/config.xml")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><language value=\"" << c.config
                << "\"/></config>";
        const size_t before = dialog.Boxes().size();
        EXPECT_EQ(ctrl.LaunchDownLoadExe(u"x"), StdString(u"fail"));
        ASSERT_EQ(dialog.Boxes().size(), before + 1);
        const auto box = dialog.Boxes().back();
        EXPECT_EQ(box.title, StdString(c.chinese ? u"提示" : u"Information"));
        EXPECT_EQ(box.text, StdString(c.chinese ? u"您当前运行的Keldo Vell版本过低，请退出重试或下载最新版本。"
                                                : u"The Keldo Vell you are running is not in the latest version. "
                                                  u"Exit and retry or download the latest version."));
        EXPECT_EQ(box.style, plat::kMbOk);
    }
    // ClickLanunchExe tells nobody.
    EXPECT_EQ(ctrl.ClickLanunchExe(u"x"), StdString(u"failed"));
    // One box for each of the four rounds, so the ClickLanunchExe call just before added none.
    EXPECT_EQ(dialog.Boxes().size(), 4u);
    plat::SetDesktopDialog(nullptr);
    EXPECT_TRUE(Starts().empty());
}

TEST_F(BrowserHandoverTest, TheNpapiObjectsArgumentsVersionCallbackAndDefaultCall) {
    ScriptablePluginObject object;
    json result;
    // Any other number of arguments answers true and starts nothing.
    for (const json& args : {json::array(), json::array({"a", "b"}), json()}) {
        SCOPED_TRACE(args.dump());
        for (const char* name : {"ClickLanunchExe", "ClickLanunchExeForBatch"}) {
            ASSERT_TRUE(object.Invoke(name, args, &result));
            EXPECT_EQ(result, true);
        }
    }
    // A request that is not a text is refused.
    for (const json& arg : {json(5), json(nullptr), json::object(), json::array()}) {
        // Each value is wrapped as the single argument, so the count is right and the refusal
        // comes from its type.
        ASSERT_TRUE(object.Invoke("ClickLanunchExe", json::array({arg}), &result));
        EXPECT_EQ(result, false) << arg.dump();
    }
    EXPECT_TRUE(Starts().empty());

    // Greater than the reference label, byte by byte.
    const std::string reference = ScriptablePluginObject::kReferenceVersion;
    // The comparison is of text, not of version numbers. A longer text that begins with the
    // reference is greater, and a mere beginning of it is not. The last case needs unsigned bytes:
    // 0xE7 is 231 and above any digit, but as a signed char it would be negative.
    struct Case {
        std::string version;
        bool newer;
    } versions[] = {{"", false}, {reference, false}, {reference + ".1", true}, {"0.9", false},
                    {"2", true}, {reference.substr(0, 3), false}, {"\xe7\x89\x88", true}};
    for (const Case& c : versions) {
        SetVersion(c.version);
        ASSERT_TRUE(object.Invoke("GetVersion", json::array({"ignored"}), &result));
        EXPECT_EQ(result, c.newer) << c.version;
    }
    // A value that is absent altogether must answer like the empty version.
    store().DeleteValue(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue);
    ASSERT_TRUE(object.Invoke("GetVersion", json::array(), &result));
    EXPECT_EQ(result, false);

    // jsCallbackFun keeps its first object; it cannot be read.
    EXPECT_TRUE(object.HasProperty("jsCallbackFun"));
    // A value that is not an object is refused and leaves the callback null, so the first real
    // object can still be taken.
    EXPECT_FALSE(object.SetProperty("jsCallbackFun", json("not an object")));
    EXPECT_TRUE(object.CallbackObject().is_null());
    EXPECT_TRUE(object.SetProperty("jsCallbackFun", json{{"first", 1}}));
    // The second object is accepted as far as the caller can tell, but the first one stays in
    // place.
    EXPECT_TRUE(object.SetProperty("jsCallbackFun", json{{"second", 2}}));
    EXPECT_EQ(object.CallbackObject(), (json{{"first", 1}}));
    EXPECT_FALSE(object.GetProperty("jsCallbackFun", &result));
    EXPECT_FALSE(object.SetProperty("other", json::object()));

    EXPECT_TRUE(object.InvokeDefault(json::array({1, 2}), &result));
    EXPECT_EQ(result, "default method return val");
    // LaunchDownLoadExe belongs to KeldoActive. Here the name is unknown, so Invoke itself answers
    // false, unlike a refused request, where it answers true with a false result.
    EXPECT_FALSE(object.HasMethod("LaunchDownLoadExe"));
    EXPECT_FALSE(object.Invoke("LaunchDownLoadExe", json::array({"x"}), &result));
    EXPECT_TRUE(Starts().empty());
}
