// "changejson2xml": JSON news turned into XML by the installed worker.
#include <gtest/gtest.h>

#include <filesystem>

#include "indexprocessor/WorkerFixture.h"

namespace fs = std::filesystem;

namespace {

struct Conversion {
    WorkerRoot root;
    std::string json = root / "news.json";
    std::string xml = root / "news.xml";
    unsigned int Run(const std::string& text) const {
        WriteAll(json, text);
        return root.Run({"changejson2xml", json, xml});
    }
};

}  // namespace

TEST(ChangeJsonToXmlTest, ExampleGivesItsXml) {
    Conversion c;
    // Shows three rules at once: plain values become attributes sorted by name (id before title),
    // an array's objects merge into a single item element, and the two n values stay elements
    // because the name repeats.
    ASSERT_EQ(c.Run("  {\"news\": {\"title\": \"A\", \"id\": \"7\", \"item\": [{\"n\": \"1\"}, {\"n\": \"2\"}]}}\n"),
              0u);
    EXPECT_EQ(ReadAll(c.xml),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
              "<json>\n"
              "    <news id=\"7\" title=\"A\">\n"
              "        <item>\n"
              "            <n>1</n>\n"
              "            <n>2</n>\n"
              "        </item>\n"
              "    </news>\n"
              "</json>\n");
}

TEST(ChangeJsonToXmlTest, LeavesBecomeAttributesOnlyWhenUnique) {
    Conversion c;
    // x occurs twice and an element cannot carry the same attribute twice, so both become child
    // elements. The unique names are sorted, e before s, and an empty value still yields an
    // attribute.
    ASSERT_EQ(
        c.Run("{\"r\": {\"x\": \"1\", \"x\": \"2\", \"s\": \"one & <two>\", \"e\": \"\", \"w\": \"\xE4\xB8\xAD\"}}"),
        0u);
    EXPECT_EQ(ReadAll(c.xml),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
              "<json>\n"
              "    <r e=\"\" s=\"one &amp; &lt;two&gt;\" w=\"\xE4\xB8\xAD\">\n"
              "        <x>1</x>\n"
              "        <x>2</x>\n"
              "    </r>\n"
              "</json>\n");
}

TEST(ChangeJsonToXmlTest, FailuresGive255AndNoFile) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": \"1\"}"},
        {"top-level array", "[{\"a\": \"1\"}]"},
        {"empty file", ""},
        {"parse error", "{\"a\": }"},
        {"member name with a blank", "{\"a b\": \"1\"}"},
        {"member name starting with a digit", "{\"n\": {\"1x\": \"1\"}}"},
        {"markup in a member name", "{\"<xmlattr>\": {\"a\": \"1\"}}"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Conversion c;
        // A file of an earlier run is there: it does not pass for the result.
        WriteAll(c.xml, "<?xml version=\"1.0\"?><json a=\"1\"/>");
        // 255 is -1 cut to the 8 bits of an exit status.
        EXPECT_EQ(c.Run(k.text), 255u);
        EXPECT_FALSE(fs::exists(c.xml));
    }
    Conversion c;
    // Calls the worker directly, because Conversion::Run would first write the input file that has
    // to be missing here.
    EXPECT_EQ(c.root.Run({"changejson2xml", c.root / "missing.json", c.xml}), 255u);
    EXPECT_FALSE(fs::exists(c.xml));
    EXPECT_NE(
        c.root.Log().find("DangerFunDao::ChangeJsonToXml,ReadTextFile error, File Path is" + c.root / "missing.json"),
        std::string::npos);
}
