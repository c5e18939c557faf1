/*
 * Checks text lookup in properties files, from parsing a file to formatting numbers and dates with
 * its entries. A bundle is built from a base path and a locale; a lookup tries the public
 * interface file first, then the locale's own file, then its parents down to the default locale
 * en_us. The fixture writes a small set of files that overlap on purpose, so that the text
 * returned tells which file answered. MessageBundleHolder is a shared instance, so the format test
 * has to release it before switching bundles.
 */
#include "utils/MessageBundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"
#include "utils/Locale.h"
#include "utils/MessageBundleHolder.h"
#include "utils/core/StringConvert.h"

namespace {
class MessageBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Besides plain pairs the file has the awkward cases: a comment, a repeated key, a second
        // equals sign, a line without a key, one without an equals sign, an empty line, and blanks
        // with a carriage return at the end.
        WriteAll(dir / "resource_zh_cn.properties",
                 "# comment=ignored\n"
                 "cn_only = \xE4\xB8\xAD\xE6\x96\x87\n"
                 "shared=from zh_cn\n"
                 "shared=second value\n"
                 "overridden=from zh_cn\n"
                 "eq = b = c\n"
                 "=no key\n"
                 "no equals sign\n"
                 "\n"
                 "   spaced   =   value with  inner  blanks   \r\n"
                 "range=from {0} to {1}\n"
                 "twice={0}{0}\n"
                 "four={3}{2}{1}{0}\n");
        WriteAll(dir / "resource_zh.properties", "zh_only=from zh\nshared=from zh\n");
        WriteAll(dir / "resource_en_us.properties", "en_only=from en_us\nshared=from en_us\n");
        std::filesystem::create_directories(dir / "appearance");
        WriteAll(dir / "appearance/publicinterface.properties", "overridden=from public\n");
    }
    // Only the common start of the path: the bundle adds the locale and the extension, as in
    // resource_zh_cn.properties.
    std::string Base() const { return dir / "resource"; }
    TempDir dir;
};
}  // namespace

TEST_F(MessageBundleTest, LookupFallsBackThroughTheChain) {
    MessageBundle bundle(Base(), Locale::FromName("zh_cn"));
    struct Case {
        const char16_t* key;
        const char16_t* text;
    } cases[] = {
        {u"cn_only", u"\x4E2D\x6587"},
        {u"zh_only", u"from zh"},
        {u"en_only", u"from en_us"},
        {u"shared", u"from zh_cn"},  // first value of a repeated key
        {u"overridden", u"from public"},
        {u"eq", u"b = c"},
        {u"spaced", u"value with  inner  blanks"},
        {u"missing", u""},
        {u"", u""},
        {u"# comment", u""},
        {u"no equals sign", u""},
    };
    // The value starts after the first equals sign and is trimmed at both ends, so "eq = b = c"
    // gives "b = c" while the double blanks inside "spaced" remain. A key found nowhere gives an
    // empty string.
    for (const auto& c : cases) EXPECT_EQ(bundle.GetString(c.key), StdString(c.text)) << WideToUtf8(c.key);

    ASSERT_NE(bundle.GetParent(), nullptr);
    EXPECT_EQ(bundle.GetParent()->GetLocale()->GetKey(), "zh__");
    ASSERT_NE(bundle.GetParent()->GetParent(), nullptr);
    // The default locale closes the chain although it is no parent of zh as a Locale; the bundle
    // adds it so that en_us texts serve as the last resort.
    EXPECT_TRUE(bundle.GetParent()->GetParent()->GetLocale()->IsDefault());
    EXPECT_EQ(bundle.GetParent()->GetParent()->GetParent(), nullptr);
    // "=no key" is skipped, so no empty key slipped in.
    EXPECT_EQ(bundle.GetTexts().count(StdString()), 0u);

    MessageBundle en(Base(), Locale::FromName("en_us"));
    // A bundle for the default locale is itself the end of the chain.
    EXPECT_EQ(en.GetParent(), nullptr);
    EXPECT_EQ(en.GetString(u"shared"), StdString(u"from en_us"));
    EXPECT_EQ(en.GetString(u"overridden"), StdString(u"from public"));
    EXPECT_EQ(MessageBundle::CreateForDefaultLocale(Base())->GetString(u"en_only"), StdString(u"from en_us"));

    MessageBundle none(dir / "nothing", Locale::FromName("fr"));
    EXPECT_EQ(none.GetString(u"shared"), StdString());
}

TEST_F(MessageBundleTest, ArgumentsFillInOrder) {
    MessageBundle bundle(Base(), Locale::FromName("zh_cn"));
    EXPECT_EQ(bundle.GetString(u"range", u"1", u"9"), StdString(u"from 1 to 9"));
    EXPECT_EQ(bundle.GetString(u"twice", u"x"), StdString(u"xx"));
    // Arguments are put in one after the other, over the result so far: {0} becomes "{1}", giving
    // "from {1} to {1}", and then both are replaced by 9.
    EXPECT_EQ(bundle.GetString(u"range", u"{1}", u"9"), StdString(u"from 9 to 9"));
    EXPECT_EQ(bundle.GetString(u"range", u"1"), StdString(u"from 1 to {1}"));
    // With three arguments for four places, the place without an argument stays in the text as
    // written.
    EXPECT_EQ(bundle.GetString(u"four", u"a", u"b", u"c"), StdString(u"{3}cba"));
    EXPECT_EQ(bundle.GetString(u"four", u"a", u"b", u"c", u"d"), StdString(u"dcba"));
    EXPECT_EQ(bundle.GetString(u"missing", u"a"), StdString());
}

TEST_F(MessageBundleTest, AByteOrderMarkStaysPartOfTheFirstKey) {
    // The literal is split after the mark because f is a hex digit: written as one, the escape
    // would run on into "first". The same holds for the wide key below.
    WriteAll(dir / "bom_en_us.properties",
             "\xEF\xBB\xBF"
             "first=1\nsecond=2\n");
    MessageBundle bundle(dir / "bom", DefaultLocale());
    EXPECT_EQ(bundle.GetString(u"first"), StdString());
    EXPECT_EQ(bundle.GetString(u"\xFEFF"
                               u"first"),
              StdString(u"1"));
    EXPECT_EQ(bundle.GetString(u"second"), StdString(u"2"));
}

TEST_F(MessageBundleTest, PropertiesLoadAndMerge) {
    PropertiesMap map = LoadProperties(dir / "resource_zh.properties");
    EXPECT_EQ(map.size(), 2u);
    MergeProperties(dir / "resource_en_us.properties", map);
    // Merging overwrites a key the map already has, unlike a repeated key within one file, where
    // the first value stays. The count goes from 2 to 3 because only en_only is new.
    EXPECT_EQ(map[u"shared"], StdString(u"from en_us"));
    EXPECT_EQ(map.size(), 3u);
    MergeProperties(dir / "missing.properties", map);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_TRUE(LoadProperties(dir / "missing.properties").empty());
}

TEST(LocaleTest, NamesKeysAndParents) {
    const Locale* zh = Locale::FromName("zh_cn");
    EXPECT_EQ(zh->GetLanguage(), "zh");
    EXPECT_EQ(zh->GetCountry(), "cn");
    EXPECT_EQ(zh->GetVariant(), "");
    EXPECT_EQ(zh->GetKey(), "zh_cn_");
    EXPECT_EQ(Locale::FromName("a_b_c_d")->GetVariant(), "c_d");
    EXPECT_EQ(Locale::FromName("fr")->GetCountry(), "");
    // Locales are compared by pointer: equal parts, whatever their case, must give the same shared
    // object.
    EXPECT_EQ(Locale::Get("ZH", "CN", ""), Locale::Get("zh", "cn", ""));
    EXPECT_EQ(Locale::Get("zh", "cn", ""), zh);
    EXPECT_EQ(Locale::Get("x", "y", "z")->GetParent(), Locale::Get("x", "y", ""));
    EXPECT_EQ(zh->GetParent(), Locale::Get("zh", "", ""));
    // A parent drops the last part that is set, so a locale with only a language has none.
    EXPECT_EQ(zh->GetParent()->GetParent(), nullptr);
    EXPECT_TRUE(Locale::Get("EN", "US", "")->IsDefault());
    EXPECT_FALSE(zh->IsDefault());
    EXPECT_EQ(DefaultLocale()->GetKey(), "en_us_");
}

TEST_F(MessageBundleTest, NumberAndDateFormats) {
    WriteAll(dir / "fmt_en_us.properties", "number_seperator=,\ndate_time_format=  yyyy-MM-dd hh:mm P  \n");
    MessageBundle bundle(dir / "fmt", DefaultLocale());
    // An instance left from earlier code would still serve its old bundle, so it is dropped before
    // one is made for this bundle. Later calls may pass null and get the same instance.
    MessageBundleHolder::Release();
    MessageBundleHolder* holder = MessageBundleHolder::GetInstance(&bundle);
    EXPECT_EQ(MessageBundleHolder::GetInstance(nullptr), holder);
    struct Case {
        uint64_t n;
        const char16_t* text;
    } numbers[] = {
        {1234567, u"1,234,567"},
        {0, u"0"},
        {123456, u"123,456"},
        {123, u"123"},
        {1000, u"1,000"},
        {12, u"12"},
        {18446744073709551615ull, u"18,446,744,073,709,551,615"},
    };
    // Groups are counted from the right, and no separator may lead: 123456 gives 123,456. The
    // largest 64-bit value shows that the number is not narrowed to a signed type.
    for (const auto& c : numbers) EXPECT_EQ(FormatNumber(holder, c.n), StdString(c.text)) << c.n;

    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so month 2 is March.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 2;
    t.tm_hour = 13;
    t.tm_min = 5;
    EXPECT_EQ(FormatDateTime(t, holder), StdString(u"2026-03-02 01:05 PM"));
    // On the 12-hour clock midnight is 12 AM, not 00, just as 13 became 01 PM above.
    t.tm_hour = 0;
    t.tm_min = 30;
    EXPECT_EQ(FormatDateTime(t, holder), StdString(u"2026-03-02 12:30 AM"));

    WriteAll(dir / "fmt2_en_us.properties", "date_time_format=d.M.yyyy H:mm:ss h\n");
    MessageBundle other(dir / "fmt2", DefaultLocale());
    MessageBundleHolder::Release();
    // The pointer from before the release must not be used any more, so it is fetched again. This
    // bundle has no separator entry, and numbers then come out ungrouped.
    holder = MessageBundleHolder::GetInstance(&other);
    EXPECT_EQ(FormatNumber(holder, 1234567), StdString(u"1234567"));
    t.tm_hour = 9;
    t.tm_sec = 7;
    // Single letters write no leading zero: day 2, month 3, hour 9. The minutes are still the 30
    // set above.
    EXPECT_EQ(FormatDateTime(t, holder), StdString(u"2.3.2026 9:30:07 9"));
    // The holder was given a pointer to a bundle on this stack, so it is released before that
    // bundle goes out of scope.
    MessageBundleHolder::Release();
}
