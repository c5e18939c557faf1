// The helpers of KeldoExtractText: its own log writer, the writers of the
// two result files and small path tests.
#pragma once

#include <map>
#include <string>

// Property name to value, in code-unit order; the first value of a name
// stays.
typedef std::map<std::u16string, std::u16string> AttributeMap;

namespace extract_text {

// The log file every line goes to (argument 4 of the command line).
void SetLogPath(const std::string& path);
// One line "<time> [<level>] [<unit>] [<line>] <message>" with CR LF, in
// UTF-8, appended with one write; nothing before SetLogPath.
void WriteLog(int level, const char* unit, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
// The line's text without time, for the tests.
std::string FormatLogLine(const std::string& time, int level, const char* unit, int line, const std::string& message);

// Appends the text's UTF-16LE code units (no byte-order mark) to the file.
bool WriteTextToFile(const std::u16string& text, const std::string& path);
// Replaces the file by one "name=value" LF line per property, UTF-16LE.
bool WriteAttriToFile(const std::string& path, const AttributeMap& attributes);

// From the last "." of the file name, lower case; empty without one.
std::string GetLowerExtension(const std::string& path);
bool IsRegularFile(const std::string& path);

// A new private folder under the temporary folder (with a trailing "/"),
// empty on failure; removed with its tree by RemoveRunFolder.
std::string MakeRunFolder();
void RemoveRunFolder(const std::string& folder);

// The unit the readers of documents (filter, page, Office Open XML and
// external-tool readers) name in their log lines.
constexpr const char* kFilterLogUnit = "src/ApiIFilter";

}  // namespace extract_text

#define ETLOG_UNIT(unit, level, ...) extract_text::WriteLog((level), (unit), __LINE__, __VA_ARGS__)
#define ETLOG(level, ...) ETLOG_UNIT(extract_text::kFilterLogUnit, level, __VA_ARGS__)
