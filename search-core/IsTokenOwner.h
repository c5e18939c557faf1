// Whether an analyzer keeps the tokens its streams return, so that callers
// must not delete them. Always true here: this CLucene's streams fill a token
// the caller passes in and never hand out one of their own.
#pragma once

#include <CLucene.h>

namespace searchcore {

inline bool IsTokenOwner(const lucene::analysis::Analyzer* /*analyzer*/) {
    return true;
}

}  // namespace searchcore
