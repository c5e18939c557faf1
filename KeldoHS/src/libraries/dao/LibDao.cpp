#include "libraries/dao/LibDao.h"

void LibDao::Reset() {}
