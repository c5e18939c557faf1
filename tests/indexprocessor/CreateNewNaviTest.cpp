// "createnewnavi": new_navi.xml from navi.xml and the library index, run by
// the installed worker and compared with the whole expected text.
#include <gtest/gtest.h>

#include <filesystem>

#include "indexprocessor/WorkerFixture.h"

namespace fs = std::filesystem;

namespace {

// Checks that the worker merges a navigation tree with the MD5 digests of the indexed topics.
// NaviLibrary lays out an index and this navi.xml, Run starts the worker, and the tests compare
// new_navi.xml byte for byte with kExpected. The failure tests spoil one input at a time and
// expect another exit code, a log line and no result file, even if one was there before.
const char* const kNavi =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<navi libId=\"L1\" version=\"9\">\n"
    "  <topic id=\"t1\" txt=\"Intro &amp; &quot;more&quot; 'x' &lt;y&gt;\" url=\"a.html\" libId=\"L1\" "
    "libVersion=\"1.0\" md5=\"stale\" other=\"z\"/>\n"
    "  <node id=\"t2\" txt=\"Chapter \xF0\x9F\x98\x80 \xC3\xBC\" url=\"b.html\">\n"
    "    <topic id=\"dup\" txt=\"Child\" url=\"c.html\"/>\n"
    "    <topic id=\"none\" txt=\"No doc\"/>\n"
    "    <topic id=\"empty\" txt=\"Empty\"/>\n"
    "  </node>\n"
    "</navi>\n";

// Digests of "hello", "chapter text" and "first".
const char* const kExpected =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<topic>\n"
    "<topic id=\"t1\" txt=\"Intro &amp; &quot;more&quot; &apos;x&apos; &lt;y&gt;\" libId=\"L1\" libVersion=\"1.0\" "
    "url=\"a.html\" md5=\"5d41402abc4b2a76b9719d911017c592\" ></topic>\n"
    "<topic id=\"t2\" txt=\"Chapter \xF0\x9F\x98\x80 \xC3\xBC\" libId=\"\" libVersion=\"\" url=\"b.html\" "
    "md5=\"85003070a9087b2f12fd0fe5f75e6774\" >"
    "<topic id=\"dup\" txt=\"Child\" libId=\"\" libVersion=\"\" url=\"c.html\" "
    "md5=\"8b04d5e3775d298e78455efc5ca404d5\" ></topic>\n"
    "<topic id=\"none\" txt=\"No doc\" libId=\"\" libVersion=\"\" url=\"\" md5=\"\" ></topic>\n"
    "<topic id=\"empty\" txt=\"Empty\" libId=\"\" libVersion=\"\" url=\"\" md5=\"\" ></topic>\n"
    "</topic>\n"
    "</topic>\n";

// The paths are built from root in member order, so root has to come first. The constructor leaves
// a complete library, which a test may then damage before it calls Run.
struct NaviLibrary {
    WorkerRoot root;
    std::string index = root / "work/index_temp/";
    std::string navi = root / "work/navi.xml";
    std::string result = root / "work/new_navi.xml";
    NaviLibrary() {
        // Two documents share the id "dup"; the expected digest is that of "first", so the earlier
        // one wins. "empty" has a document without text and gets an empty md5, just like "none",
        // which has no document.
        WritePackageIndex(index, {Topic("t1", "Intro", "hello"), Topic("t2", "Chapter", "chapter text"),
                                  Topic("dup", "Child", "first"), Topic("dup", "Child again", "second"),
                                  Topic("empty", "Empty", "")});
        WriteAll(navi, kNavi);
    }
    // The result path is not passed: the worker puts new_navi.xml beside navi.xml.
    unsigned int Run() const { return root.Run({"createnewnavi", index, navi}); }
};

}  // namespace

TEST(CreateNewNaviTest, WritesTheTopicsWithTheirDigests) {
    NaviLibrary lib;
    // The exit status holds 8 bits: 2005 - 7 * 256 = 213.
    ASSERT_EQ(lib.Run(), 213u);  // 2005
    // The comparison also shows that the md5 "stale" is replaced, the attribute "other" is
    // dropped, a node is written as a topic, and attributes missing in navi.xml come out empty.
    EXPECT_EQ(ReadAll(lib.result), kExpected);
    EXPECT_NE(lib.root.Log().find("begin create navi md5,indexPath:[" + lib.index + "],NaviPath:[" + lib.navi + "]"),
              std::string::npos);
    // A second run gives the same bytes.
    fs::remove(lib.result);
    ASSERT_EQ(lib.Run(), 213u);
    EXPECT_EQ(ReadAll(lib.result), kExpected);
}

TEST(CreateNewNaviTest, FailuresLeaveNoFile) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they reach the
        // files through the library passed in.
        void (*spoil)(NaviLibrary&);
    } cases[] = {
        {"malformed navi.xml", [](NaviLibrary& l) { WriteAll(l.navi, "<navi><topic id=\"t1\"></navi>"); }},
        {"missing navi.xml", [](NaviLibrary& l) { fs::remove(l.navi); }},
        {"navi.xml is a folder",
         [](NaviLibrary& l) {
             // The file has to go first, since a folder cannot be made under a name a file already
             // holds.
             fs::remove(l.navi);
             fs::create_directories(l.navi);
         }},
        {"no index", [](NaviLibrary& l) { fs::remove_all(l.index); }},
        {"empty index folder",
         [](NaviLibrary& l) {
             fs::remove_all(l.index);
             fs::create_directories(l.index);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NaviLibrary lib;
        // A file of an earlier run is not taken for this run's result.
        WriteAll(lib.result, "old");
        // Comes after the old result is written and before Run, so that the worker meets both the
        // leftover and the damage.
        c.spoil(lib);
        EXPECT_EQ(lib.Run(), 211u);  // 2003
        EXPECT_FALSE(fs::exists(lib.result));
        // The log names the index folder without its trailing "/", hence the shortened text.
        EXPECT_NE(lib.root.Log().find("CreateNaviXmlIncludeMD5 failed:[" + lib.navi + "]->[" +
                                      lib.index.substr(0, lib.index.size() - 1) + "]"),
                  std::string::npos);
        // Looks at the names in the folder and not just at the result path, so a half-written file
        // such as "new_navi.xml.tmp" would be found too.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(lib.root / "work")) left.push_back(e.path().filename());
        EXPECT_EQ(std::count_if(left.begin(), left.end(),
                                [](const std::string& n) { return n.find("new_navi") != std::string::npos; }),
                  0);
    }
}

TEST(CreateNewNaviTest, ParseErrorIsLoggedWithItsLine) {
    NaviLibrary lib;
    // The topic is still open when </navi> arrives on the third line, which is the line the log
    // has to name.
    WriteAll(lib.navi, "<navi>\n<topic id=\"t1\">\n</navi>\n");
    EXPECT_EQ(lib.Run(), 211u);
    EXPECT_NE(
        lib.root.Log().find("StartParseXml:The file[name=" + lib.navi + "] parse error at line 3:mismatched tag."),
        std::string::npos)
        << lib.root.Log();
}
