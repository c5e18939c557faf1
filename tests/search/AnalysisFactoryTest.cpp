// The shared analyzers: the Chinese one from an installation's "paoding/"
// folder, made once, else the standard one, with the log lines of each way.
#include <gtest/gtest.h>

#include <CLucene.h>

#include <algorithm>
#include <filesystem>

#include "httpd/Config.h"
#include "search-paoding/PaodingAnalyzer.h"
#include "search/analyzer/AnalysisFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Checks which analyzer AnalysisFactory hands out for an installation folder, and how often it
// makes one. Each test builds a temporary Root, asks the factory for analyzers and counts the log
// lines that tell of a success or a failure. GetAnalyzer falls back to the standard analyzer where
// GetPaodingAnalyzer gives null. The factory's analyzers and Config's root path outlive a single
// test, so tests use new folders, release the standard analyzer first or set the path back.
const char kNoFolder[] = "init PaodingAnalyzer failed, folder 'paoding/' is not exist";
const char kPaodingMade[] = "init PaodingAnalyzer successfully";

// Counts lines, not occurrences: a line that holds the text twice counts once.
size_t Count(const LogCapture& log, const std::string& text) {
    std::vector<std::string> lines = log.Lines();
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// An installation folder, with a dictionary when asked.
struct Root {
    TempDir dir;
    std::string Path() const { return dir.Slash(); }
    std::string Dir() const { return dir.Path(); }
    // May also be called when the "paoding" folder already exists, as create_directories accepts
    // that.
    void AddDictionary() const {
        std::filesystem::create_directories(dir / "paoding/dic");
        WriteAll(dir / "paoding/dic/dict.txt", "路由器 97 n\n配置 1590 v\n");
    }
};

TEST(AnalysisFactoryTest, WithoutPaodingFolderTheStandardAnalyzerOnEveryCall) {
    Root root;
    LogCapture log;
    lucene::analysis::Analyzer* standard = AnalysisFactory::GetStandardAnalyzer();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(AnalysisFactory::GetAnalyzer(root.Path()), standard);
    EXPECT_EQ(AnalysisFactory::GetAnalyzer(root.Path()), standard);
    EXPECT_EQ(AnalysisFactory::GetPaodingAnalyzer(root.Path()), nullptr);
    // Two calls of GetAnalyzer and one of GetPaodingAnalyzer, each looking for the folder again
    // and logging its absence.
    EXPECT_EQ(Count(log, kNoFolder), 3u) << log.Text();

    // Nothing was remembered: a folder that appears later is used.
    root.AddDictionary();
    lucene::analysis::Analyzer* paoding = AnalysisFactory::GetAnalyzer(root.Path());
    // The cast tells the Chinese analyzer from the fallback, which would also be non-null.
    EXPECT_NE(dynamic_cast<PaodingAnalyzer*>(paoding), nullptr);
    EXPECT_EQ(Count(log, kNoFolder), 3u);
}

TEST(AnalysisFactoryTest, PaodingAnalyzerMadeOnceAndShared) {
    Root root;
    root.AddDictionary();
    LogCapture log;
    lucene::analysis::Analyzer* first = AnalysisFactory::GetAnalyzer(root.Path());
    ASSERT_NE(dynamic_cast<PaodingAnalyzer*>(first), nullptr);
    EXPECT_EQ(Count(log, kPaodingMade), 1u) << log.Text();
    // Taken after the first call, so the comparison below shows that later calls log nothing at
    // all, not merely no second success.
    size_t lines = log.Lines().size();
    EXPECT_EQ(AnalysisFactory::GetAnalyzer(root.Path()), first);
    EXPECT_EQ(AnalysisFactory::GetPaodingAnalyzer(root.Dir()), first);  // without the final "/"
    EXPECT_EQ(log.Lines().size(), lines) << log.Text();

    // The server's own choice reads its root folder.
    Config::GetInstance()->SetRootPath(root.Path());
    EXPECT_EQ(AnalysisFactory::GetAnalyzer(), first);
    EXPECT_EQ(AnalysisFactory::GetPaodingAnalyzer(), first);
    Root other;
    // The new root has no "paoding" folder, so the analyzer made for the first root must not be
    // handed out for it.
    Config::GetInstance()->SetRootPath(other.Path());
    EXPECT_EQ(AnalysisFactory::GetPaodingAnalyzer(), nullptr);
    EXPECT_EQ(AnalysisFactory::GetAnalyzer(), AnalysisFactory::GetStandardAnalyzer());
    // Config is a single shared instance, so the path to this test's folder is not left behind for
    // others.
    Config::GetInstance()->SetRootPath("");
}

TEST(AnalysisFactoryTest, AnalyzerThatCannotBeMadeFallsBackAndIsTriedAgain) {
    Root root;
    std::filesystem::create_directories(root.dir / "paoding");  // no dictionary
    LogCapture log;
    EXPECT_EQ(AnalysisFactory::GetAnalyzer(root.Path()), AnalysisFactory::GetStandardAnalyzer());
    // The folder in the message is the root path, which already ends with a slash, followed by
    // "paoding/dic".
    std::string failed = "init PaodingAnalyzer failed, error message is 'no dictionary file can be read in [" +
                         root.Path() + "paoding/dic]'";
    EXPECT_EQ(Count(log, failed), 1u) << log.Text();
    EXPECT_EQ(AnalysisFactory::GetPaodingAnalyzer(root.Path()), nullptr);
    // A second line shows that the failure was not remembered and the making was tried again,
    // which is why the dictionary added next takes effect.
    EXPECT_EQ(Count(log, failed), 2u);

    root.AddDictionary();
    EXPECT_NE(AnalysisFactory::GetPaodingAnalyzer(root.Path()), nullptr);
}

TEST(AnalysisFactoryTest, StandardAnalyzerMadeOnceUntilReleased) {
    // An earlier test in the same process may have made the analyzer already, and then its log
    // line would not appear in this capture.
    AnalysisFactory::ReleaseStandardAnalyzer();
    LogCapture log;
    lucene::analysis::Analyzer* standard = AnalysisFactory::GetStandardAnalyzer();
    EXPECT_NE(dynamic_cast<lucene::analysis::standard::StandardAnalyzer*>(standard), nullptr);
    EXPECT_EQ(AnalysisFactory::GetStandardAnalyzer(), standard);
    EXPECT_EQ(Count(log, "init StandardAnalyzer successfully"), 1u) << log.Text();
    AnalysisFactory::ReleaseStandardAnalyzer();
    EXPECT_NE(AnalysisFactory::GetStandardAnalyzer(), nullptr);
    // The second line is the proof that a new analyzer was made after the release; a non-null
    // pointer alone would not show it.
    EXPECT_EQ(Count(log, "init StandardAnalyzer successfully"), 2u);
}

}  // namespace
