// The cloud backup's question before a revert. Only its answer "no", which
// the yes/no prompt shares, is made yet.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgRevertConfirm {
public:
    // "No": the result false and the window hidden (which ends its modal
    // loop).
    static void AnswerNo(gui::WindowHandle window, bool* result);
};
