// The plug-in manager's markup from the store: each plug-in's element for
// every row of the state table, the navigation by tab with its icons, the
// filters of the page and the search, the notices and the tip, hostile
// catalogue texts parsed by the toolkit as the window parses them, and the
// first-use tip's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dto/PluginItem.h"
#include "ui/UITestTree.h"
#include "utils/core/StringConvert.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_page_test {

using namespace plugintest;

// Keeps one store per test and spells out the expected markup by hand. The helpers must match the
// store's output to the character, double spaces and line breaks included, because the tests
// compare whole strings.
class PluginPageTest : public PluginStoreTest {
protected:
    void SetUp() override {
        PluginStoreTest::SetUp();
        store = MakeStore();
    }
    std::string T(const char16_t* textKey) const { return TextOf(textKey); }
    static std::string Utf8(const StdString& s) { return WideToUtf8(s); }
    // The highlight is the id of the plug-in to mark, not a search text; an empty one marks
    // nothing.
    std::string ItemHtml(const PluginInfo& info, const std::string& highlight = "") {
        PluginItem item(info, nullptr);
        return Utf8(item.BuildItemHtml(*global, highlight));
    }
    // The element as the window's list holds it, piece by piece.
    static std::string Golden(const PluginInfo& info, const std::string& status, const std::string& colour,
                              const std::string& button, const std::string& image, bool highlighted) {
        // Texts go in here without any escaping, so this expectation holds only for records free
        // of markup characters. Texts with such characters are checked through the parsed tree
        // instead.
        const std::string icon = info.icon.empty() ? "img/default.png" : info.icon;
        // An empty colour still leaves the attribute in the markup, as style="". Likewise an empty
        // image gives url(img/) rather than no background.
        const std::string colourStyle = colour.empty() ? "" : "color:" + colour + ";";
        return "<div class=\"pluginitem\" " + std::string(highlighted ? " style=\"background:#ffff00;\" " : "") +
               " pluginId=\"" + info.id + "\" >\n" +
               "<div class=\"pluginitemleft\">  <div class=\"pluginitemimg\" style=\"background:\n" + "url(" + icon +
               ") no-repeat;\" title=\"" + info.description + "\">\n" + "  </div>\n</div>\n" +
               "  <div class=\"pluginitemdes\">\n    <div class=\"pluginitemtextbox\">\n" +
               "\t   <div class=\"pluginitemtext\">\n" + info.name + "      </div>\n  </div>\n" +
               "  <div class=\"pluginitemstatus\" title=\"" + status + "\" style=\"" + colourStyle + "\">" + status +
               "  </div>\n" + "<div class=\"pluginitembottom\">\n    <div class=\"pluginitemopt\" pluginid=\"" +
               info.id + "\" style=\"background:\n" + "url(img/" + image + ") no-repeat;\">\n" + button +
               "    </div>\n" + "    <div class=\"newitemimg\" style=\"" + (info.isNew ? "" : "display:none;") +
               "\">\n" + "    </div>\n</div>\n</div>\n</div>\n";
    }
    // Derives the description and the icon from the id, so each record's element differs from the
    // others and a mix-up of two plug-ins shows in the comparison.
    PluginInfo Record(const std::string& id, const std::string& tab, const std::string& tabName,
                      const std::string& vesttype = "carrier") {
        PluginInfo info = Plugin(id);
        info.itemtabid = tab;
        info.itemname = tabName;
        info.vesttype = vesttype;
        info.description = "About " + id;
        info.icon = "icons/" + id + ".png";
        return info;
    }
    // The blank between the icon's path and the closing quote is part of the expected markup; the
    // entry for all plug-ins has none there.
    std::string NaviEntry(const std::string& tab, const std::string& icon, const std::string& name) const {
        return "<div  class=\"leftNaviitem\" tabId=\"" + tab + "\" >\n  <div class=\"leftnaviitempadding\">\n" +
               "    <img src=\"" + icon + " \" class=\"naviitemimg\" />\n    <div class=\"naviitemText\">\n" + name +
               "\n    </div>\n  </div>\n</div>\n";
    }
    // This entry has an empty tabId and carries the selected background itself. It is expected
    // unchanged even when the page is built for a single tab.
    std::string AllEntry() const {
        return "<div  class=\"leftNaviitem\" style=\"background-image:url(img/select_bg.png)\" tabId=\"\" >\n"
               "  <div class=\"leftnaviitempadding\">\n    <img src=\"img/alltab.png\" class=\"naviitemimg\" />\n"
               "    <div style=\"color:#ffffff;\" class=\"naviitemText\">\n" +
               T(u"pluginmanager.display.displayallapp") + "\n    </div>\n  </div>\n</div>\n";
    }
    std::string Tips(const std::string& tip) const {
        return "<div class=\"pluginitemtips\">\n  <div class=\"tipsclosebtn\"></div>\n  <div class=\"tipstext\">" + tip +
               "</div>\n</div>\n";
    }
    // Puts the record straight into the catalogue, without a refresh or a merge. The order of the
    // calls is the order in which the page lists the plug-ins.
    void Offer(const PluginInfo& info) { PluginStoreTestEntry::AddCatalogueItem(*store, info); }
    std::string GuidePath() const { return Path("userdata/pluginmanager_guide_config.xml"); }

    std::unique_ptr<CPluginStatusDao> store;
};

TEST_F(PluginPageTest, EveryRowOfTheStateTableGivesItsElement) {
    // The restart flag matters only for states 5 and 8, and only when the status is not upgreade:
    // state 5 with noadd gives the restart error if it is set and the add failure if not. State 8
    // with upgreade stays an upgrade failure although the flag is set, and state 6 with noadd
    // ignores it. In state 7 the status added means deleting, while the two others mean adding.
    const struct {
        int state;
        const char* status;
        bool restart;
        const char16_t* statusKey;
        const char16_t* buttonKey;
        const char* image;
        const char* colour;
    } rows[] = {
        {0, "added", false, u"plugin.dlg.waiting", u"plugin.dlg.buttontext.cancel", "cancel.png", ""},
        {4, "added", false, u"plugin.dlg.downloadAdded", u"plugin.dlg.buttontext.delete", "delete.png", ""},
        {6, "added", false, u"plugin.dlg.downloadAdded", u"plugin.dlg.buttontext.delete", "delete.png", ""},
        {4, "upgreade", false, u"plugin.dlg.upgrade", u"plugin.dlg.buttontext.upgrade", "upgrade.png", ""},
        {6, "upgreade", false, u"plugin.dlg.upgrade", u"plugin.dlg.buttontext.upgrade", "upgrade.png", ""},
        {4, "noadd", false, u"plugin.dlg.downloadUnAdd", u"plugin.dlg.buttontext.add", "add.png", ""},
        {6, "noadd", true, u"plugin.dlg.downloadUnAdd", u"plugin.dlg.buttontext.add", "add.png", ""},
        {5, "upgreade", false, u"plugin.dlg.upgradefail", u"plugin.dlg.buttontext.upgrade", "upgrade.png", "#ed6d1f"},
        {8, "upgreade", true, u"plugin.dlg.upgradefail", u"plugin.dlg.buttontext.upgrade", "upgrade.png", "#ed6d1f"},
        {5, "noadd", true, u"plugin.dlg.restart.error", u"plugin.dlg.buttontext.add", "add.png", "#ed6d1f"},
        {8, "added", true, u"plugin.dlg.restart.error", u"plugin.dlg.buttontext.add", "add.png", "#ed6d1f"},
        {5, "noadd", false, u"plugin.dlg.addfail", u"plugin.dlg.buttontext.add", "add.png", "#ed6d1f"},
        {8, "added", false, u"plugin.dlg.addfail", u"plugin.dlg.buttontext.add", "add.png", "#ed6d1f"},
        {7, "added", false, u"plugin.dlg.deleting", u"plugin.dlg.buttontext.cancel", "cancel.png", ""},
        {7, "noadd", false, u"plugin.dlg.adding", u"plugin.dlg.buttontext.cancel", "cancel.png", ""},
        {7, "upgreade", false, u"plugin.dlg.adding", u"plugin.dlg.buttontext.cancel", "cancel.png", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + " " + row.status + (row.restart ? " restart" : ""));
        PluginInfo info = Record("p1", "2", "Tools");
        info.taskState = row.state;
        info.status = row.status;
        info.restart = row.restart;
        PluginItem item(info, nullptr);
        StdString status, colour, button, image;
        // The image comes back as a finished style value, such as url(img/cancel.png) no-repeat;
        // and not as a bare file name.
        item.GetPresentation(*global, status, colour, button, image);
        // An empty text on both sides would pass the comparison below, so the status is first
        // checked to be there at all.
        EXPECT_FALSE(status.IsEmpty());
        EXPECT_EQ(Utf8(status), T(row.statusKey));
        EXPECT_EQ(Utf8(colour), row.colour);
        EXPECT_EQ(Utf8(button), T(row.buttonKey));
        EXPECT_EQ(Utf8(image), std::string("url(img/") + row.image + ") no-repeat;");
        EXPECT_EQ(ItemHtml(info), Golden(info, T(row.statusKey), row.colour, T(row.buttonKey), row.image, false));
    }
    // Any other state: no texts, a button picture without a name.
    PluginInfo other = Record("p1", "2", "Tools");
    // State 3 is in none of the rows above. The element is still built in full, with an empty
    // status, an empty button and url(img/) as the picture.
    other.taskState = 3;
    EXPECT_EQ(ItemHtml(other), Golden(other, "", "", "", "", false));
}

TEST_F(PluginPageTest, TheHighlightNewMarkAndDefaultIcon) {
    PluginInfo info = Record("p1", "2", "Tools");
    info.status = "added";
    // The highlight is compared with the id: p1 marks this element and p2, in the next check,
    // leaves it as it was.
    EXPECT_EQ(ItemHtml(info, "p1"), Golden(info, T(u"plugin.dlg.downloadAdded"), "",
                                           T(u"plugin.dlg.buttontext.delete"), "delete.png", true));
    EXPECT_EQ(ItemHtml(info, "p2"), Golden(info, T(u"plugin.dlg.downloadAdded"), "",
                                           T(u"plugin.dlg.buttontext.delete"), "delete.png", false));
    info.isNew = true;
    // With the icon cleared the expected element falls back to img/default.png, and with isNew set
    // the mark loses its display:none.
    info.icon.clear();
    EXPECT_EQ(ItemHtml(info), Golden(info, T(u"plugin.dlg.downloadAdded"), "", T(u"plugin.dlg.buttontext.delete"),
                                     "delete.png", false));
}

TEST_F(PluginPageTest, TheButtonTooltipSaysWhatItWillDo) {
    // Only states 4 and 6 have a tooltip, chosen by the status. State 5 with noadd shows an add
    // button in the table of states, yet its tooltip is empty, as it is while a plug-in waits or
    // is being worked on.
    const struct {
        int state;
        const char* status;
        const char16_t* key;
    } rows[] = {{4, "added", u"pluginmanager.display.deleteapplication.tips"},
                {6, "upgreade", u"pluginmanager.display.upgradeapplication.tips"},
                {6, "noadd", u"pluginmanager.display.addapplication.tips"},
                {0, "noadd", nullptr},
                {5, "noadd", nullptr},
                {7, "added", nullptr}};
    for (const auto& row : rows) {
        PluginInfo info = Record("p1", "2", "Tools");
        info.taskState = row.state;
        info.status = row.status;
        PluginItem item(info, nullptr);
        EXPECT_EQ(Utf8(item.GetTipText(*global)), row.key ? T(row.key) : "") << row.state << row.status;
    }
}

TEST_F(PluginPageTest, TheNavigationHasAnEntryPerTabWithItsIcon) {
    // The three tabs cover the three ways to an icon. For tab 2 only the part after the last
    // separator counts, so icons\set/tools becomes downloadicon/icon/tools_default.png. Tab 3 has
    // no iconD and gets img/alltab.png. Tab 4 has a semicolon in its value and gets
    // img/default.png.
    Put("userdata/itemtable.xml",
        "<root><itemtab id=\"2\" name=\"Tools\" iconD=\"icons\\set/tools\"/><itemtab id=\"3\" name=\"Docs\"/>"
        "<itemtab id=\"4\" name=\"Odd\" iconD=\"x;y\"/></root>");
    // Reads the file just written, so it has to run before the page is built; the icons of the
    // navigation come from this table.
    store->LoadItemTable();
    // The old texts show whether a call that returns false has touched its output strings.
    StdString nav(u"old"), list(u"old");
    // The display list is empty: nothing changes.
    EXPECT_FALSE(store->BuildPluginPage("", "", "", nav, list));
    EXPECT_EQ(nav, StdString(u"old"));
    EXPECT_EQ(list, StdString(u"old"));

    const PluginInfo a = Record("a", "2", "Tools"), b = Record("b", "3", "Docs"), c = Record("c", "2", "Tools");
    // Another id under the name of a tab already listed: no entry of its own.
    const PluginInfo d = Record("d", "5", "Tools"), e = Record("e", "4", "Odd");
    for (const PluginInfo& info : {a, b, c, d, e}) Offer(info);
    ASSERT_TRUE(store->BuildPluginPage("carrier", "", "", nav, list));
    // One entry for each tab name, in the order in which the names first appear: Tools from a,
    // Docs from b and Odd from e. The second Tools plug-in, c, adds none.
    EXPECT_EQ(Utf8(nav), AllEntry() + NaviEntry("2", "downloadicon/icon/tools_default.png", "Tools") +
                             NaviEntry("3", "img/alltab.png", "Docs") + NaviEntry("4", "img/default.png", "Odd"));
    const std::string tip = T(u"pluginmanager.display.addapplication.tips");
    std::string items;
    // The plug-in d has no navigation entry under its tab id 5, but its element is still in the
    // list of all plug-ins.
    for (const PluginInfo& info : {a, b, c, d, e}) items += ItemHtml(info);
    EXPECT_EQ(Utf8(list), Tips(tip) + items);

    // One tab; a highlighted plug-in leaves the tip out.
    ASSERT_TRUE(store->BuildPluginPage("carrier", " 2 ", "c", nav, list));
    // The tab filter goes by the id, with the blanks around it trimmed, and narrows the navigation
    // as well. So d is left out here: its tab is called Tools, but its id is 5 and not 2.
    EXPECT_EQ(Utf8(nav), AllEntry() + NaviEntry("2", "downloadicon/icon/tools_default.png", "Tools"));
    EXPECT_EQ(Utf8(list), ItemHtml(a, "c") + ItemHtml(c, "c"));
}

TEST_F(PluginPageTest, TheFiltersTrimAndIgnoreCase) {
    // The blanks and the capital are on the record's side here, and on the caller's side in the
    // enterprise call below, so both values must be trimmed and compared without regard to case.
    Offer(Record("carrier1", "2", "Tools", " Carrier "));
    Offer(Record("enterprise1", "2", "Tools", "ENTERPRISE"));
    // A plug-in with an empty type is found only when the caller's type is empty too; asking for
    // carrier leaves it out.
    Offer(Record("untyped", "2", "Tools", ""));
    PluginInfo chinese = Record("cn", "3", "Docs", "carrier");
    chinese.name = "文档 Reader";
    Offer(chinese);
    // Collects the ids in page order. The search is case-sensitive on purpose: each element also
    // holds a pluginid attribute on its button, which would otherwise list every plug-in twice.
    // The 10 is the length of the text searched for, up to and including the opening quote.
    auto ids = [](const StdString& list) {
        std::vector<std::string> found;
        const std::string text = WideToUtf8(list);
        for (size_t at = text.find("pluginId=\""); at != std::string::npos; at = text.find("pluginId=\"", at + 1)) {
            const size_t from = at + 10;
            found.push_back(text.substr(from, text.find('"', from) - from));
        }
        return found;
    };
    StdString nav, list;
    ASSERT_TRUE(store->BuildPluginPage("carrier", "", "", nav, list));
    EXPECT_EQ(ids(list), (std::vector<std::string>{"carrier1", "cn"}));
    ASSERT_TRUE(store->BuildPluginPage(" enterprise", "", "", nav, list));
    EXPECT_EQ(ids(list), (std::vector<std::string>{"enterprise1"}));
    ASSERT_TRUE(store->BuildPluginPage("", "3", "", nav, list));
    EXPECT_EQ(ids(list), (std::vector<std::string>{"cn"}));
    // A type no plug-in has: no navigation and no list.
    ASSERT_TRUE(store->BuildPluginPage("government", "", "", nav, list));
    // Both strings still held the previous page, so they were cleared. This differs from an empty
    // display list, where the call returns false and leaves them alone.
    EXPECT_TRUE(nav.IsEmpty());
    EXPECT_TRUE(list.IsEmpty());

    // The search text is passed in GBK while the names are held in UTF-8, so the Chinese row
    // passes only if the text is converted before comparing. Type and text must both match: reader
    // is in the name of cn, but cn is no enterprise plug-in. An empty text finds every plug-in of
    // the type.
    const struct {
        const char* type;
        std::string text;
        std::vector<std::string> found;
    } searches[] = {
        {"", "plug-in", {"carrier1", "enterprise1", "untyped"}},
        {"carrier", "PLUG-IN CARRIER1", {"carrier1"}},
        {"carrier", WideToGbk(StdString(u"文档")), {"cn"}},
        {"carrier", WideToGbk(StdString(u"reader")), {"cn"}},
        {"enterprise", "reader", {}},
        {"carrier", "", {"carrier1", "cn"}},
    };
    for (const auto& s : searches) {
        StdString found;
        store->SearchPlugins(s.type, s.text, found);
        EXPECT_EQ(ids(found), s.found) << s.type << " " << s.text;
        if (!s.found.empty()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for a prefix.
            EXPECT_EQ(WideToUtf8(found).rfind("<div class=\"pluginitemtips\">", 0), 0u) << "the tip comes first";
        }
    }
}

TEST_F(PluginPageTest, TheNoticesAndTheTipAtTheirPlaces) {
    // The two arguments become the left and top margins in pixels, in that order. Each notice is
    // given one negative value, on opposite sides, so a swap or a lost sign would show.
    EXPECT_EQ(Utf8(store->BuildRefreshingFragment(-12, 147)),
              "<div class=\"refreshingdata\" style=\"margin-left:-12px;margin-top:147px\">"
              "    <div class=\"waitting\" style=\"float:left;margin-left:5px;margin-top:10px;width:40px;height:40px;"
              "background:url(img/waiting.gif) no-repeat;\">    </div>\n"
              "    <div class=\"waittingtext\" style=\"float:left;margin-left:5px;margin-top:22px;width:240px;"
              "height:20px;font-size:13px;\">" +
                  T(u"plugin.dlg.labrefreshingtxt") + "    </div>\n</div>\n");
    EXPECT_EQ(Utf8(store->BuildRefreshFailFragment(250, -3)),
              "<div class=\"refreshfail\" style=\"margin-left:250px;margin-top:-3px\">"
              "    <div class=\"fail\" style=\"float:left;margin-left:5px;margin-top:10px;width:40px;height:40px;"
              "background:url(img/error.png) no-repeat;\">    </div>\n"
              "    <div class=\"failtext\" style=\"float:left;margin-left:5px;margin-top:12px;width:245px;"
              "height:40px;font-size:13px;\">" +
                  T(u"plugin.dlg.refreshfailtext") + T(u"plugin.dlg.refreshfailadvice") + "    </div>\n</div>\n");
    PluginInfo info = Record("p1", "2", "Tools");
    info.status = "upgreade";
    PluginItem item(info, nullptr);
    // The tip takes its text from the item passed in: this one has the status upgreade, so the
    // text is the upgrade one and not the add one used for a whole page.
    EXPECT_EQ(Utf8(store->BuildTipsFragment(item)), Tips(T(u"pluginmanager.display.upgradeapplication.tips")));
}

// Texts of the upgrade service parsed by the toolkit as the window's list
// parses them: each plug-in stays one element with its texts as they are.
TEST_F(PluginPageTest, HostileCatalogueTextsStayTexts) {
    uitest::UseInstalledFonts();
    // Each case aims at a different place in the markup: element text, a quoted title, a url()
    // inside a style, and attribute values. Each place has its own characters that could end it
    // early.
    const struct {
        const char* what;
        PluginInfo info;
    } cases[] = {
        {"markup in the name", [] {
             PluginInfo i = Plugin("n1");
             i.name = "</div><a href=\"http://x\">x</a>";
             return i;
         }()},
        {"quotes and ampersands in the description", [] {
             PluginInfo i = Plugin("d1");
             i.description = "say \"hi\" & 'bye' <b>&amp; > x";
             return i;
         }()},
        {"a style in the icon", [] {
             // The bracket would close the url() and start a second background. Such an icon is
             // not kept as text but replaced by the default picture, which the check on
             // backgroundImage expects.
             PluginInfo i = Plugin("i1");
             i.icon = "x);background:url(http://a";
             return i;
         }()},
        {"a quote in the id and the tab", [] {
             // The quote would end the attribute and let the rest be read as further attributes.
             // The tab's name is a style rule that would hide the elements if it were applied.
             PluginInfo i = Plugin("q\"1' x=\"y");
             i.itemtabid = "2\" onclick=\"x";
             i.itemname = "<style>.pluginitem{display:none}</style>";
             return i;
         }()},
    };
    const PluginInfo plain = Plugin("plain");
    uitest::TestTree reference("<div class='host'></div>");
    ASSERT_TRUE(reference.Find("host")->SetInnerHtml(StdString(Utf8ToWString(ItemHtml(plain)))));
    const std::string plainScene = reference.Scene();
    // The number of lines in the scene of a harmless plug-in serves as the measure of the
    // structure: an extra element made from a text would change it.
    const size_t plainLines = static_cast<size_t>(std::count(plainScene.begin(), plainScene.end(), '\n'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uitest::TestTree tree("<div class='host'></div>");
        UIControl* host = tree.Find("host");
        ASSERT_TRUE(host->SetInnerHtml(StdString(Utf8ToWString(ItemHtml(c.info)))));
        // If the closing tag in the name were read as markup, it would end the element early and
        // leave more than one child here.
        ASSERT_EQ(host->GetChildren().size(), 1u);
        UIControl* item = host->GetChildren()[0];
        EXPECT_EQ(item->GetClass(), "pluginitem");
        EXPECT_EQ(item->GetAttribute("pluginId"), c.info.id);
        EXPECT_EQ(WideToUtf8(item->FindByClass("pluginitemtext")->GetText()), c.info.name);
        // The text must be escaped exactly once. The description holds a literal &amp; which has
        // to come back as those five characters and not as a single ampersand.
        EXPECT_EQ(WideToUtf8(item->FindByClass("pluginitemimg")->GetTitle()), c.info.description);
        EXPECT_EQ(item->FindByClass("pluginitemopt")->GetAttribute("pluginid"), c.info.id);
        const std::string scene = tree.Scene();
        EXPECT_EQ(static_cast<size_t>(std::count(scene.begin(), scene.end(), '\n')), plainLines) << scene;
        EXPECT_EQ(scene.find(" a class"), std::string::npos) << scene;
        EXPECT_EQ(scene.find("http://a"), std::string::npos) << scene;
        EXPECT_EQ(item->FindByClass("pluginitemimg")->Style().backgroundImage, "img/default.png");

        // The same texts in the navigation.
        StdString nav, list;
        // A store of its own keeps the earlier cases out of the catalogue, so the navigation has
        // exactly two entries: the one for all plug-ins and the one for this tab.
        auto local = MakeStore();
        PluginStoreTestEntry::AddCatalogueItem(*local, c.info);
        ASSERT_TRUE(local->BuildPluginPage("", "", "", nav, list));
        uitest::TestTree navTree("<div class='host'></div>");
        ASSERT_TRUE(navTree.Find("host")->SetInnerHtml(nav));
        ASSERT_EQ(navTree.Find("host")->GetChildren().size(), 2u);
        UIControl* entry = navTree.Find("host")->GetChildren()[1];
        EXPECT_EQ(entry->GetAttribute("tabId"), c.info.itemtabid);
        // Looks for the name inside the text instead of comparing the whole, because the markup
        // puts line breaks around it.
        EXPECT_NE(WideToUtf8(entry->FindByClass("naviitemText")->GetText()).find(c.info.itemname), std::string::npos);
        EXPECT_EQ(navTree.Scene().find("display=none"), std::string::npos) << navTree.Scene();
    }
}

TEST_F(PluginPageTest, TheGuideFileDecidesTheTip) {
    // No file: shown; closing writes the file with showguide "false".
    store->LoadGuideConfig();
    EXPECT_TRUE(store->IsShowTips());
    store->DisableGuide();
    EXPECT_FALSE(store->IsShowTips());
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(GuidePath()));
    ASSERT_TRUE(doc.FirstChildElement("config"));
    EXPECT_STREQ(doc.FirstChildElement("config")->Attribute("showguide"), "false");
    // A second store stands for the next start: its flag can only come from the file the first one
    // wrote.
    auto next = MakeStore();
    next->LoadGuideConfig();
    EXPECT_FALSE(next->IsShowTips());
    // Deleted: the tip is back.
    std::filesystem::remove(GuidePath());
    // The same store loads again after its flag was false, so a missing file sets the flag back to
    // true and does not merely leave it.
    next->LoadGuideConfig();
    EXPECT_TRUE(next->IsShowTips());

    // "true" shows it at every start; closing leaves the file as it was.
    const std::string shown = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><config showguide=\"true\"></config>";
    Put("userdata/pluginmanager_guide_config.xml", shown);
    // The second round repeats the start with the file from the first. Closing turns the tip off
    // for the running store only, so it must be shown again.
    for (int start = 0; start < 2; ++start) {
        auto run = MakeStore();
        run->LoadGuideConfig();
        EXPECT_TRUE(run->IsShowTips());
        run->DisableGuide();
        EXPECT_FALSE(run->IsShowTips());
        EXPECT_EQ(ReadAll(GuidePath()), shown);
    }
    // The first attribute decides, whatever its name; none leaves the flag.
    const struct {
        const char* text;
        bool before;
        bool after;
    } files[] = {{"<config other=\"false\" showguide=\"true\"/>", true, false},
                 {"<config showguide=\"no\"/>", false, true},
                 {"<config/>", false, false},
                 {"<config/>", true, true},
                 {"not xml", false, true}};
    for (const auto& f : files) {
        Put("userdata/pluginmanager_guide_config.xml", f.text);
        auto run = MakeStore();
        // Closing is the way to get a false flag before loading. It must not write to the file
        // that is already there: otherwise the row with the value no, which expects true
        // afterwards, would read false.
        if (!f.before) run->DisableGuide();
        run->LoadGuideConfig();
        EXPECT_EQ(run->IsShowTips(), f.after) << f.text;
    }
}

}  // namespace plugin_page_test
