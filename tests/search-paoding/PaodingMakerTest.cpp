// The dictionary behind the Chinese analyzer: which lines become words,
// which files the properties name, and when it is read again.
#include <gtest/gtest.h>

#include "PaodingTestSupport.h"
#include "search-paoding/PaodingAnalyzer.h"
#include "search-paoding/PaodingDictionary.h"
#include "support/LogCapture.h"

namespace {

TEST(PaodingDictionaryTest, KeepsHanWordsOfEveryLineForm) {
    TestDictionary dic(
        "\xEF\xBB\xBF"
        "路由器 97 n\r\n"  // byte-order mark, CR LF
        "配置\t1590\tv\n"
        "交换机\n"  // the word alone
        "AT&T 3 nz\n"
        "B超 3 n\n"
        "c++ 3 nz\n"
        "\n"
        "一\xEF\xBC\x8C二 3 x\n"     // full-width comma: not Han
        "\xF0\xA0\xAE\xB7野 3 nr");  // last line without a line feed
    auto d = PaodingMaker::GetDictionary();
    EXPECT_EQ(d->Size(), 4u);
    for (const char16_t* w : {u"路由器", u"配置", u"交换机", u"\U00020BB7野"}) EXPECT_TRUE(d->Contains(Wide(w)));
    for (const char16_t* w : {u"B超", u"超", u"AT&T", u"一，二"}) EXPECT_FALSE(d->Contains(Wide(w)));
    EXPECT_EQ(d->MaxLengthFrom(L'路'), 3u);
    EXPECT_EQ(d->MaxLengthFrom(static_cast<wchar_t>(0xD842)), 2u);  // a pair counts as one character
    EXPECT_EQ(d->MaxLengthFrom(L'x'), 0u);
}

TEST(PaodingMakerTest, PropertiesNameTheDictionaryFiles) {
    TestDictionary dic("路由 50 n\n");
    WriteAll(dic.Dic() + "/user.txt", "路由器配置 1 n\n");
    WriteAll(dic.Properties(), "# ours\npaoding.dic.files = dict.txt, user.txt ,missing.txt\n");
    LogCapture log;
    PaodingAnalyzer analyzer;
    EXPECT_EQ(Terms(analyzer, u"路由器配置路由"), (std::vector<Term>{{u"路由器配置", 0, 5}, {u"路由", 5, 7}}));
    EXPECT_TRUE(log.Contains("missing.txt] cannot be read")) << log.Text();
}

TEST(PaodingMakerTest, NamesOutsideTheFolderAreRefused) {
    TestDictionary dic("路由 50 n\n");
    WriteAll(dic.Dic() + "/../outside.txt", "配置 1 n\n");
    WriteAll(dic.Properties(), "paoding.dic.files=../outside.txt,dict.txt\n");
    LogCapture log;
    auto d = PaodingMaker::GetDictionary();
    EXPECT_TRUE(d->Contains(L"路由"));
    EXPECT_FALSE(d->Contains(L"配置"));
    EXPECT_TRUE(log.Contains("dictionary file [../outside.txt] refused")) << log.Text();
}

TEST(PaodingMakerTest, WithoutReadableDictionaryNoAnalyzerIsMade) {
    TestDictionary dic("路由 50 n\n");
    WriteAll(dic.Properties(), "paoding.dic.files=none.txt\n");
    EXPECT_THROW(PaodingAnalyzer(), CLuceneError);
    WriteAll(dic.Properties(), "paoding.dic.files=\n");  // no value: the default file
    EXPECT_NO_THROW(PaodingAnalyzer());
    PaodingMaker::SetDicHome(dic.Dic() + "/nothing-here");
    PaodingMaker::SetPropertiesPath("");
    try {
        PaodingAnalyzer analyzer;
        ADD_FAILURE() << "made without a dictionary";
    } catch (CLuceneError& e) {
        EXPECT_EQ(e.number(), CL_ERR_IO);
        EXPECT_NE(std::string(e.what()).find("in [" + dic.Dic() + "/nothing-here]"), std::string::npos) << e.what();
    }
}

TEST(PaodingMakerTest, OneDictionaryPerSettings) {
    TestDictionary first("路由 50 n\n");
    auto a = PaodingMaker::GetDictionary();
    EXPECT_EQ(PaodingMaker::GetDictionary(), a);  // read once
    TestDictionary second("配置 50 n\n");
    auto b = PaodingMaker::GetDictionary();
    EXPECT_NE(b, a);
    EXPECT_TRUE(b->Contains(L"配置"));
    EXPECT_FALSE(b->Contains(L"路由"));
}

TEST(PaodingMakerTest, AStopWhileTheDictionaryIsReadKeepsNothing) {
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "路由" + std::to_string(i % 10) + "配置 5 n\n路由 5 n\n";
    TestDictionary dic(lines);
    LogCapture log;
    // Asked at every few thousand lines: the stop comes in the middle.
    int looks = 0;
    EXPECT_EQ(PaodingMaker::GetDictionary([&] { return ++looks > 3; }), nullptr);
    // It ended at the first look that saw the stop (the last one tells it apart from a missing file).
    EXPECT_EQ(looks, 5);
    EXPECT_TRUE(log.Contains("its reading was stopped")) << log.Text();
    // Nothing half read was kept: the next reading is whole.
    auto d = PaodingMaker::GetDictionary([] { return false; });
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Contains(L"路由"));
    EXPECT_EQ(PaodingMaker::GetDictionary(), d);
}

}  // namespace
