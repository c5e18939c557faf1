// The wide text of the system's narrow text, as tests hand it to the code.
// In a namespace of its own: a test takes it with a using-declaration.
#pragma once

#include <string>

#include "utils/core/StringConvert.h"

namespace test_text {

inline StdString W(const std::string& s) {
    return SysToWide(s);
}

}  // namespace test_text
