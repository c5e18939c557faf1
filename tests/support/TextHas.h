// Whether a text (a page, a log, a file) holds a part somewhere.
#pragma once

#include <string>

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
