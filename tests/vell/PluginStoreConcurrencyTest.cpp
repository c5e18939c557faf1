// The store's threads under load: tasks given and cancelled from two
// threads while the check thread follows failing downloads and the worker
// installs and removes, the notify window reading the items as each
// notification comes. Run under ThreadSanitizer with its lock-order check:
// the queue, download, processing, list and item locks are always taken in
// one order.
#include <atomic>
#include <thread>

#include "utils/DownloadUtils.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_store_concurrency_test {

using namespace plugintest;

class PluginStoreConcurrencyTest : public PluginStoreTest {};

TEST_F(PluginStoreConcurrencyTest, TasksFromTwoThreadsWhileBothThreadsOfTheStoreRun) {
    ASSERT_TRUE(DownloadUtils::InitLibFromDLL(KELDO_BIN_DIR "/"));
    auto store = MakeStore();
    std::atomic<int> readsDuringNotifications{0};
    RecordingWindow manager(u"PLUGIN_MANAGER_THREADS", u"manager");
    CPluginStatusDao* s = store.get();
    manager.SetNote([s, &readsDuringNotifications](const plat::WindowMessage& m) {
        // The window redraws the item it was told of, from a copy.
        if (PluginItem* item = s->FindItem(m.data)) {
            const std::string status = item->GetStatusText();
            s->GetHideValue(m.data, "hide");
            s->IsPluginHidden(m.data);
            if (!status.empty()) ++readsDuringNotifications;
        }
        return std::string();
    });
    RecordingWindow main(u"PLUGIN_MAIN_THREADS", u"main");
    store->SetNotifyWindow(manager.Handle());

    std::vector<std::string> installed, downloads;
    for (int i = 0; i < 8; ++i) {
        PluginInfo info = Plugin("com.local" + std::to_string(i));
        info.needdownload = false;
        PluginStoreTestEntry::AddCatalogueItem(*store, info);
        installed.push_back(info.id);
    }
    for (int i = 0; i < 3; ++i) {
        PluginInfo info = Plugin("com.remote" + std::to_string(i), "shared");
        // Nobody listens there: each download fails at once.
        info.url = "https://127.0.0.1:1/remote" + std::to_string(i) + ".zip";
        PluginStoreTestEntry::AddCatalogueItem(*store, info);
        downloads.push_back(info.id);
    }
    ASSERT_TRUE(store->Init(main.Handle()));

    constexpr int kRounds = 15;
    std::thread window([&] {
        for (int round = 0; round < kRounds; ++round)
            for (const std::string& id : installed) {
                store->OperateFromWindow(id);  // adds, deletes, cancels or waits as the item stands
                store->IsRestartPending(store->FindItem(id)->GetInfo());
            }
    });
    std::thread other([&] {
        for (int round = 0; round < kRounds; ++round)
            for (const std::string& id : downloads) {
                store->DoTask(id, 0, round % 2 == 0);
                if (round % 3 == 0) store->CancelTask(id);
                store->GetHideValue(installed[static_cast<size_t>(round) % installed.size()], "hide");
            }
    });
    window.join();
    other.join();
    auto idle = [&] {
        if (!PluginStoreTestEntry::Queue(*store).empty() || !PluginStoreTestEntry::Downloads(*store).empty())
            return false;
        for (const std::string& id : installed)
            if (store->FindItem(id)->GetTaskState() == 0 || store->FindItem(id)->GetTaskState() == 7) return false;
        return true;
    };
    ASSERT_TRUE(Eventually(idle, 180000)) << [&] {
        std::string state = "queue " + std::to_string(PluginStoreTestEntry::Queue(*store).size()) + ", downloads";
        for (const std::string& id : PluginStoreTestEntry::Downloads(*store)) state += " " + id;
        for (const std::string& id : installed) state += ", " + id + " " + store->FindItem(id)->GetStatusText();
        for (const std::string& id : downloads) state += ", " + id + " " + store->FindItem(id)->GetStatusText();
        std::string mine;
        for (const std::string& line : log.Lines())
            if (line.find("PluginStatusDao") != std::string::npos || line.find("ModuleTasks") != std::string::npos)
                mine += line + "\n";
        return state + "\n" + mine;
    }();
    store->Release();
    EXPECT_GT(manager.Count("copydata 1225 0 com.local"), 0u);
    EXPECT_GT(manager.Count("copydata 1225 0 com.remote"), 0u);
    EXPECT_GT(readsDuringNotifications.load(), 0);
    // The list the worker saved last loads, with each installed plug-in's
    // last state.
    auto reader = MakeStore();
    reader->LoadFile();
    for (const std::string& id : installed) {
        const auto local = PluginStoreTestEntry::Local(*reader, id);
        if (!local) continue;
        EXPECT_EQ(local->status, store->FindItem(id)->GetInfo().status) << id;
    }
    EXPECT_FALSE(log.Contains("Upgrade: cannot load"));
}

}  // namespace plugin_store_concurrency_test
