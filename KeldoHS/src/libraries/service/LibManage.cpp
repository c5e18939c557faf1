#include "libraries/service/LibManage.h"

namespace {
bool IsPatch(const LibraryDTO& lib) {
    StdString type = lib.GetLibType();
    return type != u"0" && type != u"2";
}
}  // namespace

LibraryDTOPtr LibManage::ChooseTopLib(const LibraryDTOPtr& current, const LibraryDTOPtr& candidate) {
    if (!current) return candidate;
    if (!candidate) return current;
    if (!IsPatch(*current)) return candidate;
    if (!IsPatch(*candidate)) return current;
    return current->GetLibVersion() > candidate->GetLibVersion() ? current : candidate;
}
