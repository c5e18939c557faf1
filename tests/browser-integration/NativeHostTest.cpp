// The host program npKeldoNpapi as a browser runs it: native messages on
// its standard input and output, and the keldowisp: route.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "HandoverFixture.h"
#include "npKeldoNpapi/NativeHost.h"
#include "npKeldoNpapi/NativeMessage.h"
#include "platform/PlatFile.h"

using handovertest::HandoverFixture;
using handovertest::OwnWindow;
using nlohmann::json;

namespace {

const std::string kHost = KELDO_BIN_DIR "/npKeldoNpapi";

// A native message is a four-byte length in the machine's own byte order followed by that many
// bytes of JSON, so the length counts UTF-8 bytes and not characters.
std::string Frame(const std::string& body) {
    const uint32_t length = static_cast<uint32_t>(body.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

// The length alone, for messages whose announced length must differ from the body that follows.
std::string Head(uint32_t length) {
    return std::string(reinterpret_cast<const char*>(&length), 4);
}

// The code stays 999, which no process can end with, when the host was not started or did not end
// in time, so a check for any real status then fails.
struct HostRun {
    std::string output;
    unsigned int code = 999;
};

// The host started as a browser starts it, given input and then the end of
// it; everything it wrote to its standard output.
HostRun RunHost(const std::string& input, const std::vector<std::string>& args = {"chrome-extension://test/"}) {
    HostRun run;
    int in[2], out[2];
    // Close-on-exec keeps the test's own pipe ends out of the host. If the host inherited in[1],
    // its input would stay open after the test closed its end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return run;
    plat::ChildProcess host;
    plat::SpawnOptions options;
    options.stdinFd = in[0];
    options.stdoutFd = out[1];
    std::vector<std::string> argv{kHost};
    argv.insert(argv.end(), args.begin(), args.end());
    const bool started = host.Start(argv, options);
    // The test's copies of the host's ends must go before the reading starts: while out[1] is open
    // here, read never reports the end of the output.
    close(in[0]);
    close(out[1]);
    if (started) plat::WriteAllFd(in[1], input.data(), input.size());
    // This is the end of input the host waits for, as when a browser closes the port.
    close(in[1]);
    char buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (started && host.Wait(kProcessEndMs) == plat::WaitResult::kSignalled) host.GetExitCode(&run.code);
    return run;
}

// The answers in the host's output, in order.
std::vector<json> Answers(const std::string& output) {
    std::vector<json> answers;
    size_t at = 0;
    while (at + 4 <= output.size()) {
        uint32_t length = 0;
        memcpy(&length, output.data() + at, 4);
        // Text that is no JSON gives a discarded value instead of an exception, so a bad answer
        // fails the caller's checks and doesn't break off the reading.
        answers.push_back(json::parse(output.substr(at + 4, length), nullptr, false));
        at += 4 + length;
    }
    // Whole answers end exactly at the output's size. A body shorter than its length moves the
    // position past it, and one to three stray bytes leave it short.
    EXPECT_EQ(at, output.size()) << "a cut answer";
    return answers;
}

std::string Request(const std::string& object, const std::string& method, const json& args,
                    const std::string& origin = "http://127.0.0.1:8080") {
    return json{{"object", object}, {"method", method}, {"args", args}, {"origin", origin}}.dump();
}

class NativeHostTest : public HandoverFixture {};

}  // namespace

TEST_F(NativeHostTest, AnswersAreFramedExactlyAndTheHostEndsWithItsInput) {
    const HostRun run = RunHost(Frame(Request("npKeldoNpapi", "", json::array())) +
                                Frame(Request("KeldoActive", "ConcatString", json::array({"中", "b"}), "http://localhost")));
    // Input that ends between two messages is a normal end, with status 0.
    EXPECT_EQ(run.code, 0u);
    const std::string first = "{\"result\":\"default method return val\"}";
    // The literal is split because "\xadb" would be read as one hex escape. The answer is 17 bytes
    // long: 11 before the text, 3 for the Chinese character, 1 for b and 2 to close.
    const std::string second = "{\"result\":\"\xe4\xb8\xad" "b\"}";
    EXPECT_EQ(run.output, Head(static_cast<uint32_t>(first.size())) + first +
                              Head(static_cast<uint32_t>(second.size())) + second);
    EXPECT_EQ(RunHost("").output, "");
}

TEST_F(NativeHostTest, BadMessagesGetAnErrorAnswerAndStartNothing) {
    const std::string click = Request("npKeldoNpapi", "ClickLanunchExe", json::array({"{'url':'http://a/b.zip'}"}));
    struct Case {
        const char* what;
        std::string input;
        size_t answers;  // the last one an error
        // Status 1 where the framing itself fails, since the start of a next message can't be
        // found; status 0 where a whole frame was read and only its content was refused.
        unsigned int code;
    } cases[] = {
        {"a length over the bound", Head(static_cast<uint32_t>(kMaxNativeMessage + 1)) + click, 1, 1},
        {"a length cut short", click.substr(0, 2), 1, 1},
        {"a message cut short", Head(static_cast<uint32_t>(click.size())) + click.substr(0, 10), 1, 1},
        {"not JSON", Frame("{'object': 1"), 1, 0},
        {"JSON but no object", Frame("[\"npKeldoNpapi\", \"ClickLanunchExe\"]"), 1, 0},
        {"an unknown object", Frame(Request("npKeldoNpapiX", "ClickLanunchExe", json::array({"x"}))), 1, 0},
        {"an unknown npKeldoNpapi method", Frame(Request("npKeldoNpapi", "LaunchDownLoadExe", json::array({"x"}))), 1, 0},
        {"an unknown KeldoActive method", Frame(Request("KeldoActive", "GetVersions", json::array())), 1, 0},
        {"a KeldoActive text that is no text", Frame(Request("KeldoActive", "ClickLanunchExe", json::array({7}))), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = RunHost(c.input);
        EXPECT_EQ(run.code, c.code);
        const std::vector<json> answers = Answers(run.output);
        ASSERT_EQ(answers.size(), c.answers);
        EXPECT_TRUE(answers.back().contains("error")) << answers.back().dump();
        EXPECT_FALSE(answers.back().contains("result"));
    }
    // After a message it cannot read the host goes on with the next.
    const HostRun run = RunHost(Frame("not json") + Frame(Request("npKeldoNpapi", "GetVersion", json::array())));
    ASSERT_EQ(Answers(run.output).size(), 2u);
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(Answers(run.output)[1], (json{{"result", false}}));
    // Covers the cases above too, several of which carry a complete or partial click request.
    EXPECT_TRUE(Starts().empty());
}

TEST_F(NativeHostTest, OnlyTheExpectedPagesAndTheMenuHandRequestsOver) {
    OwnWindow wisp;
    ASSERT_TRUE(wisp.Create(u"KeldoWisp", u"KeldoWisp", true));
    std::filesystem::create_directories(programDir + "/appearance");
    std::ofstream(programDir + "/appearance/support.ini") << "# the support site\nsupportSiteHost=Docs.Example\n";
    // The loopback names pass with http only, with or without a numeric port. The support host
    // passes with https only, in any letter case and on any port, but not its subdomains. Hosts
    // that merely begin with or contain an allowed name are refused.
    struct Case {
        std::string origin;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8080", true}, {"http://127.0.0.1", true}, {"http://localhost:53000", true},
        {"http://LOCALHOST:1", true},    {"https://docs.example", true}, {"https://docs.example:8443", true},
        {"http://127.0.0.2:8080", false}, {"https://127.0.0.1", false}, {"http://127.0.0.1.evil.example", false},
        {"http://localhost@evil.example", false}, {"http://evil.example/http://127.0.0.1", false},
        {"http://docs.example", false}, {"https://sub.docs.example", false}, {"http://127.0.0.1:port", false},
        {"null", false}, {"", false}, {"chrome-extension://nhjkjdfajghbjijlippmaclhadjodgfm", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NativeHost::IsAllowedOrigin(c.origin), c.allowed) << c.origin;

    // A foreign page is refused with no start; the local server's page and
    // the menu entry hand over.
    const json args = json::array({"{'url':'http://a/b.zip'}"});
    // The last two messages have no origin: "menu" true doesn't open KeldoActive, and "menu" false
    // doesn't count as the menu.
    HostRun run = RunHost(Frame(Request("npKeldoNpapi", "ClickLanunchExe", args, "http://127.0.0.2:8080")) +
                          Frame(Request("KeldoActive", "ClickLanunchExeForBatch", args, "https://evil.example")) +
                          Frame(json{{"menu", true}, {"object", "KeldoActive"}, {"method", "ClickLanunchExe"},
                                     {"args", args}}.dump()) +
                          Frame(json{{"menu", false}, {"object", "npKeldoNpapi"}, {"method", "ClickLanunchExe"},
                                     {"args", args}}.dump()));
    for (const json& answer : Answers(run.output)) EXPECT_TRUE(answer.contains("error")) << answer.dump();
    // The loop above passes on an empty output, so the number of refusals is checked as well.
    EXPECT_EQ(Answers(run.output).size(), 4u);
    EXPECT_TRUE(Starts().empty());

    run = RunHost(Frame(Request("npKeldoNpapi", "ClickLanunchExe", args, "http://localhost:8080")) +
                  Frame(json{{"menu", true}, {"object", "npKeldoNpapi"}, {"method", "ClickLanunchExe"},
                             {"args", args}}.dump()));
    EXPECT_EQ(Answers(run.output), (std::vector<json>{json{{"result", true}}, json{{"result", true}}}));
    // Read once without waiting, so both starts must be on record when the host has ended.
    EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(NativeHostTest, AKeldowispAddressHandsOverItsDecodedPathAndAnswersNothing) {
    OwnWindow wisp;
    ASSERT_TRUE(wisp.Create(u"KeldoWisp", u"KeldoWisp", true));
    // The title in GBK: the address carries the same two characters as UTF-8, E4 B8 AD and E6 96
    // 87, and the request must hold D6 D0 and CE C4.
    const std::string gbk = "{'url':'http://a/b.zip','title':'\xd6\xd0\xce\xc4'}";
    for (const std::string& url :
         {std::string("keldowisp:%7B'url'%3A'http%3A%2F%2Fa%2Fb.zip'%2C'title'%3A'%E4%B8%AD%E6%96%87'%7D"),
          std::string("KeldoWisp://%7B'url':'http://a/b.zip','title':'%e4%b8%ad%e6%96%87'%7D?ignored#too")}) {
        SCOPED_TRACE(url);
        // The record grows with each address, so the new start is counted from here.
        const size_t before = Starts().size();
        const HostRun run = RunHost("", {"--url", url});
        EXPECT_EQ(run.code, 0u);
        EXPECT_EQ(run.output, "");
        ASSERT_EQ(Starts().size(), before + 1);
        // Both spellings must give the same bytes: the scheme's letter case, the slashes after it,
        // the case of the hex digits and everything from "?" on make no difference.
        EXPECT_EQ(Starts().back()["request"], BytesToHex(gbk));
        EXPECT_EQ(Starts().back()["argv"], json::array({requestDir + "Fcookiefile"}));
    }
    const HostRun other = RunHost("", {"--url", "http://127.0.0.1/%7B%7D"});
    EXPECT_EQ(other.code, 2u);
    // Still the two starts of the loop: an address of another scheme ends with status 2 and starts
    // nothing.
    EXPECT_EQ(Starts().size(), 2u);
}
