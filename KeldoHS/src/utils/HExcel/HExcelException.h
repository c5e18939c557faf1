// What every failing spreadsheet operation raises: a text naming the
// operation and the cause. The callers report GetText.
#pragma once

#include <exception>
#include <string>

#include "utils/core/StdString.h"

class HExcelException : public std::exception {
public:
    explicit HExcelException(const StdString& text);
    // Raises the UTF-8 text.
    [[noreturn]] static void Raise(const std::string& text);
    const StdString& GetText() const { return m_text; }
    // The text as UTF-8.
    const char* what() const noexcept override { return m_narrow.c_str(); }

private:
    StdString m_text;
    std::string m_narrow;
};
