// KeldoMsOffice's command line and its office-suite runs, with a recording
// soffice (and pdftoppm) first on PATH: which conversion each verb and type
// asks for, what is left afterwards, and runs that hang or lose their starter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "platform/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Records its items, then writes <outdir>/<stem>.<ext> for --convert-to
// ext[:filter]; with a "hang" file beside it, records its pid and a
// child's and never ends; with a "profile" folder beside it, first takes
// that as its profile and records the pid of its starter.
const char kSofficeDouble[] = R"(#!/bin/sh
here=$(dirname "$0")
echo "$*" >> "$here/calls.log"
if [ -e "$here/hang" ]; then
  sleep 600 & echo "$$ $!" >> "$here/pids"
  wait
fi
while [ $# -gt 0 ]; do
  case "$1" in
    --convert-to) fmt=${2%%:*}; shift;;
    --outdir) out=$2; shift;;
    -env:UserInstallation=file://*) profile=${1#-env:UserInstallation=file://};;
    *) src=$1;;
  esac
  shift
done
if [ -d "$here/profile" ]; then
  mv "$here/profile" "$profile" && echo "$PPID" > "$here/worker"
fi
name=$(basename "$src"); stem=${name%.*}
echo "converted $name" > "$out/$stem.$fmt"
)";
const char kPdftoppmDouble[] = R"(#!/bin/sh
echo png > "$5-1.png"; echo png > "$5-2.png"
)";

bool Alive(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return !stat.empty() && close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
}

class MsOfficeCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        bin = dir / "bin";
        out = dir / "out";
        fs::create_directories(bin);
        fs::create_directories(out);
        for (const auto& tool :
             {std::make_pair("soffice", kSofficeDouble), std::make_pair("pdftoppm", kPdftoppmDouble)}) {
            WriteAll(bin + "/" + tool.first, tool.second);
            chmod((bin + "/" + tool.first).c_str(), 0755);
        }
        path.reset(new ScopedEnv("PATH", (bin + ":" + getenv("PATH")).c_str()));
        WriteAll(dir / "report.docx", "word");
        WriteAll(dir / "README", "plain");
    }

    // KeldoMsOffice with items after the program; returns the run's soffice calls.
    std::string Run(const std::vector<std::string>& items) {
        std::remove((bin + "/calls.log").c_str());
        std::vector<std::string> argv{std::string(KELDO_BIN_DIR) + "/KeldoMsOffice"};
        argv.insert(argv.end(), items.begin(), items.end());
        std::string log;
        unsigned int code = 1;
        EXPECT_TRUE(plat::RunForOutput(argv, 60000, &log, &code));
        EXPECT_EQ(code, 0u);
        return ReadAll(bin + "/calls.log");
    }

    // Starts KeldoMsOffice converting report.docx to out/r.pdf from a shell
    // that outlives it, the starter a test ends.
    bool StartUnderStarter(plat::ChildProcess& starter) {
        return starter.Start({"/bin/sh", "-c", "\"$0\" wordsaveas \"$1\" \"$2\" pdf; sleep 600",
                              std::string(KELDO_BIN_DIR) + "/KeldoMsOffice", dir / "report.docx", out + "/r.pdf"});
    }

    std::vector<std::string> OutputFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::string bin, out;
    std::unique_ptr<ScopedEnv> path;
};

TEST_F(MsOfficeCommandTest, VerbsTypesAndItems) {
    struct Case {
        std::vector<std::string> items;  // after the program
        const char* call;                // part of the soffice call, or "" for none
        const char* output;              // file left in out/ ("" for nothing)
    } cases[] = {
        {{"WordSaveAs", "report.docx", "r.htm", "html"}, "--convert-to html:HTML (StarWriter)", "r.htm"},
        {{"wordsaveas", "report.docx", "r.pdf", "PDF"}, "--convert-to pdf:writer_pdf_Export", "r.pdf"},
        {{"wordsaveas", "page.html", "p.doc", "doc"},
         "--infilter=HTML (StarWriter) --convert-to doc:MS Word 97",
         "p.doc"},
        {{"wordsaveas", "report.docx", "r.txt", "txt"}, "", ""},
        {{"EXCELSAVEAS", "cells.xlsx", "c.htm", "html"}, "--convert-to html:HTML (StarCalc)", "c.htm"},
        {{"excelsaveas", "cells.xlsx", "c.xls", "xls"}, "--convert-to xls:MS Excel 97", "c.xls"},
        {{"excelsaveas", "cells.xlsx", "c.pdf", "pdf"}, "--convert-to xlsx ", "c.pdf"},
        {{"pptsaveas", "slides.pptx", "s.pptx.htm", "html"}, "--convert-to pdf ", "s.pptx.imgs"},
        {{"pptsaveas", "slides.pptx", "s.pdf", "pdf"}, "", ""},
        {{"wordsaveas", "report.docx", "r.htm", "html", "extra"}, "", ""},
        {{"wordsaveas", "report.docx", "r.htm"}, "", ""},
        {{"printsaveas", "report.docx", "r.htm", "html"}, "", ""},
    };
    for (const char* name : {"page.html", "cells.xlsx", "slides.pptx"}) WriteAll(dir / name, "content");
    for (const Case& c : cases) {
        std::vector<std::string> items = c.items;
        if (items.size() > 1) items[1] = dir / items[1];
        if (items.size() > 2) items[2] = out + "/" + items[2];
        const std::string calls = Run(items);
        const std::string label = c.items[0] + " " + (c.items.size() > 3 ? c.items[3] : "");
        if (*c.call) {
            EXPECT_NE(calls.find(c.call), std::string::npos) << label << ": " << calls;
            // The suite opens a stamped copy beside the output, never the source.
            EXPECT_NE(calls.find(out + "/" + fs::path(c.items[1]).stem().string()), std::string::npos) << calls;
            EXPECT_EQ(calls.find(dir / c.items[1]), std::string::npos) << calls;
            EXPECT_NE(calls.find("-env:UserInstallation=file://" + out + "/" + c.items[2] + ".work/profile"),
                      std::string::npos)
                << calls;
        } else {
            EXPECT_EQ(calls, "") << label;
        }
        // Only the result is left: no copy, no scratch folder.
        EXPECT_EQ(OutputFiles(), *c.output ? std::vector<std::string>{c.output} : std::vector<std::string>{}) << label;
        fs::remove_all(out);
        fs::create_directories(out);
    }
    EXPECT_EQ(ReadAll(dir / "report.docx"), "word");
}

TEST_F(MsOfficeCommandTest, SourceWithoutExtensionIsOpenedItself) {
    const std::string calls = Run({"wordsaveas", dir / "README", out + "/r.pdf", "pdf"});
    EXPECT_NE(calls.find(" " + (dir / "README") + "\n"), std::string::npos) << calls;
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"r.pdf"});
}

TEST_F(MsOfficeCommandTest, HangingSuiteEndsAfterTheTimeOutEveryRun) {
    WriteAll(bin + "/hang", "");
    // Each run must have reached the hanging suite (it records its pid and
    // its child's) before its time-out ends it; a loaded machine may take
    // longer than the time-out to get there, and that run is tried again
    // with a longer one, so the test counts what it waits for.
    auto recorded = [&] {
        std::istringstream pids(ReadAll(bin + "/pids"));
        int n = 0;
        for (pid_t pid; pids >> pid;) ++n;
        return n;
    };
    for (int run = 0; run < 5; ++run) {
        for (int timeoutMs = 1000; recorded() < 2 * (run + 1) && timeoutMs <= 64000; timeoutMs *= 2) {
            ScopedEnv timeout("KELDO_TOOL_TIMEOUT_MS", std::to_string(timeoutMs).c_str());
            Run({"wordsaveas", dir / "report.docx", out + "/r.pdf", "pdf"});
        }
    }
    std::istringstream pids(ReadAll(bin + "/pids"));
    int count = 0;
    for (pid_t pid; pids >> pid; ++count) EXPECT_TRUE(Eventually([&] { return !Alive(pid); }, 20000)) << pid;
    EXPECT_EQ(count, 10);
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(MsOfficeCommandTest, EndingTheStarterEndsTheSuite) {
    WriteAll(bin + "/hang", "");
    plat::ChildProcess starter;
    ASSERT_TRUE(StartUnderStarter(starter));
    ASSERT_TRUE(Eventually([&] { return ReadAll(bin + "/pids").find('\n') != std::string::npos; }, 30000));
    kill(starter.Pid(), SIGKILL);
    starter.Wait();
    std::istringstream pids(ReadAll(bin + "/pids"));
    for (pid_t pid; pids >> pid;) EXPECT_TRUE(Eventually([&] { return !Alive(pid); }, 10000)) << pid;
    // The copy and the scratch folder went with it.
    EXPECT_TRUE(Eventually([&] { return OutputFiles().empty(); }, 20000)) << ::testing::PrintToString(OutputFiles());
}

TEST_F(MsOfficeCommandTest, EndingTheStarterWhileTheRunCleansUpLeavesOnlyTheResult) {
    // The suite ended by itself and left a deep profile. Once the result is
    // in place the run removes its scratch folder, from the deepest folder
    // up, and the starter ends then: the end's clean-up must not cut that
    // removal in two.
    std::string chain;
    for (int i = 0; i < 300; ++i) chain += "/d";
    fs::create_directories(bin + "/profile" + chain);
    plat::ChildProcess starter;
    ASSERT_TRUE(StartUnderStarter(starter));
    const std::string deepest = out + "/r.pdf.work/profile" + chain;
    ASSERT_TRUE(Eventually([&] { return fs::exists(out + "/r.pdf") && !fs::exists(deepest); }, 30000));
    kill(starter.Pid(), SIGKILL);
    starter.Wait();
    const pid_t worker = std::stoi(ReadAll(bin + "/worker"));
    ASSERT_TRUE(Eventually([&] { return !Alive(worker); }, kProcessEndMs)) << worker;
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"r.pdf"});
}

}  // namespace
