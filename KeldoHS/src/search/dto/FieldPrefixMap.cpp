#include "search/dto/FieldPrefixMap.h"

#include "search/index/IndexFields.h"
#include "utils/core/HLock.h"

namespace {

// Function-local statics: the map exists before the first call, whichever
// static initialiser of the library runs first.
HLock& PrefixLock() {
    static HLock lock;
    return lock;
}

std::map<StdString, StdString>& PrefixMap() {
    static std::map<StdString, StdString> map;
    return map;
}

// Query text building reads the map from the first request on.
struct FillAtLoad {
    FillAtLoad() { InitFieldPrefixMap(); }
} g_fillAtLoad;

}  // namespace

void InitFieldPrefixMap() {
    HAutoLock guard(PrefixLock());
    std::map<StdString, StdString>& map = PrefixMap();
    if (!map.empty()) return;
    for (const StdString& field : {FIELD_TITLE(), FIELD_CONTENTS(), FIELD_KEYWORD(), FIELD_SUMMARY()})
        map.emplace(field + u":", field);
}

const std::map<StdString, StdString>& GetFieldPrefixMap() {
    return PrefixMap();
}
