// Calendar arithmetic of the spreadsheet layer. A date cell holds whole
// seconds since 1899-12-30 00:00:00, the zero of the automation date type,
// so a time of day alone is a date on that day, as the automation gives it.
#pragma once

#include <cstdint>
#include <string>

struct HExcelDateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

namespace hexcel {

// The latest date a sheet holds: 9999-12-31 23:59:59.
constexpr int64_t kMaxDateSeconds = 2958466LL * 86400 - 1;

int64_t DateToSeconds(const HExcelDateParts& parts);
HExcelDateParts SecondsToDate(int64_t seconds);
// A stored day number (days and fractions) in the 1900 system, which
// counts the 29th of February 1900 that never was, or in the 1904 system;
// false when it is outside the dates a sheet holds.
bool SerialToSeconds(double serial, bool date1904, int64_t& seconds);
// The stored day number of the 1900 system for a date cell (the inverse of
// SerialToSeconds).
double SecondsToSerial(int64_t seconds);
// "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or "hh:mm:ss" (the forms the binary
// reader gives); false for anything else.
bool ParseDateText(const std::string& text, int64_t& seconds);

}  // namespace hexcel
