/*
 * Fetches one attribute from an XML file in the given folder, going from file to document, root
 * and element, and giving up with false at the first step that fails.
 */
#include "utils/VellSource.h"

#include <tinyxml.h>

#include "utils/HFile.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

bool ReadVellSource(const std::string& folder, std::string& source, const char* logSource) {
    const char* file = logSource ? logSource : __FILE__;
    std::string path = folder + "VellSource.xml";
    // Tested apart from the loading, so the log tells an absent file from one that cannot be
    // parsed.
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kInfo, file, __LINE__, "LoadVellSourceFile: file [%s] is not exist!", path.c_str());
        return false;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kInfo, file, __LINE__, "LoadVellSourceFile: Load file [%s] failed!", path.c_str());
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kInfo, file, __LINE__, "LoadVellSourceFile: the root of the file [%s] is empty!", path.c_str());
        return false;
    }
    TiXmlElement* from = root->FirstChildElement("from");
    if (!from) {
        Log::Write(Log::kInfo, file, __LINE__, "LoadVellSourceFile: the from node is null in the file [%s]!", path.c_str());
        return false;
    }
    const char* value = from->Attribute("source");
    if (!value) return false;
    // The only write to the output. It copies, because value belongs to doc, which ends with this
    // function.
    source = value;
    return true;
}
