// The message manager's tabs and their contents, process-wide so that they
// outlive the hidden window: the upgrade tab and the tabs message sources
// add, in the order they were added, filled by msglist documents.
//
// A msglist document (UTF-8 XML): root "msglist", "item" elements with the
// attributes module, action and content, content a query text (key=value
// pairs joined by "&"). Documents come from the main window and from other
// programs: they are read within the XML bounds, and what they carry as
// HTML is shown through the toolkit's markup.
//
// Threads: every operation takes the store's lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/extend/msg/dlg/MsgBaseDto.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class TiXmlDocument;

// The copy-data codes the message manager window takes.
constexpr uint64_t kMsgCopyDataFile = 1330;       // the narrow path of a msglist file
constexpr uint64_t kMsgCopyDataAds = 2050;        // the advertisement's HTML
constexpr uint64_t kMsgCopyDataFavorite = 2051;   // the recommended libraries' HTML
// The id of the built-in upgrade tab.
constexpr const char* kUpgradeTabId = "defUpdate";

// A query text's pairs: split at "&", each pair at its first "="; a pair
// without "=" is left out, the first of a repeated key kept.
using MsgQuery = std::map<std::string, std::string>;
MsgQuery ParseMsgQuery(const std::string& text);
// A text for XML (and HTML) markup: & < > " ' and the controls as
// references, as the TinyXML encoder writes them.
std::string MsgXmlText(const std::string& text);

class MsgTabStore {
public:
    // What one msglist asked for.
    struct Result {
        bool remind = false;     // an item to append or replace asked to remind
        std::string lastAction;  // the last "appendcontent" or "updateallcontent"
    };
    // The texts of the shell by key.
    using TextSource = std::function<StdString(const StdString& key)>;

    static MsgTabStore* GetInstance();
    // Deletes every tab (at the process's end).
    static void Release();

    void SetTextSource(TextSource source);
    // The address of KeldoHS for the default advertisement.
    void SetServer(const StdString& host, int port);

    // The upgrade tab, selected, unless it is there.
    void AddUpgradeTab();
    // One document's items in order; "advertisement" and "guessfavorite"
    // send their HTML to window as copy-data 2050 and 2051.
    Result ProcessMsgList(const TiXmlDocument& doc, gui::WindowHandle window);
    // A narrow text or a file through the bounds; one that does not parse
    // changes nothing. The file is deleted afterwards when it lies in the
    // installation folder (the one given, else the program's).
    Result ParseMsgListText(const std::string& text, gui::WindowHandle window);
    Result ParseMsgListFile(const std::string& path, gui::WindowHandle window,
                            const std::string& installation = std::string());

    // Empty for a tab that is not there.
    StdString GetContent(const std::string& tabId);
    std::vector<StdString> GetNewItems(const std::string& tabId);
    // The tab with the id becomes the selected one.
    void SetSelected(const std::string& tabId);
    // The tab row's markup.
    StdString BuildMenuHtml();
    // The advertisement shown when no source gave one: a link to the user
    // forum through KeldoHS's support login.
    StdString GetDefaultAdHtml(const StdString& host, int port);

    // For the tests and the window: the tabs' ids in order.
    std::vector<std::string> GetTabIds();
    int GetMsgCount(const std::string& tabId);

private:
    MsgTabStore() = default;
    MsgBaseDto* Find(const std::string& tabId);
    StdString Text(const char16_t* key) const;
    void AddTab(std::unique_ptr<MsgBaseDto> tab);

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<MsgBaseDto>> m_tabs;
    TextSource m_textSource;
    StdString m_defaultAdHost;
    int m_nDefaultAdPort = 0;
};
