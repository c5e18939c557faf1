// The segments and the HTML tree of a library's navi.xml.
#include <functional>

#include "NaviTestSupport.h"
#include "navi/service/DomHandleXML.h"
#include "navi/dao/SaxParseNaviAttrDao.h"
#include "navi/service/NaviService.h"
#include "utils/XmlParseExpat.h"

namespace {

// A navi.xml is turned into XML segments (first level, children of one topic, or the chain down to
// a topic) and a segment into an HTML tree, and the results are compared with exact text. Most
// cases go through NaviService, which finds the file by library id and version, so the library
// must be registered first; others call DomHandleXML directly with a path or a handwritten
// segment. The topics carry awkward values: outer blanks, a doubly escaped reference, an
// upper-case extension, a version with a number sign, and the id dup used twice with different
// library attributes.
const char kSegmentNavi[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<topics>
  <topic id="t1" url=" a/one.htm " txt="One &amp;lt; A &amp; B" libId="L" libVersion="V1">
    <topic id="t1.1" url="a/one-1.htm" txt="Child" libId="L" libVersion="V1" pdf="p9"/>
    <topic id="dup" url="a/dup1.htm" txt="Dup first" libId="X" libVersion="1">
      <topic id="deep" url="d.htm" txt="Deep" libId="L" libVersion="V1"/>
    </topic>
  </topic>
  <topic id="t2" url="DOC/Manual.PDF" txt="Two" libId="L" libVersion="V#1" pdf="p2"/>
  <topic id="t3" url="c+d.htm" txt="Three" libId="L" libVersion="V1">
    <topic id="dup" url="a/dup2.htm" txt="Dup second" libId="E" libVersion="2"/>
  </topic>
</topics>)";

const char16_t kSegmentDecl[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// The package path given to the registry names a file that is not created here; the segments come
// from the navigation file alone.
class SegmentTest : public NaviTest {
protected:
    void SetUp() override {
        NaviTest::SetUp();
        navi = File("navi.xml", kSegmentNavi);
        AddLib(u"L", u"V1", u"0", dir / "L.kpg", navi);
    }
    // Kept as a member because the streaming test opens the file directly, without the registry.
    std::string navi;
};

TEST_F(SegmentTest, SegmentCases) {
    NaviService* s = NaviService::GetInstance();
    // First-level and child segments carry lm_time on the items element. The chain answers are
    // expected with a plain items element, so they do not use this prefix.
    const StdString items = StdString(kSegmentDecl) + u"<items lm_time=\"LM\">";
    // The file holds &amp;lt; in this title, which the XML parser reads as &lt;. Writing it out
    // keeps that reference as it is, while the bare ampersand before B is escaped again.
    const StdString t1 = u"id=\"t1\" url=\"a/one.htm\" txt=\"One &lt; A &amp; B\"";
    const StdString t2 = u"id=\"t2\" url=\"DOC/Manual.PDF\" txt=\"Two\"";
    const StdString t3 = u"id=\"t3\" url=\"c+d.htm\" txt=\"Three\"";
    // The sub attribute tells whether a topic has children: dup has deep below it and gets 1, t1.1
    // gets 0. These items have isHasNotes but no hib, the reverse of the first level.
    const StdString t1Children =
        items +
        u"<topic id=\"t1.1\" url=\"a/one-1.htm\" txt=\"Child\" isHasNotes=\"false\" libId=\"L\" libVersion=\"V1\" "
        u"sub=\"0\" pdf=\"p9\"/><topic id=\"dup\" url=\"a/dup1.htm\" txt=\"Dup first\" isHasNotes=\"false\" "
        u"libId=\"X\" libVersion=\"1\" sub=\"1\"/></items>";
    // A hib is a list of positions counted from 1 and joined by dots, so 1.2 means the second
    // child of the first topic, the first dup. The topic reached must have the given id, else the
    // result is an empty string, not an empty list. In a chain, the level that holds the target
    // gets isHasNotes and the levels above it do not. The case for the first dup cuts the topics
    // out of t1Children by dropping the items prefix and the 8 characters of the closing items
    // tag.
    struct Case {
        const char* name;
        std::function<StdString()> call;
        StdString expected;
    } cases[] = {
        {"first level: hib by position, sub, pdf only when present",
         [&] { return s->GetFirstLevelSegment(u"L", u"V1"); },
         items + u"<topic hib=\"1\" " + t1 + u" libId=\"L\" libVersion=\"V1\" sub=\"1\"/><topic hib=\"2\" " + t2 +
             u" libId=\"L\" libVersion=\"V#1\" sub=\"0\" pdf=\"p2\"/><topic hib=\"3\" " + t3 +
             u" libId=\"L\" libVersion=\"V1\" sub=\"1\"/></items>"},
        {"children of hib 1", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u"1"); }, t1Children},
        {"a trailing dot names the same topic", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u"1."); },
         t1Children},
        {"piece 0 takes the first child", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u"0"); }, t1Children},
        {"a non-numeric piece takes the first child", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u"x"); },
         t1Children},
        {"deeper hib", [&] { return s->GetChildSegment(u"L", u"V1", u"dup", u"1.2"); },
         items + u"<topic id=\"deep\" url=\"d.htm\" txt=\"Deep\" isHasNotes=\"false\" libId=\"L\" "
                 u"libVersion=\"V1\" sub=\"0\"/></items>"},
        {"a topic without children", [&] { return s->GetChildSegment(u"L", u"V1", u"t2", u"2"); }, items + u"</items>"},
        {"a hib naming another id", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u"2"); }, StdString()},
        {"a hib past the last topic", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u"9"); }, StdString()},
        {"an empty hib", [&] { return s->GetChildSegment(u"L", u"V1", u"t1", u""); }, items + u"</items>"},
        {"chain to a duplicated id with matching library attributes",
         [&] { return s->GetSiblingSegment(u"L", u"V1", u"dup", u"E", u"2"); },
         StdString(kSegmentDecl) + u"<items><topic " + t1 + u" libId=\"L\" libVersion=\"V1\" sub=\"1\"/><topic " + t2 +
             u" libId=\"L\" libVersion=\"V#1\" sub=\"0\" pdf=\"p2\"/><topic " + t3 +
             u" libId=\"L\" libVersion=\"V1\" sub=\"1\"><topic id=\"dup\" url=\"a/dup2.htm\" txt=\"Dup second\" "
             u"isHasNotes=\"false\" libId=\"E\" libVersion=\"2\" sub=\"0\"/></topic></items>"},
        {"chain to a duplicated id without matching attributes: the first",
         [&] { return s->GetSiblingSegment(u"L", u"V1", u"dup", u"Z", u"9"); },
         StdString(kSegmentDecl) + u"<items><topic " + t1 + u" libId=\"L\" libVersion=\"V1\" sub=\"1\">" +
             t1Children.SubString(items.Length(), t1Children.Length() - items.Length() - 8) + u"</topic><topic " + t2 +
             u" libId=\"L\" libVersion=\"V#1\" sub=\"0\" pdf=\"p2\"/><topic " + t3 +
             u" libId=\"L\" libVersion=\"V1\" sub=\"1\"/></items>"},
        {"chain to a top-level topic: the top level with notes marks",
         [&] { return s->GetSiblingSegment(u"L", u"V1", u"t2", u"L", u"V1"); },
         StdString(kSegmentDecl) + u"<items><topic " + t1 +
             u" isHasNotes=\"false\" libId=\"L\" libVersion=\"V1\" sub=\"1\"/>" + u"<topic " + t2 +
             u" isHasNotes=\"false\" libId=\"L\" libVersion=\"V#1\" sub=\"0\" pdf=\"p2\"/><topic " + t3 +
             u" isHasNotes=\"false\" libId=\"L\" libVersion=\"V1\" sub=\"1\"/></items>"},
        {"chain to an unknown id", [&] { return s->GetSiblingSegment(u"L", u"V1", u"none", u"L", u"V1"); },
         StdString()},
        {"a library not installed", [&] { return s->GetFirstLevelSegment(u"L", u"V9"); }, StdString()},
    };
    // The calls run here, not when the table is built. The lambdas hold references to locals of
    // this test, so they must not outlive it.
    for (const Case& c : cases) EXPECT_EQ(U8(c.call()), U8(c.expected)) << c.name;
}

TEST_F(SegmentTest, FirstChildThatIsNotATopic) {
    // A topic follows the note, yet the list is expected to be empty: the first child element
    // decides, and the later topic is not searched for.
    const std::string other = File("other.xml", "<topics><note/><topic id=\"a\"/></topics>");
    // The second argument becomes the lm_time value, here empty.
    EXPECT_EQ(U8(DomHandleXML::GetFirstLevelSegment(other, u"")),
              U8(StdString(kSegmentDecl) + u"<items lm_time=\"\"></items>"));
    EXPECT_NE(LogText().find("First child element of root is not [topic]."), std::string::npos);
    // The same in a segment gives an empty list.
    StdString tree = DomHandleXML::SegmentToTreeHtml(StdString(kSegmentDecl) + u"<items lm_time=\"7\"><other/></items>", u"L",
                                                     u"V1", u"", u"Expand");
    EXPECT_EQ(U8(tree), "<ul hib='' id=\"kpg_rootUL\" class=\"kpg_expanded\" lm_time=\"7\" >\n</ul>\n");
    // A wrong root, a missing file.
    EXPECT_TRUE(DomHandleXML::GetFirstLevelSegment(File("w.xml", "<toc/>"), u"").IsEmpty());
    EXPECT_TRUE(DomHandleXML::GetFirstLevelSegment(dir / "missing.xml", u"").IsEmpty());
    const std::string log = LogText();
    EXPECT_NE(log.find("root of navi.xml is not [topics]."), std::string::npos);
    EXPECT_NE(log.find("navi.xml [" + dir / "missing.xml" + "] does not exist."), std::string::npos);
}

TEST_F(SegmentTest, TreeHtml) {
    // The tree starts closed, so the label of the plus image is the expand text and not the
    // collapse text.
    StdString tree = NaviService::GetInstance()->GetFirstLevelTreeHtml(u"L", u"V1", u"Collapse", u"Expand");
    const std::string html = U8(tree);
    EXPECT_EQ(html.rfind("<ul hib='' id=\"kpg_rootUL\" class=\"kpg_expanded\" lm_time=\"LM\" >\n  <li ", 0), 0u);
    // An item with children: plus and closed-folder images with the handler.
    const std::string handler = "showHide('t1','1','L',&quot;V1&quot;);";
    EXPECT_NE(html.find("<li class='li_topic' hib=\"1\" id=\"t1\" url=\"a/one.htm\" libid=\"L\" libv=\"V1\" "
                        "state=\"\" sub=\"1\"><img alt=\"Expand\" src=\"css/images/transparent.gif\" "
                        "class=\"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_plus\" onClick=\"" +
                        handler + "\"/>"),
              std::string::npos);
    // The folder image has the same handler as the plus image, so a click on either one does the
    // same.
    EXPECT_NE(html.find("kpg_img_navi_icon_folder_closed\" onClick=\"" + handler + "\"/>"), std::string::npos);
    // The link text keeps references and writes blanks as &nbsp;.
    EXPECT_NE(html.find(">One&nbsp;&lt;&nbsp;A&nbsp;&amp;&nbsp;B</a></li>"), std::string::npos);
    // An upper-case PDF: the pdf image, the url in lower case, the pdf id,
    // "#" of a version escaped twice in the link.
    EXPECT_NE(html.find("url=\"doc/manual.pdf\" libid=\"L\" libv=\"V#1\" state=\"\" pdfId=\"p2\" sub=\"0\" "
                        "class=\"kpg_li_no_sub\">\n\t<img src=\"css/images/transparent.gif\" "
                        "class=\"kpg_img_navi_size_16x16\"/><img alt=\"[pdf]\""),
              std::string::npos);
    // The link names the requested library first and the topic's own library second. In V#1 the
    // number sign becomes %23 and its percent sign then becomes %25, which gives V%25231. The url
    // keeps its upper case here, unlike the url attribute, and its slash stays unescaped.
    EXPECT_NE(html.find("href=\"pages/L/V1/L/V%25231/resources/DOC/Manual.PDF?ft=0&amp;fe=10&amp;hib=2&amp;id=t2\""),
              std::string::npos);
    // No pdf id for an item without pdf; "+" of a url escaped in the link.
    EXPECT_NE(html.find("hib=\"3\" id=\"t3\" url=\"c+d.htm\" libid=\"L\" libv=\"V1\" state=\"\" sub=\"1\">"),
              std::string::npos);
    EXPECT_NE(html.find("resources/c%2Bd.htm?ft=0"), std::string::npos);
    // First-level items carry no isHasNotes attribute, so no note mark may appear.
    EXPECT_EQ(html.find("has_note"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 7), "\n</ul>\n");
}

TEST_F(SegmentTest, FileTypeImages) {
    // The extension is compared without regard to case, and one without an image of its own, such
    // as txt, falls back to the html image. Several extensions share an image, for example csv and
    // xlsb.
    struct Case {
        const char16_t* url;
        const char* alt;
    } cases[] = {{u"a.HTM", "[html]"},  {u"a.pdf", "[pdf]"},    {u"a.Docx", "[word]"}, {u"a.pptm", "[ppt]"},
                 {u"a.csv", "[excel]"}, {u"a.xlsb", "[excel]"}, {u"a.ZIP", "[zip]"},   {u"a.txt", "[html]"}};
    for (const Case& c : cases) {
        // The segment is written by hand, so no library or file takes part. With sub 0 the item
        // has no plus image, whose alt text would come from the expand label.
        StdString segment = StdString(kSegmentDecl) + u"<items><topic hib=\"1\" id=\"i\" url=\"" + c.url +
                            u"\" txt=\"T\" libId=\"L\" libVersion=\"V\" sub=\"0\"/></items>";
        std::string html = U8(DomHandleXML::SegmentToTreeHtml(segment, u"L", u"V", u"", u"+"));
        EXPECT_NE(html.find(std::string("<img alt=\"") + c.alt + "\""), std::string::npos) << U8(c.url);
    }
}

TEST_F(SegmentTest, EscapesOfTitlesAndResourceUrls) {
    // The named references that XML predefines and numeric references pass through, so text that
    // is already escaped is not escaped twice. An ampersand that starts neither is escaped, and so
    // is the one in &copy;, because that name belongs to HTML and is not predefined in XML.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"A & B", u"A &amp; B"},
        {u"&lt;b&gt;", u"&lt;b&gt;"},
        {u"<b>", u"&lt;b&gt;"},
        {u"&amp;lt;", u"&amp;lt;"},
        {u"it's \"x\"", u"it&#39;s &quot;x&quot;"},
        {u"&apos;&#39;", u"&apos;&#39;"},
        {u"&copy;", u"&amp;copy;"},
    };
    for (const Case& c : cases) {
        StdString text = c.in;
        EXPECT_EQ(U8(DomHandleXML::EscapeXmlText(text)), U8(c.out)) << U8(c.in);
    }
    EXPECT_EQ(U8(DomHandleXML::GetResourceUrl(u"")), "resources/");
    // The percent sign must not be escaped after the other characters: + would first become %2B
    // and then %252B.
    EXPECT_EQ(U8(DomHandleXML::GetResourceUrl(u"a%b+c#d&e.htm")), "resources/a%25b%2Bc%23d%26e.htm");
}

// Quotes, markup and script in ids, versions and titles stay values: the
// segments parse with them intact, the tree carries them only escaped.
TEST_F(SegmentTest, HostileNavigation) {
    // The parser decodes these references, so the ids and versions in memory hold real quotes and
    // angle brackets. Each output therefore has to escape them anew for its own context.
    const std::string hostile = File("hostile.xml", R"(<topics>
  <topic id="x&quot;&lt;script&gt;" url="h&quot;.htm" txt="&lt;script&gt;alert(1)&lt;/script&gt;"
         libId="L&apos;);alert(1)//" libVersion="v&quot;1" pdf="p&quot;&gt;"/>
  <topic id="&apos;);alert(1)//" url="u.htm" txt="q&quot;&apos;" libId="L" libVersion="V1">
    <topic id="c&amp;&lt;" url="c.htm" txt="C" libId="&lt;L" libVersion="&apos;V" pdf="&amp;"/>
  </topic>
</topics>)");
    AddLib(u"H", u"1", u"0", dir / "H.kpg", hostile);
    NaviService* s = NaviService::GetInstance();
    // One segment of each kind is taken. The lookups receive the decoded values, as in c&< for the
    // id written c&amp;&lt; in the file.
    const StdString segments[] = {s->GetFirstLevelSegment(u"H", u"1"),
                                  s->GetChildSegment(u"H", u"1", u"');alert(1)//", u"2"),
                                  s->GetSiblingSegment(u"H", u"1", u"c&<", u"<L", u"'V")};
    for (const StdString& segment : segments) {
        auto doc = ParseXml(segment);
        // The assertions end the test at a segment that does not parse, before the attribute
        // checks below dereference pointers into it.
        ASSERT_FALSE(doc->Error()) << U8(segment);
        ASSERT_NE(doc->RootElement(), nullptr);
        EXPECT_NE(doc->RootElement()->FirstChildElement("topic"), nullptr) << U8(segment);
    }
    auto first = ParseXml(segments[0]);
    const TiXmlElement* a = first->RootElement()->FirstChildElement("topic");
    // Attribute returns a null pointer for a missing name, so a lost attribute would crash here
    // instead of failing a check. The element belongs to the document, so first must stay alive
    // while a is used.
    EXPECT_EQ(*a->Attribute(std::string("id")), "x\"<script>");
    EXPECT_EQ(*a->Attribute(std::string("url")), "h\".htm");
    EXPECT_EQ(*a->Attribute(std::string("txt")), "<script>alert(1)</script>");
    EXPECT_EQ(*a->Attribute(std::string("libId")), "L');alert(1)//");
    EXPECT_EQ(*a->Attribute(std::string("libVersion")), "v\"1");
    EXPECT_EQ(*a->Attribute(std::string("pdf")), "p\">");
    // The second segment lists the children of item 2, so its first topic is the nested one with
    // markup in the id and library attributes.
    auto child = ParseXml(segments[1]);
    const TiXmlElement* c = child->RootElement()->FirstChildElement("topic");
    EXPECT_EQ(*c->Attribute(std::string("id")), "c&<");
    EXPECT_EQ(*c->Attribute(std::string("libId")), "<L");
    EXPECT_EQ(*c->Attribute(std::string("libVersion")), "'V");
    EXPECT_EQ(*c->Attribute(std::string("pdf")), "&");

    // The expand label contains quotes too, since it ends up in an alt attribute and needs the
    // same escaping as the topic values.
    const std::string html = U8(s->GetFirstLevelTreeHtml(u"H", u"1", u"", u"\"Expand\""));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // The unescaped quote followed by the bracket would end the string argument of the handler, so
    // this sequence must not occur anywhere in the tree.
    EXPECT_EQ(html.find("');alert"), std::string::npos);
    EXPECT_EQ(html.find("\"Expand"), std::string::npos);
    EXPECT_NE(html.find("id=\"x&quot;&lt;script&gt;\""), std::string::npos);
    EXPECT_NE(html.find("libv=\"v&quot;1\""), std::string::npos);
    EXPECT_NE(html.find("pdfId=\"p&quot;&gt;\""), std::string::npos);
    // The handler of the second item: a script string inside an attribute.
    EXPECT_NE(html.find("onClick=\"showHide('\\&#39;);alert(1)//','2','L',&quot;V1&quot;);\""), std::string::npos);
    EXPECT_NE(html.find(">&lt;script&gt;alert(1)&lt;/script&gt;</a>"), std::string::npos);
    // The title appears twice, as an attribute value and as link text, and both places use the
    // same references for quotes.
    EXPECT_NE(html.find("title=\"q&quot;&#39;\">q&quot;&#39;</a>"), std::string::npos);
}

// The streaming reader keeps the first topic of the id (exact case) and
// ignores every later element.
TEST_F(SegmentTest, StreamedTopicAttributes) {
    // For dup the first topic, with library X, must win over the later one with library E. T2
    // differs from t2 in case alone, so it is not found and its strings stay empty.
    struct Case {
        const char* id;
        bool found;
        const char* url;
        const char* libId;
    } cases[] = {{"dup", true, "a/dup1.htm", "X"}, {"t2", true, "DOC/Manual.PDF", "L"}, {"T2", false, "", ""}};
    for (const Case& c : cases) {
        // A new reader is needed for each id, because it keeps the result of its first match.
        SaxParseNaviAttrDao reader(c.id);
        XmlParseExpat parser;
        // An id that does not occur is no parse failure: the parser still returns true for T2, and
        // IsFound gives the answer.
        EXPECT_TRUE(parser.StartParseXml(navi, &reader));
        EXPECT_EQ(reader.IsFound(), c.found) << c.id;
        EXPECT_EQ(reader.GetUrl(), c.url) << c.id;
        EXPECT_EQ(reader.GetLibId(), c.libId) << c.id;
    }
}

}  // namespace
