// The installation's spelling dictionary as make root builds it, from a
// word list of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/ChildProcess.h"
#include "support/TempDir.h"

// Writes the words beside the zip and runs the build tool over them.
inline void BuildSpellDictZip(const std::string& words, const std::string& zip) {
    const std::string list = zip + ".words";
    WriteAll(list, words);
    std::string out;
    unsigned int code = 1;
    ASSERT_TRUE(plat::RunForOutput({std::string(KELDO_BIN_DIR) + "/spelldictbuild", list, zip}, 60000, &out, &code));
    std::remove(list.c_str());
    ASSERT_EQ(code, 0u) << out;
}
