// The tabs of the message manager: a common base and its two kinds, the
// upgrade tab's list of items (newest first) and a tab of one HTML text.
// The store (MsgTabStore) owns them and calls them under its lock.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class MsgBaseDto {
public:
    MsgBaseDto() = default;
    virtual ~MsgBaseDto() = default;
    MsgBaseDto(const MsgBaseDto&) = delete;
    MsgBaseDto& operator=(const MsgBaseDto&) = delete;

    // The tab's whole content; the entries count as read afterwards.
    virtual StdString GetContent() = 0;
    // The entries not read yet, in list order; read afterwards.
    virtual std::vector<StdString> GetNewItems() = 0;
    // An empty text changes nothing.
    virtual void AppendContent(int count, const StdString& text) = 0;
    virtual void ReplaceContent(int count, const StdString& text) = 0;

    // Narrow texts (UTF-8).
    std::string m_strTabId;
    std::string m_strDisplayName;
    std::string m_strDisplayTip;
    int32_t m_nLevel = 0;
    int32_t m_nMsgCount = 0;
    bool m_bSelected = false;
};

// The upgrade tab: its items, the newest first; an empty tab shows the
// no-data block with the text it was given.
class MsgDocUpdateDto : public MsgBaseDto {
public:
    explicit MsgDocUpdateDto(const StdString& noDataText) : m_strNoDataText(noDataText) {}

    StdString GetContent() override;
    std::vector<StdString> GetNewItems() override;
    void AppendContent(int count, const StdString& text) override;
    void ReplaceContent(int count, const StdString& text) override;

    // The block an empty upgrade tab shows.
    static StdString NoDataBlock(const StdString& text);

private:
    struct Entry {
        StdString text;
        bool isNew = true;
    };
    std::list<Entry> m_lstItem;
    StdString m_strNoDataText;
};

// A tab of one HTML text that its source appends to or replaces.
class MsgSingleHtmlDto : public MsgBaseDto {
public:
    StdString GetContent() override { return m_strHtml; }
    std::vector<StdString> GetNewItems() override { return {}; }
    void AppendContent(int count, const StdString& text) override;
    void ReplaceContent(int count, const StdString& text) override;

private:
    StdString m_strHtml;
};
