// The text extraction of one document: its text and its properties, by
// the document's extension. Office Open XML, HTML and plain text are read
// in this process; the old binary Office formats and PDF by outside tools
// run in the run's private folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "KeldoExtractText/src/GlobalFun.h"

// What one extractor found, before white space is collapsed.
struct ExtractedDocument {
    std::u16string text;
    // In the order found; the first value of a name is the one kept.
    std::vector<std::pair<std::u16string, std::u16string>> properties;
};

// The base of the extraction classes; no state of its own.
class BaseIFilter {
public:
    virtual ~BaseIFilter() = default;
};

class ApiIFilter : public BaseIFilter {
public:
    // runFolder: the run's private folder (with a trailing "/"), where the
    // outside tools work.
    explicit ApiIFilter(const std::string& runFolder) : m_runFolder(runFolder) {}

    // Whether the document's lower-cased extension has an extractor.
    virtual bool IsSupported(const std::string& path) const;
    // Replaces the text by the document's text and inserts its properties
    // (a name already in the map keeps its value); runs of white space
    // become one blank in both. False, logged, when the extraction failed.
    virtual bool Extract(const std::string& path, std::u16string& text, AttributeMap& attributes);

private:
    std::string m_runFolder;
};

namespace extract_text {

// Every run of white space becomes one blank (U+0020); nothing trimmed.
void CollapseWhitespace(std::u16string& text);
// The local time of seconds since 1970 UTC as "%d-%d-%d %d:%d" (year,
// month, day, hour, minute; no leading zeros).
std::u16string FormatFileTime(long long utcSeconds);
// Whether the file carries the rights-management server's address in its
// first 9216 bytes (NULs read as blanks); true when it cannot be opened.
bool IsRmsOfficeFile(const std::string& path);
// The address that marks a rights-managed Office document.
extern const char* const kRmsServerUrl;

}  // namespace extract_text
