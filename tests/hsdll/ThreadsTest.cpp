// The server's two threads in the settings library at once, as the server
// runs them: its plug-in loader calls InitResource while its download
// settings call InitResource and GetInfor on another thread, and the times
// are saved on a third. Nothing races (the ThreadSanitizer pass runs this),
// every text is whole, and every file read back from outside is whole.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HSDllLibrary.h"

using hsdlltest::Home;
using hsdlltest::Library;
using hsdlltest::UserXml;

namespace {

TEST(HSDllThreads, InitResourceGetInforAndTheTimesAtOnce) {
    Home home;
    WriteAll(home.UserFile(), UserXml("bflag=\"1\" nPushLoop=\"24\""));
    Library lib;
    ASSERT_TRUE(lib.HasAll());
    lib.InitResource(home.Slash().c_str());
    constexpr int kRounds = 200;
    std::atomic<bool> bad{false};
    std::atomic<int> done{0};
    const std::string expected = "EnableLibraryUpgradeFlag=1\nLibraryPushFrequency=24";

    std::thread loader([&] {
        for (int i = 0; i < kRounds; ++i) lib.InitResource(home.Slash().c_str());
        ++done;
    });
    std::thread settings([&] {
        for (int i = 0; i < kRounds; ++i) {
            lib.InitResource(home.Slash().c_str());
            if (lib.Infor() != expected) bad = true;
        }
        ++done;
    });
    std::thread times([&] {
        for (int i = 0; i < kRounds; ++i) lib.SaveUpgradeAndPushTime(std::to_string(i), std::to_string(i * 2));
        ++done;
    });
    // Another process's look at the file: always a whole document.
    int reads = 0;
    while (done < 3) {
        TiXmlDocument doc;
        if (!doc.LoadFile(home.UserFile().c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement() ||
            !doc.RootElement()->Attribute("bflag"))
            bad = true;
        ++reads;
    }
    loader.join();
    settings.join();
    times.join();
    EXPECT_FALSE(bad);
    EXPECT_GT(reads, 0);
    const std::string text = ReadAll(home.UserFile());
    EXPECT_NE(text.find("tmLastUpgradeTime=\"" + std::to_string(kRounds - 1) + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("tmLastPushTime=\"" + std::to_string((kRounds - 1) * 2) + "\""), std::string::npos);
    EXPECT_EQ(lib.PageNames(), std::vector<std::string>{hsdlltest::kPageName});
}

}  // namespace
