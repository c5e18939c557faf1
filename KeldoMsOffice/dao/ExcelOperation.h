// A workbook saved as an HTML view ("html"), as Excel 97 ("xls"), or in
// its own format for any other type.
#pragma once

#include <string>

class ExcelOperation {
public:
    static bool SaveAs(const std::string& path, const std::string& output, const std::string& type);
};
