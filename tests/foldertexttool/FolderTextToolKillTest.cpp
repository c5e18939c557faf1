/*
 * Kills the index tool at many moments and checks that the index still lists the expected
 * documents and accepts further runs. A second test lets the extractor double hang and checks that
 * the tool ends it together with its helper. Text comes from the double's answer table, so no real
 * documents are needed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/ScopedEnv.h"
#include "tests/foldertexttool/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

// Sorting makes the comparison independent of the order in the index. Duplicates are kept, so a
// document stored twice shows up as a difference.
std::vector<std::string> LiveIds(const std::string& index) {
    std::vector<std::string> ids;
    for (const auto& d : ReadDocuments(index)) ids.push_back(Field(d, "topicid"));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Starts the run and kills it after delayUs; true when it was still running.
bool KillAfter(const ToolRoot& root, const std::string& record, const std::string& verb, int delayUs) {
    plat::ChildProcess tool;
    if (!root.Start(record, verb, tool)) return false;
    usleep(static_cast<useconds_t>(delayUs));
    // Has to be asked before Terminate. Waiting afterwards keeps the next run from overlapping
    // with this one.
    const bool running = tool.IsRunning();
    tool.Terminate();
    tool.Wait();
    return running;
}

}  // namespace

TEST(FolderTextToolKill, OptimizeAndAddKilledAtSpreadMoments) {
    ToolRoot root;
    fs::create_directories(root / "docs");
    const std::string index = root / "vf/index";
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        WriteAll(root / ("docs/" + name), "x");
        root.Answer(name, "words of file " + std::to_string(i), "");
        ASSERT_EQ(root.Index(root / ("docs/" + name), index, "id" + std::to_string(i)), 1u);
        ids.push_back("id" + std::to_string(i));
    }
    // Leaves id1 to id5 as the documents that must survive every kill.
    ASSERT_EQ(root.Run(root.DeleteRecord(root / "docs/f0.txt", index), "DeleteFileFromIndex"), 1u);
    ids.erase(ids.begin());
    const std::string extra = root / "docs/extra.txt";
    WriteAll(extra, "x");
    root.Answer("extra.txt", "extra words", "");
    int killedRuns = 0;
    // Sixteen rounds, from 0 to 60000 in steps of 4000, each with two attempts to kill.
    for (int delayUs = 0; delayUs <= 60000; delayUs += 4000) {
        if (KillAfter(root, root.OptimizeRecord(index), "OptimizeIndex", delayUs)) ++killedRuns;
        ASSERT_EQ(LiveIds(index), ids) << "optimize killed after " << delayUs << " us";
        // Extraction runs to its end, so only the addition is interrupted.
        ASSERT_EQ(root.Run(root.ExtractRecord(extra, index), "ExtraceText"), 1u);
        if (KillAfter(root, root.AddRecord(extra, index, "extra"), "AddIndex", delayUs)) ++killedRuns;
        std::vector<std::string> now = LiveIds(index);
        // The addition is there whole or not at all.
        now.erase(std::remove(now.begin(), now.end(), "extra"), now.end());
        ASSERT_EQ(now, ids) << "add killed after " << delayUs << " us";
        // The next runs succeed.
        ASSERT_EQ(root.Run(root.DeleteRecord(extra, index), "DeleteFileFromIndex"), 1u);
        ASSERT_EQ(root.Run(root.OptimizeRecord(index), "OptimizeIndex"), 1u);
        // Each round must end with id1 to id5 again, as the next one starts from there.
        ASSERT_EQ(LiveIds(index), ids);
    }
    // If every run had finished before its kill, the checks above would have proved nothing.
    EXPECT_GT(killedRuns, 0);
}

TEST(FolderTextToolKill, ExtractorThatNeverEndsIsEndedWithItsGroup) {
    ToolRoot root;
    ScopedEnv timeout("KELDO_TOOL_TIMEOUT_MS", "300");
    fs::create_directories(root / "docs");
    WriteAll(root / "docs/hang.txt", "x");
    // The run still reports 1; the failed extraction shows only in the log.
    EXPECT_EQ(root.Run(root.ExtractRecord(root / "docs/hang.txt", root / "vf/index"), "ExtraceText"), 1u);
    EXPECT_NE(root.Log().find("ExtractTextToMap, extract file:[" + root / "docs/hang.txt" + "] error:["),
              std::string::npos);
    // The double's helper went with it: no process of the fixture is left.
    const std::string self = root / "KeldoExtractText";
    bool left = false;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::error_code ec;
        // The forked helper runs the same executable as the double, so one path finds both.
        // Entries without a readable exe link set ec and are skipped.
        const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
        if (!ec && exe.string() == self) left = true;
    }
    EXPECT_FALSE(left);
}
