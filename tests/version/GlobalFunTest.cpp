// The update program's state: where it finds the installation from its own
// path, the status file and the file list it reads, its texts, and the
// version and path texts it computes.
#include <gtest/gtest.h>

#include <set>

#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/UpdateJournal.h"
#include "support/LogCapture.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

// Checks what GlobalFun derives from the program's path, the status file, the configuration and
// the file list. Its state is one shared instance that is set anew for a program path, so the
// tests first write the files, then call Use and fetch the instance. The file list is read when a
// Load method is called, without another Use. The comparing, encoding and extracting functions
// work on their arguments alone. The status writers change the file on disk, one of them through
// an UpdateJournal that must have begun.
class VersionGlobalFunTest : public ::testing::Test {
protected:
    SigningKey m_key;
    Installation m_inst{m_key};
    LogCapture m_log;
};

TEST_F(VersionGlobalFunTest, TheInstallationIsFoundFromTheProgramsPath) {
    // With "old_version" and a later "files" in the path, the installation is what remains once
    // the package's folders are cut off. In the first row old_version, V2, files, Keldo Vell and
    // bin go, which leaves "/P/"; without the Keldo Vell/bin ending only three parts go. Any other
    // path is itself the installation.
    struct Case {
        const char* program;
        const char* programDir;
        const char* installDir;
    } cases[] = {
        {"/P/old_version/V2/files/Keldo Vell/bin/KeldoVersion", "/P/old_version/V2/files/Keldo Vell/bin/", "/P/"},
        // The package's own folder ending compares without letter case.
        {"/P/old_version/V2/files/keldo vell/BIN/KeldoVersion", "/P/old_version/V2/files/keldo vell/BIN/", "/P/"},
        {"/P/old_version/V2/files/KeldoVersion", "/P/old_version/V2/files/", "/P/"},
        {"/P/KeldoVersion", "/P/", "/P/"},
        // "files" before "old_version": no package.
        {"/P/files/old_version/V2/KeldoVersion", "/P/files/old_version/V2/", "/P/files/old_version/V2/"},
        // More parts to cut than the path has: no installation.
        {"/old_version/files/KeldoVersion", "/old_version/files/", ""},
    };
    for (const Case& c : cases) {
        GlobalFun::ResetForProgram(c.program);
        const GlobalFun* g = GlobalFun::GetInstance();
        EXPECT_EQ(g->GetProgramDir(), c.programDir) << c.program;
        EXPECT_EQ(g->GetInstallDir(), c.installDir) << c.program;
        // The backup folder is the installation's path with a fixed ending, so an empty
        // installation path gives a relative one.
        EXPECT_EQ(g->GetBackupDir(), std::string(c.installDir) + "old_version/backup/") << c.program;
    }
}

TEST_F(VersionGlobalFunTest, TheStatusFileAndConfigurationGiveVersionFolderNameLanguageAndTimeout) {
    // The folder name V2.0 is cut out of this path and is independent of the installed version
    // V1.5.
    m_inst.SetStatus("V1.5", "1", "old_version/V2.0/files/Keldo Vell/bin/KeldoVersion");
    m_inst.Write("config.xml", "<config><language value=\"zh_cn\"/><version_program_timeout value=\"42\"/></config>");
    m_inst.Use(m_inst.Root());
    const GlobalFun* g = GlobalFun::GetInstance();
    EXPECT_EQ(g->GetSoftwareVersion(), "V1.5");
    EXPECT_EQ(g->GetUpdateFolderName(), "V2.0");
    EXPECT_EQ(g->GetLanguage(), "zh_cn");
    // The configuration gives seconds and the getter milliseconds: 42 becomes 42000.
    EXPECT_EQ(g->GetVersionProgramTimeoutMs(), 42000);

    // Without the files: no version, English, the default bound.
    std::filesystem::remove(m_inst.Root() + "appearance/upgrade.xml");
    std::filesystem::remove(m_inst.Root() + "config.xml");
    m_inst.Use(m_inst.Root());
    g = GlobalFun::GetInstance();
    EXPECT_EQ(g->GetSoftwareVersion(), "");
    EXPECT_EQ(g->GetUpdateFolderName(), "");
    EXPECT_EQ(g->GetLanguage(), "en_us");
    EXPECT_EQ(g->GetVersionProgramTimeoutMs(), GlobalFun::kDefaultVersionProgramTimeoutSeconds * 1000);
}

TEST_F(VersionGlobalFunTest, TextsComeInChineseOnlyForTheExactLanguageCode) {
    struct Case {
        const char* language;
        const char16_t* title;
    } cases[] = {
        {"zh_cn", u"Keldo Vell 更新"},
        {"zh_CN", u"Keldo Vell Updating"},
        {"en_us", u"Keldo Vell Updating"},
    };
    for (const Case& c : cases) {
        m_inst.Write("config.xml", std::string("<config><language value=\"") + c.language + "\"/></config>");
        m_inst.Use(m_inst.Root());
        const GlobalFun* g = GlobalFun::GetInstance();
        EXPECT_EQ(g->GetText(u"upgrade.main.dlg.title"), StdString(c.title)) << c.language;
        // An unknown key gives an empty text in either language.
        EXPECT_EQ(g->GetText(u"no.such.key"), StdString()) << c.language;
    }
    // The last row of the table left the language at en_us, so the English texts are expected
    // here.
    EXPECT_EQ(GlobalFun::GetInstance()->GetText(u"upgrade.update.error.suggest1"),
              StdString(u"Please Update these files manually from path \""));
    EXPECT_EQ(GlobalFun::GetInstance()->GetText(u"upgrade.update.error.suggest2"), StdString(u"\": "));
}

TEST_F(VersionGlobalFunTest, TheFileListGivesTheWantedSectionToItsEnd) {
    // "not/this" follows the malformed header and comes before any real one, so it belongs to no
    // section. The comment and the empty line inside the section are passed over without ending
    // it; only the next header does that.
    m_inst.Write("appearance/filelist.ini",
                 "# the package's lists\n"
                 "[ common ]\n"
                 "not/this\n"
                 "[common]\n"
                 "bin\\KeldoVell\n"
                 "\n"
                 "  # a comment inside\n"
                 "  plugins/desktop/  \n"
                 "bin\\KeldoVell\n"
                 "[noupdate]\n"
                 "userdata\n"
                 "[delafterupgrade]\n"
                 "old.txt\n"
                 "older/\n");
    m_inst.Use(m_inst.Root());
    const GlobalFun* g = GlobalFun::GetInstance();
    std::set<std::string> entries;
    // A header with blanks inside its brackets is no header; a line of
    // the section is trimmed, takes "/" for "\" and counts once.
    EXPECT_TRUE(g->LoadCommonList(entries));
    EXPECT_EQ(entries, (std::set<std::string>{"bin/KeldoVell", "plugins/desktop/"}));
    // The last section goes to the end of the file.
    EXPECT_TRUE(g->LoadDelAfterUpgradeList(entries));
    EXPECT_EQ(entries, (std::set<std::string>{"old.txt", "older/"}));
    // LoadFileList adds to what the set holds.
    EXPECT_TRUE(g->LoadFileList(entries, "noupdate"));
    EXPECT_EQ(entries, (std::set<std::string>{"old.txt", "older/", "userdata"}));
    entries.clear();
    // A section that the file does not have is reported by the return value, just as a missing
    // file is.
    EXPECT_FALSE(g->LoadFileList(entries, "backup"));

    std::filesystem::remove(m_inst.Root() + "appearance/filelist.ini");
    EXPECT_FALSE(g->LoadCommonList(entries));
    EXPECT_TRUE(m_log.Contains("GlobalFun::LoadFileList: The file list is not exist!"));
}

TEST_F(VersionGlobalFunTest, IsNewerVersionPutsAReleaseAfterItsBetasAndComparesByCodeUnits) {
    // In "1.10" against "1.9" the third character decides, and "1" comes before "9", so 1.10 is
    // not newer. " 2.0 " wins only because its blanks are trimmed, as a blank sorts before "1".
    // "1.0BETA" is longer than "1.0" and would sort after it as plain text; it still counts as a
    // beta.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool newer;
    } cases[] = {
        {u"1.0", u"1.0beta", true},      {u"1.0beta", u"1.0", false}, {u"1.10", u"1.9", false},
        {u"1.0", u"1.0beta3", true},     {u"1.0beta3", u"1.0", false}, {u" 2.0 ", u"1.0", true},
        {u"1.0", u"1.0", false},         {u"1.0BETA", u"1.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalFun::IsNewerVersion(c.a, c.b), c.newer)
            << WideToUtf8(StdString(c.a)) << " / " << WideToUtf8(StdString(c.b));
}

TEST_F(VersionGlobalFunTest, EncodePathCharsEncodesEachCharacterAFileNameMayNotHold) {
    // In "a%2F/b" the percent sign turns into "%25" first, giving "a%252F/b", and then the slash
    // gives "a%252F%2Fb". With the slash first, its new "%2F" would itself be encoded to "%252F".
    struct Case {
        const char16_t* text;
        const char* encoded;
    } cases[] = {
        {u"%", "%25"},  {u"\\", "%5C"}, {u"/", "%2F"},  {u":", "%3A"}, {u"*", "%2A"},
        {u"?", "%3F"},  {u"\"", "%22"}, {u"<", "%3C"}, {u">", "%3E"}, {u"|", "%7C"},
        {u"V1.0/SP1", "V1.0%2FSP1"},
        // The percent sign goes first, so the codes are not encoded again.
        {u"a%2F/b", "a%252F%2Fb"},
        {u"V1.0", "V1.0"},
        {u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalFun::EncodePathChars(c.text), c.encoded) << c.encoded;
}

TEST_F(VersionGlobalFunTest, ExtractBetweenTakesThePartAfterTheLastStartMarker) {
    // The part runs from the last start marker to the end marker behind it, without the slashes
    // around it. In the second row the later "old_version" counts, so "V3" is the result and not
    // "a". An end marker that is missing or stands only before the start gives an empty text, as
    // do two markers with nothing between them.
    struct Case {
        const char* text;
        const char* part;
    } cases[] = {
        {"old_version/V1.2/files/Keldo Vell/bin/KeldoVersion", "V1.2"},
        {"/P/old_version/a/old_version/V3/files/x", "V3"},
        {"KeldoVersion", ""},
        {"old_version/V1.2/bin", ""},
        {"files/old_version/V1", ""},
        {"old_versionfiles", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalFun::ExtractBetween("old_version", c.text, "files"), c.part) << c.text;
}

TEST_F(VersionGlobalFunTest, StatusWritersClearThePendingMark) {
    m_inst.Use(m_inst.Root());
    const GlobalFun* g = GlobalFun::GetInstance();
    // The file is made read-only to show that the writer gives itself the write permission. The
    // mode is checked as well, since root could write the file without it.
    chmod((m_inst.Root() + "appearance/upgrade.xml").c_str(), 0444);
    g->ClearStatusAndPath();
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    // This writer leaves last_time alone, while UpdateStatus below sets it to 0.
    EXPECT_EQ(m_inst.Status("last_time"), "1700000000");
    EXPECT_TRUE(m_inst.Mode("appearance/upgrade.xml") & S_IWUSR);

    m_inst.SetStatus("V1.0", "1", "KeldoVersion");
    chmod((m_inst.Root() + "appearance/upgrade.xml").c_str(), 0444);
    UpdateJournal journal;
    // UpdateStatus writes through the journal, so the journal must have begun for this
    // installation first; Commit then ends it.
    ASSERT_TRUE(journal.Begin(m_inst.Root()));
    EXPECT_TRUE(g->UpdateStatus(journal));
    EXPECT_TRUE(journal.Commit());
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    EXPECT_EQ(m_inst.Status("last_time"), "0");
    // The file was 0444 before the call, and afterwards it has exactly 0644.
    EXPECT_EQ(m_inst.Mode("appearance/upgrade.xml"), 0644u);
    EXPECT_TRUE(m_log.Contains("SoftUpdate: update status successfully"));

    // Without the update element: the line, nothing written.
    m_inst.Write("appearance/upgrade.xml", "<upgrade><software version=\"V1\"/></upgrade>");
    // The same journal object begins again after its commit. UpdateStatus fails, but committing
    // the journal still succeeds.
    ASSERT_TRUE(journal.Begin(m_inst.Root()));
    EXPECT_FALSE(g->UpdateStatus(journal));
    EXPECT_TRUE(journal.Commit());
    g->ClearStatusAndPath();
    // Neither writer may add the missing element, so the file must keep its text to the letter.
    EXPECT_EQ(m_inst.Read("appearance/upgrade.xml"), "<upgrade><software version=\"V1\"/></upgrade>");
    EXPECT_TRUE(m_log.Contains("SoftUpdate: cannot find element 'update' in upgrade.xml on update status"));
}

}  // namespace
