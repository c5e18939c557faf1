// The store's threads under load: tasks given and cancelled from two
// threads while the check thread follows failing downloads and the worker
// installs and removes, the notify window reading the items as each
// notification comes; refreshes from the catalogue double while a window
// thread looks items up and gives tasks, downloads are cancelled and
// built-in downloads run; a restore while the worker runs tasks. Run under
// ThreadSanitizer with its lock-order check: the queue, download,
// processing, list and item locks are always taken in one order.
#include <atomic>
#include <thread>

#include "utils/DownloadUtils.h"
#include "vell/PluginCatalogueFixture.h"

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

class CatalogueConcurrencyTest : public PluginCatalogueTest {};

TEST_F(CatalogueConcurrencyTest, RefreshesAndARestoreWhileWindowsTasksAndBuiltInDownloadsRun) {
    // Plug-ins with packages to fetch, slowly, and two built-in plug-ins.
    std::string plugins;
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "com.tool" + std::to_string(i);
        packages.Shortcut(id + ".zip", "t" + std::to_string(i), id + ".xml", "1.0");
        plugins += std::string(plugins.empty() ? "" : ", ") + "{\"file\": \"" + id + ".zip\", \"plugins\": [{\"id\": \"" +
                   id + "\", \"itemtabid\": \"2\", \"version\": \"1.0\"}]}";
        ids.push_back(id);
    }
    const std::string xpdfId = CPluginStatusDao::BuiltInId(CPluginStatusDao::kBuiltInXpdf);
    const std::string massId = CPluginStatusDao::BuiltInId(CPluginStatusDao::kBuiltInMassData);
    packages.Make("xpdf.zip", {{"plugin_xpdf/xpdf/PlugInConfig.xml", "<plugin id=\"" + xpdfId + "\" version=\"2\"/>"}});
    packages.Make("mass.zip", {{"plugin_mass/mass/PlugInConfig.xml", "<plugin id=\"" + massId + "\" version=\"2\"/>"}});
    Model("{" + Seed("zh_cn", "V1", "{\"list\": \"files.xml\", \"download\": true}, {\"list\": \"tools.xml\"}") +
          ", \"lists\": {\"files.xml\": {\"files\": [{\"id\": \"" + xpdfId +
          "\", \"name\": \"xpdf\", \"path\": \"p\", \"file\": \"xpdf.zip\", \"version\": \"2\"}, {\"id\": \"" + massId +
          "\", \"name\": \"mass\", \"path\": \"p\", \"file\": \"mass.zip\", \"version\": \"2\"}]}, \"tools.xml\": "
          "{\"packages\": [" + plugins + "]}}}");
    RecordingWindow manager{u"PLUGIN_MANAGER_CATALOGUE_THREADS", u"manager"};
    CPluginStatusDao* s = store.get();
    std::atomic<int> reads{0};
    manager.SetNote([s, &reads](const plat::WindowMessage& m) {
        // The window redraws the item it was told of, from a copy.
        if (!m.copyData) return std::string();
        if (PluginItem* item = s->FindItem(m.data)) {
            if (!item->GetStatusText().empty()) ++reads;
            s->IsPluginHidden(m.data);
        }
        return std::string();
    });
    store->SetNotifyWindow(manager.Handle());
    store->SetPluginManagerWindow(manager.Handle());
    Start();
    ASSERT_TRUE(store->GetPluginData());
    Put("restore/icons.xml", "<root><shortcut id=\"com.tool4\"/><shortcut id=\"com.tool5\"/></root>");

    std::atomic<bool> done{false};
    std::thread window([&] {
        while (!done) {
            for (const std::string& id : ids) {
                store->OperateFromWindow(id);  // adds, cancels or deletes as the item stands
                if (PluginItem* item = store->FindItem(id)) item->GetInfo();
                store->HasItems();
            }
        }
    });
    std::thread canceller([&] {
        while (!done)
            for (const std::string& id : ids) {
                store->DoTask(id, 0, false);
                store->CancelTask(id);
            }
    });
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(Eventually([&] { return store->StartRefresh(); }, 120000));
        if (round == 1) store->RevertDesktopIcons(Path("restore/icons.xml"));
        ASSERT_TRUE(Eventually([&] { return !store->IsRefreshing(); }, 120000));
    }
    ASSERT_TRUE(main.WaitFor("post 1580")) << log.Text();
    done = true;
    window.join();
    canceller.join();
    ASSERT_TRUE(Eventually([&] {
        return !store->IsBuiltInDownloading(CPluginStatusDao::kBuiltInXpdf) &&
               !store->IsBuiltInDownloading(CPluginStatusDao::kBuiltInMassData);
    }, 120000));
    store->Release();
    EXPECT_TRUE(store->IsBuiltInDownloaded(CPluginStatusDao::kBuiltInXpdf)) << log.Text();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(manager.Count("post 1225 1"), 4u);
    EXPECT_EQ(manager.Count("post 1225 0"), 4u);
    // The list saved last loads.
    auto reader = MakeStore();
    reader->LoadFile();
    EXPECT_FALSE(log.Contains("Upgrade: cannot load"));
}

}  // namespace plugin_store_concurrency_test
