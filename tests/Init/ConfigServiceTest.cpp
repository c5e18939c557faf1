/*
 * Checks how the configuration and library path files are loaded into a SysParam, and how single
 * values and a changed port are written back. The tests write real files into a temporary folder,
 * mostly by editing one complete template, so that a case differs just in the elements it is
 * about. The fixture replaces the folder's write test with a flag and captures the log, since
 * several outcomes can be told apart only by their message. Port tests hold a listening socket to
 * force a move to another port.
 */
#include "Init/ConfigService.h"

#include <gtest/gtest.h>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "utils/HSocket.h"
#include "support/FreePort.h"
#include "support/LogCapture.h"

namespace {
// The optional settings here all differ from the defaults checked in OptionalElementsKeepDefaults,
// so a value that is not read shows up. The paths mix a backslash, missing and present end
// slashes, and one shortcut has no value. %PORT% must be replaced through WithPort before use.
const char* kFullConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config>"
    "<language value=\"zh_cn\"/><doc_root value=\"doc\\root\"/><server_port value=\"%PORT%\"/>"
    "<log_path value=\"log\"/><db_file value=\"db/\"/><mail_addr value=\"m@x.org\"/>"
    "<help_lib id=\"hid\" version=\"hv\"/>"
    "<shortcuts url=\"/index.cgi?a=1\"><shortcut value=\"/\"/><shortcut/><shortcut value=\"/home\"/></shortcuts>"
    "<max_note_num value=\"12\"/><max_bookmark_num value=\"34\"/><searchtype value=\"1\"/>"
    "<isnewpage value=\"0\"/><overtimelibsize value=\"5\"/><overtimedays value=\"9\"/>"
    "<oldconfigpath value=\"/old/\xE4\xB8\xAD\"/><isneedtip value=\"false\"/>"
    "<head_timeout value=\"3\"/><max_connections value=\"40\"/></config>";

// Holds a port in the listening state, with the server's own socket calls.
struct Listener {
    // The first failing call ends the chain and leaves ok false, so a test that depends on the
    // port being held should assert ok. fd has its initial value before this body runs, so the
    // destructor gets a defined handle even then.
    explicit Listener(int port) { ok = HSocket::CreateSocket(fd) && HSocket::Bind(fd, port) && HSocket::Listen(fd); }
    ~Listener() { HSocket::CloseSocket(fd); }
    SocketHandle fd = kInvalidSocket;
    bool ok = false;
};

std::string WithPort(const std::string& text, int port) {
    std::string s = text;
    // 6 is the length of "%PORT%". A text without the marker makes replace throw
    // std::out_of_range, which fails the test.
    s.replace(s.find("%PORT%"), 6, std::to_string(port));
    return s;
}

std::string Without(std::string text, const std::string& element) {
    // The blank after the name keeps a longer element name from matching. The cut runs to the next
    // "/>", so this suits elements without children; for a missing element erase throws
    // std::out_of_range.
    size_t a = text.find("<" + element + " ");
    size_t b = text.find("/>", a);
    return text.erase(a, b + 2 - a);
}

class ConfigServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the flag when it is called, so a test may change writable after SetUp.
        // It holds this, which is why TearDown has to take it out before the fixture is destroyed.
        ConfigService::SetWriteTestForTest([this](const std::string&) { return writable; });
    }
    void TearDown() override { ConfigService::SetWriteTestForTest(nullptr); }
    std::string ConfigPath() { return home / "config.xml"; }
    TempDir home;
    bool writable = true;
    LogCapture log;
};

TEST_F(ConfigServiceTest, LoadsEveryField) {
    int port = FreePort();
    WriteAll(ConfigPath(), WithPort(kFullConfig, port));
    // The middle entry has no value and must be left out, while the others come back with forward
    // slashes and one end slash: "C:\lib" becomes "C:/lib/" and "/x/y/" stays as it is.
    WriteAll(home / "LibPath.xml",
             "<config><library_path_list><library_path value=\"C:\\lib\"/><library_path/>"
             "<library_path value=\"/x/y/\"/></library_path_list></config>");
    SysParam p;
    ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "LibPath.xml"));
    EXPECT_FALSE(p.IsReadOnly());
    EXPECT_EQ(p.GetLanguage(), "zh_cn");
    // Folder values are normalised while loading: "doc\root" gains a forward slash in the middle
    // and one at the end, whereas "db/" below does not get a second one.
    EXPECT_EQ(p.GetDocRoot(), "doc/root/");
    EXPECT_EQ(p.GetServerPort(), port);
    EXPECT_EQ(p.GetLogPath(), "log/");
    EXPECT_EQ(p.GetDbFile(), "db/");
    EXPECT_EQ(p.GetMailAddr(), StdString(u"m@x.org"));
    EXPECT_EQ(p.GetHelpLibId(), StdString(u"hid"));
    EXPECT_EQ(p.GetHelpLibVersion(), StdString(u"hv"));
    EXPECT_EQ(p.GetShortcutUrl(), StdString(u"/index.cgi?a=1"));
    // The shortcut element without a value adds nothing, not even an empty string.
    EXPECT_EQ(p.GetShortcuts(), (std::set<StdString>{u"/", u"/home"}));
    EXPECT_EQ(p.GetMaxNoteNum(), 12);
    EXPECT_EQ(p.GetMaxBookmarkNum(), 34);
    EXPECT_TRUE(p.GetSearchType());
    EXPECT_FALSE(p.IsNewPage());
    EXPECT_EQ(p.GetOverTimeLibSize(), 5);
    EXPECT_EQ(p.GetOverTimeDays(), 9);
    EXPECT_EQ(p.GetOldConfigPath(), "/old/\xE4\xB8\xAD");
    EXPECT_FALSE(p.IsNeedTip());
    EXPECT_EQ(p.GetHeadTimeoutSeconds(), 3);
    EXPECT_EQ(p.GetMaxConnections(), 40);
    EXPECT_EQ(p.GetLibraryPaths(), (std::vector<std::string>{"C:/lib/", "/x/y/"}));
}

TEST_F(ConfigServiceTest, OptionalElementsKeepDefaults) {
    std::string text = WithPort(kFullConfig, FreePort());
    // These elements may be missing without making Load fail, unlike language or mail_addr in
    // StopsAtTheFirstFailingReader.
    for (const char* e :
         {"isnewpage", "overtimelibsize", "overtimedays", "oldconfigpath", "isneedtip", "head_timeout", "max_connections"})
        text = Without(text, e);
    WriteAll(ConfigPath(), text);
    SysParam p;
    // none.xml does not exist: a missing library path file must not make Load fail either.
    ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
    EXPECT_TRUE(p.IsNewPage());
    EXPECT_EQ(p.GetOverTimeLibSize(), 0);
    EXPECT_EQ(p.GetOverTimeDays(), 0);
    EXPECT_EQ(p.GetOldConfigPath(), "");
    EXPECT_TRUE(p.IsNeedTip());
    EXPECT_EQ(p.GetHeadTimeoutSeconds(), 10);
    EXPECT_EQ(p.GetMaxConnections(), 512);
    EXPECT_TRUE(log.Contains("config file has not a child [isnewpage]"));
    EXPECT_TRUE(log.Contains("config file has not a child [oldconfigpath]"));
}

// A value that is not all digits from 1 to the setting's largest keeps the
// default and says so. The number was read modulo 2^32 and up to its first
// other character: 5000000000 connections were 705032704, 4294967297 one,
// and "10s" ten.
TEST_F(ConfigServiceTest, ConnectionSettingsOutOfTheirRangeKeepTheirDefaults) {
    // The two columns are independent settings tested together to save loads. 3600 and 100000 are
    // the largest accepted values, with 3601 and 100001 just beyond them. Signs, blanks and a hex
    // prefix are refused, but leading zeros are not: "0007" reads as 7.
    const struct {
        const char* headTimeout;
        const char* maxConnections;
        int headTimeoutRead;  // 0: refused
        int maxConnectionsRead;
    } cases[] = {
        {"0", "0", 0, 0},
        {"-5", "-5", 0, 0},
        {"ten", "ten", 0, 0},
        {"", "", 0, 0},
        {"5000000000", "5000000000", 0, 0},
        {"4294967297", "4294967297", 0, 0},
        {"10s", "10s", 0, 0},
        {" 5", "5 ", 0, 0},
        {"+5", "0x10", 0, 0},
        {"3601", "100001", 0, 0},
        {"3600", "100000", 3600, 100000},
        {"0007", "1", 7, 1},
    };
    for (const auto& c : cases) {
        std::string text = WithPort(kFullConfig, FreePort());
        for (const auto& [name, value] : {std::pair{"head_timeout", c.headTimeout}, {"max_connections", c.maxConnections}}) {
            const std::string attr = std::string("<") + name + " value=\"";
            // Points just behind the opening quote, so the replacement below swaps the text
            // between the quotes and an empty value leaves value="".
            const size_t start = text.find(attr) + attr.size();
            text.replace(start, text.find('"', start) - start, value);
        }
        WriteAll(ConfigPath(), text);
        SysParam p;
        const std::string row = std::string(c.headTimeout) + " / " + c.maxConnections;
        // A refused value is no load error: Load still succeeds, and the row text tells which case
        // failed.
        ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "none.xml")) << row;
        EXPECT_EQ(p.GetHeadTimeoutSeconds(), c.headTimeoutRead ? c.headTimeoutRead : 10) << row;
        EXPECT_EQ(p.GetMaxConnections(), c.maxConnectionsRead ? c.maxConnectionsRead : 512) << row;
        // Checked both ways: a refused value must be logged and an accepted one must not be. The
        // message quotes the value, and no accepted value is refused in another row, so lines from
        // earlier rows cannot upset this check.
        EXPECT_EQ(log.Contains(std::string("config file node [head_timeout] value [") + c.headTimeout +
                               "] is no whole number from 1 to 3600, using '10'"),
                  !c.headTimeoutRead)
            << row;
        EXPECT_EQ(log.Contains(std::string("config file node [max_connections] value [") + c.maxConnections +
                               "] is no whole number from 1 to 100000, using '512'"),
                  !c.maxConnectionsRead)
            << row;
    }
}

TEST_F(ConfigServiceTest, StopsAtTheFirstFailingReader) {
    // portRead tells whether the server port was already stored when loading failed. It is false
    // for the missing language alone, as that reader runs before the port's.
    struct Case {
        std::string text;
        const char* line;
        bool portRead;
    };
    std::string full = WithPort(kFullConfig, FreePort());
    std::string noAttr = full;
    // Renames the attribute but keeps the element, so the failure is a missing attribute, not a
    // missing child. 16 is the length of the searched text, as 19 is for overtimedays below.
    noAttr.replace(noAttr.find("<mail_addr value"), 16, "<mail_addr other");
    std::string noVersion = full;
    noVersion.replace(noVersion.find("version=\"hv\""), 12, "");
    std::string badOptional = full;
    // An optional element may be absent, but one that is present without its value attribute still
    // makes Load fail.
    badOptional.replace(badOptional.find("<overtimedays value"), 19, "<overtimedays other");
    const Case cases[] = {
        {Without(full, "mail_addr"), "config file has not a child [mail_addr]", true},
        {noAttr, "config file node [mail_addr] has not attribute [value]", true},
        {noVersion, "config file node [help_lib] has not attribute [version]", true},
        {Without(full, "language"), "config file has not a child [language]", false},
        {badOptional, "config file node [overtimedays] has not attribute [value]", true},
    };
    for (const auto& c : cases) {
        WriteAll(ConfigPath(), c.text);
        // A fresh object for each case, so that a port of 0 below means it was not set by this
        // load.
        SysParam p;
        EXPECT_FALSE(ConfigService::Load(ConfigPath(), p, home / "none.xml")) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_EQ(p.GetServerPort() != 0, c.portRead) << c.line;
        // Holds for the first two cases, the missing element and the missing attribute: both must
        // stop at the same place.
        if (std::string(c.line).find("mail_addr") != std::string::npos) {
            // Values before the failing reader are set, later ones keep defaults.
            EXPECT_EQ(p.GetLanguage(), "zh_cn");
            EXPECT_EQ(p.GetDbFile(), "db/");
            EXPECT_TRUE(p.GetHelpLibId().IsEmpty());
            EXPECT_EQ(p.GetMaxNoteNum(), 0);
            EXPECT_TRUE(p.IsNeedTip());
        }
    }
}

TEST_F(ConfigServiceTest, BrokenOrMissingFiles) {
    SysParam p;
    EXPECT_FALSE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
    EXPECT_TRUE(log.Contains("is not exist"));
    EXPECT_TRUE(p.IsReadOnly());  // a missing config.xml leaves the default
    // Cut off inside a tag, so the file exists but cannot be parsed, which has a message of its
    // own.
    WriteAll(ConfigPath(), "<config><language value=");
    EXPECT_FALSE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
    EXPECT_TRUE(log.Contains("is not an xml file"));
    WriteAll(home / "LibPath.xml", "<config><other/></config>");
    // Called directly, because the config.xml written above is still broken and Load fails on it.
    ConfigService::LoadLibPathFile(home / "LibPath.xml", p);
    EXPECT_TRUE(log.Contains("has not a child [library_path_list]"));
}

TEST_F(ConfigServiceTest, BusyPortMovesOnAndIsWrittenBack) {
    int port = FreePort();
    // Must be listening before Load and stay so until it returns; the object's lifetime holds the
    // port to the end of the test.
    Listener busy(port);
    ASSERT_TRUE(busy.ok);
    WriteAll(ConfigPath(), WithPort(kFullConfig, port));
    SysParam p;
    ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
    EXPECT_GT(p.GetServerPort(), port);
    char line[128];
    snprintf(line, sizeof line, "port has changed, old is '%d', new is '%d'", port, p.GetServerPort());
    EXPECT_TRUE(log.Contains(line));
    // The new port must reach the file as well as the SysParam, or the next start would read the
    // busy one again.
    EXPECT_NE(ReadAll(ConfigPath()).find("value=\"" + std::to_string(p.GetServerPort()) + "\""), std::string::npos);
}

TEST_F(ConfigServiceTest, ReadOnlyFolderKeepsTheFile) {
    int port = FreePort();
    Listener busy(port);
    // Set before Load, which consults the write test. The port still has to move in memory, while
    // the file must stay the same to the last byte.
    writable = false;
    std::string text = WithPort(kFullConfig, port);
    WriteAll(ConfigPath(), text);
    SysParam p;
    ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
    EXPECT_TRUE(p.IsReadOnly());
    EXPECT_NE(p.GetServerPort(), port);
    EXPECT_EQ(ReadAll(ConfigPath()), text);
}

TEST_F(ConfigServiceTest, RealWriteTestCleansUp) {
    // Removes the fixture's replacement, so the folder is really probed. The temp0.tmp written
    // below stands in the probe's way: it must survive with its content, and no temp1.tmp may be
    // left behind.
    ConfigService::SetWriteTestForTest(nullptr);
    WriteAll(home / "temp0.tmp", "keep");
    EXPECT_FALSE(ConfigService::IsFolderReadOnly(ConfigPath()));
    EXPECT_EQ(ReadAll(home / "temp0.tmp"), "keep");
    EXPECT_FALSE(std::filesystem::exists(home / "temp1.tmp"));
}

TEST_F(ConfigServiceTest, FreePortProbeNeverWrapsLow) {
    // A start of 0 is treated as the default port. The two searches agree as long as no port
    // changes hands between the calls.
    EXPECT_EQ(ConfigService::FindFreePort(0), ConfigService::FindFreePort(ConfigService::kDefaultPort));
    int top = ConfigService::FindFreePort(65535);
    // With 65535 taken there is nothing above it, so the search may go on from the default port
    // but must not end among lower numbers.
    EXPECT_TRUE(top == 65535 || top >= ConfigService::kDefaultPort);
}

TEST_F(ConfigServiceTest, SingleValueWriters) {
    // isneedtip and isnewpage are taken out first, so their writers have to add the element, while
    // oldconfigpath is still there and has its value replaced.
    WriteAll(ConfigPath(), Without(Without(WithPort(kFullConfig, FreePort()), "isneedtip"), "isnewpage"));
    EXPECT_TRUE(ConfigService::isneedtip(ConfigPath(), false));
    EXPECT_TRUE(ConfigService::SaveIsNewPage(ConfigPath(), true));
    EXPECT_TRUE(ConfigService::oldconfigpath(ConfigPath(), "/a/b"));
    SysParam p;
    ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
    EXPECT_FALSE(p.IsNeedTip());
    EXPECT_TRUE(p.IsNewPage());
    EXPECT_EQ(p.GetOldConfigPath(), "/a/b");
    // Without a file to edit the writer returns false and logs the failed load.
    EXPECT_FALSE(ConfigService::isneedtip(home / "missing.xml", true));
    EXPECT_TRUE(log.Contains("ConfigService::isneedtip doc.LoadFile:["));
    // "False" is not "false".
    std::string text = ReadAll(ConfigPath());
    // 13 is the length of value="false", the text isneedtip wrote above. The comparison is
    // case-sensitive, so "False" leaves the tip switched on.
    text.replace(text.find("value=\"false\""), 13, "value=\"False\"");
    WriteAll(ConfigPath(), text);
    SysParam q;
    ASSERT_TRUE(ConfigService::Load(ConfigPath(), q, home / "none.xml"));
    EXPECT_TRUE(q.IsNeedTip());
}

TEST_F(ConfigServiceTest, IncreasePortAtTheTopOfTheRange) {
    struct Case {
        int current, saved;
    };
    // 65533 still steps up to 65534, but from 65534 on the port goes back to 7890, and so does
    // 70000, which lies outside the port range.
    for (const Case c : {Case{65533, 65534}, Case{65534, 7890}, Case{70000, 7890}, Case{1234, 1235}}) {
        WriteAll(ConfigPath(), WithPort(kFullConfig, FreePort()));
        SysParam p;
        ASSERT_TRUE(ConfigService::Load(ConfigPath(), p, home / "none.xml"));
        // IncreasePort takes no arguments: it counts from the port in the shared Config, not from
        // the local p, and is expected to write to the file loaded just before. Setting the port
        // after Load keeps it independent of the one in the file.
        Config::GetInstance()->GetSysParam().SetServerPort(c.current);
        EXPECT_TRUE(ConfigService::IncreasePort());
        EXPECT_NE(ReadAll(ConfigPath()).find("<server_port value=\"" + std::to_string(c.saved) + "\""),
                  std::string::npos)
            << c.current;
    }
    EXPECT_TRUE(log.Contains("Port number is not correct,reset to default"));
    EXPECT_TRUE(log.Contains("increase port number to [7890]"));
}

TEST(ConfigServiceLinks, HelpTopics) {
    EXPECT_EQ(ConfigService::GetHelpTopicLinks("en_us", 1), StdString(u"resources/keldovell/task_0000485535.html"));
    // A language and number without a help page give an empty string.
    EXPECT_TRUE(ConfigService::GetHelpTopicLinks("zh_cn", 4).IsEmpty());
}

}  // namespace
