/*
 * Maps the wanted type to an export filter for OfficeSaveAs, falling back to the workbook's own
 * extension. The type is compared exactly, so it has to arrive in lower case, as Run passes it.
 */
#include "KeldoMsOffice/dao/ExcelOperation.h"

#include "KeldoMsOffice/dao/OfficeSaveAs.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kExcelOperationSource = "KeldoMsOffice/dao/ExcelOperation";
}

bool ExcelOperation::SaveAs(const std::string& path, const std::string& output, const std::string& type) {
    if (output.empty()) return false;
    if (type == "html") return OfficeSaveAs::SaveView(path, output, "html:HTML (StarCalc)", std::string());
    if (type == "xls") return OfficeSaveAs::SaveFile(path, output, "xls:MS Excel 97", std::string());
    // Any other type: the workbook written again in the form it came in.
    StdString ext = HFile::GetFileExtFromUtf8(path);
    // "Book1.XLSX" gives "xlsx", which then serves as the format. Without an extension there is no
    // format to name, so the call fails.
    ext.ToLower();
    if (ext.IsEmpty()) {
        Log::Write(Log::kError, kExcelOperationSource, __LINE__, "excel save as failed! file name is %s", path.c_str());
        return false;
    }
    return OfficeSaveAs::SaveFile(path, output, SysText(ext), std::string());
}
