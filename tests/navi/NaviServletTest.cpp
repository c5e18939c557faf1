// The navigation XML servlets on requests made in process, against
// libraries put into the registry.
#include "NaviTestSupport.h"
#include "httpd/HttpServletRequest.h"
#include "servlet/GetTopicNumServlet.h"
#include "servlet/NaviServlet.h"
#include "servlet/PdfNaviServlet.h"
#include "utils/HSocket.h"

namespace {

// Requests are written out as HTTP text, run through a fresh servlet object without a socket, and
// the body and header block are compared with literal XML. The fixture registers library L, whose
// package holds a pdfnavi.xml, and library M, whose package has none, both over the same
// navigation text. The servlets find their library by the libId and libVersion of the query, so a
// test depends on the fixture having filled the registry first. Some cases also read the log,
// since an empty body does not tell why a request failed.
const char kServletDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// In document order the topics are t1 (1), t1.1 (2), t2 (3), the topic whose id is U+4E2D (4) and
// t3 (5); the number checks rely on this order. The url of t3 has outer blanks and an escaped
// ampersand, so an answer shows both the trimming and the renewed escaping.
const char kServletNavi[] = R"(<topics>
  <topic id="t1" url="a.htm" txt="A" libId="L" libVersion="V"><topic id="t1.1" url="b.htm" txt="B" libId="L" libVersion="V"/></topic>
  <topic id="t2" url="c d.htm" txt="C" libId="L" libVersion="V"><topic id="&#x4E2D;" url="e.htm" txt="E" libId="L" libVersion="V"/></topic>
  <topic id="t3" url=" x&amp;y.htm " txt="X" libId="K" libVersion="1"/>
</topics>)";

// The mixed line ends are deliberate test data: the servlet must return these bytes unchanged,
// which a parse and rewrite would not do.
const char kPdfNavi[] =
    "<?xml version=\"1.0\"?>\n<pdfs>\r\n <topic id=\"p1\" url=\"pdf/my file+1.pdf\" "
    "libId=\"L\" libVersion=\"V\"/>\n</pdfs>\n";

struct Answer {
    std::string body;
    std::string head;
};

// One request through the servlet as the dispatcher runs it.
template <class Servlet>
Answer Ask(const std::string& target) {
    // The blank line after Host ends the header block. With an invalid socket there is no
    // connection to write to, so the answer is read from the response object instead.
    HttpServletRequest request(SysToWide("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), nullptr, 0,
                               kInvalidSocket, StdString(u"127.0.0.1"), 0);
    Servlet servlet;
    HttpServletResponse& response = servlet.GetResponse();
    servlet.Service(request);
    // Both parts are copied into strings here, because the servlet ends with this function.
    return {response.GetByteBody(), U8(response.BuildHeader())};
}

class NaviServletTest : public NaviTest {
protected:
    // The base set-up has to run first: it prepares the folder and the registry that the packages
    // and libraries then go into.
    void SetUp() override {
        NaviTest::SetUp();
        AddLib(u"L", u"V", u"0", Package("L.kpg", {{"resources/a.htm", "a"}, {"resources/pdfnavi.xml", kPdfNavi}}),
               File("navi.xml", kServletNavi));
        AddLib(u"M", u"1", u"0", Package("M.kpg", {{"resources/a.htm", "a"}}), File("m.xml", kServletNavi));
    }
};

TEST_F(NaviServletTest, Segments) {
    const Answer first = Ask<NaviServlet>("/navi.cgi?libId=L&libVersion=V");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The lm_time value is the text that AddLib gives to each library.
    EXPECT_EQ(first.body.rfind(std::string(kServletDecl) + "<items lm_time=\"LM\"><topic hib=\"1\" id=\"t1\"", 0), 0u);
    EXPECT_EQ(first.body.substr(first.body.size() - 9), "</items>\n");
    for (const char* header : {"Content-Type: text/xml;charset=UTF-8", "Cache-Control: private, max-age=3",
                               "Charset: UTF-8", "X-Content-Type-Options: nosniff", "Content-Security-Policy: sandbox"})
        EXPECT_NE(first.head.find(header), std::string::npos) << header;

    // The hib is the place of the topic in the tree, counted from 1, and it must agree with
    // topicId: t1 is the first topic.
    const Answer children = Ask<NaviServlet>("/navi.cgi?libId=L&libVersion=V&topicId=t1&hib=1");
    EXPECT_NE(children.body.find("<topic id=\"t1.1\" url=\"b.htm\""), std::string::npos);
    // A "%u"-escaped topic id arrives decoded.
    const Answer chain =
        Ask<NaviServlet>("/navi.cgi?libId=L&libVersion=V&topicId=%25u4E2D&parent=true&tocLib=L&tocV=V");
    // The query is decoded in two steps: %25 becomes a percent sign, which leaves %u4E2D, and that
    // becomes the character U+4E2D. The expected bytes E4 B8 AD are its UTF-8 form. The parent t2
    // is written open around its child.
    EXPECT_NE(chain.body.find("<topic id=\"t2\" url=\"c d.htm\" txt=\"C\" libId=\"L\" libVersion=\"V\" sub=\"1\">"
                              "<topic id=\"\xE4\xB8\xAD\""),
              std::string::npos)
        << chain.body;
    // A wrong hib, an unknown library: the empty items answer.
    const std::string empty = std::string(kServletDecl) + "<items></items>";
    // Place 2 belongs to t2, so the pair of t1 and 2 does not match.
    EXPECT_EQ(Ask<NaviServlet>("/navi.cgi?libId=L&libVersion=V&topicId=t1&hib=2").body, empty);
    EXPECT_EQ(Ask<NaviServlet>("/navi.cgi?libId=Z&libVersion=V").body, empty);
    EXPECT_EQ(Ask<NaviServlet>("/navi.cgi?libId=L&libVersion=virtualFolder").body, empty);
    // No library: the error element, no declaration.
    EXPECT_EQ(Ask<NaviServlet>("/navi.cgi?libVersion=V").body, "<error><![CDATA[\n]]></error>\n");
}

TEST_F(NaviServletTest, TopicNumbers) {
    // The number counts topics through all levels, so t2 is 3 because t1 and t1.1 come before it.
    // Hib 2.1 is the first child of the second topic, number 4.
    EXPECT_EQ(Ask<GetTopicNumServlet>("/getTopicNum.cgi?libId=L&libVersion=V&topicId=t2").body, "3");
    EXPECT_EQ(Ask<GetTopicNumServlet>("/getTopicNum.cgi?libId=L&libVersion=V&hib=2.1").body, "4");
    EXPECT_EQ(Ask<GetTopicNumServlet>("/getTopicNum.cgi?libId=L&libVersion=V&topicId=none").body, "0");
    // This is the reverse lookup: number 5 is t3, the third topic of the top level, hence hib 3.
    // Its url comes back without the outer blanks.
    const Answer topic = Ask<GetTopicNumServlet>("/getTopicNum.cgi?libId=L&libVersion=V&topicPageNum=5");
    EXPECT_EQ(topic.body, std::string(kServletDecl) +
                              "<items><topic id=\"t3\" url=\"x&amp;y.htm\" topicLibId=\"K\" topicLibVersion=\"1\" "
                              "hib=\"3\"></topic></items>");
    EXPECT_NE(topic.head.find("Cache-Control: private, max-age=3"), std::string::npos);
    EXPECT_NE(Ask<GetTopicNumServlet>("/getTopicNum.cgi?libId=L&libVersion=V&topicPageNum=4").body.find("hib=\"2.1\""),
              std::string::npos);
    // The navigation has five topics, so 6 is the first number past the end.
    for (const char* num : {"0", "-2", "6", "x"})
        EXPECT_EQ(
            Ask<GetTopicNumServlet>(std::string("/getTopicNum.cgi?libId=L&libVersion=V&topicPageNum=") + num).body, "")
            << num;
    // The content type is set even though the body is empty.
    const Answer unknown = Ask<GetTopicNumServlet>("/getTopicNum.cgi?libId=Z&libVersion=V&topicId=t2");
    EXPECT_EQ(unknown.body, "");
    EXPECT_NE(unknown.head.find("Content-Type: text/xml;charset=UTF-8"), std::string::npos);
    const std::string log = LogText();
    EXPECT_NE(log.find("page num:[-2] isn't found."), std::string::npos);
    EXPECT_NE(log.find("Library does not exist. libId=[Z],libVersion=[V] ."), std::string::npos);
}

TEST_F(NaviServletTest, PdfNavigation) {
    const Answer file = Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=L&libVersion=V");
    EXPECT_EQ(file.body, kPdfNavi);
    EXPECT_NE(file.head.find("Content-Security-Policy: sandbox"), std::string::npos);
    EXPECT_NE(file.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
    // No pdfnavi.xml: two message lines.
    EXPECT_EQ(Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=M&libVersion=1").body,
              std::string(kServletDecl) + "\n<error><![CDATA[\n\n\n]]></error>\n");
    // Without libVersion the message has one line less than for the missing entry.
    EXPECT_EQ(Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=M").body,
              std::string(kServletDecl) + "\n<error><![CDATA[\n\n]]></error>\n");
    EXPECT_EQ(Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=Z&libVersion=1").body, "");
    // The link of a PDF topic: blanks as %20.
    const Answer link = Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=L&libVersion=V&topicId=t9&pdfId=p1");
    // The slash and the plus sign of the url are escaped along with the blank, so the PDF path
    // forms a single path segment after resources.
    EXPECT_EQ(link.body, "pages/L/V/L/V/resources/pdf%2Fmy%20file%2B1.pdf?id=t9");
    EXPECT_NE(link.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
    EXPECT_EQ(Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=L&libVersion=V&topicId=t9&pdfId=p2").body, "");
    // A link request without libVersion gives an empty body, unlike the navigation request above,
    // which answers with an error element.
    EXPECT_EQ(Ask<PdfNaviServlet>("/pdfNavi.cgi?libId=L&topicId=t9&pdfId=p1").body, "");
    EXPECT_NE(LogText().find("PDF navi.xml is not exist. Path=[" + dir / "M.kpg" + "]"), std::string::npos);
}

}  // namespace
