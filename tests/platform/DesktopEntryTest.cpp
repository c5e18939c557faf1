// The one reader of Desktop Entry files: the main group's keys, their
// escapes, the localised Name and the Exec arguments.
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

TEST(DesktopEntryTest, TheMainGroupsKeys) {
    plat::DesktopEntry entry;
    // Covers a key before any group, a header ending in CRLF, blanks round "=" and a repeated key.
    ASSERT_TRUE(entry.Parse("# comment\nName=outside\n\n[Desktop Entry]\r\n  Type = Application  \r\nName=First\n"
                            "Name=Second\nComment=a\\sb\\\\c\\nd\\xe\nExec=prog \"a b\"\n[Desktop Action x]\nExec=other\n"
                            "Icon=x\n"));
    EXPECT_EQ(entry.Get("Type"), "Application");
    EXPECT_EQ(entry.Get("Name"), "First") << "the first value of a key";
    EXPECT_EQ(entry.Get("Comment"), "a b\\c\nd\\xe");
    EXPECT_FALSE(entry.Has("Icon")) << "another group's key";
    EXPECT_EQ(entry.Get("Missing"), "");
    std::vector<std::string> argv;
    ASSERT_TRUE(entry.GetExecArgv(&argv));
    EXPECT_EQ(argv, (std::vector<std::string>{"prog", "a b"}));

    EXPECT_FALSE(entry.Parse("[Other]\nExec=x\n"));
    // The failed Parse must also drop what the earlier one had read, or the old Exec would still
    // be found.
    EXPECT_FALSE(entry.Has("Exec"));
    EXPECT_FALSE(entry.GetExecArgv(&argv));
    EXPECT_FALSE(entry.Load("/no/such/file.desktop"));
    TempDir dir;
    // The filler is one long comment line, so only the size can be the reason for the refusal.
    WriteAll(dir / "big.desktop", "[Desktop Entry]\nName=x\n" + std::string(plat::DesktopEntry::kMaxEntryBytes, '#'));
    EXPECT_FALSE(entry.Load(dir / "big.desktop"));
    EXPECT_FALSE(entry.Load(dir.Path())) << "a folder";
}

// The encoding is ignored and the closest key wins: sr_ME@latin has no key of its own and falls
// back to sr@latin, zh_TW to zh. de_AT finds neither de_AT nor de, and a de_DE name is not
// borrowed, so the plain Name is used.
TEST(DesktopEntryTest, TheLocalisedNameOfTheLocale) {
    plat::DesktopEntry entry;
    ASSERT_TRUE(entry.Parse("[Desktop Entry]\nName=Notes\nName[zh_CN]=\xE7\xAC\x94\xE8\xAE\xB0\nName[zh]=zh\n"
                            "Name[sr@latin]=sr latin\nName[sr_RS@latin]=sr RS latin\nName[de_DE]=Notizen\n"));
    const struct {
        const char* locale;
        const char* name;
    } rows[] = {
        {"zh_CN.UTF-8", "\xE7\xAC\x94\xE8\xAE\xB0"}, {"zh_TW.UTF-8", "zh"},  {"zh", "zh"},
        {"sr_RS.UTF-8@latin", "sr RS latin"},          {"sr_ME@latin", "sr latin"}, {"de_DE", "Notizen"},
        {"de_AT", "Notes"},                            {"C", "Notes"},       {"", "Notes"},
    };
    for (const auto& r : rows) EXPECT_EQ(entry.GetLocalised("Name", r.locale), r.name) << r.locale;
    // LC_ALL outranks the other two variables, so one set on the test machine would decide the
    // result.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    ScopedEnv lang("LANG", "zh_CN.UTF-8");
    EXPECT_EQ(entry.GetName(), "Notizen");
    messages.Set(nullptr);
    EXPECT_EQ(entry.GetName(), "\xE7\xAC\x94\xE8\xAE\xB0");
}
