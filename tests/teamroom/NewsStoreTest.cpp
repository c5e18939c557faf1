// The news store: the merge of the two feeds and its cut, loading and
// sorting, the lists of the tabs with their empty boxes and more links, the
// more requests' replies, the group briefs and the not-online box over
// fixture files; then against the online double: full refreshes (one at a
// time), older items, the forum-only and document tabs, failures, the local
// file, and the shell told the unread total 0 once the read stamp moves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "PageTestSupport.h"
#include "ServiceFixture.h"
#include "TeamRoom/dao/ApplistDao.h"
#include "TeamRoom/dao/MemberListDao.h"
#include "TeamRoom/dao/NewsDao.h"
#include "support/HostileInputs.h"

using namespace teamroom_test;

namespace {

NewsDao* News() {
    return NewsDao::GetInstance();
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Both inserts go to the front, date first and id second, so the element's attributes read id,
// date, then the extra ones. The extra attributes come by value, and the caller's list is left
// alone.
Node Item(const std::string& tag, const std::string& id, const std::string& date, Attrs more = {}) {
    more.insert(more.begin(), {"date", date});
    more.insert(more.begin(), {"id", id});
    return {tag, more, {}};
}

// A news file: root (with its attributes) > the lists given.
void WriteNews(const std::string& path, const std::vector<Node>& lists, const Attrs& rootAttrs = {}) {
    // Builds the document in memory and prints it, so attribute values with quotes or brackets are
    // escaped by the XML library and the tests need not care about it.
    TiXmlDocument doc;
    doc.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
    Node root{"root", rootAttrs, lists};
    doc.InsertEndChild(ToElement(root));
    TiXmlPrinter printer;
    doc.Accept(&printer);
    WriteAll(path, printer.Str());
}

// The ids of the elements of the tags, in document order, as "tag:id".
std::vector<std::string> IdsIn(const std::string& path, std::initializer_list<const char*> tags) {
    Jquery xml;
    // A file that cannot be loaded gives a marker instead of an empty list; a test expecting no
    // items would otherwise pass on a missing file.
    if (!xml.LoadFile(path, true)) return {"(no file)"};
    std::vector<std::string> ids;
    // The result is grouped by tag in the order the caller names them, and keeps the document's
    // order within each tag. Expected lists are written the same way: bbs first, then topic, then
    // msg.
    for (const char* tag : tags)
        for (TiXmlElement* e : xml.Find(tag)) ids.push_back(std::string(tag) + ":" + Jquery::GetAttr(e, "id"));
    return ids;
}

// Names each item by class and date, for example BBSDto:1700000001, which is enough to follow the
// order through loading and sorting.
std::vector<std::string> ItemIds(const NewsDao::ItemList& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(std::string(item->GetClassName()) + ":" + item->GetDate());
    return ids;
}

// The ReadMore dates of a fragment, in order.
std::vector<std::string> MoreDates(const std::string& html) {
    std::vector<std::string> dates;
    // The search text ReadMore(' is 10 characters long, so the date starts at + 10 and runs to the
    // next quote. ReadMore('1700000003') gives 1700000003, and ReadMore('') gives an empty date,
    // which still counts as a link.
    for (size_t at = html.find("ReadMore('"); at != std::string::npos; at = html.find("ReadMore('", at + 1))
        dates.push_back(html.substr(at + 10, html.find('\'', at + 10) - at - 10));
    return dates;
}

// The titles of the forum posts and documents of a fragment, in order.
std::vector<std::string> Titles(const std::string& html) {
    std::vector<std::string> titles;
    // Looks at the title attribute of links, decoded, not at the visible text, where spaces are
    // non-breaking. Letters add no title here, so tests that expect one check for its text
    // separately.
    for (const HtmlTag& tag : HtmlTags(html))
        for (const auto& a : tag.attrs)
            if (a.first == "title" && tag.name == "a") titles.push_back(DecodeEntities(a.second));
    return titles;
}

// Runs the news store over fixture files, without the double. The store is already started when a
// test begins, so a test that needs other files under the root calls Release first, writes them
// and starts again.
class NewsStoreTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Start();
    }
    std::string File(const std::string& name) const { return received_ / name; }
    // Writes the lists to a new numbered file and loads it, replacing the items held before. A
    // fresh name for each call keeps earlier files as they were.
    std::string Reload(const std::vector<Node>& lists) {
        const std::string path = File("news" + std::to_string(++files_) + ".xml");
        WriteNews(path, lists);
        EXPECT_TRUE(News()->ReloadItems(path));
        return path;
    }
    int files_ = 0;
};

TEST_F(NewsStoreTest, MergeCutsToTheTimeBothFeedsCover) {
    // Kept items follow from one cut date: the later of the forum's earliest date and the earliest
    // among documents and letters. In the first case the forum begins at 1700000095 and the other
    // side at 1700000090 (a letter), so the cut is 1700000095. The letter at 1700000090 goes, and
    // the post that lies exactly on the cut stays.
    const struct {
        const char* name;
        std::vector<std::string> bbs, topics, letters;
        std::vector<std::string> kept;
    } cases[] = {
        {"the later of the earliest dates", {"1700000095", "1700000200"}, {"1700000100", "1700000300"},
         {"1700000090", "1700000400"},
         {"bbs:b1700000095", "bbs:b1700000200", "topic:t1700000100", "topic:t1700000300", "msg:m1700000400"}},
        {"letters older than the documents set the documents' side", {"1700000050"}, {"1700000100"},
         {"1700000040"},
         {"bbs:b1700000050", "topic:t1700000100"}},
        {"no documents: the forum's earliest alone", {"1700000100", "1700000300"}, {}, {"1700000050", "1700000200"},
         {"bbs:b1700000100", "bbs:b1700000300", "msg:m1700000200"}},
        {"no forum posts: the documents' side", {}, {"1700000100"}, {"1700000090"},
         {"topic:t1700000100", "msg:m1700000090"}},
        {"nothing dated removes nothing", {""}, {""}, {""}, {"bbs:b", "topic:t", "msg:m"}},
        {"dates compared as text: \"10\" is older than \"9\"", {"9"}, {"10"}, {}, {"bbs:b9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node> posts, topics, letters;
        // The id repeats the date behind a letter for the list, so the kept ids show directly
        // which dates survived.
        for (const auto& d : c.bbs) posts.push_back(Item("bbs", "b" + d, d));
        for (const auto& d : c.topics) topics.push_back(Item("topic", "t" + d, d));
        for (const auto& d : c.letters) letters.push_back(Item("msg", "m" + d, d));
        const std::string a = File("a.xml"), b = File("b.xml");
        // The converted forum feed stands inside "json".
        TiXmlDocument doc;
        // The forum's updatetime differs from the one in the all-news file, so the check after the
        // merge can tell whose value was kept.
        Node json{"json", {}, {{"root", {{"updatetime", "1700000999000"}}, {{"bbslist", {}, posts}}}}};
        doc.InsertEndChild(ToElement(json));
        TiXmlPrinter printer;
        doc.Accept(&printer);
        WriteAll(a, printer.Str());
        // This file brings a forum list of its own with the post "own", dated later than
        // everything else. It passes the date cut, so its absence from the result shows that posts
        // are taken from the forum feed alone.
        WriteNews(b, {{"bbslist", {}, {Item("bbs", "own", "1800000000")}}, {"topiclist", {}, topics},
                      {"msglist", {}, letters}, {"memberlist", {}, {{"member", {{"id", "m1"}}, {}}}}},
                  {{"updatetime", "1700000888000"}, {"totalcount", "3"}});
        // The merged document is written over the first file; the second one is just a source. The
        // checks below therefore read a.
        ASSERT_TRUE(NewsDao::MergeNewBBSAndPrevNewsXml(a, b));
        // In the second case the letter at 1700000040 is the earliest on the documents' side, so
        // the cut is the forum's 1700000050. Had the documents' 1700000100 been used, the forum
        // post would have been lost. In the last case the dates are compared as text, "9" comes
        // after "10", the cut is "9" and the topic dated "10" goes.
        EXPECT_EQ(IdsIn(a, {"bbs", "topic", "msg"}), c.kept);
        // The all-news root's attributes the forum's lacks; its members.
        EXPECT_EQ(AttrIn(a, "root", "updatetime"), "1700000999000");
        // totalcount is missing on the forum's root and is filled in, while updatetime, present on
        // both, keeps the forum's value.
        EXPECT_EQ(AttrIn(a, "root", "totalcount"), "3");
        EXPECT_EQ(IdsIn(a, {"member"}), std::vector<std::string>{"member:m1"});
    }
    // Either file unreadable, or a forum file without root: no merge.
    WriteAll(File("bad.xml"), "<root><bbs");
    WriteNews(File("ok.xml"), {});
    // Well-formed XML this time, so the refusal is due to the missing root and not to the parser.
    WriteAll(File("noroot.xml"), "<?xml version=\"1.0\"?><json/>");
    EXPECT_FALSE(NewsDao::MergeNewBBSAndPrevNewsXml(File("bad.xml"), File("ok.xml")));
    EXPECT_FALSE(NewsDao::MergeNewBBSAndPrevNewsXml(File("ok.xml"), File("bad.xml")));
    EXPECT_FALSE(NewsDao::MergeNewBBSAndPrevNewsXml(File("noroot.xml"), File("ok.xml")));
    EXPECT_FALSE(NewsDao::MergeNewBBSAndPrevNewsXml(File("ok.xml"), File("missing.xml")));
}

TEST_F(NewsStoreTest, LoadingAndSortingKeepTheServicesOrderOfEqualDates) {
    const std::string path = File("n.xml");
    // The lists stand in the order msg, bbs, topic on purpose: loading must give bbs, topic, msg
    // whatever the order in the file.
    WriteNews(path, {{"msglist", {}, {Item("msg", "m1", "1700000002")}},
                     {"bbslist", {}, {Item("bbs", "b1", "1700000001"), Item("bbs", "b2", "1700000002")}},
                     {"topiclist", {}, {Item("topic", "t1", "1700000002"), Item("topic", "t2", "9")}},
                     {"memberlist", {}, {{"member", {{"id", "m7"}, {"account", "ann"}}, {}}}},
                     {"applist", {}, {{"app", {{"id", "g7"}, {"title", "G"}}, {}}}}});
    NewsDao::ItemList items;
    // Loading sorts nothing: t2 with the date "9" stays behind t1, as in its list.
    ASSERT_TRUE(NewsDao::LoadItems(path, items));
    EXPECT_EQ(ItemIds(items), (std::vector<std::string>{"BBSDto:1700000001", "BBSDto:1700000002",
                                                        "DocumentDto:1700000002", "DocumentDto:9", "MsgDto:1700000002"}));
    MemberDto member;
    // Loading has a second effect: the members and apps found in the file go into their own
    // stores, where the rendering looks up names. The items themselves are not the place to find
    // them.
    EXPECT_TRUE(MemberListDao::GetInstance()->Get("m7", member));
    EXPECT_EQ(member.account, "ann");
    EXPECT_NE(ApplistDao::GetInstance()->Find("g7"), nullptr);
    // Three items share the date 1700000002, so this shows whether the sort is stable.
    NewsDao::SortByDate(items, "desc");
    // "9" is the largest text; equal dates keep the order bbs, topic, msg.
    EXPECT_EQ(ItemIds(items), (std::vector<std::string>{"DocumentDto:9", "BBSDto:1700000002", "DocumentDto:1700000002",
                                                        "MsgDto:1700000002", "BBSDto:1700000001"}));
    // The three equal items stand in the same order as after "desc". Sorting one way and reversing
    // the result for the other would turn them round.
    NewsDao::SortByDate(items, "asc");
    EXPECT_EQ(ItemIds(items), (std::vector<std::string>{"BBSDto:1700000001", "BBSDto:1700000002", "DocumentDto:1700000002",
                                                        "MsgDto:1700000002", "DocumentDto:9"}));
    // The result is the sign of failure here; a file that is not there must not count as an empty
    // feed.
    EXPECT_FALSE(NewsDao::LoadItems(File("missing.xml"), items));
}

TEST_F(NewsStoreTest, TabsEmptyBoxesAndMoreLinks) {
    // Nothing loaded: every tab shows the all-empty box with its link.
    for (const std::string& html : {U8(News()->GetAllHtml()), U8(News()->GetClassHtml("BBSDto")),
                                   U8(News()->GetClassHtml("DocumentDto"))}) {
        EXPECT_EQ(html,
                  "<div class=\"box_empty\">\n<div style=\"float:right; width:500px\">\n<div class=\"img\">"
                  "<img src=\"teamroom/css/images/no_msg.jpg\" width=\"60\" height=\"60\" /></div>\n"
                  "<div class=\"list\"><div class=\"desc\">There is no news in your group space yet. <a href=\"#\" "
                  "class=\"colorBlue\" onclick=\"toSupport('https://teamroom.invalid/teamroom/space.do?action=news');"
                  "return false;\">See the group space on the support site</a></div></div>\n</div>\n</div>\n");
    }
    // The stamp -2 fetches nothing and gives the state with the current list. No refresh has
    // succeeded since the start, so the state is refresh_failed.
    EXPECT_EQ(U8(News()->Refresh(u"all", u"-2", 0)), "refresh_failed" + kSeparator + U8(News()->GetAllHtml()));
    // Forum posts only: the documents' tab has its own box and a more link
    // with an empty date.
    Reload({{"bbslist", {}, {Item("bbs", "b1", "1700000005", {{"title", "one"}}),
                              Item("bbs", "b2", "1700000003", {{"title", "two"}})}}});
    const std::string all = U8(News()->GetAllHtml());
    // The newer post, 1700000005, comes first; the lists are shown newest first.
    EXPECT_EQ(Titles(all), (std::vector<std::string>{"one", "two"}));
    // The link carries the date of the oldest item shown, 1700000003, because that is where the
    // next older items begin.
    EXPECT_EQ(MoreDates(all), std::vector<std::string>{"1700000003"});
    EXPECT_TRUE(Has(all, "<div class=\"history more_refresh\" style=\"display:none\">"));
    EXPECT_TRUE(Has(all, "<div class=\"loading\"><div class=\"more_history\" onclick=\"ReadMore('1700000003')\">"
                         "<img src=\"teamroom/css/images/historyd.png\" width=\"14\" height=\"17\" />"
                         "<span class=\"more_text\">Read more</span></div></div>\n"));
    // With forum posts alone, the forum tab and the full list are built from the same items and
    // must agree to the last character, the more link included.
    EXPECT_EQ(U8(News()->GetClassHtml("BBSDto")), all);
    // An empty tab differs from an empty store: other items exist, so the box speaks of documents,
    // and the more link stays, with nothing to date it by.
    const std::string docs = U8(News()->GetClassHtml("DocumentDto"));
    EXPECT_TRUE(Has(docs, "<div class=\"desc\">No documents have been shared yet.</div>"));
    EXPECT_EQ(MoreDates(docs), std::vector<std::string>{""});
    EXPECT_EQ(U8(News()->Refresh(u"doc", u"-2", 0)), "refresh_failed" + kSeparator + docs);
    // Types are matched exactly. Letters are not a tab of this store and "All" has the wrong case,
    // so both replies are empty, without a state.
    EXPECT_EQ(U8(News()->Refresh(u"msg", u"-2", 0)), "");
    EXPECT_EQ(U8(News()->Refresh(u"All", u"-2", 0)), "");
}

TEST_F(NewsStoreTest, MoreRepliesAndTheSupportLinkFromTheEighthClick) {
    const std::string none = File("none.xml"), some = File("some.xml");
    // A valid file with an empty list: what a feed gives when nothing older exists.
    WriteNews(none, {{"bbslist", {}, {}}});
    WriteNews(some, {{"topiclist", {}, {Item("topic", "t1", "1700000001", {{"title", "older"}}),
                                         Item("topic", "t2", "1700000002", {{"title", "old"}})}}});
    // This is the hidden loading row that opens each more reply, put there for the next request;
    // the link to the support site is the text after it.
    const std::string support =
        "<div class=\"history more_refresh\" style=\"display:none\"><img src=\"teamroom/css/images/loadding.gif\" "
        "width=\"16\" height=\"16\" />Loading...</div>\n";
    const std::string supportLink =
        "<div class=\"loading\"><span class=\"more_history\" "
        "onclick=\"toSupport('https://teamroom.invalid/teamroom/space.do?action=news')\">";
    const std::string empty = U8(NewsDao::GetMoreHtml(none, 0));
    // rfind with position 0 tests the beginning alone, so the loading row has to come first and
    // not just somewhere in the reply.
    EXPECT_EQ(empty.rfind(support, 0), 0u) << empty;
    EXPECT_TRUE(Has(empty, supportLink)) << empty;
    EXPECT_TRUE(Has(empty, "Read on the support site</span></span></div>\n"));
    // A file that is not there is answered like one without items, so the reader gets the way to
    // the support site in both cases.
    EXPECT_EQ(U8(NewsDao::GetMoreHtml(File("missing.xml"), 0)), empty);
    // 7 and 8 stand on the two sides of the limit: the seventh click still offers ReadMore, the
    // eighth does not. 0 and 12 show that the rule holds further away on both sides.
    for (int clicks : {0, 7, 8, 12}) {
        SCOPED_TRACE(clicks);
        const std::string html = U8(NewsDao::GetMoreHtml(some, clicks));
        EXPECT_EQ(Titles(html), (std::vector<std::string>{"old", "older"}));
        // Below the limit the link carries the older of the two dates, 1700000001. From 8 clicks
        // on there is no such link, and the support link checked on the next line takes its place,
        // never both.
        EXPECT_EQ(MoreDates(html), clicks < 8 ? std::vector<std::string>{"1700000001"} : std::vector<std::string>{});
        EXPECT_EQ(Has(html, supportLink), clicks >= 8);
    }
    // A more request leaves the list and the state as they are.
    EXPECT_EQ(U8(News()->GetAllHtml()).find("older"), std::string::npos);
    // GetMoreHtml works from the file given and does not touch the store, so the state from the
    // start is still there.
    EXPECT_EQ(U8(News()->GetState()), "refresh_failed");
}

TEST_F(NewsStoreTest, AnUnreadableFileKeepsTheItemsShown) {
    Reload({{"bbslist", {}, {Item("bbs", "b1", "1700000005", {{"title", "kept"}})}}});
    WriteAll(File("broken.xml"), "<root><bbslist><bbs id=\"x\"");
    // The file is parsed before the items are exchanged; a failure leaves the earlier list for the
    // reader.
    EXPECT_FALSE(News()->ReloadItems(File("broken.xml")));
    EXPECT_TRUE(Has(log_.Text(), "load xml failed ,xml path is " + File("broken.xml")));
    EXPECT_EQ(Titles(U8(News()->GetAllHtml())), std::vector<std::string>{"kept"});
    // Clear is the way to an empty list, in contrast to the failed reload above, which must not
    // lead there.
    News()->Clear();
    EXPECT_EQ(Titles(U8(News()->GetAllHtml())), std::vector<std::string>{});
}

// Lists written while the list is replaced and the member and app records
// change: each rendering sees one whole list, old or new.
TEST_F(NewsStoreTest, ListsRenderedWhileReloads) {
    // The two files have the same ids and dates and differ in titles and account names, so a
    // mixture of both would still look like a proper list of 40 and can be recognised by the
    // titles alone.
    std::vector<std::string> files;
    for (int f = 0; f < 2; ++f) {
        std::vector<Node> posts, members;
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            posts.push_back(Item("bbs", "b" + n, std::to_string(1700000000 + i),
                                 {{"title", "list" + std::to_string(f) + " post"}, {"memberid", "m" + n}}));
            members.push_back({"member", {{"id", "m" + n}, {"account", "name" + std::to_string(f)}}, {}});
        }
        files.push_back(File("list" + std::to_string(f) + ".xml"));
        WriteNews(files.back(), {{"bbslist", {}, posts}, {"memberlist", {}, members}});
    }
    // Loaded before the readers start, so no rendering can meet an empty store and be counted as
    // bad.
    ASSERT_TRUE(News()->ReloadItems(files[0]));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0}, rendered{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run; the counters are shared by reference and are atomic.
        readers.emplace_back([&, t] {
            while (!done) {
                // Half of the threads render directly and half go through Refresh with -2, so both
                // ways to the list run against the reloads.
                const std::string html = t % 2 ? U8(News()->GetAllHtml()) : U8(News()->Refresh(u"bbs", u"-2", 0));
                const size_t zero = Count(html, "list0 post"), one = Count(html, "list1 post");
                // Each title once as its link's attribute.
                if (!((zero == 40 && one == 0) || (zero == 0 && one == 40))) ++bad;
                ++rendered;
            }
        });
    }
    // At least 60 reloads, and more until 20 renderings are complete, so on a slow machine the
    // readers still overlap with the reloads. Even rounds load the first file, odd ones the
    // second.
    for (int i = 0; i < 60 || rendered < 20; ++i) ASSERT_TRUE(News()->ReloadItems(files[static_cast<size_t>(i % 2)]));
    // The readers look at this flag between renderings; it must be set before the joins, which
    // would otherwise wait for ever.
    done = true;
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(bad, 0);
}

TEST_F(NewsStoreTest, GroupBriefs) {
    // SetUp has started the stores already. They are released so that each case can write its own
    // group and navigation files and start over them.
    Release();
    const struct {
        const char* name;
        int groups;
        std::vector<std::string> counts;  // totalupdate of each group
        std::vector<std::string> tips;    // the Tips shown, in order
        bool arrow;
    } cases[] = {
        {"three groups, no arrow", 3, {"1", "0", ""}, {"1"}, false},
        {"four groups: three and the arrow", 4, {"100", "99", "-3", "x"}, {"99+", "99"}, true},
        {"none", 0, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node> apps;
        std::string navi;
        // The first group has a picture address of its own, the others one that ends in uuid=null.
        // The member count is 10 plus the index, so the 10 checked below belongs to the first
        // group.
        for (int i = 0; i < c.groups; ++i) {
            const std::string id = "g" + std::to_string(i);
            apps.push_back({"app",
                            {{"id", id},
                             {"title", "Group \"" + id + "\""},
                             {"members", std::to_string(10 + i)},
                             {"iconurl", i == 0 ? "http://pics.example/g.png" : "http://pics.example/uuid=null"},
                             {"totalupdate", c.counts[static_cast<size_t>(i)]}},
                            {{"topic", {{"id", "t" + id}}, {}}}});
            navi += "<app id=\"" + id + "\"/>";
        }
        WriteStoreFile(root_ / "userdata/teamroomgroup.xml", apps);
        WriteNavi("alice", navi);
        Start();
        // The briefs are drawn from the app list, which is built from the files just written.
        Groups()->RebuildAppList();
        const std::string briefs = U8(News()->GetGroupBriefsHtml()), all = U8(News()->GetAllGroupBriefsHtml());
        // The short list stops at three groups, while the full list below shows as many as there
        // are.
        EXPECT_EQ(Count(briefs, "<div class=\"groupbrief\">"), static_cast<size_t>(std::min(c.groups, 3)));
        EXPECT_EQ(Count(all, "<div class=\"groupbrief\">"), static_cast<size_t>(c.groups));
        std::vector<std::string> tips;
        for (size_t at = briefs.find("<span class=\"Tips\""); at != std::string::npos;
             at = briefs.find("<span class=\"Tips\"", at + 1))
            tips.push_back(briefs.substr(briefs.find('>', at) + 1, briefs.find("</span>", at) - briefs.find('>', at) - 1));
        EXPECT_EQ(tips, c.tips);
        // The arrow to the full list appears when something is hidden, that is from four groups
        // on; exactly three fit without it.
        EXPECT_EQ(Has(briefs, "onclick=\"ViewApp('more_app')\""), c.arrow);
        // The way back to the short list is part of the full list in each case, even with no
        // groups at all.
        EXPECT_EQ(Has(all, "<p class=\"arrow\" onclick=\"ViewApp('less_app')\"><img src=\"teamroom/css/images/"
                           "arrow_up.gif\" width=\"9\" height=\"6\" /></p>\n"),
                  true);
        if (c.groups == 0) {
            EXPECT_EQ(briefs, "");
        } else {
            EXPECT_TRUE(Has(briefs, "<div class=\"img\"><a href=\"javaScript:openAppUrl('/TeamRoom.cgi?groupId=g0')\" "
                                    "title=\"Group &quot;g0&quot;\"><img src=\"http://pics.example/g.png\""));
            EXPECT_TRUE(Has(briefs, "<div class=\"groupname\"><a href=\"javaScript:openAppUrl('/TeamRoom.cgi?"
                                    "groupId=g0')\" title=\"Group &quot;g0&quot;\">Group&nbsp;&quot;g0&quot;</a></div>"));
            EXPECT_TRUE(Has(briefs, "<span class=\"gray\">Members</span><span class=\"Blue\">10</span>"));
        }
        // The uuid=null address belongs to the groups after the first, so the stock picture can be
        // expected when there are at least two.
        if (c.groups > 1) {
            EXPECT_TRUE(Has(all, "<img src=\"teamroom/css/images/myteam/team_pic.jpg\" width=\"60\""));
        }
        // Closes the stores before the next case replaces their files.
        Release();
    }
}

TEST_F(NewsStoreTest, HostileGroupsInTheBriefs) {
    Release();
    const std::vector<std::string> values = HostileValues();
    std::vector<Node> apps;
    std::string navi;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        // The index in front keeps the ids distinct, so each group gives a brief of its own and
        // the count below can be exact.
        const std::string id = "g" + std::to_string(i) + v;
        apps.push_back({"app",
                        {{"id", id}, {"title", v}, {"members", v}, {"iconurl", v}, {"totalupdate", "5"}},
                        {{"topic", {{"id", "t" + std::to_string(i)}}, {}}}});
        // The reference is printed by the XML library, not put together as text: the hostile id
        // contains characters that would otherwise break the navigation file and hide the group.
        TiXmlElement ref("app");
        ref.SetAttribute("id", id);
        TiXmlPrinter printer;
        ref.Accept(&printer);
        navi += printer.Str();
    }
    WriteStoreFile(root_ / "userdata/teamroomgroup.xml", apps);
    WriteNavi("alice", navi);
    Start();
    Groups()->RebuildAppList();
    const std::string html = U8(News()->GetAllGroupBriefsHtml());
    EXPECT_EQ(Count(html, "<div class=\"groupbrief\">"), values.size());
    for (const char* raw : {"<img src=x", "<svg", "<script", "</title>"}) EXPECT_FALSE(Has(html, raw)) << raw;
    // The values the page may contain after decoding. Comparing with the full set shows that a
    // value arrives whole, not merely that dangerous pieces are absent.
    std::set<std::string> ids, titles;
    for (size_t i = 0; i < values.size(); ++i) {
        // The group id is URL-encoded inside the address, so the expected address is built with
        // the same encoding.
        ids.insert("/TeamRoom.cgi?groupId=" + U8(UrlEncode(StdString(Utf8ToWString("g" + std::to_string(i) + values[i])))));
        titles.insert(values[i]);
    }
    size_t links = 0;
    for (const auto& [name, value] : Attributes(html)) {
        // Lists the attribute names the briefs use. Any other name means that a value has left its
        // quotes and become markup.
        EXPECT_TRUE(name == "class" || name == "id" || name == "href" || name == "title" || name == "src" ||
                    name == "width" || name == "height" || name == "onclick")
            << name;
        if (name == "title") {
            EXPECT_TRUE(titles.count(value)) << value;
        }
        if (name == "src") {
            // None of the hostile picture addresses is accepted: each group falls back to a
            // picture from the installation.
            EXPECT_EQ(value.rfind("teamroom/css/images/", 0), 0u) << value;
        }
        // Just the links go on from here; their values are script and need two more steps of
        // decoding.
        if (name != "href") continue;
        // The script address as the browser runs it: "%" escapes decoded first.
        const std::string script = PercentDecoded(value);
        bool ok = false;
        // The prefix is fixed text, so a value that changed the start of the script, or the
        // function called, would fail here before its argument is read.
        ASSERT_EQ(script.rfind("javaScript:openAppUrl('", 0), 0u) << value;
        EXPECT_TRUE(ids.count(ScriptArgument(script, "openAppUrl", ok))) << value;
        EXPECT_TRUE(ok) << value;
        ++links;
    }
    // Two links for each group, on the picture and on the name. The exact number also shows that
    // the loop really had links to check.
    EXPECT_EQ(links, 2 * values.size());
}

TEST_F(NewsStoreTest, NotOnlineBoxAndFeedAddresses) {
    EXPECT_EQ(U8(News()->GetNotLoginHtml()),
              "<div class=\"box\">\n<div id=\"kpg_notlogin\">\n<img src=\"teamroom/css/images/tip_64.png\" width=\"64\" "
              "height=\"64\" />\n<div class=\"notlogin_text\">You are not logged in. Please <a href=\"#\" "
              "onclick=\"onLogin();return false;\">log in</a> to see the news of your groups, or see <a href=\"#\" "
              "onclick=\"toSupport('https://teamroom.invalid/teamroom/space.do?action=news');return false;\">the "
              "group space on the support site</a>.<br>Documents, forum posts and letters of your groups show here "
              "once you are online.\n</div><!---notlogin_text -->\n</div><!---kpg_notlogin -->\n</div><!---box -->\n");
    const std::string base = "https://teamroom.invalid/teamroom/";
    // Without a stamp the address carries -1, which asks for the newest items; a given stamp is
    // put in its place on the next line.
    EXPECT_EQ(News()->GetAllNewsUrl(StdString()), base + "news.do?stamp=-1&type=bbs,topic,msg");
    EXPECT_EQ(News()->GetAllNewsUrl(u"1700000000000"), base + "news.do?stamp=1700000000000&type=bbs,topic,msg");
    EXPECT_EQ(News()->GetDocNewsUrl(StdString()), base + "news.do?stamp=-1&type=topic");
    EXPECT_EQ(News()->GetBbsUrl(StdString()), base + "bbs.do?stamp=-1&type=bbs");
    // A stamp from a request cannot add parameters of its own.
    EXPECT_EQ(News()->GetBbsUrl(u"1&status=500#x"), base + "bbs.do?stamp=1%26status%3D500%23x&type=bbs");
    EXPECT_EQ(News()->GetNewsXmlPath(), root_ / "plugins/teamroom/tmp/teamroomnews.xml");
}

// --- against the double ----------------------------------------------------------

const char* const kNewsStoreModel = R"({
  "pagesize": 2, "feedsize": 5, "updatetime": "1700000500000",
  "counts": {"bbs": "0", "topic": "0", "msg": "0"},
  "apps": [{"id": "g1", "title": "Router team", "home": "http://support.example/g1"}],
  "members": [{"id": "m1", "account": "ann"}, {"id": "m2", "account": "bob"}],
  "news": {
    "bbs": [{"id": "b1", "date": "1700000100000", "title": "post 1", "memberid": "m1", "appid": "g1", "action": "share"},
            {"id": "b2", "date": "1700000300000", "title": "post 2", "memberid": "m2", "appid": "g1", "action": "reply"},
            {"id": "b3", "date": "1700000450000", "title": "post 3", "memberid": "m1", "appid": "g1", "action": "dig"}],
    "topic": [{"id": "t1", "date": "1700000200000", "title": "doc 1", "memberid": "m2", "appid": "g1",
               "action": "document_share"},
              {"id": "t2", "date": "1700000400000", "title": "doc 2", "memberid": "m1", "appid": "g1",
               "action": "document_upload"}],
    "msg": [{"id": "l1", "date": "1700000350000", "content": "letter 1", "send": "m2", "receive": "alice"}]}
})";

// Runs the store against the double, with the model above loaded and the remind store initialised,
// which sets the first read stamp. Most tests read a reply through ListOf, which checks the state
// and hands on the list.
class NewsFeedTest : public ServiceTest {
protected:
    NewsFeedTest() : ServiceTest(kNewsStoreModel) {}
    void SetUp() override {
        ServiceTest::SetUp();
        // A fatal failure in the base SetUp does not stop this function by itself; going online
        // without a working double would only add misleading errors.
        if (HasFatalFailure()) return;
        StartOnline();
        DigitalRemindDao::GetInstance()->Init();
    }
    std::string Reply(const char16_t* type, const char16_t* stamp, int clicks = 0) {
        return U8(News()->Refresh(type, stamp, clicks));
    }
    // The reply's list, checked to come after the state given.
    static std::string ListOf(const std::string& reply, const std::string& state) {
        EXPECT_EQ(reply.rfind(state + kSeparator, 0), 0u) << reply.substr(0, 200);
        // The check above does not stop the test, so the reply may be shorter than the prefix.
        // Taking the smaller length keeps substr from throwing: an empty reply gives an empty list
        // and the test goes on to its other checks.
        return reply.substr(std::min(reply.size(), state.size() + kSeparator.size()));
    }
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code a folder that does not exist gives no names instead of an exception,
        // so the result is the same whether the folder was left empty or not created.
        for (const auto& e : fs::directory_iterator(root_ / "plugins/teamroom/tmp", ec))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(NewsFeedTest, AFullRefreshFillsTheListNewestFirstAndMovesTheReadStamp) {
    // The first stamp was set at Init; the unread total follows the reload.
    const std::string list = ListOf(Reply(u"all", u"-1"), "refresh_succ");
    // The newest five of each feed, cut at the later of the feeds' earliest
    // dates (the documents' 1700000200000): post 1 goes.
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"post 3", "doc 2", "post 2", "doc 1"}));
    // The letter is dated 1700000350000 and passes the cut, but it has no title link, so it is
    // looked for by its text.
    EXPECT_TRUE(Has(list, "<span class=\"textcontent\">letter&nbsp;1</span>"));
    EXPECT_TRUE(Has(list, "<span class=\"colorf14\">bob</span>&nbsp; wrote to you"));
    EXPECT_TRUE(Has(list, ">Router&nbsp;team</a>"));
    // doc 1, dated 1700000200000, is the oldest item left after the cut, so older items are asked
    // for from there.
    EXPECT_EQ(MoreDates(list), std::vector<std::string>{"1700000200000"});
    // The stamp is the feed's updatetime, not the date of the newest item, which is 1700000450000.
    EXPECT_EQ(DigitalRemindDao::GetInstance()->GetReadStamp(), "1700000500000");
    std::string record;
    // Earlier records with other totals may come first and are skipped. An empty record ends the
    // loop as well, so a missing message fails at the comparison below and the test does not hang.
    for (record = NextRecord(); !record.empty() && record.find("Total-Number:0\r\n") != 0; record = NextRecord()) {
    }
    EXPECT_EQ(record, "Total-Number:0\r\nMessage-Type:900008\r\nIsOpenTips:0\r\nIsSendToDesktop:1\r\n\r\n");
    EXPECT_EQ(U8(News()->GetState()), "refresh_succ");
    // Asking again with -2 gives the list from memory, character for character the same.
    EXPECT_EQ(ListOf(Reply(u"all", u"-2"), "refresh_succ"), list);
    // The tabs: the forum's and the documents' items of the same list.
    EXPECT_EQ(Titles(ListOf(Reply(u"bbs", u"-2"), "refresh_succ")), (std::vector<std::string>{"post 3", "post 2"}));
    // A tab asked with -1 is answered with the state and its part of the list, like the request
    // with -2 before it.
    EXPECT_EQ(Titles(ListOf(Reply(u"doc", u"-1"), "refresh_succ")), (std::vector<std::string>{"doc 2", "doc 1"}));
    // Each fetch's files are gone.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(NewsFeedTest, MoreShowsOlderItemsAndLeavesTheList) {
    const std::string list = ListOf(Reply(u"all", u"-1"), "refresh_succ");
    const std::string more = Reply(u"all", u"1700000200000", 1);
    // Of the forum posts, post 1 is the one dated before 1700000200000; doc 1 lies exactly on the
    // stamp and is not repeated.
    EXPECT_EQ(Titles(more), std::vector<std::string>{"post 1"});
    EXPECT_EQ(MoreDates(more), std::vector<std::string>{"1700000100000"});
    // The full list asks both feeds, once each and with the stamp unchanged. The tabs further down
    // ask one feed.
    EXPECT_EQ(Requests("bbs.do?stamp=1700000200000&type=bbs"), 1u);
    EXPECT_EQ(Requests("news.do?stamp=1700000200000&type=bbs,topic,msg"), 1u);
    // Nothing older: the support site's link.
    const std::string last = Reply(u"all", u"1700000100000", 2);
    EXPECT_EQ(Titles(last), std::vector<std::string>{});
    EXPECT_TRUE(Has(last, "Read on the support site")) << last;
    // The tabs ask their own feeds.
    EXPECT_EQ(Titles(Reply(u"bbs", u"1700000300000", 1)), std::vector<std::string>{"post 1"});
    EXPECT_EQ(Titles(Reply(u"doc", u"1700000400000", 1)), std::vector<std::string>{"doc 1"});
    EXPECT_EQ(Requests("news.do?stamp=1700000400000&type=topic"), 1u);
    // Several more requests have run by now, and the stored list is still the one from the
    // refresh.
    EXPECT_EQ(ListOf(Reply(u"all", u"-2"), "refresh_succ"), list);
    // A failing feed: "more_failed", the list and state as they were.
    Control(R"({"status": 500})");
    EXPECT_EQ(Reply(u"all", u"1700000200000", 1), "more_failed");
    EXPECT_EQ(Reply(u"bbs", u"1700000200000", 1), "more_failed");
    EXPECT_EQ(Reply(u"doc", u"1700000200000", 1), "more_failed");
    // In contrast to a failed more request, a failed full refresh changes the state. The next line
    // shows that the earlier list is kept under it.
    EXPECT_EQ(Reply(u"all", u"-1"), "refresh_failed");
    EXPECT_EQ(ListOf(Reply(u"all", u"-2"), "refresh_failed"), list);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(NewsFeedTest, OneFullRefreshAtATime) {
    // The double holds back its feed answer, so the refresh stays under way for as long as the
    // test needs.
    Control(R"({"feed_hold": "1"})");
    const size_t asked = Requests("bbs.do");
    std::string first;
    // Runs in its own thread because the call does not return while the feed is held. The thread
    // writes first, so nothing may read it before the join.
    std::thread held([&] { first = Reply(u"all", u"-1"); });
    // Both conditions are needed: the state shows that the refresh has begun, the count that its
    // forum request has arrived, which makes the asked + 1 below exact.
    const bool begun =
        Eventually([&] { return U8(News()->GetState()) == "refreshing" && Requests("bbs.do") > asked; });
    EXPECT_TRUE(begun);
    if (begun) {
        // A second full refresh is turned away with an empty reply, without state or list, and
        // does not wait for the first.
        EXPECT_EQ(Reply(u"all", u"-1"), "");
        // A tab asked with -1 does not start a fetch of its own now; it gets the state refreshing
        // and the items held at the moment.
        EXPECT_EQ(ListOf(Reply(u"bbs", u"-1"), "refreshing"), U8(News()->GetClassHtml("BBSDto")));
        EXPECT_EQ(ListOf(Reply(u"doc", u"-1"), "refreshing"), U8(News()->GetClassHtml("DocumentDto")));
        EXPECT_EQ(ListOf(Reply(u"all", u"-2"), "refreshing"), U8(News()->GetAllHtml()));
        EXPECT_EQ(Requests("bbs.do"), asked + 1);
    }
    // The held refresh always ends (the thread is joined whatever failed).
    Control(R"({"feed_hold": null})");
    // After the join the reply of the held refresh is complete and can be read.
    held.join();
    EXPECT_EQ(Titles(ListOf(first, "refresh_succ")).size(), 4u);
}

TEST_F(NewsFeedTest, TheForumAloneWhenTheAllNewsFeedFailsOrTheLocalFileIsMissing) {
    // The forum feed alone gives all three posts. Post 1 is back because no documents' feed sets a
    // later cut, and the refresh still counts as a success.
    Control(R"({"fail_page": 0})");
    // Only news.do takes the page fault; the forum feed is not paged.
    EXPECT_EQ(Titles(ListOf(Reply(u"all", u"-1"), "refresh_succ")),
              (std::vector<std::string>{"post 3", "post 2", "post 1"}));
    // With the all-news feed not fetched, the merge is not even tried, so it leaves no line in the
    // log.
    EXPECT_EQ(LogCount("MergeNewBBSAndPrevNewsXml return false"), 0u);
    Control("{}", true);
    // The setting is read from the installation's texts, so the stores are released and started
    // again for it to take effect.
    InstallationTexts("oursupport.isUpdateLocal=true\n");
    Release();
    StartOnline();
    const size_t asked = Requests("news.do");
    EXPECT_EQ(Titles(ListOf(Reply(u"all", u"-1"), "refresh_succ")),
              (std::vector<std::string>{"post 3", "post 2", "post 1"}));
    // Here the merge is tried and finds no local file. It reports that once, and the list falls
    // back to the forum.
    EXPECT_EQ(LogCount("MergeNewBBSAndPrevNewsXml return false"), 1u);
    EXPECT_EQ(Requests("news.do"), asked);
    // The local file is merged, and stays for the next refresh.
    WriteNews(News()->GetNewsXmlPath(),
              {{"topiclist", {}, {Item("topic", "lt", "1700000250000", {{"title", "local"}})}}});
    // The local document is dated 1700000250000, later than the forum's earliest post, so it sets
    // the cut: post 1 at 1700000100000 goes, post 2 at 1700000300000 stays.
    const std::vector<std::string> merged = {"post 3", "post 2", "local"};
    EXPECT_EQ(Titles(ListOf(Reply(u"all", u"-1"), "refresh_succ")), merged);
    // The second refresh must give the same result, which it can do only if the first one left the
    // local file in place and unchanged.
    EXPECT_EQ(Titles(ListOf(Reply(u"all", u"-1"), "refresh_succ")), merged);
    EXPECT_TRUE(fs::exists(News()->GetNewsXmlPath()));
}

TEST_F(NewsFeedTest, AnUnreadableNewsFileKeepsTheListAndFails) {
    const std::string list = ListOf(Reply(u"all", u"-1"), "refresh_succ");
    // A converter that writes what is no XML.
    const std::string converter = root_ / "KeldoIndexProcessor";
    // The program in the installation is replaced by a script that writes broken XML to the file
    // named by its third argument. The old entry is removed first, so a new file is created in its
    // place.
    fs::remove(converter);
    WriteAll(converter, "#!/bin/sh\nprintf '<root><bbs' > \"$3\"\n");
    // The file has just been written as plain data; without the execute permission it could not be
    // run as the converter.
    chmod(converter.c_str(), 0755);
    // The feeds themselves were answered, so this failure comes from loading the converted file.
    // The reply is the bare state, without a list.
    EXPECT_EQ(Reply(u"all", u"-1"), "refresh_failed");
    EXPECT_EQ(LogCount("load xml failed ,xml path is "), 1u);
    EXPECT_EQ(ListOf(Reply(u"all", u"-2"), "refresh_failed"), list);
    // The forum tab now carries the failed state too, since the state belongs to the store and not
    // to one tab.
    EXPECT_EQ(Reply(u"bbs", u"-1"), "refresh_failed");
}

}  // namespace
