// The one sheet an HExcel holds: cells by row, each with its kind, its value
// and the index of its format. Texts live in one pool so that a shared
// string read once serves every cell that names it; a cell costs 24 bytes,
// so the largest import the readers admit stays in bounds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "utils/HExcel/HExcelCell.h"

// A cell's format: the text number format "@", and its font (an empty name
// and size 0 are the sheet's default font).
struct HExcelFormat {
    bool textFormat = false;
    std::u16string fontName;
    double fontSize = 0;
    bool bold = false;

    bool operator<(const HExcelFormat& o) const {
        return std::tie(textFormat, fontName, fontSize, bold) < std::tie(o.textFormat, o.fontName, o.fontSize, o.bold);
    }
};

class HExcelSheet {
public:
    static constexpr long kMaxRows = 1048576;
    static constexpr long kMaxColumns = 16384;
    // The most characters (UTF-16 units) a cell holds.
    static constexpr size_t kMaxTextLength = 32767;

    struct Cell {
        double number = 0;
        uint32_t text = 0;  // index into the pool for texts and errors
        uint16_t column = 0;
        uint16_t format = 0;
        HExcelCell::Kind kind = HExcelCell::kEmpty;
        bool ownText = false;  // the pool entry is this cell's alone
    };
    using Row = std::vector<Cell>;  // sorted by column

    HExcelSheet();

    // Cuts a text to kMaxTextLength, never inside a surrogate pair; true
    // when it was longer.
    static bool CutText(std::u16string& text);

    static bool InRange(long row, long column) {
        return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
    }

    // The cell at a place inside the range, made empty when missing.
    Cell& Put(long row, long column);
    const Cell* Find(long row, long column) const;
    HExcelCell Get(long row, long column) const;

    // A text into the pool, shared by the cells given its index.
    uint32_t AddText(std::u16string text);
    const std::u16string& Text(uint32_t index) const { return m_texts[index]; }
    size_t TextCount() const { return m_texts.size(); }
    // The cell becomes a text (or an error) of its own.
    void SetText(Cell& cell, HExcelCell::Kind kind, std::u16string text);
    void SetSharedText(Cell& cell, uint32_t index);
    // No value any more; the format stays.
    void Clear(Cell& cell);

    // The index of the format (added when new); false past the number of
    // formats a workbook holds.
    bool FindFormat(const HExcelFormat& format, uint16_t& index);
    const HExcelFormat& Format(uint16_t index) const { return m_formats[index]; }
    size_t FormatCount() const { return m_formats.size(); }

    // The highest row holding a cell; 1 for an empty sheet.
    long LastRow() const { return m_rows.empty() ? 1 : static_cast<long>(m_rows.rbegin()->first); }
    const std::map<uint32_t, Row>& Rows() const { return m_rows; }

private:
    std::map<uint32_t, Row> m_rows;
    std::vector<std::u16string> m_texts;
    std::vector<HExcelFormat> m_formats;
    std::map<HExcelFormat, uint16_t> m_formatIndex;
};
