/*
 * Loads search settings from XML files and checks what ends up in the shared configuration object.
 * The parser's Init returns whether the file was read, and the tests then compare the values held
 * by the configuration singleton. That object outlives each test, so the fixture resets it on the
 * way out.
 */
#include <gtest/gtest.h>

#include "search-core/SearchBoostConfig.h"
#include "search-core/SearchConfigParser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

const std::map<StdString, StdString> kDefaults = {{StdString(u"statsExactFreq"), StdString(u"1.0")}};

class SearchConfig : public ::testing::Test {
protected:
    ~SearchConfig() override { SearchBoostConfig::GetInstance()->ResetToDefaults(); }
    TempDir dir;
    LogCapture log;
    SearchBoostConfig* config = SearchBoostConfig::GetInstance();
};

TEST_F(SearchConfig, BoostElementsFillTheSettings) {
    WriteAll(dir / "search_config.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<search_config><boost name=\"titleBoost\" value=\"2.5\"/><boost name=\"statsExactFreq\" value=\"0.5\"/>"
             "<boost value=\"9\"/></search_config>");
    // A setting the file does not name: loading must replace the old settings, not add to them.
    config->addExactField(u"left over", u"x");
    EXPECT_TRUE(SearchConfigParser::GetInstance()->Init(dir / "search_config.xml"));
    EXPECT_EQ(config->GetValues(), (std::map<StdString, StdString>{{StdString(u"statsExactFreq"), StdString(u"0.5")},
                                                                   {StdString(u"titleBoost"), StdString(u"2.5")}}));
    EXPECT_TRUE(log.Contains("a boost element without name or value is skipped"));
    EXPECT_TRUE(config->getExactField(u"left over").IsEmpty());
}

TEST_F(SearchConfig, MissingOrBrokenFileKeepsDefaults) {
    // Differs from the default 1.0, so the comparison below shows that a failed load resets the
    // values.
    config->addExactField(u"statsExactFreq", u"0.0");
    EXPECT_FALSE(SearchConfigParser::GetInstance()->Init(dir / "search_config.xml"));
    EXPECT_EQ(config->GetValues(), kDefaults);
    EXPECT_TRUE(log.Contains("search_config.xml] is missing, the default search settings are used"));

    // Cut off inside a tag: the file exists but is not well-formed, and its boost must not appear.
    WriteAll(dir / "search_config.xml", "<search_config><boost name=\"a\"");
    EXPECT_FALSE(SearchConfigParser::GetInstance()->Init(dir / "search_config.xml"));
    EXPECT_EQ(config->GetValues(), kDefaults);
}

TEST_F(SearchConfig, InstalledFileReads) {
    // The value checked next equals the default, so only this result tells a real read from a
    // fallback.
    EXPECT_TRUE(SearchConfigParser::GetInstance()->Init(std::string(KELDO_SOURCE_DIR) + "/install/search_config.xml"));
    EXPECT_EQ(config->getExactField(u"statsExactFreq"), StdString(u"1.0"));
}

}  // namespace
