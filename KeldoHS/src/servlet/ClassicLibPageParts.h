// What the classic home page and the classic library management page share:
// the notice while the start-up indexing runs (its text also the new set's
// library tab's), the preload of the tree table's pictures, and the head
// lines of both documents.
#pragma once

#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

namespace classic_lib_page {

// The text of "load.library.tips1" with the indexing's total and remaining
// units, read one after the other (a running indexing may move between).
StdString IndexNoticeText();

// The "kpg_tips" notice with the indexing's total and remaining units and a
// link that reloads the page; nothing once the indexing is done.
void WriteIndexNotice(HttpServletResponse& response, const char16_t* reloadAddress);

// The hidden "image-pool" division: opened, its six spans, not closed.
void WriteImagePoolSpans(HttpServletResponse& response);

// The X-UA-Compatible meta element, for Internet Explorer only.
void WriteIeMeta(HttpServletRequest& request, HttpServletResponse& response);

// The shortcut icon.
void WriteIcon(HttpServletResponse& response);

// "?time=" and the build stamp after an address of a script or style sheet.
StdString Stamped(const char16_t* address);

}  // namespace classic_lib_page
