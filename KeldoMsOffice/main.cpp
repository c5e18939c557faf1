#include <string>
#include <vector>

#include "KeldoMsOffice/KeldoMsOfficeApp.h"
#include "utils/core/Log.h"

int main(int argc, char** argv) {
    keldo_ms_office::WatchParent();
    keldo_ms_office::Run(std::vector<std::string>(argv, argv + argc));
    Log::EndProcess(0);
}
