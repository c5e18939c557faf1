#include "KeldoVell/src/dlg/DlgAbout.h"

#include "utils/core/Log.h"

int DlgAbout::ShowModal() {
    Log::Write(Log::kInfo, "src/dlg/DlgAbout.cpp", __LINE__, "DlgAbout::ShowModal");
    return 0;
}
