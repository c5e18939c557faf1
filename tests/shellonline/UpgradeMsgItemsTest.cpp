// The upgrade tab's entries a message record makes, byte for byte, and what
// a record's hostile texts can (not) do to the markup they land in.
#include "KeldoVell/src/extend/msg/dlg/UpgradeMsgItems.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <regex>

#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"
#include "MsgRecords.h"
#include "utils/core/StringConvert.h"

namespace {

using msgtest::Record;

UpgradeMsgContext Context() {
    UpgradeMsgContext c;
    c.mainWindow = 4711;
    c.host = u"localhost";
    c.port = 8123;
    c.dateText = u"2026-12-19 20:05";
    c.noPromptText = u"Do not remind me again";
    c.tabName = u"Upgrades";
    c.tabTip = u"Library upgrades";
    return c;
}

// The item's HTML as the message manager gets it back: the content of the
// document's appendcontent item, unescaped twice.
std::string ItemHtml(const StdString& document) {
    TiXmlDocument doc;
    doc.Parse(WideToUtf8(document).c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A gtest ASSERT returns without a value, so it cannot stand in a function returning a string.
    // The checks here are EXPECTs, followed by an explicit return of an empty string where a
    // missing element would otherwise be dereferenced.
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    const TiXmlElement* root = doc.RootElement();
    if (!root) return std::string();
    const TiXmlElement* item = root->FirstChildElement("item");
    EXPECT_TRUE(item);
    if (!item) return std::string();
    // The first item is the one that adds the tab, so the content is looked for in the second.
    item = item->NextSiblingElement("item");
    EXPECT_TRUE(item);
    if (!item) return std::string();
    EXPECT_STREQ(item->Attribute("action"), "appendcontent");
    // TinyXML has already resolved the entities of the attribute, so the query arrives with plain
    // "&" between its fields. The HTML's own ampersands are still hidden by the escaping and
    // cannot split it.
    const MsgQuery query = ParseMsgQuery(item->Attribute("content"));
    EXPECT_EQ(query.at("tabid"), "defUpdate");
    EXPECT_EQ(query.at("remind"), "true");
    return WideToUtf8(UnEscape(UnEscape(Utf8ToStdString(query.at("contenthtml")))));
}

// Opens four divs and leaves them open: the frame, the item, its first row and the title's place.
// A title, with kNoPrompt after it where wanted, goes in next, and Tail closes the four again.
const std::string kHead =
    "<div class=\"content-showrect\" style=\"display:block;width:510px;margin-left:10px;padding-left:10px;"
    "overflow-y:auto;overflow-x:hidden;\"><div class=\"update-item\"><div style=\"width:500px;height:16px;\">"
    "<div class=\"msg_head\" style=\"float:left;width:375px;\">";

// The description stands twice, as the tooltip and as the text. It is inserted as it is, so a
// caller has to pass it already escaped for markup.
std::string Tail(const std::string& description) {
    return "</div><div class=\"update-date\" style=\"float:left;text-align:right;padding-top:3px;font-size:12px;"
           "width:110px;height:18px;color:#999999;\">2026-12-19 20:05</div></div>"
           "<div class=\"update-describe\" title=\"" +
           description +
           "\" style=\"text-overflow:ellipsis;margin-top:3px;font-size:12px;float:left;width:500px;height:32px;"
           "color:#444444;\">" +
           description + "</div></div><div class=\"separate_line\"></div></div>";
}

// The address is expected in its escaped form, so a record's "/a.cgi?x=1&y=2" has to be passed
// with "&amp;" between the parameters.
std::string LinkTitle(const std::string& title, const std::string& href) {
    return "<div class=\"update-title\" title=\"" + title +
           "\" style=\"float:left;\"><a  style=\"text-overflow:ellipsis;font-size;width:160px;height:18px;"
           "color:#006699;cursor:pointer;\" href=\"" +
           href + "\">" + title + "</a></div>";
}

std::string PlainTitle(const std::string& title) {
    return "<div class=\"update-title\" title=\"" + title +
           "\" style=\"text-overflow:ellipsis;font-size:12px;float:left;width:160px;height:18px;color:#000000;\">" +
           title + "</div>";
}

// ItemHtml undoes the outer document's escaping but not that of the HTML itself, which is why the
// ampersands inside onclick are still written as entities here.
const std::string kNoPrompt =
    "<div class=\"uadate-noremind\" style=\"text-overflow:ellipsis;width:170px;height:18px;float:left;"
    "font-size:12px;color:#006699;cursor:pointer;\"><div  title=\"Do not remind me again\" "
    "onclick=\"action=sendmessage&amp;classname=uadate-noremind&amp;changecolor=true&amp;color=#bcbcbc&amp;"
    "winHandle=4711&amp;msg=2040&amp;data=true\">Do not remind me again</div></div>";

}  // namespace

TEST(UpgradeMsgItemsTest, ItemsByteForByte) {
    // The bytes are the UTF-8 form of U+25CF, a black circle, with three spaces before it and one
    // after. An empty text gets no bullet: "one", "", "three" become one circle between "one" and
    // "three".
    const std::string bullets = "one   \xE2\x97\x8F two   \xE2\x97\x8F three";
    // The html holds one entry for each label of the record, in the labels' order, and is empty
    // for a record without labels. With one label the title is the description alone, with several
    // it is description, "-" and label, as in "New versions-A".
    struct Case {
        const char* name;
        MsgRecord record;
        bool noPrompt;
        std::vector<std::string> html;
    } cases[] = {
        {"one label: the description alone as title",
         Record(7, u"Library A was upgraded", {{u"Guide", u"/upgrade.cgi?id=1", u"one", u"", u"three"}}),
         false,
         {kHead + LinkTitle("Library A was upgraded", "http://localhost:8123/upgrade.cgi?id=1") +
          Tail("one   \xE2\x97\x8F three")}},
        {"three labels of type 15: titled with each label, do-not-prompt link",
         Record(15, u"New versions",
                {{u"A", u"/a.cgi?x=1&y=2", u"one", u"two", u"three"}, {u"B", u"", u"b"}, {u"C", u"/c", u"c"}}),
         true,
         {kHead + LinkTitle("New versions-A", "http://localhost:8123/a.cgi?x=1&amp;y=2") + kNoPrompt + Tail(bullets),
          kHead + PlainTitle("New versions-B") + kNoPrompt + Tail("b"),
          kHead + LinkTitle("New versions-C", "http://localhost:8123/c") + kNoPrompt + Tail("c")}},
        {"type 93: the title sends description and link to the main window",
         Record(93, u"Tool Store", {{u"T", u"http://tools.example.invalid/s?a=1", u"m"}}),
         false,
         {kHead +
          "<div class=\"uadate_title_link\" title=\"Tool Store\" style=\"text-overflow:ellipsis;font-size:14px;"
          "float:left;width:130px;height:18px;color:#006699;cursor:pointer;\" onclick=\"action=sendmessage&amp;"
          "winHandle=4711&amp;msg=2041&amp;data=Tool Store#http://tools.example.invalid/s?a=1\" >Tool Store</div>" +
          Tail("m")}},
        {"an empty URL: the title without a link", Record(7, u"Plain", {{u"T", u"", u"m"}}), false,
         {kHead + PlainTitle("Plain") + Tail("m")}},
        {"an address off the server and one of another host: no link",
         Record(7, u"Off", {{u"T1", u"http://example.invalid/x", u"m"}, {u"T2", u"//x", u"m"}}), false,
         {kHead + PlainTitle("Off-T1") + Tail("m"), kHead + PlainTitle("Off-T2") + Tail("m")}},
        {"no labels: nothing", Record(15, u"Empty", {}), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StdString> docs = BuildUpgradeMsgItems(c.record, c.noPrompt, Context());
        // Has to end the test on a mismatch, because the loop below indexes the expected entries
        // by the number of documents built.
        ASSERT_EQ(docs.size(), c.html.size());
        for (size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(ItemHtml(docs[i]), c.html[i]) << "item " << i;
    }
}

TEST(UpgradeMsgItemsTest, TheDocumentAroundAnItem) {
    const std::vector<StdString> docs = BuildUpgradeMsgItems(Record(7, u"D", {{u"T", u"", u"m"}}), false, Context());
    ASSERT_EQ(docs.size(), 1u);
    const std::string doc = WideToUtf8(docs[0]);
    // The tab's tip shows the double escaping: the space in "Library upgrades" becomes "%20", and
    // the second pass turns its percent sign into "%25", giving "%2520".
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><msglist><item module=\"msg\" action=\"addtab\" "
        "content=\"tabid=defUpdate&amp;displayname=Upgrades&amp;displaytip=Library%2520upgrades&amp;level=1000\"/>"
        "<item module=\"msg\" action=\"appendcontent\" content=\"tabid=defUpdate&amp;remind=true&amp;contenthtml=";
    ASSERT_EQ(doc.compare(0, head.size(), head), 0) << doc;
    // 13 is the length of this closing text: three characters end the item and ten are the list's
    // end tag. The same number cuts the escaped HTML out below.
    EXPECT_EQ(doc.substr(doc.size() - 13), "\"/></msglist>");
    // Escaped twice: plain ASCII letters, digits and "%".
    const std::string escaped = doc.substr(head.size(), doc.size() - head.size() - 13);
    // With this alphabet the HTML can neither end the content attribute with a quote nor start
    // another query field with "&".
    EXPECT_TRUE(std::regex_match(escaped, std::regex("[A-Za-z0-9%]+")));
    // The port is written out even when it is 80, the default of http, and the ampersands come
    // back already escaped for use in an href.
    EXPECT_EQ(WideToUtf8(BuildMsgLink(u"/p?a=1&b=2&c", u"127.0.0.1", 80)), "http://127.0.0.1:80/p?a=1&amp;b=2&amp;c");
}

namespace {

// The elements and attributes of a parsed piece of markup, in order.
void Outline(const TiXmlElement* e, std::vector<std::string>& out) {
    // Attribute names are recorded without their values, so two items built from different texts
    // give the same outline as long as the texts stay inside their attributes and text nodes.
    std::string line = e->Value();
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) line += std::string(" ") + a->Name();
    out.push_back(line);
    // The element is noted before its children, depth first, so an additional element shifts the
    // lines after it.
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) Outline(c, out);
}

// Depth first, the element itself included, and the first match wins. The whole class attribute is
// compared, so an element with several classes is not found by one of them. Null when nothing
// matches.
const TiXmlElement* FindByClass(const TiXmlElement* e, const std::string& cls) {
    if (e->Attribute("class") && cls == e->Attribute("class")) return e;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        if (const TiXmlElement* f = FindByClass(c, cls)) return f;
    return nullptr;
}

}  // namespace

TEST(UpgradeMsgItemsTest, RecordTextsAddNoMarkup) {
    // Tries to leave an attribute by its quote, to add an event handler and an element, and
    // carries a bare ampersand and single quotes.
    const StdString hostile = u"x\" onmouseover=\"evil()\" a=\"<b>bold</b> & 'q'";
    const StdString hostileUrl = u"/p?a=\"><img src=x>&b='c'";
    std::vector<std::string> plainOutline;
    // The three forms of an item: 93 has the title that sends a message, 15 is built with the
    // do-not-remind link, and 7 has the linked title alone.
    for (int type : {93, 15, 7}) {
        SCOPED_TRACE(type);
        // The second label makes the title of the first item "description-label", so both texts
        // are tested in it. With a single label the label's text would not show up.
        const MsgRecord bad = Record(type, hostile, {{hostile, hostileUrl, hostile}, {u"T", hostileUrl, u"m"}});
        // The harmless twin has the same type, number of labels and kind of address, so its items
        // have the same structure and differ in their texts alone.
        const MsgRecord plain = Record(type, u"x", {{u"x", u"/p", u"x"}, {u"T", u"/p", u"m"}});
        const auto badDocs = BuildUpgradeMsgItems(bad, type == 15, Context());
        const auto plainDocs = BuildUpgradeMsgItems(plain, type == 15, Context());
        ASSERT_EQ(badDocs.size(), 2u);
        TiXmlDocument badHtml, plainHtml;
        badHtml.Parse(ItemHtml(badDocs[0]).c_str(), nullptr, TIXML_ENCODING_UTF8);
        plainHtml.Parse(ItemHtml(plainDocs[0]).c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(badHtml.Error()) << badHtml.ErrorDesc();
        std::vector<std::string> badOutline, goodOutline;
        Outline(badHtml.RootElement(), badOutline);
        Outline(plainHtml.RootElement(), goodOutline);
        // Markup that a text managed to add would appear here as an additional element or
        // attribute name.
        EXPECT_EQ(badOutline, goodOutline);
        const std::string title = WideToUtf8(hostile) + "-" + WideToUtf8(hostile);
        if (type == 93) {
            const TiXmlElement* link = FindByClass(badHtml.RootElement(), "uadate_title_link");
            ASSERT_TRUE(link);
            // Parsing has resolved the entities, so the values are compared with the raw texts.
            // The data carries the description without the label, unlike the tooltip.
            EXPECT_EQ(std::string(link->Attribute("onclick")),
                      "action=sendmessage&winHandle=4711&msg=2041&data=" + WideToUtf8(hostile) + "#" +
                          WideToUtf8(hostileUrl));
            EXPECT_EQ(std::string(link->Attribute("title")), title);
        } else {
            const TiXmlElement* titleDiv = FindByClass(badHtml.RootElement(), "update-title");
            ASSERT_TRUE(titleDiv);
            EXPECT_EQ(std::string(titleDiv->Attribute("title")), title);
            const TiXmlElement* a = titleDiv->FirstChildElement("a");
            ASSERT_TRUE(a);
            EXPECT_EQ(std::string(a->Attribute("href")), "http://localhost:8123" + WideToUtf8(hostileUrl));
            // GetText returns just the first text node, so a "<b>" that had become an element
            // would cut the title short here.
            EXPECT_EQ(std::string(a->GetText()), title);
        }
        const TiXmlElement* describe = FindByClass(badHtml.RootElement(), "update-describe");
        ASSERT_TRUE(describe);
        EXPECT_EQ(std::string(describe->GetText()), WideToUtf8(hostile));
    }
}
