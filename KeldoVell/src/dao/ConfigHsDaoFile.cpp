// The configuration-file check and writer of the shell's stores, on their
// own: the settings library links them too, and they need nothing but the
// utilities.
#include <tinyxml.h>

#include <cstring>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "platform/AtomicFile.h"
#include "utils/HFile.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {
const char kConfigFileSource[] = "src/dao/ConfigHsDao.cpp";
}

bool ConfigHsDao::IsConfigFile(const std::string& path) {
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kConfigFileSource, __LINE__, "%s not exist.", path.c_str());
        return false;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kError, kConfigFileSource, __LINE__, "loading %s failed.", path.c_str());
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kError, kConfigFileSource, __LINE__, " %s  root element is null", path.c_str());
        return false;
    }
    return strcmp(root->Value(), "config") == 0;
}

void ConfigHsDao::CreateXMLFile(const std::string& path, const std::string& text) {
    HFile::CreateDirs(HFile::GetDirPart(path));
    HFile::SetWritable(path);
    // Whole or not at all: KeldoHSDll reads the same file.
    if (!WriteFileAtomic(path, text))
        Log::Write(Log::kError, kConfigFileSource, __LINE__, "CreateXMLFile: write file[%s] error", path.c_str());
}
