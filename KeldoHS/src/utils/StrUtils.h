// Helpers on narrow texts, numbers as text, the XML document model and
// vectors of texts, and two pieces of shared state: the page parameters the
// common page head reads back, and the upgrade query cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utils/core/StdString.h"
#include "utils/core/StringConvert.h"

class TiXmlNode;
class TiXmlElement;

// Narrow text (bytes; ASCII classification only).
int StrLength(const std::string& s);
bool StrEqualsIgnoreCase(const std::string& a, const std::string& b);
bool StrStartsWith(const std::string& s, const std::string& prefix);
bool StrEndsWith(const std::string& s, const std::string& suffix);
bool StrStartsWithIgnoreCase(const std::string& s, const std::string& prefix);
bool StrEndsWithIgnoreCase(const std::string& s, const std::string& suffix);
int StrFind(const std::string& s, const std::string& what, int start = 0);
int StrFindIgnoreCase(const std::string& s, const std::string& what, int start = 0);
int StrReverseFind(const std::string& s, const std::string& what, int start = -1);
void StrReplaceAll(std::string& s, const std::string& from, const std::string& to);
void StrTrim(std::string& s);
std::string StrSubStr(const std::string& s, int pos, int count);
std::string StrSubStrFrom(const std::string& s, int pos);
bool StrIsDigits(const std::string& s);
std::vector<std::string> SplitStr(const std::string& s, const std::string& sep);

// Wide text.
bool IsAsciiLetter(char16_t c);
int StdStringLength(StdString s);
std::vector<StdString> SplitString(const StdString& s, const StdString& sep);
std::vector<StdString> SplitStringByChar(const StdString& s, char16_t sep);
int IndexOfStdString(const std::vector<StdString>& v, const StdString& s);
int IndexOfString(const std::vector<std::string>& v, const std::string& s);
// Whether version a is newer than version b, both trimmed and lower-cased:
// a release is newer than its own betas ("1.0" than "1.0beta2"), else the
// texts compare by code units ("1.10" is not newer than "1.9").
bool IsNewerVersionText(const StdString& a, const StdString& b);
bool IsNewerVersionText(const std::string& a, const std::string& b);
// The key's value; empty when the key is absent.
StdString MapValueOrEmpty(const std::map<StdString, StdString>& map, const StdString& key);
// Lines of "key=value" in GBK (the copy-data texts of other programs) into
// the map: lines end at a line feed, the key ends at the first "=", and a
// line without one or with an empty key is skipped. Neither side is trimmed.
// A key the map holds already, from this text or before, keeps its value.
void ParseKeyValueLines(const std::string& gbk, std::map<StdString, StdString>& map);

// Numbers and time.
int StrToInt(const std::string& s);
int64_t StringToInt64(const char* s);
std::string IntToStr(int v);
std::string UInt64ToString(uint64_t v);
std::string UInt64ToStr(uint64_t v);
std::string FormatDate(int64_t t);
StdString GetTimeMillisText();
// A decimal number from 0 to bound - 1.
std::string RandomNumberText(unsigned bound = 10000);

// XML document model.
std::string GetXmlNodeValue(const TiXmlNode* node);
// The attribute's value; empty when it or the element is missing.
std::string GetXmlAttribute(const TiXmlElement* el, const char* name);
std::string GetXmlAttribute(const TiXmlElement* el, const std::string& name);
void FindXmlElementsByAttr(std::vector<TiXmlElement*>& result, TiXmlNode* node, const std::string& tag,
                           const std::string& attr, const std::string& value);
void FindXmlElementsByAttrIgnoreCase(std::vector<TiXmlElement*>& result, TiXmlNode* node, const std::string& tag,
                                     const std::string& attr, const std::string& value);

// Page parameters: kept per thread, so that one connection's topic page
// never reads another's values; the connection loop clears them before each
// request.
void SetPageParamGbk(const StdString& key, const std::string& value);
void SetPageParam(const StdString& key, const StdString& value);
std::string GetPageParamGbk(const StdString& key);
StdString GetPageParam(const StdString& key);
void ClearPageParams();

// The upgrade query cache, one for the process: the installed libraries
// that are not distinct (copies, never changed once in the set) and the
// search slot whose reply analysis last filled it. The online searches and
// the upgrade decisions use it from several threads: the set and the name
// are each replaced whole and copied out whole, as one step under the
// cache's lock.
class LibraryDTO;
class UpgradeQueryCache {
public:
    typedef std::vector<std::shared_ptr<const LibraryDTO>> LibrarySet;

    void SetLibraries(const LibrarySet& libraries);
    LibrarySet GetLibraries() const;
    void SetSlotName(const StdString& name);
    StdString GetSlotName() const;

private:
    mutable std::mutex m_lock;
    LibrarySet m_libraries;
    StdString m_slotName;
};
UpgradeQueryCache& GetUpgradeQueryCache();
