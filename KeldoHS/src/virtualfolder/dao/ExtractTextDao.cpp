#include "virtualfolder/dao/ExtractTextDao.h"

void ExtractTextDao::StopFolderTextTool() {}
