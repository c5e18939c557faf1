// The .xls reader: the first sheet through FreeXL, its date, date-time and
// time cells as dates. FreeXL's errors become the reader's refusals.
#include <freexl.h>

#include <string>

#include "utils/HExcel/HExcelDate.h"
#include "utils/HExcel/HExcelException.h"
#include "utils/HExcel/HExcelReaders.h"
#include "utils/HExcel/HExcelSheet.h"
#include "utils/core/StringConvert.h"

namespace hexcel {

namespace {

std::string FreeXlError(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
        case FREEXL_INSUFFICIENT_MEMORY: return "out of memory";
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "not a compound document";
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR: return "the file ends early";
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "the compound document is damaged";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "the compound document holds no workbook";
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        case FREEXL_ILLEGAL_RK_VALUE:
        case FREEXL_CRAFTED_FILE: return "the workbook's records are damaged";
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET: return "the workbook's texts cannot be read";
        default: break;
    }
    return "the workbook cannot be read";
}

[[noreturn]] void Refuse(const std::string& why, int code) {
    HExcelException::Raise(why + ": " + FreeXlError(code) + " (FreeXL error " + std::to_string(code) + ")");
}

class Handle {
public:
    ~Handle() {
        if (h) freexl_close(h);
    }
    const void* h = nullptr;
};

}  // namespace

void ReadXls(const std::string& path, HExcelSheet& sheet) {
    Handle book;
    int rc = freexl_open(path.c_str(), &book.h);
    if (rc != FREEXL_OK) Refuse("not a binary workbook", rc);
    unsigned int info = 0;
    if ((rc = freexl_get_info(book.h, FREEXL_BIFF_PASSWORD, &info)) != FREEXL_OK) Refuse("not a binary workbook", rc);
    if (info == FREEXL_BIFF_OBFUSCATED) HExcelException::Raise("the workbook is protected by a password");
    if ((rc = freexl_get_info(book.h, FREEXL_BIFF_SHEET_COUNT, &info)) != FREEXL_OK)
        Refuse("not a binary workbook", rc);
    if (info == 0) HExcelException::Raise("the workbook holds no sheet");
    if ((rc = freexl_select_active_worksheet(book.h, 0)) != FREEXL_OK) Refuse("the first sheet", rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(book.h, &rows, &columns)) != FREEXL_OK) Refuse("the first sheet", rc);
    if (rows > HExcelSheet::kMaxRows || columns > HExcelSheet::kMaxColumns)
        HExcelException::Raise("the first sheet is larger than a sheet may be");

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(book.h, r, c, &v)) != FREEXL_OK)
                Refuse("cell (" + std::to_string(r + 1) + "," + std::to_string(c + 1) + ")", rc);
            const long row = static_cast<long>(r) + 1, column = static_cast<long>(c) + 1;
            auto put = [&](HExcelCell::Kind kind, double number) {
                HExcelSheet::Cell& cell = sheet.Put(row, column);
                cell.kind = kind;
                cell.number = number;
            };
            int64_t seconds;
            switch (v.type) {
                case FREEXL_CELL_INT: put(HExcelCell::kNumber, v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: put(HExcelCell::kNumber, v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: {
                    std::u16string text = Utf8ToWString(v.value.text_value ? v.value.text_value : "");
                    HExcelSheet::CutText(text);
                    sheet.SetText(sheet.Put(row, column), HExcelCell::kText, std::move(text));
                    break;
                }
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (!v.value.text_value || !ParseDateText(v.value.text_value, seconds))
                        HExcelException::Raise("cell (" + std::to_string(row) + "," + std::to_string(column) +
                                               ") holds no date");
                    put(HExcelCell::kDate, static_cast<double>(seconds));
                    break;
                default: break;
            }
        }
    }
}

}  // namespace hexcel
