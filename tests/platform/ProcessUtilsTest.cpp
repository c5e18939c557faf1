// Look-ups of the running program.
#include <gtest/gtest.h>

#include "platform/ProcessUtils.h"

TEST(ProcessUtilsTest, ProgramDirIsTheFolderOfTheRunningProgram) {
    std::string dir = plat::GetProgramDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(plat::GetProgramPath(), dir + "test_platform");
}
