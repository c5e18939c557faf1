// One block of a reminder message to the shell: a title, a link and the
// message lines shown under them. The server writes blocks (ToText); the
// shell and the desktop launcher read them back from the text of a block.
#pragma once

#include <map>
#include <vector>

#include "utils/core/StdString.h"

class MsgRecordLabel {
public:
    // Only the first three message lines are ever written.
    static const size_t kMaxWrittenMsgs = 3;

    MsgRecordLabel();
    // The reading side: a block from its "key:value" lines. A line that is
    // no such pair (no colon, nothing before it) ends the reading and the
    // block keeps every default, as a block it cannot trust. Otherwise the
    // title, number and link are the block's values (empty when absent) and
    // there are always three message lines, an absent one empty.
    explicit MsgRecordLabel(const StdString& text);

    void SetTitle(const StdString& title) { m_strTitle = title; }
    void SetUrl(const StdString& url) { m_strUrl = url; }
    void AddMsg(const StdString& msg) { m_vctMsg.push_back(msg); }

    const StdString& GetTitle() const { return m_strTitle; }
    const StdString& GetUrl() const { return m_strUrl; }
    const StdString& GetNumber() const { return m_strNumber; }
    const std::vector<StdString>& GetMsgs() const { return m_vctMsg; }
    // The message lines that are not empty, joined by three blanks and a
    // bullet as the reminder shows them on one line.
    StdString GetMsgText() const;
    // Filled only by the reading side.
    const StdString& GetReceivedText() const { return m_strReceivedText; }
    const std::map<StdString, StdString>& GetLabelMap() const { return m_mapLabel; }

    // "Label-Title", "Label-Number", "Label-URL" and "Label-Msg1" to
    // "Label-Msg3" lines (each "key:value\r\n"), the empty ones left out.
    StdString ToText() const;

    // One "key:value\r\n" line. The text form has no escapes, so a line break
    // inside the value becomes a blank: it would otherwise start a line the
    // shell takes for a key or a label of its own.
    static void AppendLine(StdString& text, const char16_t* key, const StdString& value);

    // How the reading side takes one line back.
    enum class Line {
        kPair,      // key and value, split at the first colon and trimmed
        kNoValue,   // nothing after the colon: the key as good as absent
        kNotAPair,  // no colon, or nothing before it
    };
    // The value is everything after the first colon, so the colons of a
    // value (links, times, a text ending in one) come back as written.
    static Line ReadLine(const StdString& line, StdString& key, StdString& value);

private:
    StdString m_strReceivedText;                // the reading side's
    std::map<StdString, StdString> m_mapLabel;  // the reading side's
    StdString m_strTitle;
    StdString m_strUrl;
    StdString m_strNumber;  // "0"; the server never changes it
    std::vector<StdString> m_vctMsg;
};
