/*
 * Drives ShellHandle against a recording shell executor and a scripted dialog, so that the open
 * requests of documents, programs and addresses can be checked without a desktop. A test queues
 * results with PushResult, calls ShellHandle, then compares the recorded calls, the dialog's use
 * and the log text. With nothing queued the recorder reports success, so only failures are queued.
 * Path look-ups, text files and RunAndWait work on real files and processes.
 */
#include "utils/ShellHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/ShellExecutor.h"
#include "support/LogCapture.h"
#include "support/ProcHelper.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

// The execute bit matters to ExtractExePath, which wants it, and to OpenDocumentOnly, which
// refuses it even on plain text. The default content is a script that ends with status 0.
void MakeExecutable(const std::string& path, const std::string& content = "#!/bin/sh\nexit 0\n") {
    WriteAll(path, content);
    chmod(path.c_str(), 0755);
}

// Puts both doubles in place before each test and takes them out in TearDown, which runs before
// the members are destroyed, so no pointer to a dead double stays installed. The ShellHandle comes
// from GetInstance and is not freed here; a test sets up the texts or browser it relies on.
class ShellHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetShellExecutor(&shell);
        plat::SetDesktopDialog(&dialog);
        sh = ShellHandle::GetInstance();
    }
    void TearDown() override {
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }
    std::string LogText() { return log.Text(); }

    LogCapture log;
    TempDir dir;
    plat::RecordingShellExecutor shell;
    plat::ScriptedDesktopDialog dialog;
    ShellHandle* sh = nullptr;
    // Tests change PATH; an existing program as browser: no desktop look-ups.
    ScopedEnv m_path{"PATH", getenv("PATH")};
    ScopedEnv m_browser{"BROWSER", "true"};
};
}  // namespace

TEST_F(ShellHandleTest, ExtractExePathNeedsAnExistingProgram) {
    HFile::CreateDirs(dir.Slash() + "My Browser");
    std::string browser = dir.Slash() + "My Browser/browser";
    MakeExecutable(browser);
    WriteAll(dir / "plain", "x");
    EXPECT_EQ(ShellHandle::ExtractExePath(SysToWide("\"" + browser + "\" --new-window %u")), SysToWide(browser));
    // The file exists but has no execute bit, so the result is empty. The / binds tighter than the
    // +, so the path is joined before the blanks and the %u are added.
    EXPECT_EQ(ShellHandle::ExtractExePath(SysToWide("  " + dir / "plain" + " %u")), u"");
    EXPECT_EQ(ShellHandle::ExtractExePath(SysToWide(dir.Path())), u"");
    EXPECT_EQ(ShellHandle::ExtractExePath(u"\"/no/such/browser\" %u"), u"");
    // A bare name is looked up on PATH; the expected value comes from the same look-up, as the
    // folder of sh differs between systems.
    EXPECT_EQ(ShellHandle::ExtractExePath(u"sh -c x"), SysToWide(plat::FindProgramOnPath("sh")));
    EXPECT_EQ(ShellHandle::ExtractExePath(u""), u"");
}

TEST_F(ShellHandleTest, TrayTextsComeFromTheShellProgramsFolder) {
    std::string root = dir.Slash() + "root/";
    HFile::CreateDirs(root + "appearance");
    HFile::CreateDirs(root + "a/b");
    WriteAll(root + "KeldoVell", "");
    WriteAll(root + "config.xml", "<?xml version=\"1.0\"?><config><language value=\"zh_cn\"/></config>");
    WriteAll(root + "tray_zh_cn.properties", "tray.hint=\xE6\x8F\x90\xE7\xA4\xBA\ntray.main.openurl.wrong1=one\n");
    // The same key stands in both files with different values, to show which one wins: the shared
    // file's.
    WriteAll(root + "appearance/publicinterface.properties", "tray.main.openurl.wrong1=shared\n");
    // The given folder lies two levels below the texts: LoadTexts has to climb to the folder that
    // holds them.
    sh->LoadTexts(root + "a/b/");
    EXPECT_EQ(sh->GetText(u"tray.hint"), u"\x63D0\x793A");
    EXPECT_EQ(sh->GetText(u"tray.main.openurl.wrong1"), u"shared");
    EXPECT_EQ(sh->GetText(u"tray.missing"), u"");
    EXPECT_EQ(ShellHandle::GetLanguage(root), "zh_cn");
    // GetLanguage does not climb: a/ has no config.xml of its own, so the default en_us comes
    // back, as it does below for a language element without a value.
    EXPECT_EQ(ShellHandle::GetLanguage(root + "a/"), "en_us");
    WriteAll(root + "config.xml", "<config><language/></config>");
    EXPECT_EQ(ShellHandle::GetLanguage(root), "en_us");
}

TEST_F(ShellHandleTest, DocumentsOpenWithTheirProgramAndFallBackToTheChooser) {
    std::string doc = dir / "manual.pdf";
    WriteAll(doc, "%PDF");
    EXPECT_EQ(sh->ShellOpenFile(doc, ""), plat::kShellOk);
    // The chooser opens after this result, yet the caller still gets the shell's code, not the
    // chooser's outcome.
    shell.PushResult(plat::kShellNoAssociation);
    EXPECT_EQ(sh->ShellOpenFile(doc, "p"), plat::kShellNoAssociation);
    shell.PushResult(plat::kShellAccessDenied);
    dialog.PushOpenWithResult(false);
    EXPECT_EQ(sh->ShellOpenFile(SysToWide(doc), u""), plat::kShellAccessDenied);
    shell.PushResult(plat::kShellFileNotFound);
    EXPECT_EQ(sh->ShellOpenFile(doc, ""), plat::kShellFileNotFound);
    // A script is a document too: never run, only opened.
    std::string script = dir / "setup.sh";
    MakeExecutable(script);
    sh->ShellOpenFile(script, "");

    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& c : calls) EXPECT_FALSE(c.program);
    EXPECT_EQ(calls[0].target, doc);
    EXPECT_EQ(calls[4].target, script);
    // Two entries for five opens: a missing association and a denied access lead to the chooser, a
    // missing file does not.
    std::vector<std::string> chooser{doc, doc};
    EXPECT_EQ(dialog.OpenWithPaths(), chooser);
    std::string text = LogText();
    EXPECT_NE(text.find("[Info] [src/utils/ShellHandle]"), std::string::npos);
    EXPECT_NE(
        text.find("} ShellOpenFile,open file:[" + doc + "],strParam:[p] success. need to select open with program\r\n"),
        std::string::npos)
        << text;
    // This text and the next differ only in the full stop before the line end, so neither search
    // can match the other's line.
    EXPECT_NE(text.find("} ShellOpenFile,open file:[" + doc + "],strParam:[] failed.\r\n"), std::string::npos);
    EXPECT_NE(text.find("} ShellOpenFile,open file:[" + doc + "],strParam:[] failed\r\n"), std::string::npos);
}

TEST_F(ShellHandleTest, DocumentOnlyOpenRefusesAnythingRunnable) {
    std::string doc = dir / "guide.pdf";
    WriteAll(doc, "%PDF");
    std::string shebang = dir / "notes.txt";
    WriteAll(shebang, "#!/bin/sh\necho\n");
    std::string elf = dir / "tool.bin";
    // The literal is split because E is a hex digit and would be read as part of the \x7F escape;
    // the length 5 counts both parts.
    WriteAll(elf, std::string("\x7F" "ELF\x02", 5));
    std::string marked = dir / "marked.txt";
    MakeExecutable(marked, "plain text");
    EXPECT_EQ(sh->OpenDocumentOnly(SysToWide(doc)), plat::kShellOk);
    EXPECT_EQ(sh->OpenDocumentOnly(SysToWide(dir.Path())), plat::kShellOk);  // folders open
    for (const std::string& p : {shebang, elf, marked, kProcHelper})
        EXPECT_EQ(sh->OpenDocumentOnly(SysToWide(p)), plat::kShellAccessDenied) << p;
    // Queued only now: the refused files above never reach the shell and would not have used it
    // up. A missing file does reach it, and its error comes back unchanged.
    shell.PushResult(plat::kShellFileNotFound);
    EXPECT_EQ(sh->OpenDocumentOnly(SysToWide(dir / "gone.pdf")), plat::kShellFileNotFound);
    auto calls = shell.Calls();
    // The document, the folder and the missing file; the four refused ones left no call.
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) EXPECT_FALSE(c.program);
    EXPECT_EQ(calls[0].target, doc);
    EXPECT_EQ(calls[1].target, dir.Path());
    EXPECT_TRUE(dialog.OpenWithPaths().empty());
    EXPECT_NE(LogText().find("OpenDocumentOnly,refused executable file:[" + elf + "]"), std::string::npos);
}

TEST_F(ShellHandleTest, ProgramsStartWithTheirArgumentsInTheirFolder) {
    // The quotes around the program are stripped, and the argument text is split with its quotes
    // respected: two arguments, the second with a blank in it.
    EXPECT_EQ(sh->ShellOpenFile("\"" + kProcHelper + "\"", "quietstart \"a b\""), plat::kShellOk);
    shell.PushResult(plat::kShellFileNotFound);
    EXPECT_EQ(sh->ShellOpenFileW(SysToWide(kProcHelper), 5, u"x"), plat::kShellFileNotFound);
    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].program);
    EXPECT_EQ(calls[0].target, kProcHelper);
    std::vector<std::string> args{"quietstart", "a b"};
    EXPECT_EQ(calls[0].args, args);
    EXPECT_EQ(calls[0].workDir, std::string(KELDO_BIN_DIR) + "/");
    EXPECT_TRUE(dialog.OpenWithPaths().empty());  // the wide form has no chooser
    EXPECT_NE(LogText().find("} ShellOpenFile,file:[" + kProcHelper + "],strParam:[x]\r\n"), std::string::npos);
}

TEST_F(ShellHandleTest, SelectingAFileOpensItsFolder) {
    // The folder is worked out from the path: the file name is dropped and the double slash
    // becomes one. Neither sub nor the file exists here.
    sh->ShellSelectFile(dir.Slash() + "sub//file.txt");
    shell.PushResult(plat::kShellFileNotFound);
    sh->ShellSelectFile(SysToWide(dir / "other.txt"));
    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, dir.Slash() + "sub/");
    EXPECT_EQ(calls[1].target, dir.Slash());
    EXPECT_NE(LogText().find("} ShellSelectFile link file:[" + dir / "other.txt" + "]"), std::string::npos);
}

TEST_F(ShellHandleTest, OpenUrlTriesBrowserDesktopThenFallbackWithBoxes) {
    std::string bin = dir.Slash() + "bin/";
    HFile::CreateDirs(bin);
    MakeExecutable(bin + "mybrowser");
    // BROWSER holds a list separated by colons, and its first entry is the one taken. It must be
    // set before InitDefaultBrowser reads it.
    m_browser.Set((bin + "mybrowser:other").c_str());
    sh->InitDefaultBrowser();
    EXPECT_EQ(sh->GetBrowserCommand(), SysToWide(bin + "mybrowser"));
    const StdString url = u"http://127.0.0.1:7890/index.cgi?a=1&b=2";

    sh->OpenUrl(url);  // the browser takes it
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_TRUE(shell.Calls()[0].program);
    EXPECT_EQ(shell.Calls()[0].args, std::vector<std::string>{SysText(url)});
    EXPECT_TRUE(dialog.Boxes().empty());

    // Browser and desktop fail; the fallback browser opens it and stays.
    shell.Clear();
    MakeExecutable(bin + "x-www-browser");
    // The trailing slash is cut off so that the program found has the same path as bin +
    // "x-www-browser" below. With bin first, an installed browser of that name cannot win.
    setenv("PATH", (bin.substr(0, bin.size() - 1) + ":/usr/bin:/bin").c_str(), 1);
    // One result for the browser, one for the desktop; the third call finds the queue empty and
    // succeeds.
    shell.PushResult(plat::kShellFileNotFound);
    shell.PushResult(plat::kShellNoAssociation);
    sh->OpenUrl(url);
    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[1].program);
    EXPECT_EQ(calls[1].target, SysText(url));
    EXPECT_EQ(calls[2].target, bin + "x-www-browser");
    ASSERT_EQ(dialog.Boxes().size(), 1u);
    EXPECT_EQ(dialog.Boxes()[0].style, plat::kMbIconInformation);
    EXPECT_GT(dialog.Boxes()[0].timeoutMs, 0);
    EXPECT_EQ(sh->GetBrowserCommand(), SysToWide(bin + "x-www-browser"));

    // Everything fails: the second box names the address.
    shell.Clear();
    // Three failures, one for each step: the browser command, which is now x-www-browser, the
    // desktop and the fallback.
    for (int i = 0; i < 3; ++i) shell.PushResult(plat::kShellNoAssociation);
    sh->OpenUrl(url);
    // shell.Clear leaves the dialog alone: one box from the open before and two from this one.
    ASSERT_EQ(dialog.Boxes().size(), 3u);
    StdString last = dialog.Boxes()[2].text;
    EXPECT_GE(last.Find(StdString(u"\"") + url + u"\""), 0);

    // An address that would reach the browser as an option is refused.
    shell.Clear();
    sh->OpenUrl(u"--renderer-cmd-prefix=x");
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(ShellHandleTest, RunAndWaitReadsEightBitExitCodes) {
    // A start value that no call here yields, so the 7 must have been written by RunAndWait.
    unsigned int code = 99;
    EXPECT_TRUE(sh->RunAndWait(SysToWide("\"" + kProcHelper + "\" exit 7"), &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(sh->RunAndWait(std::vector<std::string>{kProcHelper, "exit", "-1"}, &code));
    // A parent gets only the low eight bits of an exit status, so -1 arrives as 255; ExitStatusOf
    // gives the value to compare with.
    EXPECT_EQ(code, plat::ExitStatusOf(-1));
    EXPECT_FALSE(sh->RunAndWait(u"\"/no/such/KeldoMsOffice\" wordsaveas", &code));
    EXPECT_NE(LogText().find("RunAndWait,start program:[/no/such/KeldoMsOffice] failed.errno=[2]"), std::string::npos);
}
