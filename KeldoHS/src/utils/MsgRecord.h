// A reminder message for the shell (upgrade finished, library loaded, disk
// full, ...): header lines, then one block per label, as UTF-16 text of
// "key:value\r\n" lines. The shell shows it in its reminder and may pass it
// on to the desktop launcher. A plain value, copied freely; the shell and
// the launcher build one from the text they receive.
//
// A sender builds it, sets the type (never 0), the description and maybe a
// button, adds its labels and calls SendToWindow with the shell's window.
// The server's senders keep the count and both flags at their defaults; the
// group-space plug-in sets them (an unread total for the desktop, a
// reminder for the tip window only).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "utils/MsgRecordLabel.h"
#include "utils/core/StdString.h"

class MsgRecord {
public:
    // The copy-data code of a reminder (the shell's VELL_COPYDATA_MSG_RECORD).
    static const uint64_t kCopyDataCode = 2;

    MsgRecord();
    // The reading side: a record from its text, which is kept. A text
    // without a blank line is no record and leaves every default. Otherwise
    // the header lines before the first blank line give the fields (a
    // missing count or type reads empty; a flag is on when its value is "1"
    // and stays on when the value is empty or missing) and each block after
    // it, blank lines between, one label in order.
    explicit MsgRecord(const StdString& text);

    // Stored as decimal text; it is also the message's wParam.
    void SetType(int type);
    void SetDescription(const StdString& text) { m_strDescription = text; }
    // An empty text changes nothing.
    void SetButtonText(const StdString& text);
    void AddLabel(const MsgRecordLabel& label) { m_vctLabel.push_back(label); }
    void SetTotalNumber(int64_t total);
    void SetOpenTips(bool open) { m_bIsOpenTips = open; }
    void SetSendToDesktop(bool send) { m_bIsSendToDesktop = send; }

    const StdString& GetTypeText() const { return m_strType; }
    // The type as a decimal number, 0 when it does not start with one.
    int GetType() const { return m_strType.ToInt(0); }
    bool IsTypeZero() const { return GetType() == 0; }
    const StdString& GetDescription() const { return m_strDescription; }
    const StdString& GetTotalNumber() const { return m_strTotalNumber; }
    bool HasButton() const { return m_bHasButton; }
    const StdString& GetButtonText() const { return m_strButtonText; }
    bool IsOpenTips() const { return m_bIsOpenTips; }
    bool IsSendToDesktop() const { return m_bIsSendToDesktop; }
    const std::vector<MsgRecordLabel>& GetLabels() const { return m_vctLabel; }
    // Filled only by the reading side; the header map holds each key's
    // first value.
    const StdString& GetReceivedText() const { return m_strReceivedText; }
    const std::map<StdString, StdString>& GetHeaderMap() const { return m_mapHeader; }

    // The header lines, the blank line that ends them, then each label's
    // lines followed by a blank line.
    StdString ToText() const;
    // WM_COPYDATA to the window, waiting until it is handled: wParam the type
    // number, dwData 2, the UTF-16 units of ToText without a terminator. A
    // type that reads as 0 (never set, or no number) sends nothing; a failed
    // send is logged by the message layer.
    void SendToWindow(uint32_t hwnd) const;

private:
    StdString m_strReceivedText;
    std::map<StdString, StdString> m_mapHeader;
    StdString m_strTotalNumber;  // "0" unless set or read
    StdString m_strType;         // "0" unless set or read
    StdString m_strDescription;
    std::vector<MsgRecordLabel> m_vctLabel;
    bool m_bHasButton = false;
    StdString m_strButtonText;
    bool m_bIsOpenTips = true;
    bool m_bIsSendToDesktop = true;
};
