// Topic numbers: positions of topic elements in document order; other
// elements are neither counted nor entered.
#include "NaviTestSupport.h"
#include "navi/dto/NaviTopicNumDTO.h"

namespace {

// Topics are numbered from 1 in document order, and the tests convert between such a number, a
// topic id and a hib, the dotted path of positions. The counted order here is a (1), a1 (2), a2
// (3), a21 (4), b (5) and the second a1 (6). The topic inside the note has no number, so a walk
// that entered other elements would shift all the numbers after it. Each call gets the path of the
// file, and failures show in a zero or empty result and in the log.
const char kTopicNumNavi[] = R"(<topics>
  <topic id="a">
    <topic id="a1"/>
    <note><topic id="hidden"/></note>
    <topic id="a2"><topic id="a21"/></topic>
  </topic>
  <topic id="b"/>
  <topic id="a1"/>
</topics>)";

class TopicNumTest : public NaviTest {
protected:
    void SetUp() override {
        NaviTest::SetUp();
        navi = File("navi.xml", kTopicNumNavi);
    }
    std::string navi;
    // The test framework builds a new fixture for each test, so nothing carries over between tests
    // here.
    NaviTopicNumDTO numbers;
};

TEST_F(TopicNumTest, NumbersOfIdsAndHibs) {
    EXPECT_EQ(numbers.GetTotalTopicNum(navi), 6);
    // The id a1 occurs twice and gives the number of the first, 2 and not 6. Zero means that the
    // id was not found.
    struct IdCase {
        const char* id;
        int num;
    } ids[] = {{"a", 1}, {"a1", 2}, {"a21", 4}, {"b", 5}, {"hidden", 0}, {"zz", 0}, {"", 0}};
    for (const IdCase& c : ids) EXPECT_EQ(numbers.GetNumByTopicId(navi, c.id), c.num) << c.id;
    struct HibCase {
        const char* hib;
        int num;
    } hibs[] = {
        {"1", 1},    {"1.1", 2}, {"1.2", 3}, {"1.2.1", 4},
        {"2", 5},    {"3", 6},   {"1.9", 4},  // past the last child: the last topic walked below the parent
        {"9", 6},                             // past the top level: the total
        {"1..2", 3},                          // two dots read as one
        {"...", 0},                           // dots only
        {"", 0},
    };
    for (const HibCase& c : hibs) EXPECT_EQ(numbers.GetNumByHiberarchy(navi, c.hib), c.num) << c.hib;
}

TEST_F(TopicNumTest, TopicsOfNumbers) {
    // The hib found here starts with a dot, as in .1.2.1 for number 4. A null id marks the numbers
    // outside 1 to 6, for which no topic is returned and hib stays empty.
    struct Case {
        int num;
        const char* id;
        const char* hib;
    } cases[] = {{1, "a", ".1"},  {2, "a1", ".1.1"}, {4, "a21", ".1.2.1"}, {5, "b", ".2"},
                 {6, "a1", ".3"}, {0, nullptr, ""},  {-1, nullptr, ""},    {7, nullptr, ""}};
    for (const Case& c : cases) {
        std::string hib;
        // Declared before topic, so it is destroyed after it.
        NaviDocumentPtr doc;
        const NaviElement topic = numbers.FindTopicNodeByNum(navi, c.num, hib, doc);
        if (!c.id) {
            EXPECT_FALSE(topic) << c.num;
        } else {
            ASSERT_TRUE(topic) << c.num;
            EXPECT_EQ(GetXmlAttribute(topic, "id"), c.id) << c.num;
        }
        EXPECT_EQ(hib, c.hib) << c.num;
    }
}

TEST_F(TopicNumTest, BrokenFilesAnswerZero) {
    const std::string wrongRoot = File("w.xml", "<toc><topic id=\"a\"/></toc>");
    EXPECT_EQ(numbers.GetTotalTopicNum(wrongRoot), 0);
    EXPECT_EQ(numbers.GetNumByTopicId(dir / "missing.xml", "a"), 0);
    std::string hib;
    NaviDocumentPtr doc;
    // The topics element is never closed, so this file already fails on loading, whereas the first
    // file loads and fails on its root name.
    EXPECT_FALSE(numbers.FindTopicNodeByNum(File("bad.xml", "<topics>"), 1, hib, doc));
    const std::string log = LogText();
    EXPECT_NE(log.find("GetTotalTopicNum, navi.xml:[" + wrongRoot + "] root element isn't topics."), std::string::npos);
    EXPECT_NE(log.find("GetNumByTopicId, navi.xml:[" + dir / "missing.xml" + "] load error."), std::string::npos);
    EXPECT_NE(log.find("FindTopicNodeByNum, navi.xml:[" + dir / "bad.xml" + "] load error."), std::string::npos);
}

}  // namespace
