#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "libraries/dto/LibraryRecords.h"
#include "libraries/dto/ZipContentCache.h"

TEST(SearchTypeKey, OrdersAndComparesWithoutCase) {
    std::map<tagSearchType, StdString> map;
    map.emplace(tagSearchType(u"zh", u"InfoType", u"Alarm"), StdString(u"stored"));
    // Language, big type and small type differing only in case find the entry.
    auto it = map.find(tagSearchType(u"ZH", u"infotype", u"ALARM"));
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->second, u"stored");
    EXPECT_EQ(it->first.bigType, u"InfoType");  // the stored spelling stays
    EXPECT_FALSE(map.emplace(tagSearchType(u"zh", u"INFOTYPE", u"alarm"), StdString(u"x")).second);

    // The texts are joined with line feeds before comparing, so a shorter
    // field sorts before a longer one that it begins.
    EXPECT_LT(tagSearchType(u"en", u"a", u"z"), tagSearchType(u"en", u"ab", u""));
    EXPECT_LT(tagSearchType(u"en", u"b", u""), tagSearchType(u"zh", u"a", u""));
    EXPECT_NE(tagSearchType(u"en", u"a", u""), tagSearchType(u"en", u"a", u"b"));
}

TEST(ZipContentKey, FolderIndexFirstThenBytes) {
    tagZipContentKey a{1, "b.htm"}, b{2, "a.htm"}, same{2, "a.htm"}, high{1, "\xC3\xA9.htm"};
    EXPECT_LT(a, b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(b < same);
    EXPECT_FALSE(same < b);
    // Bytes compare unsigned: a non-ASCII name sorts after ASCII names.
    EXPECT_LT(a, high);

    ZipFileCache cache;
    cache[{1, "x.htm"}] = {5, 100};
    cache[{2, "x.htm"}] = {6, 200};
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.begin()->second.nIndex, 5);
}

TEST(SuggestWordOrder, HigherCountsFirstThenWordsAscending) {
    auto word = [](const char16_t* w, int n) {
        tagSearchSuggestWordTimesPair p;
        p.strWord = w;
        p.nTimes = n;
        return p;
    };
    std::vector<tagSearchSuggestWordTimesPair> words = {word(u"b", 1), word(u"a", 1), word(u"c", 5), word(u"d", 0)};
    std::sort(words.begin(), words.end(), IsSuggestWordBefore);
    std::vector<StdString> order;
    for (const auto& w : words) order.push_back(w.strWord);
    EXPECT_EQ(order, (std::vector<StdString>{u"c", u"a", u"b", u"d"}));
}
