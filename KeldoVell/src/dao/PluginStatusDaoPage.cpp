// The plug-in manager window's markup, built from the display list: the
// navigation by tab, the list of plug-ins, the search result, the notices
// of a refresh that runs or failed, and the first-use tip, whose flag
// lives in userdata/pluginmanager_guide_config.xml.
#include <tinyxml.h>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/AtomicFile.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Log lines written from here carry this name, which the refresh and task sources of the store use
// as well, so a logged line number has to be looked up in all three.
const char* const kPageSource = "src/dao/PluginStatusDao.cpp";
// The root must be called config, because LoadGuideConfig looks for a child of that name;
// DisableGuide adds the flag to it as an attribute.
const char* const kGuideInitialText = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><config></config>";

std::string Trimmed(std::string s) {
    StrTrim(s);
    return s;
}

// Only the letters A to Z are folded, so " MaiL " becomes "mail" while accented or other capitals
// stay as they are. Both sides of a comparison must pass through here.
std::u16string FoldedWide(const std::u16string& s) {
    std::u16string out = TrimmedCopy(StdString(s)).Str();
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// The edition filter: an empty type lets every plug-in pass.
bool TypePasses(const std::string& type, const PluginInfo& info) {
    // The wanted type may stand anywhere in the plug-in's own list of types: "pro" passes a
    // vesttype of "Home,Pro". A match at position 0 counts, hence the test against 0 rather than
    // for a true value.
    const std::string want = Trimmed(type);
    if (want.empty()) return true;
    return StrFindIgnoreCase(Trimmed(info.vesttype), want) >= 0;
}

bool TabPasses(const std::string& tabId, const PluginInfo& info) {
    // Unlike the type, the tab id must match as a whole, apart from case and outer blanks. An
    // empty id passes each plug-in, which is what the navigation's first entry relies on.
    const std::string want = Trimmed(tabId);
    return want.empty() || StrEqualsIgnoreCase(Trimmed(info.itemtabid), want);
}

// The name as the system's narrow text holds it, compared case-blind.
bool NamePasses(const std::string& gbkText, const PluginInfo& info) {
    // The search text arrives as GBK, so the plug-in's UTF-8 name makes the same trip through GBK
    // before the two are compared; a character that GBK cannot hold is then treated alike wherever
    // it goes through that conversion. The text may match any part of the name, and a blank one
    // matches all.
    const std::u16string want = FoldedWide(GbkToWString(gbkText));
    if (want.empty()) return true;
    const std::u16string name = FoldedWide(GbkToWString(WStringToGbk(Utf8ToWString(info.name))));
    return name.find(want) != std::u16string::npos;
}

StdString Wide(const std::string& utf8) {
    return StdString(Utf8ToWString(utf8));
}

// With all set, the icon argument is ignored and the entry is drawn as the selected one. Values
// from the catalogue go through MarkupAttribute inside quotes and through MarkupText between tags;
// a value added here needs the one that fits its place.
StdString NaviEntry(const StdString& tabId, const StdString& icon, const StdString& text, bool all) {
    StdString html(u"<div  class=\"leftNaviitem\"");
    if (all) html.Append(u" style=\"background-image:url(img/select_bg.png)\"");
    html.Append(u" tabId=\"").Append(PluginItem::MarkupAttribute(tabId)).Append(u"\" >\n");
    html.Append(u"  <div class=\"leftnaviitempadding\">\n");
    if (all)
        html.Append(u"    <img src=\"img/alltab.png\" class=\"naviitemimg\" />\n");
    else
        html.Append(u"    <img src=\"").Append(PluginItem::MarkupAttribute(icon)).Append(u" \" class=\"naviitemimg\" />\n");
    html.Append(all ? u"    <div style=\"color:#ffffff;\" class=\"naviitemText\"" : u"    <div class=\"naviitemText\"");
    html.Append(u">\n").Append(PluginItem::MarkupText(text)).Append(u"\n    </div>\n  </div>\n</div>\n");
    return html;
}

// Only the label passes through MarkupText. The class names, the picture and the style are
// appended as they come, so callers must hand in literals from the code and never text from the
// catalogue.
StdString Fragment(const char* cls, int x, int y, const char* inner, const char* picture, const char* textClass,
                   const char* textStyle, const StdString& label) {
    StdString html(u"<div class=\"");
    html.Append(Wide(cls)).Append(u"\" style=\"margin-left:").Append(DecimalText(x)).Append(u"px;margin-top:");
    html.Append(DecimalText(y)).Append(u"px\">");
    html.Append(u"    <div class=\"").Append(Wide(inner));
    html.Append(u"\" style=\"float:left;margin-left:5px;margin-top:10px;width:40px;height:40px;");
    html.Append(u"background:url(img/").Append(Wide(picture)).Append(u") no-repeat;\">").Append(u"    </div>\n");
    html.Append(u"    <div class=\"").Append(Wide(textClass)).Append(u"\" style=\"").Append(Wide(textStyle));
    html.Append(u"\">").Append(PluginItem::MarkupText(label)).Append(u"    </div>\n");
    html.Append(u"</div>\n");
    return html;
}

}  // namespace

// The result is false only while the display list is empty, and then both outputs keep what they
// held. A filter that lets nothing pass is a success with two empty strings, so a caller has to
// tell these two cases apart.
bool CPluginStatusDao::BuildPluginPage(const std::string& type, const std::string& tabId,
                                       const std::string& highlightId, StdString& navHtml, StdString& listHtml) {
    std::vector<PluginItem*> chosen;
    std::vector<ItemTab> tabs;
    {
        // The lock covers the choice and the copy of the tabs, not the building of the markup. The
        // chosen pointers are used after it is released, so an item must stay alive even when a
        // refresh takes it off the display list.
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        if (m_vecDisplayList.empty()) return false;
        for (PluginItem* item : m_vecDisplayList) {
            if (!item) continue;
            const PluginInfo info = item->GetInfo();
            if (TypePasses(type, info) && TabPasses(tabId, info)) chosen.push_back(item);
        }
        tabs = m_vecItemTabs;
    }
    // No plug-in of the type: no category, so the window moves on to
    // another type.
    if (chosen.empty()) {
        navHtml = StdString();
        listHtml = StdString();
        return true;
    }
    // The entry for all plug-ins comes first and has an empty tab id, which TabPasses reads as no
    // filter.
    StdString nav = NaviEntry(StdString(), StdString(), m_global.GetText(u"pluginmanager.display.displayallapp"), true);
    std::vector<std::string> names;
    for (PluginItem* item : chosen) {
        const PluginInfo info = item->GetInfo();
        bool seen = false;
        // Entries are told apart by the tab's name, not its id: when two plug-ins have the same
        // itemname but different itemtabid values, the first one supplies the id and the picture.
        // The order follows the display list.
        for (const std::string& name : names) seen = seen || name == info.itemname;
        if (seen) continue;
        names.push_back(info.itemname);
        // The tab's picture of the manager's icon set; a name that is not a
        // plain file name would reach the markup.
        std::string iconD;
        bool found = false;
        for (const ItemTab& tab : tabs) {
            if (tab.m_strId == info.itemtabid) {
                iconD = tab.m_strIcon;
                found = true;
            }
        }
        // Just the last part of the tab's icon path is kept: "a/b/mail" gives "mail" and so
        // "downloadicon/icon/mail_default.png". An unknown tab or an empty name keeps alltab.png,
        // and a name that IsPlainPicturePath refuses becomes default.png.
        const size_t cut = iconD.find_last_of("/\\");
        const std::string file = cut == std::string::npos ? iconD : iconD.substr(cut + 1);
        std::string icon = "img/alltab.png";
        if (found && !file.empty())
            icon = PluginItem::IsPlainPicturePath(file) ? "downloadicon/icon/" + file + "_default.png"
                                                        : "img/default.png";
        nav.Append(NaviEntry(Wide(info.itemtabid), Wide(icon), Wide(info.itemname), false));
    }
    StdString list;
    // The tip describes the first plug-in shown, which exists because an empty choice has returned
    // above. A call that highlights a plug-in gets the list without the tip.
    if (highlightId.empty()) list.Append(BuildTipsFragment(*chosen.front()));
    for (PluginItem* item : chosen) list.Append(item->BuildItemHtml(m_global, highlightId));
    navHtml = nav;
    listHtml = list;
    return true;
}

// The search runs over all tabs of the given type. The output is assigned in every case, so no
// match, or a list not yet filled, clears the earlier result instead of leaving it in the window.
void CPluginStatusDao::SearchPlugins(const std::string& type, const std::string& text, StdString& listHtml) {
    std::vector<PluginItem*> chosen;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        for (PluginItem* item : m_vecDisplayList) {
            if (!item) continue;
            const PluginInfo info = item->GetInfo();
            if (TypePasses(type, info) && NamePasses(text, info)) chosen.push_back(item);
        }
    }
    StdString list;
    if (!chosen.empty()) list.Append(BuildTipsFragment(*chosen.front()));
    for (PluginItem* item : chosen) list.Append(item->BuildItemHtml(m_global, std::string()));
    listHtml = list;
}

StdString CPluginStatusDao::BuildRefreshingFragment(int x, int y) const {
    return Fragment("refreshingdata", x, y, "waitting", "waiting.gif", "waittingtext",
                    "float:left;margin-left:5px;margin-top:22px;width:240px;height:20px;font-size:13px;",
                    m_global.GetText(u"plugin.dlg.labrefreshingtxt"));
}

StdString CPluginStatusDao::BuildRefreshFailFragment(int x, int y) const {
    // The two texts are joined without a separator, so any blank or punctuation between them has
    // to come from the language texts.
    StdString label = m_global.GetText(u"plugin.dlg.refreshfailtext");
    label.Append(m_global.GetText(u"plugin.dlg.refreshfailadvice"));
    return Fragment("refreshfail", x, y, "fail", "error.png", "failtext",
                    "float:left;margin-left:5px;margin-top:12px;width:245px;height:40px;font-size:13px;", label);
}

StdString CPluginStatusDao::BuildTipsFragment(const PluginItem& item) const {
    StdString html(u"<div class=\"pluginitemtips\">\n");
    html.Append(u"  <div class=\"tipsclosebtn\"></div>\n");
    html.Append(u"  <div class=\"tipstext\">").Append(PluginItem::MarkupText(item.GetTipText(m_global)));
    html.Append(u"</div>\n</div>\n");
    return html;
}

void CPluginStatusDao::LoadGuideConfig() {
    const std::string path = GetGuideConfigPath();
    TiXmlDocument doc;
    // A missing or unreadable file counts as first use, so the tip is shown.
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true)) {
        m_bShowTips = true;
        return;
    }
    // The first attribute decides, whatever its name.
    const TiXmlElement* config = doc.FirstChildElement("config");
    const TiXmlAttribute* first = config ? config->FirstAttribute() : nullptr;
    // A config element without attributes, or no such element, leaves the flag at the value it had
    // before the call.
    if (!first) return;
    // Only the exact text "false" turns the tip off; "False" or "0" would still show it.
    m_bShowTips = std::string(first->Value()) != "false";
}

void CPluginStatusDao::DisableGuide() {
    // The flag in memory goes first, so the tip is gone for this run even when the folder or the
    // file cannot be written.
    m_bShowTips = false;
    const std::string folder = GetUserDataDir();
    if (!HFile::CreateDirs(folder)) {
        Log::Write(Log::kError, kPageSource, __LINE__, "Upgrade: cannot create dir '%s'", folder.c_str());
        return;
    }
    const std::string path = GetGuideConfigPath();
    if (HFile::IsFileExist(path)) return;
    TiXmlDocument doc;
    doc.Parse(kGuideInitialText, nullptr, TIXML_ENCODING_UTF8);
    // This is the sole attribute of the element, and therefore the first one, which
    // LoadGuideConfig reads at the next start.
    if (TiXmlElement* root = doc.RootElement()) root->SetAttribute("showguide", "false");
    TiXmlPrinter printer;
    doc.Accept(&printer);
    if (!WriteFileAtomic(path, printer.Str()))
        Log::Write(Log::kError, kPageSource, __LINE__, "DisableGuide: cannot write '%s'", path.c_str());
}
