#include "search/util/highlight/CommonHighlight.h"

#include "utils/core/Log.h"

void InitHighlighterTags() {
    LOG_INFO("search highlighting not available");
}
