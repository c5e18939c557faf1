// Desktop items read from and written to their elements: the data files'
// attributes in GBK with the auto rule, plug-in data in UTF-8 with names
// for the tool-store states, and the rules of urls, user items, new ids and
// tip texts.
#include <gtest/gtest.h>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "desktop/ItemFixture.h"
#include "support/LogCapture.h"

using namespace desktoptest;

namespace {

// 中文标题 in GBK and in UTF-8.
const std::string kTitleGbk = "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2";
const std::string kTitleUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98";
const StdString kTitle = u"中文标题";

// The exact order in which SaveItem must write the attributes every kind shares. Tests compare the
// whole vector, so an attribute that is missing, added or moved fails them; a new common attribute
// has to be put here at its place.
const std::vector<std::string> kCommonOrder = {"id",    "title",         "changeposition", "drag",         "edit",
                                               "remove", "remark",       "icon",           "iconIndex",    "link",
                                               "url",   "parentid",      "level",          "smallitemtype", "key",
                                               "shortcuttype", "newcount", "pos",          "iconversion"};

// Works on a copy, so the shared order stays as it is for the next row; an empty tail gives the
// common names alone.
std::vector<std::string> WithTail(const std::vector<std::string>& tail) {
    std::vector<std::string> names = kCommonOrder;
    names.insert(names.end(), tail.begin(), tail.end());
    return names;
}

class ItemXml : public ItemTest {};

// Loads an element that gives nothing but a title, so each value checked below is the one the item
// holds when its attribute is absent. Most numbers use -1 for "not given", while the four rights
// start as true.
TEST_F(ItemXml, AnElementWithOnlyATitleKeepsEveryDefault) {
    CCommonItemD item(Root());
    ASSERT_TRUE(item.LoadItem(Element("<commonitem title=\"Notes\"/>")));
    EXPECT_EQ(item.m_nId, -1);
    EXPECT_EQ(item.m_nParentId, -1);
    EXPECT_EQ(item.m_nShortcutType, 1);
    EXPECT_EQ(item.m_nTargetKind, -1);
    EXPECT_EQ(item.m_dLevel, -1.0);
    EXPECT_EQ(item.m_nPos, -1);
    EXPECT_EQ(item.m_nOperation, -1);
    EXPECT_EQ(item.m_nNewCount, 0);
    EXPECT_EQ(item.GetIconIndex(), -1);
    EXPECT_TRUE(item.m_bRemove && item.m_bChangePosition && item.m_bDrag && item.m_bEdit);
    EXPECT_FALSE(item.m_bHided);
    EXPECT_EQ(item.GetTitle(), u"Notes");
    EXPECT_TRUE(item.GetLink().IsEmpty() && item.GetIcon().IsEmpty() && item.GetUrl().IsEmpty());
    EXPECT_EQ(item.GetKey(), "");
    // A null element is refused with false. The save below uses the same item, so the values it
    // writes also show that the refused load left the item alone.
    EXPECT_FALSE(item.LoadItem(nullptr));

    // SaveItem appends a child to the node it is given first. The second argument is the user
    // file's element, which a plain shortcut does without.
    TiXmlElement* node = Node();
    item.SaveItem(node, nullptr);
    const TiXmlElement* saved = node->FirstChildElement("commonitem");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(AttributeNames(saved), kCommonOrder);
    // Defaults are written out in full instead of being skipped, so a saved element always carries
    // the whole common list.
    EXPECT_EQ(Attr(saved, "id"), "-1");
    EXPECT_EQ(Attr(saved, "remove"), "1");
    EXPECT_EQ(Attr(saved, "smallitemtype"), "-1");
    EXPECT_EQ(Attr(saved, "shortcuttype"), "1");
    // The level is read back as a number because its text form is a matter of formatting: "-1" and
    // "-1.000000" would both be right.
    double level = 0;
    ASSERT_EQ(saved->QueryDoubleAttribute("level", &level), TIXML_SUCCESS);
    EXPECT_EQ(level, -1.0);
}

// Each row goes through the same path: parse the xml, load it into a fresh item, save that, check
// both the item and the saved element, then load and save once more.
TEST_F(ItemXml, EveryKindReadsAndWritesItsAttributes) {
    const struct {
        const char* what;
        std::string xml;
        // A factory and not an item, because a row needs two untouched items of its kind: one for
        // the given xml and one for the element saved from it.
        std::function<std::unique_ptr<CBaseItemD>()> make;
        std::vector<std::string> tail;  // the kind's own attributes after the common ones
        std::function<void(const CBaseItemD&, const TiXmlElement&)> check;
    } rows[] = {
        {"a GBK title, a link in GBK, operation and level",
         "<commonitem id=\"30\" title=\"" + kTitleGbk + "\" link=\"C:\\" + kTitleGbk +
             "\" operation=\"5\" level=\"6000\" key=\"k&amp;1\" pos=\"3\" smallitemtype=\"1\" iconversion=\"2.1\"/>",
         [this] { return std::make_unique<CCommonItemD>(Root()); },
         {},
         [](const CBaseItemD& item, const TiXmlElement& saved) {
             // The bytes in the row are GBK, yet the item must hold the same text that the UTF-8
             // row below arrives at.
             EXPECT_EQ(item.GetTitle(), kTitle);
             EXPECT_EQ(item.GetLink(), StdString(u"C:\\") + kTitle);
             EXPECT_EQ(item.m_nOperation, 5);
             EXPECT_EQ(item.m_dLevel, 6000.0);
             // The xml parser turns "k&amp;1" into "k&1", and Attr returns the value after
             // parsing, so the item and the saved attribute show the same three characters.
             EXPECT_EQ(item.GetKey(), "k&1");
             // Texts go back in GBK; operation is never written.
             EXPECT_EQ(Attr(&saved, "title"), kTitleGbk);
             EXPECT_EQ(Attr(&saved, "link"), "C:\\" + kTitleGbk);
             EXPECT_EQ(Attr(&saved, "operation"), "(none)");
             EXPECT_EQ(Attr(&saved, "key"), "k&1");
             EXPECT_EQ(Attr(&saved, "pos"), "3");
         }},
        {"a UTF-8 title reads as the GBK one does; a link is always GBK",
         "<commonitem title=\"" + kTitleUtf8 + "\" remark=\"" + kTitleUtf8 + "\" link=\"" + kTitleUtf8 + "\"/>",
         [this] { return std::make_unique<CCommonItemD>(Root()); },
         {},
         [](const CBaseItemD& item, const TiXmlElement& saved) {
             EXPECT_EQ(item.GetTitle(), kTitle);
             EXPECT_EQ(item.m_strRemark, kTitle);
             // The link holds UTF-8 bytes, but they are decoded as GBK all the same, so the
             // expected text is made by that very decoding. The next check makes sure that the two
             // readings really differ; if they did not, this one would prove nothing.
             EXPECT_EQ(item.GetLink(), StdString(GbkToWString(kTitleUtf8)));
             EXPECT_NE(item.GetLink(), kTitle);
             // Saving does not keep the encoding the text came in: a title read from UTF-8 goes
             // out in GBK.
             EXPECT_EQ(Attr(&saved, "title"), kTitleGbk);
         }},
        {"numbers as strtol reads them, flags as not 0",
         "<commonitem id=\"12abc\" newcount=\"x\" remove=\"0\" drag=\"2\" edit=\"-1\" changeposition=\"0\" "
         "parentid=\"10\" iconIndex=\"4\" url=\"http://h:8080/a/b.cgi?x=1\"/>",
         [this] { return std::make_unique<CCommonItemD>(Root()); },
         {},
         [](const CBaseItemD& item, const TiXmlElement& saved) {
             // Leading digits count and the rest is dropped, so "12abc" gives 12; "x" has no
             // digits and gives 0, not an error and not the default.
             EXPECT_EQ(item.m_nId, 12);
             EXPECT_EQ(item.m_nNewCount, 0);
             EXPECT_FALSE(item.m_bRemove);
             // Any number other than 0 sets a flag, hence both "2" and "-1" mean true. The number
             // itself is lost: drag came in as "2" and is saved as "1".
             EXPECT_TRUE(item.m_bDrag);
             EXPECT_TRUE(item.m_bEdit);
             EXPECT_FALSE(item.m_bChangePosition);
             EXPECT_EQ(item.m_nParentId, 10);
             EXPECT_EQ(item.GetIconIndex(), 4);
             EXPECT_EQ(item.GetUrl(), u"/a/b.cgi?x=1");
             EXPECT_EQ(Attr(&saved, "remove"), "0");
             EXPECT_EQ(Attr(&saved, "drag"), "1");
             EXPECT_EQ(Attr(&saved, "url"), "/a/b.cgi?x=1");
         }},
        {"an add tile keeps hided and writes id 0",
         "<cross title=\"Add\" hided=\"1\" icon=\"\\plugins\\desktop\\img\\add.png\"/>",
         [this] { return std::make_unique<CCrossItemD>(Root()); },
         {"hided"},
         [](const CBaseItemD& item, const TiXmlElement& saved) {
             // The element gives no id, parent, right or kind, so the values below are this
             // class's own defaults. They differ from a shortcut's: id and parentid are 0 instead
             // of -1, and remove is 0.
             EXPECT_TRUE(item.m_bHided);
             EXPECT_EQ(Attr(&saved, "id"), "0");
             EXPECT_EQ(Attr(&saved, "parentid"), "0");
             EXPECT_EQ(Attr(&saved, "hided"), "1");
             EXPECT_EQ(Attr(&saved, "remove"), "0");
             EXPECT_EQ(Attr(&saved, "shortcuttype"), "3");
         }},
        {"a read-only catalog",
         "<catalog id=\"40\" title=\"Tools\" readonly=\"1\"/>",
         [this] { return std::make_unique<CCatalogItemD>(Root()); },
         {"readonly"},
         [](const CBaseItemD& item, const TiXmlElement& saved) {
             // The table hands out base references. The cast is unchecked and right only because
             // this row's factory makes a CCatalogItemD.
             EXPECT_TRUE(static_cast<const CCatalogItemD&>(item).m_bReadOnly);
             EXPECT_EQ(Attr(&saved, "readonly"), "1");
             EXPECT_EQ(Attr(&saved, "shortcuttype"), "2");
         }},
        {"a tool-store item's numbers from a data file",
         "<progressitem id=\"100001\" title=\"Kit\" status=\"8\" stage=\"1\" percent=\"100\" errstr=\"" + kTitleGbk +
             "\" ver=\"1.2\" link=\"/opt/kit\"/>",
         [this] { return std::make_unique<CProgressItemD>(Root()); },
         {"status", "errstr", "ver", "percent", "stage"},
         [](const CBaseItemD& item, const TiXmlElement& saved) {
             // A data file holds status and stage as plain numbers, 8 and 1 here; the names used
             // in plug-in data are not involved. The error text follows the GBK rule of the title.
             const auto& p = static_cast<const CProgressItemD&>(item);
             EXPECT_EQ(p.m_nStatus, 8);
             EXPECT_EQ(p.m_nStage, 1);
             EXPECT_EQ(p.m_nPercent, 100);
             EXPECT_EQ(p.m_strErrStr, kTitle);
             EXPECT_EQ(p.m_strVer, u"1.2");
             EXPECT_EQ(Attr(&saved, "errstr"), kTitleGbk);
             EXPECT_EQ(Attr(&saved, "status"), "8");
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<CBaseItemD> item = r.make();
        ASSERT_TRUE(item->LoadItem(Element(r.xml)));
        TiXmlElement* node = Node();
        item->SaveItem(node, nullptr);
        // Taken without a name because the element's name depends on the kind: commonitem, cross,
        // catalog or progressitem.
        const TiXmlElement* saved = node->FirstChildElement();
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(AttributeNames(saved), WithTail(r.tail));
        r.check(*item, *saved);
        // What was written reads back the same.
        std::unique_ptr<CBaseItemD> again = r.make();
        // The comparison is between the first and the second save, not with the row's xml. The
        // first load may change things on purpose, such as cutting a url or turning "2" into "1";
        // after that, nothing may change any more.
        ASSERT_TRUE(again->LoadItem(saved));
        TiXmlElement* node2 = Node();
        again->SaveItem(node2, nullptr);
        // Printing both elements compares names, values and attribute order in one go.
        TiXmlPrinter first, second;
        saved->Accept(&first);
        node2->FirstChildElement()->Accept(&second);
        EXPECT_EQ(first.Str(), second.Str());
    }
}

// Follows a tool-store item from InitItem through two updates to its saved form, then shows which
// attributes of an update a shortcut and a catalog accept.
TEST_F(ItemXml, PluginDataIsUtf8WithNamesForTheToolStoreStates) {
    const std::string utf8 = "title=\"" + kTitleUtf8 + "\" remark=\"r\" ";
    CProgressItemD tool(Root());
    ASSERT_TRUE(tool.InitItem(Element("<item id=\"kit.tool\" parentid=\"toolstore\" shortcuttype=\"0\" " + utf8 +
                                          "status=\"downloading\" stage=\"upgrade\" percent=\"37\" ver=\"" + kTitleUtf8 +
                                          "\" errstr=\"e\" url=\"https://h:1/tool.cgi?id=1\" drag=\"0\" edit=\"1\" "
                                          "changeposition=\"1\" level=\"3000\"/>",
                                      true)));
    // In plug-in data the id is text and becomes the item's key, and parentid becomes the parent's
    // key. In a data file the same attribute is a number and goes to m_nId.
    EXPECT_EQ(tool.GetKey(), "kit.tool");
    EXPECT_EQ(tool.GetParentKey(), "toolstore");
    EXPECT_EQ(tool.GetTitle(), kTitle);
    // Names are turned into the numbers the data files use: "downloading" is 4 and "upgrade" is 2.
    // The percentage is a number in both forms.
    EXPECT_EQ(tool.m_nStatus, 4);
    EXPECT_EQ(tool.m_nStage, 2);
    EXPECT_EQ(tool.m_nPercent, 37);
    EXPECT_EQ(tool.m_strVer, kTitle);
    EXPECT_EQ(tool.GetUrl(), u"/tool.cgi?id=1");
    EXPECT_EQ(tool.m_dLevel, 3000.0);
    // A tool-store item's rights are its own.
    EXPECT_TRUE(tool.m_bDrag);
    // The element asks for drag 0, edit 1 and changeposition 1, and the item ends up with the
    // opposite of all three, so taking over any one of them would fail here.
    EXPECT_FALSE(tool.m_bEdit);
    EXPECT_FALSE(tool.m_bChangePosition);
    EXPECT_TRUE(tool.GetImage()) << "plug-in data builds the picture";

    // An update: names the tables lack read as 0; absent ones leave it.
    tool.UpdateItem(Element("<item id=\"kit.tool\" status=\"unknown\" percent=\"80\"/>", true));
    // "unknown" is in no table, so the status drops from 4 to 0. The stage is absent from this
    // update and stays 2.
    EXPECT_EQ(tool.m_nStatus, 0);
    EXPECT_EQ(tool.m_nStage, 2);
    EXPECT_EQ(tool.m_nPercent, 80);
    tool.UpdateItem(Element("<item status=\"installed\" stage=\"install\"/>", true));
    EXPECT_EQ(tool.m_nStatus, 8);
    EXPECT_EQ(tool.m_nStage, 3);
    TiXmlElement* data = Node();
    // The numbers are written, not the names they came from, so that LoadItem can read them back.
    // Status 8 goes to the data element, which is why no user element is needed.
    tool.SaveItem(data, nullptr);
    EXPECT_EQ(Attr(data->FirstChildElement(), "status"), "8");
    EXPECT_EQ(Attr(data->FirstChildElement(), "stage"), "3");

    // A shortcut takes newcount from an update, the base kinds do not.
    CCommonItemD shortcut(Root());
    ASSERT_TRUE(shortcut.InitItem(Element("<item id=\"s\" shortcuttype=\"1\" newcount=\"3\" " + utf8 + "/>", true)));
    EXPECT_EQ(shortcut.m_nNewCount, 3);
    shortcut.UpdateItem(Element("<item id=\"s\" newcount=\"7\" drag=\"0\"/>", true));
    EXPECT_EQ(shortcut.m_nNewCount, 7);
    // The item started with drag true by default, and the update's drag="0" leaves it so, although
    // newcount from the same element was taken.
    EXPECT_TRUE(shortcut.m_bDrag) << "drag is not taken from an update";
    CCatalogItemD catalog(Root());
    // InitItem takes newcount 3, but the update's 9 is ignored, while its readonly="0" does
    // replace the 1 given at first.
    ASSERT_TRUE(catalog.InitItem(Element("<catalog id=\"c\" shortcuttype=\"2\" newcount=\"3\" readonly=\"1\"/>", true)));
    catalog.UpdateItem(Element("<catalog id=\"c\" newcount=\"9\" readonly=\"0\"/>", true));
    EXPECT_EQ(catalog.m_nNewCount, 3);
    EXPECT_FALSE(catalog.m_bReadOnly);
    EXPECT_FALSE(catalog.InitItem(nullptr));
}

// First checks which of the two elements a tool-store item is appended to, then saves each kind
// into a null element and looks for its error line in the log.
TEST_F(ItemXml, SavingRoutesToolStoreItemsAndLogsARefusedAppend) {
    // A stage 1 item that is still downloading (4) stays out of the data element: it goes to the
    // user's element, or nowhere when there is none. The other three rows go to the data element
    // even though a user element is at hand.
    const struct {
        int status;
        int stage;
        bool withUserNode;
        const char* goesTo;  // "data", "user" or "none"
    } rows[] = {
        {4, 1, true, "user"}, {4, 1, false, "none"}, {8, 1, true, "data"}, {9, 3, true, "data"}, {1, 2, true, "data"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.status) + "/" + std::to_string(r.stage));
        CProgressItemD tool(Root());
        tool.m_nStatus = r.status;
        tool.m_nStage = r.stage;
        TiXmlElement* data = Node();
        TiXmlElement* user = Node("user");
        tool.SaveItem(data, r.withUserNode ? user : nullptr);
        // Both elements are checked in every row, so an item written twice fails as well; "none"
        // expects both empty. The std::string makes this a comparison of text, where two const
        // char pointers would compare addresses.
        EXPECT_EQ(data->FirstChildElement() != nullptr, std::string(r.goesTo) == "data");
        EXPECT_EQ(user->FirstChildElement() != nullptr, std::string(r.goesTo) == "user");
    }

    // Has to exist before the saves below, whose output it collects.
    LogCapture log;
    const struct {
        std::function<std::unique_ptr<CBaseItemD>()> make;
        const char* line;
    } kinds[] = {
        {[this] { return std::make_unique<CCommonItemD>(Root()); },
         "[Error] [src/dao/CommonItemD] ["},
        {[this] { return std::make_unique<CCatalogItemD>(Root()); }, "[Error] [src/dao/CatalogItemD] ["},
        {[this] { return std::make_unique<CCrossItemD>(Root()); }, "[Error] [src/dao/CrossItemD] ["},
        {[this] {
             auto p = std::make_unique<CProgressItemD>(Root());
             // Status 8 sends the item to the data element, so the append is tried on the null
             // node and fails there. A downloading item without a user element would just be saved
             // nowhere.
             p->m_nStatus = 8;
             return p;
         },
         "[Error] [src/dao/ProgressItemD] ["},
    };
    for (const auto& k : kinds) k.make()->SaveItem(nullptr, nullptr);
    const std::string text = log.Text();
    for (const auto& k : kinds) EXPECT_NE(text.find(k.line), std::string::npos) << k.line << "\n" << text;
    // The prefixes above and these endings are searched for separately, which leaves the text
    // between them in the log line open.
    EXPECT_NE(text.find("} CCommonItemD::SaveItem, Insert item to document file!"), std::string::npos);
    EXPECT_NE(text.find("} CCatalogItemD::SaveItem, Insert item to document file!"), std::string::npos);
    EXPECT_NE(text.find("} CCrossItemD::SaveItem, Insert item to document file!"), std::string::npos);
    EXPECT_NE(text.find("} CProgressItemD::SaveItem, Insert item to document file!"), std::string::npos);
}

TEST_F(ItemXml, ACatalogGoesToTheUsersFileOnlyWithAWebAddressTheUserAdded) {
    // Sets just the three values by which the children in this test differ: id, level and target
    // kind.
    auto shortcut = [this](int id, double level, int kind) {
        auto s = std::make_unique<CCommonItemD>(Root());
        s->m_nId = id;
        s->m_dLevel = level;
        s->m_nTargetKind = kind;
        return s;
    };
    CCatalogItemD catalog(Root());
    catalog.m_nId = 50;
    catalog.m_lstChildren.push_back(shortcut(10005, 3000, 3));  // a product's web address
    catalog.m_lstChildren.push_back(shortcut(21, 6000, 1));     // the user's file
    catalog.m_lstChildren.push_back(std::make_unique<CCrossItemD>(Root()));
    TiXmlElement* user = Node();
    // Neither a web address at level 3000 nor a file at level 6000 is enough, and nothing is
    // appended, not even an empty catalog. The same user element can therefore serve the second
    // call.
    catalog.SaveUserUrlItem(user, 2);
    EXPECT_EQ(user->FirstChildElement(), nullptr);

    catalog.m_lstChildren.push_back(shortcut(22, 6000, 3));
    catalog.SaveUserUrlItem(user, 2);
    const TiXmlElement* saved = user->FirstChildElement("catalog");
    ASSERT_NE(saved, nullptr);
    // The number passed to SaveUserUrlItem ends up as itemtabid on the catalog and on each child
    // written with it.
    EXPECT_EQ(Attr(saved, "itemtabid"), "2");
    EXPECT_EQ(Attr(saved, "icon"), "\\plugins\\desktop\\img\\catalog.png");
    std::vector<std::string> children;
    for (const TiXmlElement* c = saved->FirstChildElement(); c; c = c->NextSiblingElement())
        children.push_back(Attr(c, "id") + "/" + Attr(c, "itemtabid"));
    // Child 22 alone has both level 6000 and kind 3; the other web address, the file and the add
    // tile are left out.
    EXPECT_EQ(children, (std::vector<std::string>{"22/2"}));

    // A catalog's data-file element holds every child.
    TiXmlElement* data = Node();
    catalog.SaveItem(data, nullptr);
    int count = 0;
    for (const TiXmlElement* c = data->FirstChildElement("catalog")->FirstChildElement(); c; c = c->NextSiblingElement())
        ++count;
    EXPECT_EQ(count, 4);
}

// Four independent parts: cutting urls, telling the user's items from the product's, handing out
// new ids, and building tip texts with their length limits.
TEST_F(ItemXml, UrlsUserItemsIdsAndTips) {
    const struct {
        const char16_t* url;
        const char16_t* normal;
    } urls[] = {
        {u"http://127.0.0.1:8080/tools/get.cgi?id=7&x=1", u"/tools/get.cgi?id=7&x=1"},
        {u"https://store.example:443/a/b?q=1", u"/a/b?q=1"},
        {u"http://host.example", u"http://host.example"},
        {u"/a/b/c", u"/a/b/c"},
        {u"ab/cdefg", u"ab/cdefg"},
        {u"", u""},
    };
    for (const auto& u : urls) {
        CCommonItemD item(Root());
        // Set directly, so that NormalizeUrl is tested on its own and not through LoadItem, which
        // cuts the address too.
        item.m_strUrl = u.url;
        item.NormalizeUrl();
        EXPECT_EQ(item.GetUrl(), StdString(u.normal)) << SysText(StdString(u.url));
    }

    // An add tile is not the user's even at level 6000. For the rest, level 6000 and up decides
    // whatever the id; at level 0 it depends on the id and kind, so 1000002 counts while 11 and
    // 900003 do not.
    const struct {
        const char* what;
        int kind;
        int id;
        double level;
        bool user;
    } users[] = {
        {"level 6000 whatever the id", CBaseItemD::kShortcut, 3, 6000.5, true},
        {"level 6000 with a given id", CBaseItemD::kShortcut, 20004, 6000, true},
        {"900003 at level 0", CBaseItemD::kShortcut, 900003, 0, false},
        {"a fixed system item", CBaseItemD::kShortcut, 11, 0, false},
        {"an id the desktop gave", CBaseItemD::kShortcut, 1000002, 0, true},
        {"a tool-store item", CBaseItemD::kProgressItem, 100001, 0, true},
        {"an add tile", CBaseItemD::kCross, 0, 6000, false},
    };
    for (const auto& u : users) {
        CCommonItemD item(Root());
        // One class stands in for all kinds, so the answer has to come from the kind field and not
        // from the object's type.
        item.m_nShortcutType = u.kind;
        item.m_nId = u.id;
        item.m_dLevel = u.level;
        EXPECT_EQ(item.IsUserItem(), u.user) << u.what;
    }

    // The next id would be 9995 + 4 + 1 = 10000, but numbering jumps to 1000001 there and goes on
    // from it. The ids in between are left to items whose id is given.
    g_nMaxItemId = 9995;
    g_nItemIdCounter = 4;
    EXPECT_EQ(CBaseItemD::NewItemId(), 1000001);
    EXPECT_EQ(CBaseItemD::NewItemId(), 1000002);
    EXPECT_EQ(CBaseItemD::NewItemId(), 1000003);
    g_nMaxItemId = 0;
    g_nItemIdCounter = 0;
    EXPECT_EQ(CBaseItemD::NewItemId(), 21) << "ids start above 20";
    CBaseItemD::NoteItemId(50000);
    EXPECT_EQ(g_nMaxItemId, 20) << "a given id is not counted";
    // This id does raise the maximum. One id (21) has been handed out since the counter was set to
    // 0, so the next one is 1000005 + 2 = 1000007 and not 1000006.
    CBaseItemD::NoteItemId(1000005);
    EXPECT_EQ(CBaseItemD::NewItemId(), 1000007);

    CCommonItemD item(Root());
    item.m_strTitle = u"Title";
    EXPECT_EQ(item.GetTipText(), u"Title");
    // With 1100 units the remark is over the limit of 1024: 1021 of them are kept and three dots
    // fill the rest.
    item.m_strRemark = StdString(std::u16string(1100, u'x'));
    const StdString tip = item.GetTipText();
    EXPECT_EQ(tip.Length(), 1024);
    EXPECT_EQ(tip.SubString(1021), u"...");
    item.m_strRemark = StdString(std::u16string(1024, u'y'));
    EXPECT_EQ(item.GetTipText().Length(), 1024) << "a tip of 1024 units stays whole";

    CProgressItemD tool(Root());
    tool.m_strTitle = u"Kit";
    tool.m_strVer = u"2.0";
    tool.m_strErrStr = u"disk full";
    // While downloading, the error text is left out although it is set; with status 5 it follows
    // in brackets.
    tool.m_nStatus = 4;
    EXPECT_EQ(tool.GetTipText(), u"Kit 2.0");
    tool.m_nStatus = 5;
    EXPECT_EQ(tool.GetTipText(), u"Kit 2.0(disk full)");
    tool.m_nStatus = 9;
    tool.m_strVer = StdString();
    tool.m_strRemark = StdString(std::u16string(600, u'r'));
    tool.m_strErrStr = StdString(std::u16string(600, u'e'));
    const StdString cut = tool.GetTipText();
    // Remark and error text are each cut to 512 units without dots, and the brackets add two, so
    // this tip may exceed 1024. Units 510 and 511 are the last of the remark, 512 is the bracket
    // and 513 the first of the error, which gives "rr(e".
    EXPECT_EQ(cut.Length(), 512 + 1 + 512 + 1);
    EXPECT_EQ(cut.SubString(510, 4), u"rr(e");
}

}  // namespace
