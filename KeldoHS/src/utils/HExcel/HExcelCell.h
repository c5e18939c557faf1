// One cell as the caller gets it from HExcel::GetCell: a copy that the
// caller owns; nothing to release.
#pragma once

#include <cstdint>

#include "utils/core/StdString.h"

class HExcelCell {
public:
    enum Kind : uint8_t { kEmpty, kText, kNumber, kDate, kBoolean, kError };

    HExcelCell() = default;
    HExcelCell(Kind kind, const StdString& text, double number) : m_kind(kind), m_text(text), m_number(number) {}

    Kind GetKind() const { return m_kind; }
    // The value as the import reads it: a text unchanged, a date as
    // "2026-03-02 13:05:00", a number with up to 15 significant digits,
    // "TRUE"/"FALSE", an error's own text, "" for an empty cell.
    StdString GetValue() const;
    // Numbers; booleans as 0 or 1; dates as seconds since 1899-12-30.
    double GetNumber() const { return m_number; }

private:
    Kind m_kind = kEmpty;
    StdString m_text;
    double m_number = 0;
};
