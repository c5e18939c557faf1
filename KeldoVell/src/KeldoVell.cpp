#include "KeldoVell/src/KeldoVell.h"

#include "utils/core/Log.h"

int WinMain(gui::ModuleInstance, gui::ModuleInstance, const StdString& commandLine, int) {
    Log::WriteW(Log::kInfo, "src/KeldoVell.cpp", __LINE__, u"KeldoVell started with [%s]", commandLine.CStr());
    return 0;
}
