// The search box's options file: a missing file, values trimmed and cut
// at 259 characters, a save that writes them back whole, and a value that
// cannot stand in the file.
#include "KeldoVell/src/dao/SearchOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {
namespace fs = std::filesystem;
}  // namespace

TEST(SearchOptionsTest, AMissingFileIsToldAndMadeByTheSave) {
    TempDir dir;
    const std::string path = dir.Slash() + "userdata/search_cloud.ini";
    SearchOptions options;
    EXPECT_TRUE(options.IsFileMissing());
    options.Load(SysToWide(path));
    EXPECT_TRUE(options.IsFileMissing());
    EXPECT_EQ(options.GetHotkey(), u"");
    EXPECT_EQ(options.GetSearchLocal(), u"");
    options.SetHotkey(u"Ctrl+Alt+K");
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(ReadAll(path), "[Search]\r\nHotkey=Ctrl+Alt+K\r\nSearch_Support=\r\nSearch_SupportE=\r\nSearch_Local=\r\n");
    SearchOptions again;
    again.Load(SysToWide(path));
    EXPECT_FALSE(again.IsFileMissing());
    EXPECT_EQ(again.GetHotkey(), u"Ctrl+Alt+K");
    // The process's object is one.
    EXPECT_EQ(SearchOptions::GetInstance(), SearchOptions::GetInstance());
}

TEST(SearchOptionsTest, ValuesAreTrimmedCutAndWrittenBack) {
    TempDir dir;
    const std::string path = dir.Slash() + "search_cloud.ini";
    const std::string longValue(300, 'x');
    WriteAll(path, "; the search box's\r\n[other]\r\nHotkey=no\r\n[search]\r\nhotkey =  F3  \r\nSearch_Support= a b \r\n"
                   "Search_SupportE=" + longValue + "\r\nSearch_Local=\xE4\xB8\x80 \r\n");
    SearchOptions options;
    options.Load(SysToWide(path));
    EXPECT_FALSE(options.IsFileMissing());
    EXPECT_EQ(options.GetHotkey(), u"F3");
    EXPECT_EQ(options.GetSearchSupport(), u"a b");
    EXPECT_EQ(options.GetSearchSupportE(), SysToWide(std::string(SearchOptions::kMaxValueLength, 'x')));
    EXPECT_EQ(options.GetSearchLocal(), u"\x4E00");

    options.SetSearchSupport(u"  support  ");
    options.SetSearchLocal(u"local");
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(options.GetSearchSupport(), u"support");
    SearchOptions again;
    again.Load(SysToWide(path));
    EXPECT_EQ(again.GetSearchSupport(), u"support");
    EXPECT_EQ(again.GetSearchLocal(), u"local");
    EXPECT_EQ(again.GetHotkey(), u"F3");
    // The rest of the file is as it was.
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.rfind("; the search box's\r\n[other]\r\nHotkey=no\r\n", 0), 0u) << text;

    // A value no profile line can hold: nothing is written.
    options.SetHotkey(u"F3\r\nSearch_Local=evil");
    EXPECT_FALSE(options.Save());
    EXPECT_EQ(ReadAll(path), text);
    SearchOptions unsaved;
    EXPECT_FALSE(unsaved.Save());
}
