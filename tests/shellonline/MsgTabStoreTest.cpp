// The message manager's tabs without a window: the two kinds of tab, the
// msglist items, the tab row's markup and the default advertisement.
#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "KeldoVell/src/extend/msg/dlg/MsgBaseDto.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

// Each test starts with an empty store whose texts are fixed here, so the expected markup can be
// written out in full. Documents are put together from Item and List and go to the store's parser
// directly, without a dialog or a server.
class MsgTabStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance is shared by the whole process; releasing it first drops tabs and selection
        // of an earlier user.
        MsgTabStore::Release();
        store = MsgTabStore::GetInstance();
        // The tab's name has spaces and an & on purpose, to show the escaping in the tab row.
        // Other keys give an empty text.
        store->SetTextSource([](const StdString& key) {
            if (key == u"message.manager.nodata") return StdString(u"Nothing here");
            if (key == u"message.manager.tab.upgrate") return StdString(u"Up & grades");
            if (key == u"keldovell.userforum.address") return StdString(u"https://forum.example.com/");
            if (key == u"message.manager.right.ad.img.path") return StdString(u"images/ad.png");
            return StdString();
        });
    }
    void TearDown() override { MsgTabStore::Release(); }

    // An item as a document holds it: its content XML-escaped.
    static std::string Item(const std::string& module, const std::string& action, const std::string& content) {
        return "<item module=\"" + module + "\" action=\"" + action + "\" content=\"" + MsgXmlText(content) + "\"/>";
    }
    static std::string List(const std::string& items) { return "<?xml version=\"1.0\"?><msglist>" + items + "</msglist>"; }
    // Escapes twice, as the content's values are expected: a slash becomes %2f and then %252f. The
    // & in a value therefore cannot end it.
    static std::string Twice(const StdString& text) { return WideToUtf8(Escape(Escape(text))); }

    // Belongs to MsgTabStore and is valid until Release, so it must not be deleted here.
    MsgTabStore* store = nullptr;
};

}  // namespace

TEST_F(MsgTabStoreTest, TheNoDataBlockByteForByte) {
    // The comparison covers the leading tab and the double space after the class of the last inner
    // block; both belong to the expected text.
    EXPECT_EQ(WideToUtf8(MsgDocUpdateDto::NoDataBlock(u"None")),
              "\t<div class=\"ms-detail\" style=\"display:block;\"><div class=\"ms-errorpic\" style=\"background: "
              "url(images/nodata.png) no-repeat;width:83px;height:76px;float: left;margin-right: 10px;margin-top: "
              "40px;margin-left: 230px;\"></div><div class=\"ms-errorinfo\" style=\"width:550px;font-size:13px;"
              "overflow:hidden;margin-left: 0px;\"><div class=\"ms-errortips\"  style=\"text-align:center;"
              "margin-top:10px;width:550px;\">None</div></div></div>");
}

TEST_F(MsgTabStoreTest, TheTwoKindsOfTabAndTheirNewFlags) {
    MsgDocUpdateDto update(u"N");
    EXPECT_EQ(update.GetContent(), MsgDocUpdateDto::NoDataBlock(u"N"));
    update.AppendContent(1, u"a");
    update.AppendContent(1, StdString());
    update.AppendContent(2, u"b");
    // An empty text is dropped together with its count: 1 + 2 = 3, not 4.
    EXPECT_EQ(update.m_nMsgCount, 3);
    // Newest first. Reading the new items also marks them as read, so the same call directly after
    // it gives none.
    EXPECT_EQ(update.GetNewItems(), (std::vector<StdString>{u"b", u"a"}));
    EXPECT_TRUE(update.GetNewItems().empty());
    update.AppendContent(1, u"c");
    EXPECT_EQ(update.GetContent(), u"cba");
    EXPECT_TRUE(update.GetNewItems().empty());  // the whole content read them
    update.ReplaceContent(5, u"d");
    // Replacing sets the count, while appending adds to it: 5, not 3 + 1 + 5.
    EXPECT_EQ(update.m_nMsgCount, 5);
    EXPECT_EQ(update.GetContent(), u"d");

    MsgSingleHtmlDto single;
    EXPECT_EQ(single.GetContent(), u"");
    single.AppendContent(1, u"x");
    single.AppendContent(2, u"y");
    // This kind keeps the order of arrival, where the upgrade kind puts the newest in front. It
    // also reports no new items.
    EXPECT_EQ(single.GetContent(), u"xy");
    EXPECT_EQ(single.m_nMsgCount, 3);
    EXPECT_TRUE(single.GetNewItems().empty());
    single.ReplaceContent(7, u"z");
    EXPECT_EQ(single.GetContent(), u"z");
    EXPECT_EQ(single.m_nMsgCount, 7);
    single.ReplaceContent(0, StdString());
    EXPECT_EQ(single.GetContent(), u"");
}

TEST_F(MsgTabStoreTest, MsgListItems) {
    store->AddUpgradeTab();
    store->AddUpgradeTab();
    // Adding the upgrade tab a second time has no effect.
    EXPECT_EQ(store->GetTabIds(), std::vector<std::string>{"defUpdate"});
    EXPECT_EQ(store->GetContent("defUpdate"), MsgDocUpdateDto::NoDataBlock(u"Nothing here"));

    auto r = store->ParseMsgListText(
        List(Item("msg", "addtab", "tabid=news&displayname=" + Twice(u"News & more") + "&level=3") +
             Item("msg", "addtab", "tabid=news&displayname=Other") +
             Item("msg", "appendcontent", "tabid=news&msgcount=2&contenthtml=" + Twice(u"<div>one</div>")) +
             Item("msg", "appendcontent", "tabid=defUpdate&remind=true&msgcount=1&contenthtml=" + Twice(u"<p>u1</p>")) +
             Item("msg", "appendcontent", "tabid=defUpdate&msgcount=1&contenthtml=" + Twice(u"<p>u2</p>")) +
             Item("other", "addtab", "tabid=skipped") + Item("msg", "nosuchaction", "tabid=skipped2")),
        0);
    // One item with remind=true is enough for the whole document; the later items without it do
    // not take it back.
    EXPECT_TRUE(r.remind);
    // The last item of the document has an unknown action, and the one before it another module.
    // Neither counts, so the last append is reported.
    EXPECT_EQ(r.lastAction, "appendcontent");
    EXPECT_EQ(store->GetTabIds(), (std::vector<std::string>{"defUpdate", "news"}));
    EXPECT_EQ(store->GetContent("news"), u"<div>one</div>");
    // The first real item removed the no-data block, and the second went in front of it.
    EXPECT_EQ(store->GetContent("defUpdate"), u"<p>u2</p><p>u1</p>");
    EXPECT_EQ(store->GetMsgCount("defUpdate"), 2);

    r = store->ParseMsgListText(
        List(Item("msg", "updateallcontent", "tabid=news&msgcount=4&contenthtml=" + Twice(u"<b>all</b>")) +
             Item("msg", "updateallcontent", "tabid=defUpdate&msgcount=1&contenthtml=" + Twice(u"<p>only</p>"))),
        0);
    // The result belongs to one call: the remind of the document before is not carried over.
    EXPECT_FALSE(r.remind);
    EXPECT_EQ(r.lastAction, "updateallcontent");
    EXPECT_EQ(store->GetContent("news"), u"<b>all</b>");
    // The count is replaced as well: 4, and not 2 + 4 = 6.
    EXPECT_EQ(store->GetMsgCount("news"), 4);
    EXPECT_EQ(store->GetContent("defUpdate"), u"<p>only</p>");

    // The tab row: the names escaped, the first with its border, the selected one marked.
    EXPECT_EQ(WideToUtf8(store->BuildMenuHtml()),
              "<div class=\"update-menu\" select=\"true\" style=\"border-left:1px solid #DDDDDD;\" value=\"defUpdate\">"
              "<div class=\"menutext\" style=\"padding-top:9px;\">Up&nbsp;&amp;&nbsp;grades</div></div>"
              "<div class=\"update-menu\" select=\"false\" value=\"news\"><div class=\"menutext\" "
              "style=\"padding-top:9px;\">News&nbsp;&amp;&nbsp;more</div></div>");
    store->SetSelected("news");
    EXPECT_NE(WideToUtf8(store->BuildMenuHtml()).find("select=\"true\" value=\"news\""), std::string::npos);

    store->ParseMsgListText(List(Item("msg", "deltab", "tabid=news")), 0);
    EXPECT_EQ(store->GetTabIds(), std::vector<std::string>{"defUpdate"});
    // Asking for a tab that no longer exists gives an empty text.
    EXPECT_EQ(store->GetContent("news"), u"");

    // Documents that do not parse, or hold no items, change nothing.
    for (const std::string& bad : {std::string("<msglist><item"), std::string("not xml"), std::string("<msglist/>"),
                                   std::string(300, '<')}) {
        r = store->ParseMsgListText(bad, 0);
        EXPECT_FALSE(r.remind);
        EXPECT_EQ(store->GetTabIds(), std::vector<std::string>{"defUpdate"});
    }
}

TEST_F(MsgTabStoreTest, QueryTextsAndTheDefaultAdvertisement) {
    const MsgQuery q = ParseMsgQuery("a=1&b=&=x&c&d=2=3&a=9");
    // The first value of a repeated name wins, so a stays 1. A part without = is left out, an
    // empty name is kept, and only the first = separates, so d is "2=3".
    EXPECT_EQ(q, (MsgQuery{{"a", "1"}, {"b", ""}, {"", "x"}, {"d", "2=3"}}));
    // Here the link is markup, so its & appears as &amp;. The forum's address is escaped twice
    // because it is a value inside another address.
    EXPECT_EQ(WideToUtf8(store->GetDefaultAdHtml(u"localhost", 8123)),
              "<a target=\"_blank\" href=\"http://localhost:8123/loginSupport.cgi?desktime=700&amp;action=AutoLogin"
              "&amp;url=https%253a%252f%252fforum%252eexample%252ecom%252f\" style=\"float:left; width:214px;"
              "height:183px;cursor:pointer;background:url(images/ad.png) no-repeat\"></a>");
}

TEST_F(MsgTabStoreTest, AFileIsReadAndOnlyAnInstallationFileDeleted) {
    TempDir outside;
    const std::string path = outside.Slash() + "list.xml";
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is parsed.
    std::ofstream(path) << List(Item("msg", "addtab", "tabid=f"));
    // Without a folder as third argument the file does not count as the installation's and stays.
    store->ParseMsgListFile(path, 0);
    EXPECT_EQ(store->GetTabIds(), std::vector<std::string>{"f"});
    EXPECT_TRUE(HFile::IsFileExist(path));  // not the installation's
    // One of the installation folder is read once and deleted.
    store->ParseMsgListFile(path, 0, outside.Slash());
    EXPECT_FALSE(HFile::IsFileExist(path));
}
