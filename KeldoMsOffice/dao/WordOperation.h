// A Word document (or an HTML page, opened as a Writer document) saved as
// an HTML view ("html"), PDF ("pdf") or Word 97 ("doc").
#pragma once

#include <string>

class WordOperation {
public:
    // False (logged) when the type is none of the three or the save fails.
    static bool SaveAs(const std::string& path, const std::string& output, const std::string& type);
};
