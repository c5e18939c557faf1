#include "KeldoVell/src/utils/SupportCheck.h"

void StartSupportCheck(DlgMain*) {}
