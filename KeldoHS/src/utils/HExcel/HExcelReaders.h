// The readers and the writer of HExcel, its only caller. Each fills or
// writes one sheet and raises HExcelException with the cause; a reader's
// sheet is dropped by the caller when it raises.
#pragma once

#include <cstddef>
#include <string>

class HExcelSheet;

namespace hexcel {

// Imports are files users upload: larger files are refused.
constexpr size_t kMaxFileSize = 64u << 20;
// Bounds on what an .xlsx unpacks to: each entry, and all entries read.
constexpr size_t kMaxEntrySize = 256u << 20;
constexpr size_t kMaxUnpackedSize = 512u << 20;
// The longest comma-separated record: 19 columns of 32,767 characters of
// three bytes each fit well inside it.
constexpr size_t kMaxCsvRecord = 4u << 20;

// How long the binary workbook's reader may take.
constexpr int kXlsReadSeconds = 60;

// Paths are narrow system text.
void ReadXlsx(const std::string& path, HExcelSheet& sheet);
void ReadXls(const std::string& path, HExcelSheet& sheet);
// The file's bytes (read by the caller).
void ReadCsv(const std::string& bytes, HExcelSheet& sheet);
void WriteXlsx(const HExcelSheet& sheet, const std::string& path);

}  // namespace hexcel
