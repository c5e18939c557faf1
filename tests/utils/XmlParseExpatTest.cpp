/*
 * Runs the expat-based parser over real files in a temporary folder and checks two outputs: the
 * element events a handler receives and the lines written to the log. A recording handler flattens
 * each event into a string, so a whole parse compares as one ordered list. The cases go from a
 * clean file through malformed, missing, empty and unreadable ones to a file larger than one read
 * piece, parsed twice by the same object.
 */
#include "utils/XmlParseExpat.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/XmlRunnable.h"

namespace {
// Records "+name[attr=value...]" and "-name" for every event.
class Recorder : public XmlRunnable {
public:
    void StartElement(const char* name, const char** attributes) override {
        std::string e = std::string("+") + name;
        // Names and values alternate in a list ended by a null pointer, hence the step of two; a
        // null list adds nothing.
        for (const char** a = attributes; a && *a; a += 2) e += std::string("[") + a[0] + "=" + a[1] + "]";
        events.push_back(e);
    }
    void EndElement(const char* name) override { events.push_back(std::string("-") + name); }
    std::vector<std::string> events;
};

std::vector<std::string> WarningsAndErrors(const LogCapture& log) {
    std::vector<std::string> out;
    // Keeps only what follows the first "} ", so the expected texts need not repeat the level and
    // source prefix.
    for (const auto& l : log.Lines()) out.push_back(l.substr(l.find("} ") + 2));
    return out;
}
}  // namespace

TEST(XmlParseExpatTest, DeliversEveryElement) {
    LogCapture log;
    TempDir dir;
    WriteAll(dir / "n.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<navi a=\"1\" b=\"\xE4\xB8\xAD\"><t/></navi>\n");
    XmlParseExpat parser;
    Recorder r;
    EXPECT_TRUE(parser.StartParseXml(dir / "n.xml", &r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"+navi[a=1][b=\xE4\xB8\xAD]", "+t", "-t", "-navi"}));
    EXPECT_EQ(WarningsAndErrors(log),
              (std::vector<std::string>{"StartParseXml:Read file end:[" + dir / "n.xml" + "]."}));
    EXPECT_NE(log.Lines()[0].find("[Warning] [src/utils/XmlParseExpat]"), std::string::npos);
}

TEST(XmlParseExpatTest, MalformedFileStopsWithItsLineNumber) {
    LogCapture log;
    TempDir dir;
    WriteAll(dir / "bad.xml", "<root>\n<a/>\n<b>\n</b>\n<c></d>\n<e/>\n</root>\n");
    XmlParseExpat parser;
    Recorder r;
    EXPECT_FALSE(parser.StartParseXml(dir / "bad.xml", &r));
    // Events before the error still arrive: "+c" is recorded because its start tag is complete
    // before "</d>" fails to match it, and nothing after it is.
    EXPECT_EQ(r.events, (std::vector<std::string>{"+root", "+a", "-a", "+b", "-b", "+c"}));
    auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("[Error] [src/utils/XmlParseExpat]"), std::string::npos);
    EXPECT_NE(lines.back().find("} StartParseXml:The file[name=" + dir / "bad.xml" +
                                "] parse error at line 5:mismatched tag."),
              std::string::npos)
        << lines.back();
}

TEST(XmlParseExpatTest, MissingEmptyAndUnreadablePaths) {
    LogCapture log;
    TempDir dir;
    XmlParseExpat parser;
    Recorder r;
    EXPECT_FALSE(parser.StartParseXml(dir / "none.xml", &r));
    // A missing path returns false silently, unlike the empty file and the folder below, which
    // each log.
    EXPECT_TRUE(log.Lines().empty());

    WriteAll(dir / "empty.xml", "");
    EXPECT_FALSE(parser.StartParseXml(dir / "empty.xml", &r));
    auto msgs = WarningsAndErrors(log);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], "StartParseXml:Read file end:[" + dir / "empty.xml" + "].");
    EXPECT_EQ(msgs[1],
              "StartParseXml:The file[name=" + dir / "empty.xml" + "] parse error at line 1:no element found.");

    // A folder opens but cannot be read: a failure, never a success.
    std::filesystem::create_directories(dir / "folder.xml");
    EXPECT_FALSE(parser.StartParseXml(dir / "folder.xml", &r));
    EXPECT_EQ(WarningsAndErrors(log).back(), "StartParseXml:Read file error:[" + dir / "folder.xml" + "].");
    // The same recorder served all three failing calls, so this covers every one of them.
    EXPECT_TRUE(r.events.empty());
}

TEST(XmlParseExpatTest, NamesAcrossThePieceBoundary) {
    TempDir dir;
    // Padding puts the name "boundary" across byte 8192.
    std::string head = "<r>";
    // 3 bytes of head and 8185 spaces put "<" at offset 8188, so "bou" ends at 8191 and "ndary"
    // starts at 8192.
    std::string pad(8192 - head.size() - 4, ' ');
    std::string text = head + pad + "<boundary k=\"v\"/>";
    for (int i = 0; i < 3000; ++i) text += "<i n=\"" + std::to_string(i) + "\"/>";
    text += "</r>";
    ASSERT_GT(text.size(), 3u * 8192u);
    WriteAll(dir / "big.xml", text);
    XmlParseExpat parser;
    Recorder r;
    ASSERT_TRUE(parser.StartParseXml(dir / "big.xml", &r));
    ASSERT_EQ(r.events.size(), 2u + 2u + 3000u * 2u);
    EXPECT_EQ(r.events[1], "+boundary[k=v]");
    // The list ends with "+i[n=2999]", "-i", "-r", so the last start event is third from the end.
    EXPECT_EQ(r.events[r.events.size() - 3], "+i[n=2999]");
    // The object parses the next file with the same buffer.
    Recorder again;
    EXPECT_TRUE(parser.StartParseXml(dir / "big.xml", &again));
    EXPECT_EQ(again.events, r.events);
}
