// The comma-separated reader (RFC 4180: quoted fields may hold commas,
// doubled quotes and line breaks). UTF-8 with or without byte-order mark,
// else GBK; every field is a text cell, nothing is read as a number or a
// date. A record is bounded, and binary data is refused.
#include <string>

#include "utils/HExcel/HExcelException.h"
#include "utils/HExcel/HExcelReaders.h"
#include "utils/HExcel/HExcelSheet.h"
#include "utils/core/StringConvert.h"

namespace hexcel {

namespace {

// Code page 936: single bytes up to 0x80, or a lead byte 0x81-0xFE with a
// trail byte 0x40-0xFE other than 0x7F.
bool IsGbkText(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b <= 0x80) continue;
        if (b == 0xFF || i + 1 >= s.size()) return false;
        unsigned char t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

}  // namespace

void ReadCsv(const std::string& bytes, HExcelSheet& sheet) {
    if (bytes.find('\0') != std::string::npos)
        HExcelException::Raise("not a workbook or comma-separated text: the file holds binary data");
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const bool utf8 = pos == 3 || IsUtf8Text(bytes);
    if (!utf8 && !IsGbkText(bytes, pos))
        HExcelException::Raise("not a workbook or comma-separated text: the file is neither UTF-8 nor GBK text");

    const size_t n = bytes.size();
    long row = 0, line = 1;
    std::string field;
    while (pos < n) {
        if (++row > HExcelSheet::kMaxRows)
            HExcelException::Raise("line " + std::to_string(line) + " is past the last row of a sheet");
        const size_t limit = pos + kMaxCsvRecord;
        const long firstLine = line;
        auto tooLong = [&] {
            HExcelException::Raise("line " + std::to_string(firstLine) + " is longer than " +
                                   std::to_string(kMaxCsvRecord >> 20) + " MiB");
        };
        long column = 0;
        bool recordEnds = false;
        while (!recordEnds) {
            field.clear();
            if (pos < n && bytes[pos] == '"') {
                // Quoted: up to the lone closing quote; what follows it up to
                // the separator is kept as it stands.
                for (++pos;; ++pos) {
                    if (pos >= limit) tooLong();
                    if (pos >= n) break;
                    char c = bytes[pos];
                    if (c == '"') {
                        if (pos + 1 < n && bytes[pos + 1] == '"') {
                            field.push_back('"');
                            ++pos;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    if (c == '\n') ++line;
                    field.push_back(c);
                }
            }
            for (; pos < n && bytes[pos] != ',' && bytes[pos] != '\r' && bytes[pos] != '\n'; ++pos) {
                if (pos >= limit) tooLong();
                field.push_back(bytes[pos]);
            }
            if (++column > HExcelSheet::kMaxColumns)
                HExcelException::Raise("line " + std::to_string(firstLine) +
                                       " has more fields than a sheet has columns");
            if (!field.empty()) {
                std::u16string text = utf8 ? Utf8ToWString(field) : GbkToWString(field);
                HExcelSheet::CutText(text);
                sheet.SetText(sheet.Put(row, column), HExcelCell::kText, std::move(text));
            }
            if (pos >= n) break;
            char sep = bytes[pos++];
            if (sep == ',') continue;
            if (sep == '\r' && pos < n && bytes[pos] == '\n') ++pos;
            ++line;
            recordEnds = true;
        }
    }
}

}  // namespace hexcel
