/*
 * Answers lookups in the current skin's skin.xml. Each lookup asks the skin configuration for the
 * folder, parses the file into a local Jquery and searches it depth first, so no parsed state is
 * shared between calls. A picture name must pass HFile::ResolveUnder before it is returned as a
 * path; the colour goes as text from GetColorText to ColorOfText. Failures come back as an empty
 * string or 0, with nothing thrown here.
 */
#include "KeldoVell/src/dao/SkinXmlDao.h"

#include <tinyxml.h>

#include <cstdlib>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kSkinXmlSource[] = "src/dao/SkinXmlDao.cpp";

// Depth first: an element's children before its next sibling.
const TiXmlElement* FindSkinElement(const TiXmlElement* element, const std::string& name) {
    for (const TiXmlElement* e = element; e; e = e->NextSiblingElement()) {
        if (e->ValueStr() == name) return e;
        // A match inside an element wins over one that follows it: in <a><b/></a><b/> a search for
        // b returns the one inside a. Each nesting level costs one level of recursion.
        if (const TiXmlElement* inner = FindSkinElement(e->FirstChildElement(), name)) return inner;
    }
    return nullptr;
}

bool LoadSkinFile(const std::string& folder, Jquery& skin) {
    if (skin.LoadFile(folder + "skin.xml", true) && skin.GetRootElement()) return true;
    Log::Write(Log::kInfo, kSkinXmlSource, __LINE__, "load curxmlfile failed");
    return false;
}

}  // namespace

SkinXmlDao* SkinXmlDao::GetInstance() {
    return Singleton<SkinXmlDao>::GetInstance();
}

std::string SkinXmlDao::SkinFolder() const {
    return (m_pConfig ? m_pConfig : SkinConfigDao::GetInstance())->GetCurSkinFolder();
}

StdString SkinXmlDao::GetItemName(const std::string& item) const {
    const std::string folder = SkinFolder();
    Jquery skin;
    if (!LoadSkinFile(folder, skin)) return StdString();
    const TiXmlElement* element = FindSkinElement(skin.GetRootElement(), item);
    if (!element) return StdString();
    const std::string name = Jquery::GetAttr(element, "name");
    if (name.empty()) return StdString();
    const std::string path = HFile::ResolveUnder(folder, name);
    if (path.empty()) {
        Log::Write(Log::kWarning, kSkinXmlSource, __LINE__, "the skin's picture [%s] of [%s] is outside its folder",
                   name.c_str(), item.c_str());
        return StdString();
    }
    return Utf8ToWString(path);
}

std::string SkinXmlDao::GetColorText() const {
    Jquery skin;
    if (!LoadSkinFile(SkinFolder(), skin)) return std::string();
    const TiXmlElement* element = FindSkinElement(skin.GetRootElement(), "KeldoVell");
    std::string text = element ? Jquery::GetAttr(element, "color") : std::string();
    StrTrim(text);
    return text;
}

uint32_t SkinXmlDao::GetColor() const {
    return ColorOfText(GetColorText());
}

uint32_t SkinXmlDao::ColorOfText(const std::string& text) {
    // Seven characters are the length of "#RRGGBB". A shorter text gives 0, which is also the
    // value of black, so a caller who must tell the two apart has to look at GetColorText.
    if (text.size() < 7) return 0;
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string pair = text.substr(1 + 2 * static_cast<size_t>(i), 2);
        char* end = nullptr;
        const unsigned long part = strtoul(pair.c_str(), &end, 16);
        // strtoul stops at the first character that is no hex digit, so a rest after the pair, as
        // in "1G", turns the whole text into 0.
        if (!end || *end) return 0;
        // Red lands in the low byte: "#102030" gives 0x10, then 0x2010, then 0x302010.
        value |= static_cast<uint32_t>(part) << (8 * i);
    }
    return value;
}
