// The desktop's feature-use reports reach the real KeldoHS, which keeps
// them in its usage statistics.
#include "KeldoMiniDesktop/src/utils/DeskFeatureLog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace {

// The records of the server's usage log (after its date line).
std::vector<std::string> UsageRecords(const std::string& serverRoot) {
    std::vector<std::string> lines = CrLfLines(ReadAll(serverRoot + "log/feature_newtemp.log"));
    // Erasing begin() of an empty vector is undefined, so a log without lines simply gives no
    // records.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// Reads the log afresh on each call, so it can serve as the condition of a polling wait. Callers
// end the prefix with a tab, so that a longer field beginning with the same text does not match.
bool HasRecord(const std::string& serverRoot, const std::string& prefix) {
    for (const std::string& line : UsageRecords(serverRoot))
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(DeskFeatureLog, ItemEventsOfTheTableReachTheServersUsageStatistics) {
    server_test::ServerFixture server;
    const int port = server.StartServing();
    ASSERT_GT(port, 0) << server.Log();
    TempDir desktop;
    std::filesystem::create_directories(desktop / "appearance");
    // The spaces around 77 and notes must not survive: the record expected below is plain "notes".
    // Entry 12 puts an ampersand, a space and UTF-8 bytes into a module's text.
    WriteAll(desktop / "appearance/deskfeaturelog.ini",
             "# id=module\n90003=maintainKit\n 77 = notes \n12=a&b c\xE7\x8E\x8B\n");
    DeskFeatureLog log;
    log.Init(desktop.Slash(), "127.0.0.1", port);

    EXPECT_TRUE(log.SendItemEvent(90003, u"desktop"));
    ASSERT_TRUE(Eventually([&] { return HasRecord(server.Root(), "maintainKit\tdesktop\t"); })) << server.Log();
    EXPECT_FALSE(log.SendItemEvent(90004, u"desktop")) << "an id the table lacks";
    EXPECT_TRUE(log.SendItemEvent(77, u"shortcut"));
    // A module's text stays one parameter, whatever it holds.
    EXPECT_TRUE(log.SendItemEvent(12, u"x&module=forged"));
    EXPECT_TRUE(log.SendEvent(u"switchUser", u"desktop"));
    // The last event sent is awaited before the whole list is compared.
    ASSERT_TRUE(Eventually([&] { return HasRecord(server.Root(), "switchUser\tdesktop\t"); })) << server.Log();
    // The records from the first event on (the server keeps its own too).
    std::vector<std::string> modules;
    for (const std::string& line : UsageRecords(server.Root())) {
        // Skips lines only until the first maintainKit record; from then on every line counts, so
        // an extra record, such as one for the refused id 90004, would fail the comparison.
        if (modules.empty() && line.rfind("maintainKit\t", 0) != 0) continue;
        // Cuts at the second tab, keeping the first two fields; a line with fewer than two tabs
        // stays whole.
        modules.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    }
    EXPECT_EQ(modules, (std::vector<std::string>{"maintainKit\tdesktop", "notes\tshortcut",
                                                 "a&b c\xE7\x8E\x8B\tx&module=forged", "switchUser\tdesktop"}));
}

TEST(DeskFeatureLog, WithoutTableOrServerNothingStops) {
    TempDir desktop;
    DeskFeatureLog log;
    log.Init(desktop.Slash(), "127.0.0.1", FreePort());
    EXPECT_FALSE(log.SendItemEvent(90003, u"desktop")) << "no table: no item event";
    std::filesystem::create_directories(desktop / "appearance");
    WriteAll(desktop / "appearance/deskfeaturelog.ini", "90003=maintainKit\n");
    log.Init(desktop.Slash(), "127.0.0.1", FreePort());
    // True therefore doesn't mean that the event was delivered.
    EXPECT_TRUE(log.SendItemEvent(90003, u"desktop")) << "no server listening: the call returns";
    EXPECT_TRUE(log.SendEvent(u"switchUser", u"desktop"));
}
