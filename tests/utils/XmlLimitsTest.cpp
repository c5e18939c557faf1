#include "utils/XmlLimits.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/XmlOutline.h"
#include "utils/Jquery.h"
#include "utils/XmlParseExpat.h"
#include "utils/XmlRunnable.h"
#include "utils/XmlStream.h"

namespace {
std::string Nested(int depth, const std::string& open = "<t>", const std::string& close = "</t>") {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// The deepest element of what TinyXML parsed (a failed parse keeps what it
// had reached).
int TinyDepth(const TiXmlNode* node) {
    int deepest = 0;
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
        deepest = std::max(deepest, 1 + TinyDepth(e));
    return deepest;
}

// The smallest depth bound the check lets the text pass, or -1.
int WalkDepth(const std::string& text, bool utf8) {
    for (int d = 1; d <= 64; ++d)
        if (XmlLimits::CheckTinyXml(text, utf8, d).empty()) return d;
    return -1;
}

struct OddText {
    const char* name;
    std::string text;
    bool utf8;
};

// Texts TinyXML reads, some oddly.
const std::vector<OddText>& WalkedTexts() {
    static const std::vector<OddText> texts = {
        {"plain", "<a><b><c/></b><b x='1' y=\"2\"/></a>", true},
        {"comments and cdata", "<a><!-- <b><b> --><![CDATA[<b><b>]]><c/></a>", true},
        {"doctype to its first >", "<!DOCTYPE a SYSTEM \"a.dtd\"><a><b/></a>", true},
        {"processing instruction", "<?pi x?><a><b><c/></b></a>", false},
        {"declaration anywhere", "<a><?xml version='1.0'?><b/></a>", true},
        {"references", "<a x='&#x3C;&lt;'>&#60;&amp;<b>&unknown;</b></a>", true},
        {"quotes", "<a x='\">\"' y=\"'<'\"><b/></a>", true},
        {"unquoted values", "<a x=1 y=two><b z=3/></a>", true},
        {"byte-order marks as spaces", "\xEF\xBB\xBF<a \xEF\xBB\xBF><b \xEF\xBF\xBE/>\xEF\xBF\xBF</a>", true},
        {"byte-order mark before a name",
         "<\xEF\xBB\xBF"
         "a><b/></a>",
         true},
        {"byte-order mark found at the start", "\xEF\xBB\xBF<a \xEF\xBB\xBF><b/></a>", false},
        {"stray end tag at the top", "</x><a><b/></a>", true},
        {"trailing text without markup", "<a><b/></a> tail", true},
        {"unclosed at the end", "<a><b><c", true},
        {"end tag cut off", "<a><b></b></a", true},
        {"gbk read as it declares", "<?xml version='1.0' encoding='GBK'?><a>\xE4<b/></a>", false},
        {"utf-8 from the declaration", "<?xml version='1.0'?><a>\xE4\xB8\xAD<b/></a>", false},
        {"utf-8 text", "<a>\xE4\xB8\xAD\xF0\x9F\x98\x80<b t='\xC3\xA9'/></a>", true},
        {"latin-1 read as utf-8, no markup hidden", "<a t='Caf\xE9-Bar \xE9>x'><b/>\xE9-x</a>", true},
        {"names of high bytes", "<\xE4\xB8\xAD><\xC3\xA9/></\xE4\xB8\xAD>", true},
    };
    return texts;
}

// Texts where a TinyXML skip could hide markup from the walk.
const std::vector<OddText>& HidingTexts() {
    static const std::vector<OddText> texts = {
        // TinyXML jumps from "&#x" to the next ";" when an "x" stands before it.
        {"hex reference over markup", "<a>&#x<b>x41;</a>", true},
        {"decimal reference over markup", "<a>&#<b>#52;</a>", true},
        // A UTF-8 lead byte makes TinyXML step over the "<" after it.
        {"lead byte before <", "<a>\xE4<b></a>", true},
        {"lead byte in a value", "<a x='\xE0\"'><b/></a>", true},
        {"lead byte in a comment end", "<a><!-- \xE4--> <b/> --></a>", true},
        {"lead byte at the end", "<a>\xE4", true},
        {"lead byte after utf-8 declared", "<?xml version='1.0' encoding='utf-8'?><a>\xE4<b/></a>", false},
        {"reference in the declared encoding", "<?xml version='1.0' encoding='&#71;BK'?><a/>", false},
        {"declaration that does not end", "<a><?xml version='1.0", true},
        {"attribute given twice", "<a x='1' x='2'><b/></a>", true},
        {"markup after the top text", "<a/> tail <b><b/></b>", true},
        {"end tag of another element", "<a><b></a></b>", true},
        {"mark no space in legacy reading", "<a \xEF\xBB\xBF><b/></a>", false},
        {"internal subset to its first >", "<!DOCTYPE a [<!ENTITY e \"x\">]><a><b/></a>", true},
    };
    return texts;
}

class Nothing : public XmlRunnable {
public:
    void StartElement(const char*, const char**) override { ++starts; }
    void EndElement(const char*) override {}
    int starts = 0;
};
}  // namespace

// Nested 256 deep is read; one more, and the depths of hostile files, are
// refused before TinyXML or expat sees them.
TEST(XmlLimitsTest, NestingBeyondTheBoundIsRefused) {
    for (bool utf8 : {true, false}) {
        EXPECT_EQ(XmlLimits::CheckTinyXml(Nested(256), utf8), "");
        for (int depth : {257, 300, 40000, 100000}) {
            const std::string why = XmlLimits::CheckTinyXml(Nested(depth), utf8);
            EXPECT_NE(why.find("nested deeper than 256"), std::string::npos) << depth << " " << why;
        }
    }
    for (int depth : {256, 257, 100000}) {
        Nothing handler;
        EXPECT_EQ(XmlParseExpat::ParseXmlText(Nested(depth), &handler), depth <= 256) << depth;
        EXPECT_LE(handler.starts, 256);
    }
}

TEST(XmlLimitsTest, RefusedFilesAreDocumentsThatDoNotParse) {
    LogCapture log;
    TempDir dir;
    WriteAll(dir / "deep.xml", Nested(40000));
    TiXmlDocument doc;
    std::string reason;
    EXPECT_FALSE(XmlLimits::LoadDocument(doc, dir / "deep.xml", true, &reason));
    EXPECT_TRUE(doc.Error());
    EXPECT_EQ(doc.RootElement(), nullptr);
    EXPECT_NE(reason.find("nested deeper than 256"), std::string::npos);
    EXPECT_TRUE(log.Contains("xml [" + dir / "deep.xml" + "] refused: elements nested deeper than 256")) << log.Text();

    Jquery jq;
    EXPECT_FALSE(jq.LoadFile(dir / "deep.xml", true));
    EXPECT_EQ(jq.GetRootElement(), nullptr);

    XmlParseExpat parser;
    Nothing handler;
    EXPECT_FALSE(parser.StartParseXml(dir / "deep.xml", &handler));
    EXPECT_TRUE(log.Contains("StartParseXml:The file[name=" + dir / "deep.xml" + "] refused: elements nested deeper"))
        << log.Text();

    // A missing file is no refusal: nothing is logged for it here.
    EXPECT_FALSE(XmlLimits::LoadDocument(doc, dir / "none.xml", true));
    EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    EXPECT_FALSE(log.Contains("none.xml"));
}

TEST(XmlLimitsTest, SizeBound) {
    std::string big = "<a>" + std::string(XmlLimits::kMaxBytes, ' ') + "</a>";
    EXPECT_NE(XmlLimits::CheckTinyXml(big, true).find("bytes, more than"), std::string::npos);
    XmlStream stream;
    EXPECT_FALSE(stream.ParseAll(big));
    EXPECT_TRUE(stream.IsOverBound());

    TempDir dir;
    WriteAll(dir / "big.xml", "<a>" + std::string(2000, ' ') + "</a>");
    std::string text, reason;
    EXPECT_FALSE(XmlLimits::ReadFile(dir / "big.xml", text, reason, 1000));
    EXPECT_NE(reason.find("more than the 1000"), std::string::npos) << reason;
    EXPECT_TRUE(XmlLimits::ReadFile(dir / "big.xml", text, reason, 3000));
}

// The file goes to TinyXML as its own loader would hand it over.
TEST(XmlLimitsTest, FilesReadAsTinyXmlReadsThem) {
    TempDir dir;
    WriteAll(dir / "crlf.xml", std::string("<a\r\nx=\"1\">\r\r\n<b/>\0<c><c><c>", 24));
    std::string text, reason;
    ASSERT_TRUE(XmlLimits::ReadFile(dir / "crlf.xml", text, reason));
    EXPECT_EQ(text, "<a\nx=\"1\">\n\n<b/>");
    TiXmlDocument doc;
    EXPECT_FALSE(XmlLimits::LoadDocument(doc, dir / "crlf.xml", true));  // no end tag: as TinyXML says
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->Attribute("x"), "1");
}

// Texts TinyXML reads, some oddly: the walk counts the nesting TinyXML
// reaches, no more and no less.
TEST(XmlLimitsTest, WalkSeesTheNestingTinyXmlParses) {
    for (const OddText& c : WalkedTexts()) {
        const int walked = WalkDepth(c.text, c.utf8);
        TiXmlDocument doc;
        doc.Parse(c.text.c_str(), nullptr, c.utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
        EXPECT_EQ(walked, std::max(1, TinyDepth(&doc))) << c.name;
    }
}

// Where a TinyXML skip could hide markup from the walk, the text is
// refused whatever its depth.
TEST(XmlLimitsTest, ReadingsThatCouldHideMarkupAreRefused) {
    for (const OddText& c : HidingTexts()) EXPECT_NE(XmlLimits::CheckTinyXml(c.text, c.utf8, 64), "") << c.name;

    std::string many = "<a";
    for (int i = 0; i <= XmlLimits::kMaxAttributes; ++i) many += " a" + std::to_string(i) + "='1'";
    EXPECT_NE(XmlLimits::CheckTinyXml(many + "/>", true).find("attributes on one element"), std::string::npos);
}

// A walk answers as TinyXML does and tells the elements TinyXML makes, with
// their attributes as TinyXML reads them: every odd text, a navigation with
// references, comments and cdata, each cut at every byte.
TEST(XmlLimitsTest, WalkTellsTheElementsTinyXmlMakes) {
    std::vector<OddText> texts = WalkedTexts();
    texts.insert(texts.end(), HidingTexts().begin(), HidingTexts().end());
    texts.push_back({"navigation",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<topics lm='1'>\n <topic id=\"a\" url=\"x y.html\" "
                     "txt=\"A &amp; B &#x4E2D;&#20013; &nbsp;\tC\"><topic id='b' txt=\"'&quot;&apos;&lt;&gt;\"/>"
                     "<!-- <topic id='c'/> --><![CDATA[<topic id='d'/>]]>text<topic id=e url=f/></topic>\n"
                     "<other x=\"1\"><topic id=\"g\"/></other></topics>\n<!-- after -->\n<!DOCTYPE x>\n",
                     true});
    texts.push_back({"trailing nodes cut", "<a x='1'/><!-- never ends", true});
    texts.push_back({"trailing cdata cut", "<a x='1'/><![CDATA[ never ends", true});
    texts.push_back({"trailing unknown cut", "<a x='1'/><!DOCTYPE never ends", true});
    texts.push_back({"two roots", "<a x='1'/><b y='2'><c/></b>", true});
    texts.push_back({"only spaces", " \n\t ", true});
    size_t agreed = 0;
    for (const OddText& c : texts) {
        for (bool utf8 : {c.utf8, !c.utf8}) {
            for (size_t cut = 0; cut <= c.text.size(); ++cut) {
                const std::string text = c.text.substr(0, cut);
                TiXmlDocument doc;
                const bool parsed = XmlLimits::ParseDocument(doc, text, utf8, "text");
                OutlineSink sink;
                const bool walked = XmlLimits::WalkDocument(text, utf8, "text", sink);
                ASSERT_EQ(walked, parsed) << c.name << " cut at " << cut << " utf8 " << utf8 << ": [" << text << "]";
                if (!parsed) continue;
                std::string outline;
                OutlineOf(&doc, 0, outline);
                ASSERT_EQ(sink.outline, outline) << c.name << " cut at " << cut << " utf8 " << utf8;
                ASSERT_EQ(sink.misread, 0) << c.name << " cut at " << cut << " utf8 " << utf8;
                ++agreed;
            }
        }
    }
    EXPECT_GT(agreed, 100u);
}

// A file's tags are told where the file has them, its line ends as they
// are; the walk answers for the file as the loader does.
TEST(XmlLimitsTest, WalkedFilesTellWhereTheirTagsAre) {
    LogCapture log;
    TempDir dir;
    const std::string bytes =
        "<?xml version=\"1.0\"?>\r\n<topics>\r\n<topic id=\"a\"\r\n url=\"b\r\nc\rd\"/>\r\r\n"
        "<topic id='e'>\r\n<topic id='f'/></topic></topics>\r\n";
    WriteAll(dir / "crlf.xml", bytes);
    TiXmlDocument doc;
    ASSERT_TRUE(XmlLimits::LoadDocument(doc, dir / "crlf.xml", true));
    std::string outline;
    OutlineOf(&doc, 0, outline);
    EXPECT_NE(outline.find("url=[b\nc\nd]"), std::string::npos) << outline;
    const int fd = open((dir / "crlf.xml").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    OutlineSink sink(&bytes);
    EXPECT_TRUE(XmlLimits::WalkFile(fd, dir / "crlf.xml", true, sink));
    EXPECT_EQ(sink.outline, outline);
    EXPECT_EQ(sink.misread, 0);

    // Past the bound: refused and logged as the loader refuses it.
    WriteAll(dir / "big.xml", "<a>" + std::string(XmlLimits::kMaxBytes, ' ') + "</a>");
    const int big = open((dir / "big.xml").c_str(), O_RDONLY | O_CLOEXEC);
    OutlineSink none;
    std::string reason;
    EXPECT_FALSE(XmlLimits::WalkFile(big, dir / "big.xml", true, none, &reason));
    EXPECT_TRUE(log.Contains("xml [" + dir / "big.xml" + "] refused: " + std::to_string(XmlLimits::kMaxBytes + 7) +
                             " bytes, more than the"))
        << log.Text();
    EXPECT_TRUE(none.outline.empty());
    close(big);
    close(fd);
}
