// The news items (forum posts, documents, letters) read from their
// elements and written as the news page's blocks: the marks, the reply's
// preparation and its filter, pictures, dates, the user's own items, and
// hostile values of the service in every field.
#include <gtest/gtest.h>

#include <set>

#include "PageTestSupport.h"
#include "TeamRoom/dto/AppDto.h"
#include "TeamRoom/dto/BBSDto.h"
#include "TeamRoom/dto/DocumentDto.h"
#include "TeamRoom/dto/MemberDto.h"
#include "TeamRoom/dto/MsgDto.h"
#include "TeamRoom/utils/TextUtils.h"
#include "support/HostileInputs.h"

using namespace teamroom_test;

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Builds the item from a one-element XML source made on the spot. The element dies when this
// returns, so the tests count on the item needing nothing from it afterwards. Several callers
// dereference the result at once, so the tag and attributes passed here must be ones that yield an
// item.
template <class Dto>
std::unique_ptr<Dto> Read(const std::string& tag, const Attrs& attrs) {
    const TiXmlElement e = ToElement({tag, attrs, {}});
    return Dto::FromElement(&e);
}

std::unique_ptr<AppDto> App(const std::string& id, const std::string& title, const std::string& home) {
    const TiXmlElement e = ToElement({"app", {{"id", id}, {"title", title}, {"home", home}}, {}});
    return AppDto::FromAppElement(&e);
}

// With the icon left out, the record carries an empty iconurl, which the picture table below
// expects to end in the default picture.
std::unique_ptr<MemberDto> MemberDtoOf(const std::string& id, const std::string& account,
                                       const std::string& icon = "") {
    const TiXmlElement e = ToElement({"member", {{"id", id}, {"account", account}, {"iconurl", icon}}, {}});
    return MemberDto::FromElement(&e);
}

// A null app or member stands for a record that could not be found. The block is converted to
// UTF-8 so that expectations can be plain string literals.
std::string Html(const BaseDto& item, const AppDto* app, const MemberDto* member) {
    std::u16string out;
    item.ToHtml(out, app, member);
    return WideToUtf8(StdString(out));
}

// Runs the reply's preparation alone, without the block around it, going from UTF-8 to wide text
// and back so that the table can hold ordinary literals.
std::string Prepared(const std::string& content) {
    return WideToUtf8(BBSDto::PrepareReplyContent(StdString(Utf8ToWString(content))));
}

class NewsItemsTest : public PageTest {
protected:
    // The base set-up has to run before Start. gtest makes a new fixture for each test, so no test
    // inherits state from the one before.
    void SetUp() override {
        PageTest::SetUp();
        Start();
    }
};

// Compares the whole block byte for byte, so a changed space, line break or attribute order fails
// here. The values show the different treatments: visible names and titles get non-breaking
// spaces, the title attribute keeps plain spaces, and the bold tag of the reply stays markup. Type
// 110 yields the attachment and picture marks but no third one.
TEST_F(NewsItemsTest, PostBlockWithItsRecords) {
    auto app = App("g1", "Router <team>", "http://support.example/g1");
    auto member = MemberDtoOf("m1", "ann & co", "http://pics.example/ann.png");
    auto post = Read<BBSDto>("bbs", {{"id", "b1"},
                                     {"title", "How \"to\" route"},
                                     {"url", "http://support.example/b1"},
                                     {"viewcount", "12"},
                                     {"replycount", "3"},
                                     {"date", "1700000000"},
                                     {"memberid", "m1"},
                                     {"appid", "g1"},
                                     {"action", "reply"},
                                     {"replycontent", "Fine <b>idea</b>"},
                                     {"type", "110"}});
    ASSERT_TRUE(post);
    EXPECT_STREQ(post->GetClassName(), "BBSDto");
    EXPECT_EQ(post->GetAppId(), "g1");
    EXPECT_EQ(post->GetMemberId(), "m1");
    EXPECT_EQ(post->GetDate(), "1700000000");
    const std::string html = Html(*post, app.get(), member.get());
    // Taken from the formatter instead of a literal, so this test fixes where the time stands in
    // the block and not how it is spelled.
    const std::string time = U8(TimestampToDateTimeText("1700000000"));
    const std::string expected =
        "<div class=\"box\">\n<div class=\"top_box\"><div class=\"img\"><img src=\"http://pics.example/ann.png\" "
        "width=\"60\" height=\"60\" referrerpolicy=\"no-referrer\" /></div><div class=\"list\">\n"
        "<div class=\"action\"><span class=\"colorf14\">ann&nbsp;&amp;&nbsp;co</span> replied to a post in "
        "<a href=\"javascript:void(0);\" target=\"_blank\" class=\"colorBlue\" id=\"idapptitle\" "
        "onclick=\"openSupportUrl('http://support.example/g1');return false;\">Router&nbsp;&lt;team&gt;</a></div>\n"
        "<div class=\"title\"><a href=\"javascript:void(0);\" onclick=\"openSupportUrl('http://support.example/b1');"
        "return false;\" target=\"_blank\" class=\"colorBlue\" title=\"How &quot;to&quot; route\">"
        "How&nbsp;&quot;to&quot;&nbsp;route</a>"
        "<span class=\"attachment\"><img src=\"teamroom/css/images/attachment.gif\" complete=\"complete\" /></span>"
        "<span class=\"pic\"><img src=\"teamroom/css/images/pic.gif\" complete=\"complete\" /></span></div>\n"
        "<div class=\"gray\"><span class=\"time\">" +
        time +
        "</span><span class=\"read\">Views (12)</span><span class=\"reply\">Replies (3)</span></div>\n</div>\n</div>\n"
        "<div class=\"bottomFont\"><span class=\"textcontent\">Fine <b>idea</b></span></div>\n"
        "<div class=\"look\"><a href=\"javascript:void(0);\" class=\"colorBlue\" "
        "onclick=\"openSupportUrl('http://support.example/b1');return false;\">See on the support site</a></div>\n"
        "</div>\n";
    EXPECT_EQ(html, expected);
    // Without records: the default picture, no name, an empty app link.
    const std::string bare = Html(*post, nullptr, nullptr);
    // The match runs to the closing of the tag, which also shows that the default picture carries
    // no referrerpolicy, unlike the member's own picture above.
    EXPECT_TRUE(Has(bare, "<img src=\"teamroom/css/images/myteam/team_pic.jpg\" width=\"60\" height=\"60\" />"));
    EXPECT_TRUE(Has(bare, "<span class=\"colorf14\"></span> replied to a post in <a "));
    // The link element is still written without an app record: its handler gets an empty argument
    // and its text is empty.
    EXPECT_TRUE(Has(bare, "onclick=\"openSupportUrl('');return false;\"></a></div>"));
}

// The type is read by position: first attachment, second pic, third vedio, so 101 gives the first
// and the last. Only a text of exactly three characters counts, which is why 11 and 1111 give
// nothing. A character other than 1 merely leaves out its own mark, as in 1x1.
TEST_F(NewsItemsTest, AttachmentMarks) {
    const struct {
        const char* type;
        std::vector<std::string> marks;
    } cases[] = {
        {"111", {"attachment", "pic", "vedio"}},
        {"101", {"attachment", "vedio"}},
        {"010", {"pic"}},
        {"000", {}},
        {"11", {}},
        {"1111", {}},
        {"", {}},
        {"1x1", {"attachment", "vedio"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string html = Html(*Read<BBSDto>("bbs", {{"type", c.type}}), nullptr, nullptr);
        std::vector<std::string> marks;
        // The marks are collected in this fixed order, not in the order they have in the block, so
        // each row of the table must list them the same way. The spelling vedio is part of both
        // the class name and the picture's file name and has to match the page.
        for (const char* mark : {"attachment", "pic", "vedio"})
            if (Has(html, std::string("<span class=\"") + mark + "\"><img src=\"teamroom/css/images/" + mark +
                              ".gif\" complete=\"complete\" /></span>"))
                marks.push_back(mark);
        EXPECT_EQ(marks, c.marks);
    }
}

// The quote rows pin down that the first start mark pairs with the last end mark, so marks in
// between stay as text, and that nothing is replaced unless the end follows the start. In the
// split script row, cutting out the inner script would join the pieces around it into a new script
// start that is never closed, so even the trailing word goes. The quote's wrapper remains when the
// filter empties its content.
TEST_F(NewsItemsTest, ReplyContentPreparation) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "thanks", "thanks"},
        {"one quote", "a[quote]b[/quote]c", "a<div class=\"rela\"><blockquote>b</blockquote></div>c"},
        {"two quoted passages make one block", "x[quote]one[/quote]y[quote]two[/quote]z",
         "x<div class=\"rela\"><blockquote>one[/quote]y[quote]two</blockquote></div>z"},
        {"an end before the start stays text", "[/quote]a[quote]", "[/quote]a[quote]"},
        {"a start without end stays text", "a[quote]b", "a[quote]b"},
        {"only a script", "<script>window.kpgXss=1</script>", ""},
        {"an upper-case script block, the text after it stays", "a<SCRIPT type=x>window.kpgXss=1</ScRiPt>b", "ab"},
        {"a script never closed", "a<script>window.kpgXss=1", "a"},
        {"split script tags", "<scr<script>ipt>window.kpgXss=1</scr</script>ipt>rest", ""},
        {"a handler of a picture", "<img src=\"http://p.example/a.png\" onerror=\"window.kpgXss=1\">",
         "<img src=\"http://p.example/a.png\" referrerpolicy=\"no-referrer\">"},
        {"a quote holding a handler", "[quote]<svg onload=window.kpgXss=1>[/quote]",
         "<div class=\"rela\"><blockquote></blockquote></div>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prepared(c.in), c.out);
    }
    // A reply of only a script writes no bottom block.
    const std::string html =
        Html(*Read<BBSDto>("bbs", {{"replycontent", "<script>window.kpgXss=1</script>"}}), nullptr, nullptr);
    // The bottomFont class belongs to the element that wraps the reply text, so its absence shows
    // that the emptiness is judged after the filter has run and not on the raw reply.
    EXPECT_FALSE(Has(html, "bottomFont"));
}

// A picture is used when its address is absolute http or https, in either case of letters. Script
// and relative addresses, one with a space and one whose uuid is null all fall back to the
// default.
TEST_F(NewsItemsTest, MemberPictures) {
    const struct {
        const char* icon;
        bool shown;
    } cases[] = {
        {"http://pics.example/a.png", true},
        {"HTTPS://pics.example/a.png", true},
        {"", false},
        {"http://pics.example/get?uuid=null", false},
        {"javascript:window.kpgXss=1", false},
        {"/TMNewsaction.cgi?action=clearTip", false},
        {"teamroom/css/images/x.png", false},
        {"http://pics.example/a b.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        auto member = MemberDtoOf("m1", "ann", c.icon);
        // A document is used here, while the post test covers the same picture in a post block.
        const std::string html = Html(*Read<DocumentDto>("topic", {{"memberid", "m1"}}), nullptr, member.get());
        const std::string src = c.shown ? c.icon : "teamroom/css/images/myteam/team_pic.jpg";
        // The match stops after the height because the two kinds of picture end differently; the
        // next check tells them apart.
        EXPECT_TRUE(Has(html, "<img src=\"" + src + "\" width=\"60\" height=\"60\"")) << html;
        // The rows with the default picture also show that nothing else in this block writes the
        // attribute.
        EXPECT_EQ(Has(html, "referrerpolicy=\"no-referrer\""), c.shown);
    }
}

// Ten digits are taken as seconds and thirteen as milliseconds, so 1700000000123 must give the
// same text as 1700000000. Nine digits, a letter among ten characters, or an empty date leave the
// time empty, while its element is still written.
TEST_F(NewsItemsTest, TimesOfDates) {
    const struct {
        const char* date;
        std::string time;
    } cases[] = {
        {"1700000000", U8(TimestampToDateTimeText("1700000000"))},
        {"1700000000123", U8(TimestampToDateTimeText("1700000000"))},
        {"170000000", ""},
        {"17000000a0", ""},
        {"", ""},
    };
    // Without this guard, a formatter that returned nothing would make the valid rows equal to the
    // invalid ones, and the test would pass without proving anything.
    ASSERT_FALSE(cases[0].time.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_TRUE(Has(Html(*Read<BBSDto>("bbs", {{"date", c.date}}), nullptr, nullptr),
                        "<span class=\"time\">" + c.time + "</span>"));
        EXPECT_TRUE(Has(Html(*Read<DocumentDto>("topic", {{"date", c.date}}), nullptr, nullptr),
                        "<span class=\"time\">" + c.time + "</span>"));
        // A letter needs a member here, because without one its block is empty and there would be
        // no time to find.
        auto member = MemberDtoOf("m1", "ann");
        EXPECT_TRUE(Has(Html(*Read<MsgDto>("msg", {{"date", c.date}, {"send", "m1"}}), nullptr, member.get()),
                        "<div class=\"gray\">" + c.time + "</div>"));
    }
}

TEST_F(NewsItemsTest, OwnItemsAndActions) {
    // The account differs from the id on purpose of the checks: a post or document by this id must
    // say Me, while a letter must show alice01.
    auto me = MemberDtoOf("alice", "alice01");
    const struct {
        const char* action;
        const char* box;
        // Empty for an action the post does not know. The match is case-sensitive, so Share with a
        // capital gets the plain box and no sentence.
        const char* text;
    } posts[] = {
        {"share", "box me_share", "shared a post in"},     {"reply", "box me_reply", "replied to a post in"},
        {"collect", "box me_collect", "collected a post of"}, {"quote", "box me_quote", "quoted a post in"},
        {"dig", "box me_dig", "recommended a post in"},    {"publish", "box me_publish", "published a post in"},
        {"Share", "box", ""},                              {"", "box", ""},
    };
    for (const auto& p : posts) {
        SCOPED_TRACE(p.action);
        const std::string own = Html(*Read<BBSDto>("bbs", {{"memberid", "alice"}, {"action", p.action}}), nullptr,
                                     me.get());
        // A search from the end limited to position 0 is a starts-with test, so the box class must
        // open the block.
        EXPECT_EQ(own.rfind(std::string("<div class=\"") + p.box + "\">", 0), 0u) << own;
        // Cut from the action element onwards, so the checks below see its beginning. If the
        // element were missing, substr would throw and the test would fail.
        const std::string action = own.substr(own.find("<div class=\"action\">"));
        if (*p.text) {
            EXPECT_EQ(action.rfind(std::string("<div class=\"action\"><span class=\"colorf14\">Me</span> ") + p.text,
                                   0),
                      0u)
                << action;
        } else {
            EXPECT_EQ(action.rfind("<div class=\"action\"></div>", 0), 0u) << action;
        }
        // Another member's post: the plain box and the account.
        const std::string other = Html(*Read<BBSDto>("bbs", {{"memberid", "m2"}, {"action", p.action}}), nullptr,
                                       MemberDtoOf("m2", "bob").get());
        EXPECT_EQ(other.rfind("<div class=\"box\">", 0), 0u);
        // An unknown action writes no sentence and therefore no name, so the account can be
        // expected only for the known ones.
        if (*p.text) {
            EXPECT_TRUE(Has(other, "<span class=\"colorf14\">bob</span>"));
        }
    }
    // Documents have their own action names: share, valid for a post, is unknown here and leaves
    // the action element empty.
    const struct {
        const char* action;
        const char* text;
    } documents[] = {{"document_share", "shared a document in"},
                     {"document_upload", "uploaded a document to"},
                     {"document_reserve", "collected a document of"},
                     {"share", ""}};
    for (const auto& d : documents) {
        SCOPED_TRACE(d.action);
        const std::string own = Html(
            *Read<DocumentDto>("topic", {{"memberid", "alice"}, {"action", d.action}, {"id", "t1"}, {"appid", "g1"}}),
            nullptr, me.get());
        // Unlike a post, the user's own document keeps the plain box for each action in the table.
        EXPECT_EQ(own.rfind("<div class=\"box\">", 0), 0u);
        // The app id comes first and the document id second. The link is expected for the unknown
        // action too.
        EXPECT_TRUE(Has(own, "onclick=\"openTeamRoom('g1','t1');return false;\""));
        const std::string expected =
            *d.text ? std::string("<span class=\"colorf14\">Me</span> ") + d.text : "<div class=\"action\"></div>";
        EXPECT_TRUE(Has(own, expected)) << own;
    }
    // A letter is never "Me", and one from an unknown member shows nothing.
    auto letter = Read<MsgDto>("msg", {{"send", "alice"}, {"receive", "m2"}, {"content", "hi\nthere"}});
    // A letter's member is its sender, not its receiver, and it belongs to no app.
    EXPECT_EQ(letter->GetMemberId(), "alice");
    EXPECT_EQ(letter->GetAppId(), "");
    EXPECT_STREQ(letter->GetClassName(), "MsgDto");
    EXPECT_EQ(Html(*letter, nullptr, nullptr), "");
    const std::string html = Html(*letter, nullptr, me.get());
    EXPECT_TRUE(Has(html, "<div class=\"action\"><span class=\"colorf14\">alice01</span>&nbsp; wrote to you</div>"))
        << html;
    // The line break of the content reaches the block unchanged.
    EXPECT_TRUE(Has(html, "<span class=\"textcontent\">hi\nthere</span>"));
    EXPECT_TRUE(Has(html, "onclick=\"msg_toletter('alice');return false;\">View</a>"));
}

// Every field of every item and record holds each hostile value: no markup
// of it stands in the blocks, each handler's argument and title is the value
// exactly, and every attribute is one the blocks write.
TEST_F(NewsItemsTest, HostileValuesOfTheServiceStayInTheirPlaces) {
    const std::vector<std::string> values = HostileValues();
    // Guards against a shortened or empty list, with which the loop below would pass while
    // checking little or nothing.
    ASSERT_GT(values.size(), 15u);
    // The attribute names the blocks write themselves. A value that broke out of its quotes would
    // show up as a further attribute, such as onerror, and fail the lookup.
    static const std::set<std::string> known = {"class", "src",   "width",  "height",         "href",
                                                "onclick", "title", "target", "referrerpolicy", "complete",
                                                "id"};
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        SCOPED_TRACE(i);
        auto app = App(v, v, v);
        auto member = MemberDtoOf(v, v, v);
        Attrs fields = {{"id", v},     {"title", v},     {"url", v},     {"viewcount", v}, {"replycount", v},
                              {"date", v},   {"memberid", v},  {"appid", v},    {"replycontent", v},
                              {"type", v},   {"description", v}, {"length", v}, {"downloadurl", v}, {"content", v},
                              {"send", v},   {"receive", v}};
        // With an action of the table (the app link written) and with the value.
        Attrs post = fields, document = fields;
        post.push_back({"action", "reply"});
        document.push_back({"action", "document_share"});
        // Added only after the two copies were made, so that post and document each carry a single
        // action, the known one.
        fields.push_back({"action", v});
        const std::string html = Html(*Read<BBSDto>("bbs", post), app.get(), member.get()) +
                                 Html(*Read<DocumentDto>("topic", document), app.get(), member.get()) +
                                 Html(*Read<MsgDto>("msg", fields), app.get(), member.get()) +
                                 Html(*Read<BBSDto>("bbs", fields), app.get(), member.get()) +
                                 Html(*Read<DocumentDto>("topic", fields), app.get(), member.get());
        for (const char* raw : {"<img src=x", "<svg", "<script", "</title>"}) EXPECT_FALSE(Has(html, raw)) << raw;
        size_t calls = 0;
        for (const auto& [name, value] : Attributes(html)) {
            EXPECT_TRUE(known.count(name)) << name << "=" << value;
            if (name == "title") {
                // Holds for each title found, so a value that was cut, filtered or escaped twice
                // fails as well as one that breaks out.
                EXPECT_EQ(value, v);
            }
            if (name == "src") {
                // None of the values may pass as a picture address, so the pictures must all come
                // from the page's own folder, including those of the marks.
                EXPECT_EQ(value.rfind("teamroom/css/images/", 0), 0u) << value;
            }
            if (name != "onclick") continue;
            for (const char* call : {"openSupportUrl", "msg_toletter"}) {
                if (value.rfind(std::string(call) + "('", 0) != 0) continue;
                bool ok = false;
                // The argument is parsed back out of the script call and must equal the value
                // exactly; ok reports whether the parsing succeeded.
                EXPECT_EQ(ScriptArgument(value, call, ok), v) << value;
                EXPECT_TRUE(ok) << value;
                ++calls;
            }
            if (value.rfind("openTeamRoom('", 0) == 0) {
                bool ok = false;
                // Both arguments are the same value because the app id and the document id were
                // filled with it alike.
                EXPECT_EQ(ScriptArguments(value, ok), (std::vector<std::string>{v, v})) << value;
                EXPECT_TRUE(ok) << value;
                ++calls;
            }
        }
        // Post and document: app, title, look (without the app link when the
        // action is the value); letter: look.
        EXPECT_EQ(calls, 7u + 4u);
    }
}

}  // namespace
