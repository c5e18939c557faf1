// The index worker as the server starts it: from an installation folder,
// with the verb and its folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ChildProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(KeldoIndexProcessorTest, EveryVerbFailsWithALogLineUntilItsJobsAreBuilt) {
    TempDir root;
    for (const char* file : {"KeldoIndexProcessor", "libkeldo_utils.so"})
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/" + file, root / file);
    struct Case {
        std::vector<std::string> args;
        std::string verb;
    } cases[] = {
        {{"UpdateIndex", root / "old", root / "index", root.Slash()}, "UpdateIndex"},
        {{"UpdateIndex", "a", "b", "c"}, "UpdateIndex"},
        {{"createnewnavi"}, "createnewnavi"},
        {{}, ""},
    };
    size_t lines = 0;
    for (const auto& c : cases) {
        std::vector<std::string> argv{root / "KeldoIndexProcessor"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        plat::ChildProcess worker;
        ASSERT_TRUE(worker.Start(argv));
        ASSERT_EQ(worker.Wait(30000), plat::WaitResult::kSignalled);
        unsigned int code = 0;
        ASSERT_TRUE(worker.GetExitCode(&code));
        EXPECT_EQ(code, 1u) << c.verb;
        std::vector<std::string> log = CrLfLines(ReadAll(root / "log/system.log"));
        ASSERT_EQ(log.size(), ++lines);
        EXPECT_NE(log.back().find("[Error] [KeldoIndexProcessor]"), std::string::npos) << log.back();
        EXPECT_NE(log.back().find("KeldoIndexProcessor: verb [" + c.verb + "] is not built yet, nothing done"),
                  std::string::npos)
            << log.back();
    }
    EXPECT_FALSE(fs::exists(root / "index"));
}
