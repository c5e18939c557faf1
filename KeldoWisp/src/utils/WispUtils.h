// Small functions many of KeldoWisp's windows and stores use: a processor
// load meter, a comparison of two files, a write test of a folder, look-ups
// in wide key/value maps, the shell's open call with wide texts, a
// lower-case copy and a file name's extension.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

// The processor load between two calls, from /proc/stat: idle and iowait
// count as idle, the sum of the other fields and idle as the total.
class CpuUsageMeter {
public:
    // Takes the first sample.
    CpuUsageMeter();
    // Percent since the previous call; 0 when it cannot be measured (the
    // previous sample is then kept) or no time passed.
    int GetUsage();

    // The idle and total ticks of a /proc/stat "cpu" line; false when the
    // text has none.
    static bool ParseStat(const std::string& statText, uint64_t* idle, uint64_t* total);

private:
    bool Sample(uint64_t* idle, uint64_t* total) const;

    std::mutex m_lock;
    uint64_t m_idle = 0;
    uint64_t m_total = 0;
};

// Both files exist and hold the same bytes.
bool IsSameFileContent(const std::string& a, const std::string& b);
// True when a test folder cannot be made in the folder (it is removed
// again when it could).
bool IsReadOnlyFolder(const std::string& folder);
// "key=value" lines (split at "\n", the key up to the first "=") into the
// map; lines without "=" or with an empty key are skipped, a repeated key
// keeps its first value. KeldoWisp's narrow texts are UTF-8, so copy-data
// lines are read as wide text.
void ParseKeyValueLinesW(const StdString& text, std::map<StdString, StdString>& map);
StdString LookupKeyValueW(const std::map<StdString, StdString>& map, const StdString& key);
StdString LookupKeyValue(const std::map<StdString, StdString>& map, const std::string& key);
// ShellHandle's open of the path with the parameters; above 32 on success.
int ShellOpenFileW(const StdString& path, const StdString& params, int showCommand);
std::string ToLowerNarrow(const std::string& text);
// A record text (system text) for the windows' own markup: as an attribute
// value, XML-escaped; as element content, escaped once more, since the
// toolkit unescapes the entities of a text again after the XML parse. So a
// name or URL from outside adds no element or attribute and shows as it is.
StdString MarkupAttr(const std::string& text);
StdString MarkupText(const std::string& text);
// The work area of the primary monitor (the task bar's side of the desktop
// here); false when no monitor can be read.
bool GetPrimaryWorkArea(gui::Rect* work);
// After the last "." of the path's last part, in ASCII lower case; empty
// without one.
std::string LowerExtension(const std::string& path);
