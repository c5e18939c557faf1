// The navigation answers through the real KeldoHS for a package installed
// through /upgradeAddLib.cgi.
#include <filesystem>

#include "server/ServerFixture.h"
#include "support/KpgFixture.h"

namespace {

using namespace server_test;

const char kInstalledDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// The value of the attribute in the element that holds marker.
std::string AttrNear(const std::string& text, const std::string& marker, const std::string& name) {
    // The marker has to lie inside a tag: the element is cut from the last "<" before it to the
    // first ">" after it. No marker or no such attribute gives an empty string.
    size_t at = text.find(marker);
    if (at == std::string::npos) return std::string();
    size_t start = text.rfind('<', at);
    size_t end = text.find('>', at);
    std::string element = text.substr(start, end - start);
    // The leading space keeps a short name from matching the end of a longer one.
    size_t p = element.find(" " + name + "=\"");
    if (p == std::string::npos) return std::string();
    // Skips the space, the name, the equals sign and the opening quote: 6 characters for "hib".
    p += name.size() + 3;
    return element.substr(p, element.find('"', p) - p);
}

TEST(NaviInstalledEndToEnd, SegmentsNumbersAndPdfNavigation) {
    ServerFixture f;
    KpgFixture kpg;
    const std::string libs = f.Root() + "libraries/";
    // Both packages must lie in the libraries folder before the server starts, because its
    // start-up scan is what installs them.
    ASSERT_EQ(kpg.Build(libs + "nav.kpg", "nav", "1.0"), 0);
    kpg.WriteFile("pdfnavi.xml", "<?xml version=\"1.0\"?><pdfnavi><item page=\"1\"/></pdfnavi>\n");
    ASSERT_EQ(
        kpg.Build(libs + "pdf.kpg", "pdf", "1.0", {"--add", "resources/pdfnavi.xml=" + (kpg.Dir() / "pdfnavi.xml")}),
        0);
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    // Installed through the servlet: already there from the start-up scan.
    EXPECT_EQ(BodyOf(Get(port, "/upgradeAddLib.cgi?file=nav.kpg")), "18");

    const std::string first = Get(port, "/navi.cgi?libId=nav&libVersion=1.0");
    EXPECT_NE(first.find("Content-Type: text/xml;charset=UTF-8"), std::string::npos) << first;
    EXPECT_NE(first.find("Cache-Control: private, max-age=3"), std::string::npos);
    const std::string firstBody = BodyOf(first);
    ASSERT_NE(firstBody.find("id=\"t_index_html\""), std::string::npos) << firstBody;
    EXPECT_EQ(firstBody.find("t_guide_index_html"), std::string::npos) << firstBody;
    // The position is taken from the answer and sent back, as a reader's tree does, so the test
    // does not depend on its value.
    const std::string hib = AttrNear(firstBody, "id=\"t_index_html\"", "hib");
    ASSERT_FALSE(hib.empty()) << firstBody;

    // One request opens one level: the guide page is a child of the index and appears, its step
    // page is a grandchild and does not.
    const std::string children =
        BodyOf(Get(port, "/navi.cgi?libId=nav&libVersion=1.0&topicId=t_index_html&hib=" + hib));
    EXPECT_NE(children.find("id=\"t_guide_index_html\""), std::string::npos) << children;
    EXPECT_EQ(children.find("id=\"t_guide_step_html\""), std::string::npos) << children;
    // The chain down to a topic, its id arriving "%u"-escaped.
    const std::string chain =
        BodyOf(Get(port,
                   "/navi.cgi?libId=nav&libVersion=1.0&topicId=%25u0074_guide_step_html&parent=true"
                   "&tocLib=nav&tocV=1.0"));
    // "%25u0074" becomes "%u0074" and then the letter t, giving t_guide_step_html. With
    // parent=true the deeper topic is in the answer without its parents being opened first.
    EXPECT_NE(chain.find("id=\"t_guide_step_html\""), std::string::npos) << chain;
    // The topic id exists, but no topic stands at position 9.9.9, so the list is empty.
    EXPECT_EQ(BodyOf(Get(port, "/navi.cgi?libId=nav&libVersion=1.0&topicId=t_index_html&hib=9.9.9")),
              std::string(kInstalledDecl) + "<items></items>");
    EXPECT_NE(BodyOf(Get(port, "/navi.cgi?libVersion=1.0")).find("<error>"), std::string::npos);

    const std::string number = BodyOf(Get(port, "/getTopicNum.cgi?libId=nav&libVersion=1.0&topicId=t_guide_step_html"));
    EXPECT_FALSE(number.empty());
    // An empty text would pass this digit check too, hence the check before it.
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    // The round trip: the number just given for the topic must lead back to the same topic.
    const std::string page = BodyOf(Get(port, "/getTopicNum.cgi?libId=nav&libVersion=1.0&topicPageNum=" + number));
    EXPECT_NE(page.find("id=\"t_guide_step_html\""), std::string::npos) << page;
    EXPECT_NE(page.find("hib=\""), std::string::npos) << page;
    EXPECT_EQ(BodyOf(Get(port, "/getTopicNum.cgi?libId=nobody&libVersion=1.0&topicId=t_guide_step_html")), "");

    // The nav package was built without a pdfnavi.xml and gets an error; the pdf package's file
    // comes back byte for byte.
    EXPECT_NE(BodyOf(Get(port, "/pdfNavi.cgi?libId=nav&libVersion=1.0")).find("<error>"), std::string::npos);
    EXPECT_EQ(BodyOf(Get(port, "/pdfNavi.cgi?libId=pdf&libVersion=1.0")), ReadAll(kpg.Dir() / "pdfnavi.xml"));
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

}  // namespace
