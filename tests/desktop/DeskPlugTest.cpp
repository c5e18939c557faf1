// The DeskPlug questions through the real library loader: the answers of
// deskplug.ini, a library without the entries and a missing library.
#include "utils/DeskPlugUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Module.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Windows-style name as callers pass it; on this platform the loader opens libDeskPlug.so for it,
// which the GetPath check below pins.
const char* const kLibrary = "DeskPlug.dll";

// The installation's file with the keys and values given.
void WriteIni(const TempDir& root, const std::string& keys) {
    // Does nothing when the folder is already there, so one root can be written to row after row.
    std::filesystem::create_directories(root / "plugins/deskplug");
    WriteAll(root / "plugins/deskplug/deskplug.ini", "[DeskPlug]\r\n" + keys);
}

// The order berths, forward, exit matters: Ask and the rows of expected answers fill the fields by
// position.
struct Answers {
    bool berths, forward, exit;
};

// Asks the library afresh on each call, so a test can change the ini file between two calls and
// compare the answers.
Answers Ask(const plat::Module& module) {
    return {DeskPlugUtils::GetBerths(module), DeskPlugUtils::GetForwardBerths(module),
            DeskPlugUtils::GetExitDefaultTypes(module)};
}

}  // namespace

TEST(DeskPlug, TheLibraryAnswersItsSettingsFile) {
    plat::Module module;
    ASSERT_TRUE(module.Load(KELDO_DESKPLUG_DIR, kLibrary)) << module.GetPath();
    EXPECT_EQ(module.GetPath(), std::string(KELDO_DESKPLUG_DIR) + "/libDeskPlug.so");
    auto init = module.Get<DeskPlugInitResourceEntry>("InitResource");
    ASSERT_NE(init, nullptr);
    TempDir root;
    // Called once, before any ini file exists. The rows below work only because the library reads
    // the file when a question is asked, not here.
    init(root.Slash().c_str());

    LogCapture log;
    // Blank or "1" after trimming means yes, any other text no. In the last row the value is "1",
    // 40 blanks and "x", 42 characters; the first 31 are "1" and 30 blanks, which trim to "1".
    // Uncut, the "x" would turn the answer to no.
    const struct {
        const char* what;
        std::string keys;
        Answers answers;
    } rows[] = {
        {"no file: every key is missing", "", {true, true, true}},
        {"0, 1 and empty", "Berths=0\r\nForwardBerths=1\r\nExitDefaultTypes=\r\n", {false, true, true}},
        {"blanks around 1", "Berths= 1 \r\nForwardBerths=0\r\n", {true, false, true}},
        {"other words", "Berths=yes\r\nForwardBerths=true\r\nExitDefaultTypes=2\r\n", {false, false, false}},
        {"longer than the buffer", "Berths=1" + std::string(40, ' ') + "x\r\n", {true, true, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The first row has no keys and must stay first: it needs a root without a file, and each
        // later row leaves one behind.
        if (!r.keys.empty()) WriteIni(root, r.keys);
        const Answers a = Ask(module);
        EXPECT_EQ(a.berths, r.answers.berths);
        EXPECT_EQ(a.forward, r.answers.forward);
        EXPECT_EQ(a.exit, r.answers.exit);
    }
    // What the library wrote, and its count, for the text cut to the buffer.
    WriteIni(root, "ExitPopConfirmDlgs=" + std::string(40, 'x') + "\r\nBerths=\xE7\x8E\x8B\r\n");
    StdString text;
    ASSERT_TRUE(DeskPlugUtils::ReadText(module, "GetExitPopConfirmDlgs", &text));
    EXPECT_EQ(text.Str(), std::u16string(31, u'x'));
    // The file holds the three UTF-8 bytes of U+738B, and they must come back as that single
    // UTF-16 unit.
    ASSERT_TRUE(DeskPlugUtils::ReadText(module, "GetBerths", &text));
    EXPECT_EQ(text.Str(), u"\x738b") << "GBK both ways";
    // Missing keys, empty values and cut text are ordinary answers; none of them may be logged as
    // a failed call.
    EXPECT_FALSE(log.Contains("failed, LastError")) << log.Text();
}

TEST(DeskPlug, MissingEntriesAndAMissingLibraryAnswerYes) {
    for (const char* folder : {KELDO_DESKPLUG_NOEXPORTS_DIR, "/no/such/folder"}) {
        SCOPED_TRACE(folder);
        // One capture per folder, so that lines logged for the first folder can't satisfy the
        // checks for the second.
        LogCapture log;
        plat::Module module;
        // Load succeeds for the library without entries and fails for the missing folder; the
        // questions are put to the module in both cases.
        EXPECT_EQ(module.Load(folder, kLibrary), std::string(folder) == KELDO_DESKPLUG_NOEXPORTS_DIR);
        const Answers a = Ask(module);
        EXPECT_TRUE(a.berths && a.forward && a.exit);
        // The shell's two as well.
        EXPECT_TRUE(DeskPlugUtils::IsExitConfirmEnabled(module));
        EXPECT_TRUE(DeskPlugUtils::IsForwardBerthsEnabled(module));
        // Matched exactly as logged: the first tag is GetBerth, while the entry itself is called
        // GetBerths.
        for (const char* line : {"[GetBerth] failed, LastError is [", "[GetForwardBerths] failed, LastError is [",
                                 "[GetExitDefaultType] failed, LastError is [",
                                 "[GetExitPopConfirmDlgs] failed, LastError is ["}) {
            EXPECT_TRUE(log.Contains("[Error] [src/utils/DeskPlugUtils] [")) << log.Text();
            EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
        }
    }
}

// The shell's two questions: the exit confirmation and the berths.
TEST(DeskPlug, TheShellsQuestionsReadTheTrimmedTextAndAnswerYesWithoutEntry) {
    plat::Module module;
    ASSERT_TRUE(module.Load(KELDO_DESKPLUG_DIR, kLibrary)) << module.GetPath();
    auto init = module.Get<DeskPlugInitResourceEntry>("InitResource");
    // Stops the test here, since the next step calls through this pointer.
    ASSERT_NE(init, nullptr);
    TempDir root;
    init(root.Slash().c_str());
    LogCapture log;
    const struct {
        const char* value;
        bool answer;
    } rows[] = {{" 1 ", true}, {"1", true}, {"", true}, {"0", false}, {"true", false}, {"yes", false}, {"2", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.value + "\"");
        // Both keys get the same value, so one file checks both questions against one expected
        // answer.
        WriteIni(root, std::string("ExitPopConfirmDlgs=") + r.value + "\r\nForwardBerths=" + r.value + "\r\n");
        EXPECT_EQ(DeskPlugUtils::IsExitConfirmEnabled(module), r.answer);
        EXPECT_EQ(DeskPlugUtils::IsForwardBerthsEnabled(module), r.answer);
    }
    // Keys missing from the file: the library's own "1".
    WriteIni(root, "Berths=0\r\n");
    EXPECT_TRUE(DeskPlugUtils::IsExitConfirmEnabled(module));
    EXPECT_TRUE(DeskPlugUtils::IsForwardBerthsEnabled(module));
    EXPECT_FALSE(log.Contains("failed, LastError")) << log.Text();
}

