// A process saving the local list in a loop is killed at spread moments:
// the list it leaves always loads, and holds the old or the new entries.
#include "support/KillLoop.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_list_kill_test {

using namespace plugintest;

std::vector<PluginInfo> Entries(const std::string& prefix, int count) {
    std::vector<PluginInfo> entries;
    for (int i = 0; i < count; ++i) {
        PluginInfo info = Plugin(prefix + std::to_string(1000 + i));
        info.description = std::string(200, 'd');  // long enough that a kill falls inside a write
        entries.push_back(info);
    }
    return entries;
}

std::vector<std::string> Ids(const std::vector<PluginInfo>& entries) {
    std::vector<std::string> ids;
    for (const PluginInfo& info : entries) ids.push_back(info.id);
    return ids;
}

class PluginListKillTest : public PluginStoreTest {};

TEST_F(PluginListKillTest, AKilledSaveLeavesTheOldOrTheNewList) {
    const std::vector<PluginInfo> oldList = Entries("com.old.", 300), newList = Entries("com.new.", 250);
    const std::string path = Path("userdata/pluginmanager.xml");
    size_t sawOld = 0, sawNew = 0;
    for (int delayUs : {0, 300, 1000, 2500, 5000, 10000, 20000, 40000}) {
        auto store = MakeStore();
        bool next = false;
        KillLoopAfterFirstPass(delayUs, [&] {
            PluginStoreTestEntry::SetLocalEntries(*store, next ? newList : oldList);
            next = !next;
            store->SaveFile();
        });
        auto reader = MakeStore();
        reader->LoadFile();
        ASSERT_FALSE(log.Contains("Upgrade: cannot load")) << delayUs;
        const std::vector<std::string> ids = PluginStoreTestEntry::LocalIds(*reader);
        const bool isOld = ids == Ids(oldList), isNew = ids == Ids(newList);
        EXPECT_TRUE(isOld || isNew) << delayUs << ": " << ids.size() << " entries";
        sawOld += isOld;
        sawNew += isNew;
    }
    EXPECT_EQ(sawOld + sawNew, 8u);
}

}  // namespace plugin_list_kill_test
