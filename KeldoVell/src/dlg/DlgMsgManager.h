// The message manager window object of the main dialog. Its window is
// made when KeldoHS reports its port and stays hidden; it lists nothing
// yet: a record gives it no item texts and it never has a new message.
#pragma once

#include <vector>

#include "ui/CWindowWnd.h"
#include "utils/MsgRecord.h"
#include "utils/core/StdString.h"

class DlgMsgManager : public CWindowWnd {
public:
    DlgMsgManager() = default;

    // After Create.
    void SetUp() {}
    bool HasNewMessage() const { return false; }
    // The item texts of a record (narrow), in order.
    std::vector<std::string> BuildItemTexts(const MsgRecord& record, bool fromServer) const;

protected:
    const char16_t* GetWindowClassName() const override { return u"DlgMsgManager"; }
};
