// Message records as the tests of the message reminder and the upgrade
// items make them: a type, a description and labels of a title, a URL and
// message lines.
#pragma once

#include <vector>

#include "utils/MsgRecord.h"
#include "utils/core/StdString.h"

namespace msgtest {

// Each label: {title, URL, message lines...}.
inline MsgRecord Record(int type, const StdString& description, const std::vector<std::vector<StdString>>& labels) {
    MsgRecord record;
    record.SetType(type);
    record.SetDescription(description);
    for (const auto& l : labels) {
        MsgRecordLabel label;
        label.SetTitle(l[0]);
        label.SetUrl(l[1]);
        for (size_t i = 2; i < l.size(); ++i) label.AddMsg(l[i]);
        record.AddLabel(label);
    }
    return record;
}

}  // namespace msgtest
