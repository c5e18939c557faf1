// What the main window's files share about its list items: texts by key,
// finding controls by class, the item and list of a control, and clicks.
#pragma once

#include <string>

#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "ui/UIControl.h"
#include "ui/UIEvent.h"
#include "utils/StrUtils.h"

namespace wispitems {

inline StdString ListText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

inline UIControl* Find(UIControl* root, const char* cls) {
    return root ? root->FindByClass(cls) : nullptr;
}

inline std::string TaskIdText(int64_t id) {
    return UInt64ToString(static_cast<uint64_t>(id));
}

inline int64_t ItemId(UIControl* item) {
    return item ? DecimalOf(item->GetAttribute("downloadid")) : 0;
}

// The item of a control of it, and the list it stands in.
inline UIControl* ItemOf(UIControl* control) {
    return control ? control->FindAncestorByClass("taskitem") : nullptr;
}

inline UIControl* ListOf(UIControl* item) {
    return item ? item->FindAncestorByClass("taskListDiv") : nullptr;
}

// A release over the control the event is at: a click. The second press
// of a double click (which brings no press and release of its own) counts
// as a click too, so two quick clicks act twice.
inline bool IsClickOf(const UIEvent* e) {
    return e && (e->type == UIEVENT_BUTTONUP || e->type == UIEVENT_DBLCLICK) && e->sender &&
           e->sender->GetVisibleRect().Contains(e->ptMouse.x, e->ptMouse.y);
}

}  // namespace wispitems
