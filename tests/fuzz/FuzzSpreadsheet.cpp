// libFuzzer target for the three readers of the spreadsheet layer. The first
// byte picks the form: bit 0 clear, the rest is a whole file (a zip goes to
// the .xlsx reader, the compound-document signature to the .xls reader,
// anything else to the comma-separated reader); bit 0 set, the rest is the
// shared strings, the styles, the worksheet and the workbook of an .xlsx,
// split at "\n--\n", packed here so that the fuzzer reaches the XML
// handlers past the zip layer. Bit 1 saves a sheet that was read and
// reads it back. Every refusal must be an HExcelException.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/XlsxParts.h"
#include "utils/HExcel/HExcel.h"
#include "utils/core/StringConvert.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-spreadsheet-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) abort();
        return std::string(made) + "/";
    }();
    return folder;
}

std::vector<std::string> Split(const std::string& text, const std::string& at) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find(at, start)) != std::string::npos; start = p + at.size())
        out.push_back(text.substr(start, p - start));
    out.push_back(text.substr(start));
    return out;
}

void Touch(HExcel& excel) {
    const long last = excel.GetLastRow();
    for (long r = 1; r <= last && r <= 40; ++r)
        for (long c = 1; c <= 20; ++c) excel.GetCellValue(r, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = Folder() + "input";
    if (flags & 1) {
        XlsxParts parts;
        std::vector<std::string> pieces = Split(rest, "\n--\n");
        pieces.resize(4);
        parts.sharedStrings = pieces[0];
        parts.styles = pieces[1];
        parts.sheet = pieces[2].empty() ? XlsxParts::Sheet("") : pieces[2];
        if (!pieces[3].empty()) parts.workbook = pieces[3];
        if (!parts.Write(path)) return 0;
    } else {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << rest;
    }

    HExcel excel;
    try {
        excel.OpenWorkbook(SysToWide(path));
    } catch (const HExcelException&) {
        return 0;
    }
    Touch(excel);
    if (flags & 2) {
        // Saving may refuse (a text whose escaped form is too long); what
        // was saved must read back with every value but the numbers (which
        // the writer keeps to 16 digits) the same.
        const std::string saved = Folder() + "saved.xlsx";
        try {
            excel.SaveAs(SysToWide(saved));
        } catch (const HExcelException&) {
            return 0;
        }
        HExcel again;
        again.OpenWorkbook(SysToWide(saved));
        const long last = excel.GetLastRow();
        for (long r = 1; r <= last && r <= 40; ++r)
            for (long c = 1; c <= 20; ++c)
                if (excel.GetCell(r, c).GetKind() != HExcelCell::kNumber &&
                    excel.GetCellValue(r, c) != again.GetCellValue(r, c))
                    abort();
    }
    return 0;
}
