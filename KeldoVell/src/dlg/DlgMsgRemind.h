// The message reminder of the main dialog. It holds no waiting messages
// and shows no window yet; it keeps the records it is given and the flags
// it is told, so that what reaches it can be seen.
#pragma once

#include <mutex>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "utils/MsgRecord.h"
#include "utils/core/StdString.h"

class DlgMsgRemind {
public:
    explicit DlgMsgRemind(gui::WindowHandle mainWindow) : m_hMainWnd(mainWindow) {}

    bool HasWaitingMessages() const { return false; }
    bool IsRefusingNew() const { return false; }
    bool HoldsMessageOfType(const StdString& type) const;
    void AddRecord(const MsgRecord& record);
    void SetServerMessage(bool fromServer) { m_bServerMessage = fromServer; }
    bool IsServerMessage() const { return m_bServerMessage; }
    void SetManagerForeground(bool foreground) { m_bManagerForeground = foreground; }
    void PrepareForManager() {}
    void PlaceAgain() {}
    gui::WindowHandle GetHwnd() const { return 0; }
    std::vector<MsgRecord> Records() const;

private:
    gui::WindowHandle m_hMainWnd = 0;
    mutable std::mutex m_mutex;
    std::vector<MsgRecord> m_records;
    bool m_bServerMessage = false;
    bool m_bManagerForeground = false;
};
