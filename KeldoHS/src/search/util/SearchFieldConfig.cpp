#include "search/util/SearchFieldConfig.h"

#include <tinyxml.h>

#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"

SearchFieldConfig* SearchFieldConfig::GetInstance() {
    return Singleton<SearchFieldConfig>::GetInstance();
}

bool SearchFieldConfig::Load(const std::string& path) {
    // TinyXML is given regular files only.
    TiXmlDocument doc;
    if (!HFile::IsFileExist(path) || !doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement())
        return false;
    for (TiXmlElement* e : Jquery::Find(doc.RootElement(), "searchbigtype"))
        m_vtBigTypes.push_back({Jquery::GetAttrGbk(e, "type"), Jquery::GetAttrGbk(e, "field"),
                                Jquery::GetAttrGbk(e, "zh"), Jquery::GetAttrGbk(e, "en")});
    return true;
}
