// keldomsg: another program, reaching a window through its endpoint; its
// output without the line end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GuiHarness.h"

inline std::string Keldomsg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KELDO_BIN_DIR "/keldomsg"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_TRUE(guitest::RunTool(argv, &out));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
