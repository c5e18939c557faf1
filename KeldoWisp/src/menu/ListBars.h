// The operation bars above the three lists (the control of class
// "menu_inbar"): their image buttons follow the selection of the list. The
// buttons run their commands through the list's menu (RunTaskCommand).
#pragma once

#include <vector>

#include "KeldoWisp/src/menu/MenuCommon.h"

class UIControl;

// Each returns false and changes nothing when one of its buttons is
// missing under the bar.
bool UpdateDownloadingBar(UIControl* bar, const std::vector<SelectedTaskInfo>& tasks);
bool UpdateDustbinBar(UIControl* bar, const std::vector<SelectedTaskInfo>& tasks);
bool UpdateFinishedBar(UIControl* bar, const std::vector<SelectedTaskInfo>& tasks);
