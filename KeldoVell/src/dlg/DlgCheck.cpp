#include "KeldoVell/src/dlg/DlgCheck.h"

#include "utils/core/Log.h"

namespace {
const char* const kCheckSource = "src/dlg/DlgCheck.cpp";
}  // namespace

void DlgCheck::Start() {
    Log::Write(Log::kInfo, kCheckSource, __LINE__, "DlgCheck::Start");
}

void DlgCheck::Show() {
    Log::Write(Log::kInfo, kCheckSource, __LINE__, "DlgCheck::Show");
}

void DlgCheck::Hide() {
    Log::Write(Log::kInfo, kCheckSource, __LINE__, "DlgCheck::Hide");
}
