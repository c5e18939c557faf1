#include "comparelibrary/dao/CmpTaskThreadList.h"

void CmpTaskThreadList::StopAll() {}
