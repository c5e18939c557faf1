// The prompt the login shows when the network cannot be reached. Only its
// message handling, which the yes/no prompt and the select's drop-down
// share, is made yet: its layout and answers are not.
#pragma once

#include "ui/WindowImplBase.h"

class KeldoNetworkPromptDlg : public WindowImplBase {
public:
    void Notify(UINotify&) override {}

protected:
    const char16_t* GetWindowClassName() const override { return u"KeldoNetworkPromptDlg"; }
    // A double click on the caption does not maximise the window; every
    // other message goes to the base.
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
};
