/*
 * Runs the extractor program as a child process on documents written for the test, then judges it
 * by exit code, text file, attribute file and log. The fixture sets the environment the program
 * starts with, and its run helper deletes the previous outputs first, so the readers show the
 * latest run only. Some tests swap PATH for a folder of shell scripts that fail or hang, which
 * exercises time limits and clean-up. The last test calls the library functions directly, without
 * a process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeldoExtractText/src/ApiIFilter.h"
#include "KeldoExtractText/src/CallerCode.h"
#include "KeldoExtractText/src/Extractors.h"
#include "extracttext/ExtractFixtures.h"
#include "platform/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

namespace {

// One folder of documents, results and a private temporary folder per test.
class ExtractRun : public ::testing::Test {
protected:
    // The variables must be in place before the first Extract, because they reach the program
    // through the environment. TMPDIR points to an otherwise unused folder so that TearDown can
    // tell whether a run left something behind.
    void SetUp() override {
        fs::create_directories(dir / "docs");
        fs::create_directories(dir / "tmp");
        tmp.reset(new ScopedEnv("TMPDIR", (dir / "tmp").c_str()));
        // Expected dates in the tables are local time, so the zone is pinned: 01:32 UTC reads as
        // 9:32 here.
        tz.reset(new ScopedEnv("TZ", "Asia/Shanghai"));
        // The tools run at the lowest priority: on a loaded machine an
        // office suite start may take minutes, so they get as long as the
        // run below waits for the program.
        timeout.reset(new ScopedEnv("KELDO_TOOL_TIMEOUT_MS", "840000"));
        extract_fixtures::WriteLocalDocuments(dir / "docs/");
    }
    // Runs after the test body, when its local TempDirs are gone, but before the members are
    // destroyed, so the folder can still be inspected.
    void TearDown() override { EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "left in the temporary folder"; }

    std::string Doc(const std::string& name) const { return dir / ("docs/" + name); }
    // The exit code; 1000 when the program did not run or end.
    unsigned int Extract(const std::string& source) const {
        // Old outputs go first, otherwise a failed run could be judged by the files of the one
        // before. Removing a file that is not there is no error.
        fs::remove(dir / "ETText.txt");
        fs::remove(dir / "ETAttri.txt");
        fs::remove(dir / "et.log");
        plat::ChildProcess child;
        // The arguments are positional: source, text result, attribute result, log, caller code.
        // If Start fails, Wait is not reached. The wait of 900000 is longer than the 840000
        // granted to a tool in SetUp, so a single stuck tool meets its own limit first.
        if (!child.Start({std::string(KELDO_BIN_DIR) + "/KeldoExtractText", source, dir / "ETText.txt",
                          dir / "ETAttri.txt", dir / "et.log", keldo::kExtractCallerCode}) ||
            child.Wait(900000) != plat::WaitResult::kSignalled)
            return 1000;
        // A POSIX exit status lies between 0 and 255, so 1000 cannot be mistaken for an answer of
        // the program.
        unsigned int code = 1000;
        child.GetExitCode(&code);
        return code;
    }
    // The result file holds UTF-16 and is converted to UTF-8, which is why expected words outside
    // ASCII are spelled as UTF-8 bytes.
    std::string Text() const { return WStringToUtf8(BytesToUtf16(ReadAll(dir / "ETText.txt"))); }
    std::string Attributes() const { return WStringToUtf8(BytesToUtf16(ReadAll(dir / "ETAttri.txt"))); }
    std::string Log() const { return ReadAll(dir / "et.log"); }
    // One of the two files is enough to count, so a false answer means that a failed run left
    // neither.
    bool HasResults() const { return fs::exists(dir / "ETText.txt") || fs::exists(dir / "ETAttri.txt"); }

    // Declared first on purpose of order: it is created before TMPDIR changes, so it does not lie
    // inside its own tmp folder, and it is destroyed after the environment holders below.
    TempDir dir;
    std::unique_ptr<ScopedEnv> tmp, tz, timeout;
};

// The ids of the file (one a line) whose processes are still running.
std::string StillRunning(const std::string& pidFile) {
    // Collects the survivors separated by spaces, so an empty string means that all have ended and
    // a failure message names the rest.
    std::string left;
    const std::string all = ReadAll(pidFile);
    size_t start = 0;
    while (start < all.size()) {
        // For "12\n34\n" the first pass takes "12" and moves start to 3, the second takes "34" and
        // moves it to 6, the size, which ends the loop.
        const size_t end = all.find('\n', start);
        const std::string pid = all.substr(start, end - start);
        start = end + 1;
        // Killed processes vanish with a delay, so each id is polled. An empty stat means the
        // process is gone; state Z, the field after the name in parentheses, is a process that has
        // ended but was not yet reaped by its parent.
        const bool gone = Eventually([&] {
            const std::string stat = ReadAll("/proc/" + pid + "/stat");
            return stat.empty() || stat.find(") Z ") != std::string::npos;
        });
        if (!gone) left += pid + " ";
    }
    return left;
}

// Doubles of every outside tool in the folder: each starts a helper, writes
// both ids to pidFile and never ends.
void WriteHangingTools(const std::string& folder, const std::string& pidFile) {
    fs::create_directories(folder);
    for (const char* tool : {"antiword", "xls2csv", "catppt", "pdfinfo", "pdftotext", "soffice"}) {
        const std::string path = folder + "/" + tool;
        // $! is the id of the background helper and $$ that of the script itself. Both are
        // appended, as several tools share one pidFile. Full paths to sh and sleep are needed
        // because the tests reduce PATH to this folder.
        WriteAll(path, "#!/bin/sh\n/bin/sleep 600 &\necho $! >> " + pidFile + "\necho $$ >> " + pidFile +
                                    "\n/bin/sleep 600\n");
        chmod(path.c_str(), 0755);
    }
}

// One document with its expected exit code: words must occur in the text, absent must not, and
// each entry of attributes must match up to the end of its line.
struct Case {
    std::string file;
    unsigned int exit;
    std::vector<std::string> words, absent, attributes;
};

void ExpectResult(const Case& c, const std::string& text, const std::string& attributes) {
    for (const std::string& w : c.words) EXPECT_NE(text.find(w), std::string::npos) << c.file << ": " << text;
    for (const std::string& w : c.absent) EXPECT_EQ(text.find(w), std::string::npos) << c.file << ": " << text;
    // With the next check this pins the whitespace rule: no two spaces in a row and no line break
    // or tab. An empty text passes both.
    EXPECT_EQ(text.find("  "), std::string::npos) << c.file << ": " << text;
    EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << c.file << ": " << text;
    // The added newline ties down the end of the value: "PageCount=1" does not match a line
    // "PageCount=12".
    for (const std::string& a : c.attributes)
        EXPECT_NE(attributes.find(a + "\n"), std::string::npos) << c.file << ": " << attributes;
}

const std::vector<std::string> kOfficeProperties = {"Title=Word Title",     "Author=Ann Author",
                                                    "Keywords=x, y",        "Created=2016-4-12 9:32",
                                                    "Subject=Known subject", "AppName=Keldo Test Writer",
                                                    "PageCount=1",          "WordCount=7"};

TEST_F(ExtractRun, EveryTypeReadInProcess) {
    // A phrase such as "opening slide later slide" is searched as one string, so it also proves
    // the order of the slides and the single space between them.
    const std::vector<Case> cases = {
        {"words.docx", 0, {"docx alpha beta second paragraph"}, {"hiddenfield"}, kOfficeProperties},
        {"UPPER.DOCX", 0, {"docx alpha beta second paragraph"}, {}, {"Keywords=x, y"}},
        {"macro.docm", 0, {"docx alpha beta second paragraph"}, {}, {"Title=Word Title"}},
        {"slides.pptx", 0, {"opening slide later slide"}, {}, {"Title=Slides Title", "Created=2016-4-12 9:32"}},
        {"macro.pptm", 0, {"opening slide later slide"}, {}, {"Title=Slides Title"}},
        {"macro.xlsm", 0, {"sheet cell 42.5 TRUE inline words"}, {"phonetic"}, {"Title=Sheet Title"}},
        {"page.html",
         0,
         {"html visible page words lastbold"},
         {"scriptword", "styleword", "callsomething", "Page"},
         {"Title=Page Title", "DC.TYPE=manual", "Author=first author"}},
        {"legacy.HTM", 0, {"\xe4\xb8\xad\xe6\x96\x87 \xe7\xbd\x91\xe9\xa1\xb5"}, {}, {"Title=\xe6\x97\xa7\xe9\xa1\xb5"}},
        {"utf8.txt", 0, {"plain utf8 text \xe4\xb8\xad"}, {}, {}},
        {"gbk.txt", 0, {"gbk \xe4\xb8\xad\xe6\x96\x87 text"}, {}, {}},
        {"utf16.TXT", 0, {"utf16 le text"}, {}, {}},
    };
    for (const Case& c : cases) {
        // A wrong exit code stops the whole test, since the result files would then say nothing
        // useful about the text.
        ASSERT_EQ(Extract(Doc(c.file)), c.exit) << c.file << "\n" << Log();
        ExpectResult(c, Text(), Attributes());
    }
    EXPECT_EQ(Attributes().find("second author"), std::string::npos);
    // Plain text has no properties; the text is written as it is.
    ASSERT_EQ(Extract(Doc("utf8.txt")), 0u);
    EXPECT_EQ(Text(), "plain utf8 text \xe4\xb8\xad");
    EXPECT_EQ(Attributes(), "");
    // A UTF-8 byte-order mark stays as U+FEFF.
    ASSERT_EQ(Extract(Doc("bom.txt")), 0u);
    EXPECT_EQ(BytesToUtf16(ReadAll(dir / "ETText.txt")), u"\uFEFFbom text");
}

TEST_F(ExtractRun, OldFormatsAndPdfByTheTools) {
    const std::string made = extract_fixtures::DocumentsFolder();
    ASSERT_FALSE(made.empty()) << "the office suite could not make the documents";
    // The folder name must end in a slash, as the file name is simply appended. copy_file throws
    // when the target exists, so SetUp must not write documents of these names.
    for (const char* name : {"words.doc", "words.pdf", "slides.ppt", "sheet.xls"}) fs::copy_file(made + name, Doc(name));
    const std::vector<Case> cases = {
        {"words.doc", 0, {"docx alpha beta", "second"}, {}, {}},
        // The office suite keeps slide texts only in its drawings, which the
        // converter does not read: the run succeeds with what it gives.
        {"slides.ppt", 0, {}, {}, {}},
        {"sheet.xls", 0, {"sheet", "inline words"}, {"phonetic"}, {}},
        {"words.pdf", 0, {"docx alpha beta"}, {}, {"Title=Word Title", "Author=Ann Author", "PageCount=1"}},
        // Re-saved by the office suite as .xls in the run's folder first.
        {"sheet.xlsx", 0, {"sheet", "inline words"}, {}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Extract(Doc(c.file)), c.exit) << c.file << "\n" << Log();
        ExpectResult(c, Text(), Attributes());
    }
    // The log is that of the last Extract, so sheet.xlsx has to stay the last entry of the table.
    EXPECT_NE(Log().find("PreProcessFile [" + Doc("sheet.xlsx") + "] to ["), std::string::npos) << Log();
    EXPECT_TRUE(fs::exists(Doc("sheet.xlsx")));
}

TEST_F(ExtractRun, PdfWithoutTextDamagedUnsupportedAndRightsManaged) {
    // No text layer: the fall-back finds no text either; an empty text file.
    ASSERT_EQ(Extract(Doc("scanned.pdf")), 0u) << Log();
    // Checked apart from the content, because an empty read alone would not tell an empty file
    // from a missing one.
    EXPECT_TRUE(fs::exists(dir / "ETText.txt"));
    EXPECT_EQ(ReadAll(dir / "ETText.txt"), "");

    EXPECT_EQ(Extract(Doc("damaged.pdf")), 4u);
    EXPECT_FALSE(HasResults());
    EXPECT_NE(Log().find("extract txt from file=[" + Doc("damaged.pdf") + "] by xpdf fail"), std::string::npos);

    EXPECT_EQ(Extract(Doc("notes.rtf")), 4u);
    EXPECT_FALSE(HasResults());

    EXPECT_EQ(Extract(Doc("rms.docx")), 4u);
    EXPECT_FALSE(HasResults());
    EXPECT_NE(Log().find("file [" + Doc("rms.docx") + "] is rms office file"), std::string::npos) << Log();
    // An ordinary broken package is no rights-managed one.
    WriteAll(Doc("broken.docx"), "not a package");
    EXPECT_EQ(Extract(Doc("broken.docx")), 4u);
    // Extract removed the log beforehand, so the message from the rms.docx run cannot turn up
    // here.
    EXPECT_EQ(Log().find("rms office file"), std::string::npos) << Log();
}

TEST_F(ExtractRun, MissingToolsFailTheirTypes) {
    TempDir tools;
    // With PATH reduced to this folder pdfinfo is found and pdftotext is not, so the failure can
    // be pinned on the latter by name.
    fs::create_symlink("/usr/bin/pdfinfo", tools / "pdfinfo");
    ScopedEnv path("PATH", tools.Path().c_str());
    // The same content gives exit code 0 when the tools are present, so the 4 below comes from the
    // missing tool.
    WriteAll(Doc("text.pdf"), ReadAll(Doc("scanned.pdf")));
    EXPECT_EQ(Extract(Doc("text.pdf")), 4u);
    EXPECT_NE(Log().find("ext file [pdftotext] is not exist"), std::string::npos) << Log();
    EXPECT_FALSE(HasResults());
    // No office suite: a workbook to re-save fails with 3; .xlsm is read as it is.
    EXPECT_EQ(Extract(Doc("sheet.xlsx")), 3u);
    EXPECT_NE(Log().find("PreProcessFile failed, file=" + Doc("sheet.xlsx")), std::string::npos) << Log();
    EXPECT_EQ(Extract(Doc("macro.xlsm")), 0u);
}

TEST_F(ExtractRun, ToolsThatFailOrNeverEnd) {
    const std::string pids = dir / "pids";
    // Both are made inside the temporary folder under test, and are removed at the end of the
    // body, before TearDown looks.
    TempDir hang, fail;
    WriteHangingTools(hang.Path(), pids);
    for (const char* tool : {"antiword", "xls2csv", "catppt", "pdfinfo", "pdftotext", "soffice"}) {
        WriteAll(fail / tool, "#!/bin/sh\nexit 1\n");
        chmod((fail / tool).c_str(), 0755);
    }
    // The contents do not matter to the doubles.
    for (const char* name : {"words.doc", "slides.ppt", "sheet.xls", "words.pdf"}) WriteAll(Doc(name), "x");
    // Failure while extracting gives 4; sheet.xlsx fails earlier, while being re-saved, and gives
    // 3.
    const std::vector<std::pair<std::string, unsigned int>> cases = {
        {"words.doc", 4}, {"slides.ppt", 4}, {"sheet.xls", 4}, {"words.pdf", 4}, {"sheet.xlsx", 3}};
    for (const TempDir* tools : {&fail, &hang}) {
        ScopedEnv path("PATH", tools->Path().c_str());
        // Lasts for one round only. Under the 840000 of SetUp the scripts would finish their 600
        // seconds of sleep before the limit was reached.
        ScopedEnv shortTimeout("KELDO_TOOL_TIMEOUT_MS", tools == &hang ? "300" : nullptr);
        for (const auto& c : cases) {
            EXPECT_EQ(Extract(Doc(c.first)), c.second) << c.first << "\n" << Log();
            EXPECT_FALSE(HasResults()) << c.first;
            EXPECT_NE(Log().find(tools == &hang ? "did not end within 300 ms" : "fail return code is [1]"),
                      std::string::npos)
                << Log();
        }
    }
    // Every double and its helper was ended with its group.
    EXPECT_FALSE(ReadAll(pids).empty());
    // An empty id file would pass this too, hence the check before it that ids were written.
    EXPECT_EQ(StillRunning(pids), "");
}

TEST_F(ExtractRun, EndOfTheParentEndsTheToolsAndRemovesTheRunFolder) {
    const std::string pids = dir / "pids";
    // Not a TempDir: that would be made in the temporary folder under test.
    const std::string hang = dir / "hang";
    WriteHangingTools(hang, pids);
    WriteAll(Doc("words.doc"), "x");
    ScopedEnv path("PATH", hang.c_str());
    // A shell that waits for the extractor stands for FolderTextTool.
    plat::ChildProcess parent;
    // $0 is the extractor and $@ its arguments. The trailing "exit 0" keeps the shell alive as
    // parent; many shells replace themselves with a last command, and Terminate would then hit the
    // extractor itself.
    ASSERT_TRUE(parent.Start({"/bin/sh", "-c", "\"$0\" \"$@\"; exit 0", std::string(KELDO_BIN_DIR) + "/KeldoExtractText",
                              Doc("words.doc"), dir / "ETText.txt", dir / "ETAttri.txt", dir / "et.log",
                              keldo::kExtractCallerCode}));
    // The parent may be ended only once a tool has written its id, otherwise there would be
    // nothing to clean up.
    ASSERT_TRUE(Eventually([&] { return !ReadAll(pids).empty(); }, 30000));
    parent.Terminate();
    parent.Wait();
    EXPECT_EQ(StillRunning(pids), "");
    // The folder is polled because it is removed after the parent has already gone. The loop below
    // only names leftovers.
    EXPECT_TRUE(Eventually([&] { return fs::is_empty(dir / "tmp"); }));
    for (const auto& e : fs::recursive_directory_iterator(dir / "tmp")) ADD_FAILURE() << "left: " << e.path();
    EXPECT_FALSE(HasResults());
}

TEST(ExtractText, WhitespaceTimesAndRightsMarker) {
    // Each run shrinks to one space, even when it mixes a line break, tab or ideographic space
    // (U+3000). The trailing run is shortened to one space, not cut off.
    std::u16string text = u"a\r\nb \t\u3000 c  ";
    extract_text::CollapseWhitespace(text);
    EXPECT_EQ(text, u"a b c ");
    ScopedEnv tz("TZ", "Asia/Shanghai");
    long long seconds = 0;
    // All but the last are the same minute: 20:02 at -05:30 is 01:32 UTC on the next day, so 9:32
    // in Shanghai. Seconds are dropped from the output. A date alone counts as midnight UTC, hence
    // 8:0, written without padding.
    const std::vector<std::pair<std::string, std::string>> dates = {{"2016-04-12T01:32:00Z", "2016-4-12 9:32"},
                                                                    {"2016-04-12T01:32:59.5Z", "2016-4-12 9:32"},
                                                                    {"2016-04-12T09:32:00+08:00", "2016-4-12 9:32"},
                                                                    {"2016-04-11T20:02-05:30", "2016-4-12 9:32"},
                                                                    {"2016-04-12", "2016-4-12 8:0"}};
    for (const auto& d : dates) {
        ASSERT_TRUE(extract_text::ParseW3cDateTime(d.first, seconds)) << d.first;
        EXPECT_EQ(WStringToUtf8(extract_text::FormatFileTime(seconds)), d.second) << d.first;
    }
    EXPECT_FALSE(extract_text::ParseW3cDateTime("yesterday", seconds));
    EXPECT_STREQ(extract_text::kRmsServerUrl, extract_fixtures::kRmsUrl);
    EXPECT_TRUE(extract_text::IsRmsOfficeFile("/no/such/file"));
}

}  // namespace
