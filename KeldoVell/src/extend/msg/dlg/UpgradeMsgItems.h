// The entries a message record makes in the message manager's upgrade tab:
// one msglist document per label, each adding the tab (when it is missing)
// and one update item (title, the do-not-prompt link, date, description) to
// the front of its content. The main window sends each document to the
// message manager window.
//
// The record's texts come from the server's push messages: every one of them
// is XML-escaped wherever it lands in the item's markup (attributes, element
// text, the click data), so none can add attributes or elements; a label's
// link is made only for a path on the local server.
#pragma once

#include <vector>

#include "platform/gui/GuiTypes.h"
#include "utils/MsgRecord.h"
#include "utils/core/StdString.h"

class GlobalFun;

// What an item takes of the shell around it: the main window (the clicks'
// target), the address of KeldoHS, the date shown and the three texts.
struct UpgradeMsgContext {
    gui::WindowHandle mainWindow = 0;
    StdString host;
    int port = 0;
    StdString dateText;       // "YYYY-MM-DD HH:MM"
    StdString noPromptText;   // tray.main.btn.noprompt
    StdString tabName;        // message.manager.tab.upgrate
    StdString tabTip;         // message.manager.tab.upgrate.tips

    // The shell's record, its texts and the local time now.
    static UpgradeMsgContext FromShell(const GlobalFun& global);
};

// The message type whose items carry the do-not-prompt link.
constexpr int kUpgradeNoPromptType = 15;
// The message type whose title sends its description and link to the main
// window (copy-data 2041) in place of opening the link.
constexpr int kUpgradeToolTitleType = 93;

// One complete msglist document per label, in label order; none for a
// record without labels.
std::vector<StdString> BuildUpgradeMsgItems(const MsgRecord& record, bool showNoPrompt,
                                            const UpgradeMsgContext& context);
// The same with the shell's context.
std::vector<StdString> BuildUpgradeMsgItems(const MsgRecord& record, bool showNoPrompt);

// The upgrade tab's "addtab" item.
StdString BuildUpgradeTabItem(const UpgradeMsgContext& context);
// The document: the XML declaration, msglist, the tab item, the item.
StdString WrapMsgList(const StdString& item, const UpgradeMsgContext& context);
// The href of a label's path on KeldoHS: "http://host:port" and the path
// with its "&" (and any quote or angle bracket) as references.
StdString BuildMsgLink(const StdString& url, const StdString& host, int port);
// Whether a label's URL is a path on the local server ("/" but not "//"),
// the only kind an item links to.
bool IsLocalMsgPath(const StdString& url);
