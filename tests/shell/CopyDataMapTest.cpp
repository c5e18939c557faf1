// The key=value texts other programs hand the shell as copy-data: the bytes
// read as the sender's C string, the lines into a map, values by GBK keys.
#include "KeldoVell/src/utils/CopyDataMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {
gui::CopyDataStruct Record(const std::string& bytes, size_t count) {
    gui::CopyDataStruct data;
    data.dwData = 0;
    data.cbData = static_cast<uint32_t>(count);
    data.lpData = bytes.data();
    return data;
}
}  // namespace

TEST(CopyDataMapTest, TextIsTheRecordsBytesUpToAZeroByte) {
    const std::string bytes("key=v\0more=x", 12);
    const struct {
        const char* name;
        size_t count;
        std::string text;
    } cases[] = {
        {"the whole record", 5, "key=v"},
        {"a zero byte ends the text", 12, "key=v"},
        // No terminator of the sender's: the text stops at cbData.
        {"a part of a longer buffer", 3, "key"},
        {"no bytes", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCopyDataText(Record(bytes, c.count)), c.text) << c.name;
    gui::CopyDataStruct none;
    none.cbData = 10;
    EXPECT_EQ(GetCopyDataText(none), "");
}

TEST(CopyDataMapTest, TheServersCheckTimesReadByKey) {
    const std::string text = "tmLastUpgradeTime=3000000000\ntmLastPushTime=42\n\xc3\xfb\xb3\xc6=\xd6\xb5\n";
    CopyDataMap map;
    ParseCopyDataMap(Record(text, text.size()), map);
    EXPECT_EQ(GetMapValue(map, "tmLastUpgradeTime"), StdString(u"3000000000"));
    EXPECT_EQ(GetMapValue(map, "tmLastPushTime"), StdString(u"42"));
    // The key is GBK text, as the shell's callers write it.
    EXPECT_EQ(GetMapValue(map, "\xc3\xfb\xb3\xc6"), StdString(u"\u503c"));
    // An absent key reads empty and adds nothing.
    EXPECT_TRUE(GetMapValue(map, "tmLastPush").IsEmpty());
    EXPECT_EQ(map.size(), 3u);
    // What follows a zero byte is not read.
    const std::string cut("a=1\0b=2", 7);
    CopyDataMap first;
    ParseCopyDataMap(Record(cut, cut.size()), first);
    EXPECT_EQ(first, (CopyDataMap{{u"a", u"1"}}));
}
