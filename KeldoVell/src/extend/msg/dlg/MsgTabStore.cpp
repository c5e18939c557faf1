/*
 * Turns msglist documents into tab contents, and the tabs into markup for the window. A document
 * arrives parsed, as text or as a file; its items are taken in order, and each known one either
 * changes a tab or sends HTML to the given window. An item's content is decoded in layers: the XML
 * parser gives the query text, the pairs are split, and then the text values are unescaped. The
 * text source and the server address must be set before documents that need the shell's texts or
 * the default advertisement are processed.
 */
#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"

#include <tinyxml.h>

#include "KeldoVell/src/dao/MessageDto.h"
#include "platform/WindowMessage.h"
#include "utils/HFileEx.h"
#include "utils/HtmlEscape.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kStoreLogSource = "src\\extend\\msg\\dlg\\MsgTabStore";

// Guards the making and deleting of the one store. What the store holds is guarded by its own
// m_lock, so holding this one gives no right to touch the tabs.
std::mutex g_instanceLock;
MsgTabStore* g_instance = nullptr;

// A missing key and a key with an empty value read the same, as an empty string.
std::string QueryValue(const MsgQuery& query, const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// A value escaped twice by its sender.
StdString QueryUnescaped(const MsgQuery& query, const char* key) {
    // This runs after the pairs are split, so an "&" that the sender escaped inside a value cannot
    // be taken for the end of that value.
    return UnEscape(UnEscape(Utf8ToStdString(QueryValue(query, key))));
}

// Numbers are read as they stand, without the unescaping that texts get.
int QueryInt(const MsgQuery& query, const char* key) {
    return Utf8ToStdString(QueryValue(query, key)).ToInt(0);
}

}  // namespace

std::string MsgXmlText(const std::string& text) {
    std::string encoded;
    TiXmlBase::EncodeString(text, &encoded);
    return encoded;
}

// With "a=1&b&a=2" the result is one pair, a with 1: "b" has no "=", and emplace does not
// overwrite the first a. A later "=" belongs to the value, so "u=x=y" gives u the value "x=y".
MsgQuery ParseMsgQuery(const std::string& text) {
    MsgQuery query;
    size_t start = 0;
    // The "<=" allows one more round when the text is empty or ends in "&". That round sees an
    // empty pair, which is dropped for want of "=", and start then passes the size and ends the
    // loop.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) query.emplace(pair.substr(0, equals), pair.substr(equals + 1));
        start = end + 1;
    }
    return query;
}

MsgTabStore* MsgTabStore::GetInstance() {
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (!g_instance) g_instance = new MsgTabStore();
    return g_instance;
}

// Pointers from earlier GetInstance calls are dead after this. A later GetInstance makes an empty
// store, which needs its text source and server address set again.
void MsgTabStore::Release() {
    std::lock_guard<std::mutex> g(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

void MsgTabStore::SetTextSource(TextSource source) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_textSource = std::move(source);
}

// Takes no lock itself, so callers must hold m_lock; the source then runs under it. Without a
// source every text is empty.
StdString MsgTabStore::Text(const char16_t* key) const {
    return m_textSource ? m_textSource(StdString(key)) : StdString();
}

// Callers hold m_lock. The pointer stays the store's and is good until that tab is erased; adding
// tabs moves only the owning pointers, not the objects.
MsgBaseDto* MsgTabStore::Find(const std::string& tabId) {
    for (const auto& tab : m_tabs)
        if (tab->m_strTabId == tabId) return tab.get();
    return nullptr;
}

void MsgTabStore::AddTab(std::unique_ptr<MsgBaseDto> tab) {
    // A tab of an id already there keeps its texts; the new one goes.
    if (Find(tab->m_strTabId)) return;
    m_tabs.push_back(std::move(tab));
}

// When the upgrade tab is already there, the new one is dropped together with its selected flag,
// so a selection made meanwhile stays as it is.
void MsgTabStore::AddUpgradeTab() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto tab = std::make_unique<MsgDocUpdateDto>(Text(u"message.manager.nodata"));
    tab->m_strTabId = kUpgradeTabId;
    tab->m_strDisplayName = WideToUtf8(Text(u"message.manager.tab.upgrate"));
    tab->m_bSelected = true;
    AddTab(std::move(tab));
}

// Order matters: content for a tab that no earlier item or call has added is dropped. Items of
// other modules or actions are passed over without a log entry.
MsgTabStore::Result MsgTabStore::ProcessMsgList(const TiXmlDocument& doc, gui::WindowHandle window) {
    // The lock has to be recursive, because GetDefaultAdHtml takes it again from inside this loop.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    Result result;
    const TiXmlElement* root = doc.RootElement();
    if (!root) return result;
    for (const TiXmlElement* item = root->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        const char* moduleText = item->Attribute("module");
        const char* actionText = item->Attribute("action");
        const char* contentText = item->Attribute("content");
        // Attribute gives null for an attribute that is not there, and a std::string must not be
        // built from null.
        const std::string module = moduleText ? moduleText : "";
        const std::string action = actionText ? actionText : "";
        const MsgQuery query = ParseMsgQuery(contentText ? contentText : "");
        if (module == "msg") {
            if (action == "addtab") {
                const std::string id = QueryValue(query, "tabid");
                std::unique_ptr<MsgBaseDto> tab;
                // The same type and text as in AddUpgradeTab, so the upgrade tab behaves alike
                // whichever way it is added first.
                if (id == kUpgradeTabId)
                    tab = std::make_unique<MsgDocUpdateDto>(Text(u"message.manager.nodata"));
                else
                    tab = std::make_unique<MsgSingleHtmlDto>();
                tab->m_strTabId = id;
                tab->m_strDisplayName = WideToUtf8(QueryUnescaped(query, "displayname"));
                tab->m_strDisplayTip = WideToUtf8(QueryUnescaped(query, "displaytip"));
                tab->m_nLevel = QueryInt(query, "level");
                // For an id already there, the new name, tip and level go with the dropped tab. A
                // sender can therefore put "addtab" ahead of every entry without losing content.
                AddTab(std::move(tab));
            } else if (action == "deltab") {
                const std::string id = QueryValue(query, "tabid");
                for (auto it = m_tabs.begin(); it != m_tabs.end(); ++it) {
                    if ((*it)->m_strTabId != id) continue;
                    // The erase makes the iterator invalid, so the loop must end here. One match
                    // is enough, since AddTab keeps ids unique.
                    m_tabs.erase(it);
                    break;
                }
            } else if (action == "appendcontent" || action == "updateallcontent") {
                if (MsgBaseDto* tab = Find(WideToUtf8(QueryUnescaped(query, "tabid")))) {
                    const StdString html = QueryUnescaped(query, "contenthtml");
                    if (action == "appendcontent")
                        tab->AppendContent(QueryInt(query, "msgcount"), html);
                    else
                        tab->ReplaceContent(QueryInt(query, "msgcount"), html);
                }
                // One item is enough to set remind, and no later one clears it, while lastAction
                // is overwritten each time. An append with remind=true followed by an
                // "updateallcontent" without it gives remind true and "updateallcontent". Both are
                // set even if the tab was not found.
                if (QueryValue(query, "remind") == "true") result.remind = true;
                result.lastAction = action;
            }
        } else if (module == "advertisement") {
            StdString html = QueryUnescaped(query, "contenthtml");
            if (html.IsEmpty()) {
                // The default needs the server's address, which the window keeps.
                html = GetDefaultAdHtml(m_defaultAdHost, m_nDefaultAdPort);
            }
            plat::SendCopyData(window, kMsgCopyDataAds, kMsgCopyDataAds, WideToUtf8(html));
        } else if (module == "guessfavorite") {
            const StdString html = QueryUnescaped(query, "contenthtml");
            // There is no default here as there is for the advertisement, so an empty text sends
            // nothing.
            if (!html.IsEmpty()) plat::SendCopyData(window, kMsgCopyDataFavorite, kMsgCopyDataFavorite, WideToUtf8(html));
        }
    }
    return result;
}

// The result of a text that does not parse equals that of a document that asked for nothing; only
// the log tells them apart.
MsgTabStore::Result MsgTabStore::ParseMsgListText(const std::string& text, gui::WindowHandle window) {
    TiXmlDocument doc;
    if (!XmlLimits::ParseDocument(doc, text, true, "msglist")) {
        Log::Write(Log::kWarning, kStoreLogSource, __LINE__, "ParseMsgListText, the msglist does not parse");
        return Result();
    }
    return ProcessMsgList(doc, window);
}

MsgTabStore::Result MsgTabStore::ParseMsgListFile(const std::string& path, gui::WindowHandle window,
                                                  const std::string& installation) {
    TiXmlDocument doc;
    Result result;
    if (XmlLimits::LoadDocument(doc, path, true))
        result = ProcessMsgList(doc, window);
    else
        Log::Write(Log::kWarning, kStoreLogSource, __LINE__, "ParseMsgListFile, [%s] does not parse", path.c_str());
    // The file was handed over to be read once; only one of the
    // installation is ours to delete.
    const std::string own = installation.empty() ? MessageDto::OwnFile(path) : MessageDto::OwnFile(path, installation);
    // Reached whether or not the document parsed, so a bad file is removed too. What gets deleted
    // is the path OwnFile returned, not the one passed in.
    if (!own.empty())
        HFileEx::DeletePath(own);
    else
        Log::Write(Log::kWarning, kStoreLogSource, __LINE__, "ParseMsgListFile, [%s] is not the installation's, not deleted",
                   path.c_str());
    return result;
}

StdString MsgTabStore::GetContent(const std::string& tabId) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    MsgBaseDto* tab = Find(tabId);
    return tab ? tab->GetContent() : StdString();
}

std::vector<StdString> MsgTabStore::GetNewItems(const std::string& tabId) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    MsgBaseDto* tab = Find(tabId);
    return tab ? tab->GetNewItems() : std::vector<StdString>();
}

// One pass sets the new flag and clears the others. An id that is not there leaves no tab
// selected.
void MsgTabStore::SetSelected(const std::string& tabId) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (const auto& tab : m_tabs) tab->m_bSelected = tab->m_strTabId == tabId;
}

StdString MsgTabStore::BuildMenuHtml() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    StdString html;
    bool first = true;
    for (const auto& tab : m_tabs) {
        html.Append(tab->m_bSelected ? u"<div class=\"update-menu\" select=\"true\""
                                     : u"<div class=\"update-menu\" select=\"false\"");
        if (first) html.Append(u" style=\"border-left:1px solid #DDDDDD;\"");
        first = false;
        // The id can come from a document, so it is escaped to keep a quote in it from ending the
        // attribute.
        html.Append(u" value=\"").Append(Utf8ToStdString(MsgXmlText(tab->m_strTabId)));
        html.Append(u"\"><div class=\"menutext\" style=\"padding-top:9px;\">");
        html.Append(HtmlEscapeMultiline(Utf8ToStdString(tab->m_strDisplayName)));
        html.Append(u"</div></div>");
    }
    return html;
}

// Until this is called the host is empty and the port 0, and a default advertisement built from
// them has no server to point to.
void MsgTabStore::SetServer(const StdString& host, int port) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_defaultAdHost = host;
    m_nDefaultAdPort = port;
}

// Host "hs" and port 80 give an address ending in "hs:80", followed by the login path. The
// parameters are joined by "&amp;" because the link stands inside an attribute.
StdString MsgTabStore::GetDefaultAdHtml(const StdString& host, int port) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    StdString address;
    address.Format(u"http://%s:%d", host.CStr(), port);
    StdString html(u"<a target=\"_blank\" href=\"");
    html.Append(address).Append(u"/loginSupport.cgi?desktime=700&amp;action=AutoLogin&amp;url=");
    html.Append(Escape(Escape(Text(u"keldovell.userforum.address"))));
    html.Append(u"\" style=\"float:left; width:214px;height:183px;cursor:pointer;background:url(");
    html.Append(Text(u"message.manager.right.ad.img.path"));
    html.Append(u") no-repeat\"></a>");
    return html;
}

// The ids are copies, so a caller may walk them while tabs are added or removed.
std::vector<std::string> MsgTabStore::GetTabIds() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<std::string> ids;
    for (const auto& tab : m_tabs) ids.push_back(tab->m_strTabId);
    return ids;
}

// 0 stands both for a tab that is not there and for one whose count is 0.
int MsgTabStore::GetMsgCount(const std::string& tabId) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    MsgBaseDto* tab = Find(tabId);
    return tab ? tab->m_nMsgCount : 0;
}
