#include "virtualfolder/service/VtlFldrService.h"

void VtlFldrService::StopWatcher() {}
