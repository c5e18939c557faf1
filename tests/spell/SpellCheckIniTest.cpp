// The replacement words of appearance/SpellCheck.ini.
#include <gtest/gtest.h>

#include "httpd/Config.h"
#include "search/dao/SpellCheckIni.h"
#include "support/TempDir.h"
#include "utils/HFile.h"

// Checks how the word file is parsed into a map, and that a filled map is kept. The reader and
// Config are singletons, so the test clears both before it starts and again at its end.
TEST(SpellCheckIniTest, LinesKeysAndValues) {
    TempDir root;
    Config::GetInstance()->ResetForTest();
    Config::GetInstance()->SetRootPath(root.Slash());
    SpellCheckIni* ini = SpellCheckIni::GetInstance();
    ini->ClearForTest();
    // A missing file: empty, and the folder is made for it.
    EXPECT_TRUE(ini->GetMap().empty());
    EXPECT_TRUE(HFile::IsDirExist(root / "appearance"));

    WriteAll(root / "appearance/SpellCheck.ini",
             "\xEF\xBB\xBF"
             "colour=color;colors\r\n"
             "no equals sign\n"
             "\n"
             "  vlan = v-lan  \n"
             "colour=second\n"
             "Router=router\n"
             "=empty key\n"
             "\xE8\xB7\xAF\xE7\x94\xB1=luyou\n");
    const std::map<StdString, StdString> map = ini->GetMap();
    // Blanks are trimmed from the ends of a line, not around "=": "  vlan = v-lan  " gives the key
    // "vlan " and the value " v-lan". The first "colour" wins, case is kept, and lines without "="
    // or without a key are dropped.
    const std::map<StdString, StdString> expected = {
        {StdString(u"colour"), StdString(u"color;colors")},
        {StdString(u"vlan "), StdString(u" v-lan")},
        {StdString(u"Router"), StdString(u"router")},
        {StdString(u"\u8DEF\u7531"), StdString(u"luyou")},
    };
    EXPECT_EQ(map, expected);
    // Kept while not empty: the file is not read again.
    WriteAll(root / "appearance/SpellCheck.ini", "other=x\n");
    EXPECT_EQ(ini->GetMap(), expected);
    ini->ClearForTest();
    Config::GetInstance()->ResetForTest();
}
