/*
 * Turns XML elements into the store's records, and a plug-in record back into an element. Reading
 * goes through helpers that tell an absent attribute from an empty one: absence yields the
 * caller's fallback, an empty text is kept. Numbers are limited to 32 bits and flags compared with
 * exact words, so odd text still gives a value. PluginInfo and LibraryPluginEntry accept a null
 * element and return their defaults, while CatalogueFileEntry refuses null or incomplete elements.
 */
#include "KeldoVell/src/dto/PluginInfo.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>

#include "utils/HFile.h"

namespace {

// The attribute's text, or the default when the element has none.
std::string PluginAttr(const TiXmlElement* element, const char* name, const std::string& absent) {
    // TinyXML answers null for an attribute the element lacks, and a std::string must not be built
    // from null.
    const char* value = element->Attribute(name);
    return value ? std::string(value) : absent;
}

// Decimal as the system reads it: leading digits, 0 when none, within
// 32 bits.
int32_t PluginAttrNumber(const TiXmlElement* element, const char* name, int32_t absent) {
    const char* value = element->Attribute(name);
    if (!value) return absent;
    // strtoll stops at the first character that is no digit and saturates at the 64-bit limits, so
    // the tests below hold for a number of whatever length: "12abc" gives 12, "abc" gives 0 and
    // "3000000000" gives 2147483647.
    long long n = strtoll(value, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

const char* PluginFlagText(bool flag) {
    return flag ? "true" : "false";
}

}  // namespace

PluginInfo PluginInfo::FromElement(const TiXmlElement* element) {
    PluginInfo info;
    if (!element) return info;
    info.id = PluginAttr(element, "id", info.id);
    info.itemtabid = PluginAttr(element, "itemtabid", info.itemtabid);
    info.itemname = PluginAttr(element, "itemname", info.itemname);
    info.length = PluginAttrNumber(element, "length", info.length);
    info.md5 = PluginAttr(element, "md5", info.md5);
    info.version = PluginAttr(element, "version", info.version);
    info.name = PluginAttr(element, "name", info.name);
    // An absent attribute leaves hide at true, but a present one is compared exactly: "True", "1"
    // and an empty text all give false.
    if (const char* hide = element->Attribute("hide")) info.hide = std::string(hide) == "true";
    info.isDelete = PluginAttr(element, "delete", "") == "true";
    info.url = PluginAttr(element, "url", info.url);
    info.description = PluginAttr(element, "description", info.description);
    // The comparison is with "false", so the empty fallback for an absent attribute means that a
    // download is needed.
    info.needdownload = PluginAttr(element, "needdownload", "") != "false";
    info.icon = HFile::ToSlashPath(PluginAttr(element, "icon", info.icon));
    info.parentid = PluginAttr(element, "parentid", info.parentid);
    info.status = PluginAttr(element, "status", info.status);
    info.percent = PluginAttrNumber(element, "percent", info.percent);
    info.errodescription = PluginAttr(element, "errodescription", info.errodescription);
    info.islibrary = PluginAttr(element, "islibrary", "") == "true";
    info.path = PluginAttr(element, "path", info.path);
    info.pluginname = PluginAttr(element, "pluginname", info.pluginname);
    info.online = PluginAttr(element, "online", info.online);
    info.type = PluginAttr(element, "type", info.type);
    // The fallback differs from the member's own default, which is empty: a fresh record, or one
    // made from a null element, has no vesttype, while one read from an element without the
    // attribute has "carrier".
    info.vesttype = PluginAttr(element, "vesttype", "carrier");
    info.restart = PluginAttr(element, "restart", "") == "1";
    info.signature = PluginAttr(element, "signature", info.signature);
    return info;
}

// The element must exist, as it is used without a test. SetAttribute replaces the value of an
// attribute already there, so an element read earlier can be updated in place, and attributes with
// other names stay.
void PluginInfo::ToElement(TiXmlElement* element) const {
    element->SetAttribute("id", id.c_str());
    element->SetAttribute("name", name.c_str());
    element->SetAttribute("vesttype", vesttype.c_str());
    element->SetAttribute("itemtabid", itemtabid.c_str());
    element->SetAttribute("itemname", itemname.c_str());
    element->SetAttribute("length", std::to_string(length).c_str());
    element->SetAttribute("md5", md5.c_str());
    element->SetAttribute("version", version.c_str());
    // Written as "1" or "0", unlike the other flags, because FromElement takes restart as true for
    // "1" and would read "true" as false.
    element->SetAttribute("restart", restart ? "1" : "0");
    element->SetAttribute("hide", PluginFlagText(hide));
    element->SetAttribute("delete", PluginFlagText(isDelete));
    element->SetAttribute("url", url.c_str());
    element->SetAttribute("description", description.c_str());
    element->SetAttribute("needdownload", PluginFlagText(needdownload));
    element->SetAttribute("icon", icon.c_str());
    element->SetAttribute("parentid", parentid.c_str());
    element->SetAttribute("status", status.c_str());
    element->SetAttribute("percent", std::to_string(percent).c_str());
    element->SetAttribute("errodescription", errodescription.c_str());
    element->SetAttribute("islibrary", PluginFlagText(islibrary));
    element->SetAttribute("path", path.c_str());
    element->SetAttribute("pluginname", pluginname.c_str());
    element->SetAttribute("online", online.c_str());
    element->SetAttribute("type", type.c_str());
}

LibraryPluginEntry LibraryPluginEntry::FromElement(const TiXmlElement* element) {
    LibraryPluginEntry entry;
    if (!element) return entry;
    entry.id = PluginAttr(element, "id", "");
    entry.pluginname = PluginAttr(element, "pluginname", "");
    entry.type = PluginAttr(element, "type", "");
    entry.online = PluginAttr(element, "online", "");
    return entry;
}

bool CatalogueFileEntry::FromElement(const TiXmlElement* element, CatalogueFileEntry& entry) {
    if (!element) return false;
    // The names are tested before the first field is set, so a refused element leaves entry as it
    // was. Presence is what counts: an empty length passes and becomes 0. A missing signature does
    // not refuse the element; it comes out empty.
    for (const char* name : {"id", "name", "path", "url", "md5", "length", "version"})
        if (!element->Attribute(name)) return false;
    entry.id = PluginAttr(element, "id", "");
    entry.name = PluginAttr(element, "name", "");
    entry.path = PluginAttr(element, "path", "");
    entry.url = PluginAttr(element, "url", "");
    entry.md5 = PluginAttr(element, "md5", "");
    entry.length = PluginAttrNumber(element, "length", 0);
    entry.version = PluginAttr(element, "version", "");
    entry.signature = PluginAttr(element, "signature", "");
    return true;
}
