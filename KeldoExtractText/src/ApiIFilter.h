// The text extraction of one document: its text and its properties.
#pragma once

#include <string>

#include "KeldoExtractText/src/GlobalFun.h"

class ApiIFilter {
public:
    // Whether the document's type has an extractor.
    bool IsSupported(const std::string& path) const;
    // Appends the document's text and inserts its properties; false when
    // the extraction failed.
    bool Extract(const std::string& path, std::u16string& text, AttributeMap& attributes);
};

// Prepares a source that the extractors read only in another form; the
// source path may change to a file in the run's folder. False on failure.
bool PreProcessFile(std::string& source, const std::string& runFolder);
