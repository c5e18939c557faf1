// Task states of an item, the status text the manager's button shows, and
// what the button's status text asks of the task engine.
#include "vell/PluginStoreFixture.h"

namespace plugin_states_test {

using namespace plugintest;

class PluginStatesTest : public PluginStoreTest {};

TEST_F(PluginStatesTest, CodesGiveTheirStatesAndEveryCallIsToldToTheNotifyWindow) {
    RecordingWindow manager(u"PLUGIN_MANAGER_TEST", u"manager");
    auto store = MakeStore();
    store->SetNotifyWindow(manager.Handle());
    PluginItem* item = PluginStoreTestEntry::AddCatalogueItem(*store, Plugin("com.a"));
    // The state read back is not simply the code passed in: 3 comes back as 6 and 9 as 8, while
    // the other codes here are kept. State 0 reads as "downloading" and 7 as "doingtask"; the rest
    // fall back to "noadd", the status the item was made with.
    struct Row {
        int code;
        int state;
        const char* status;
    } rows[] = {{0, 0, "downloading"}, {7, 7, "doingtask"}, {4, 4, "noadd"}, {0, 0, "downloading"},
                {5, 5, "noadd"},       {3, 6, "noadd"},     {8, 8, "noadd"}, {9, 8, "noadd"}};
    // The window's record is not cleared between rows, so the expected count is the running total,
    // ending at 8. Code 0 appears twice and must be told both times.
    size_t calls = 0;
    for (const Row& row : rows) {
        item->SetTaskState(row.code);
        ++calls;
        EXPECT_EQ(item->GetTaskState(), row.state) << row.code;
        EXPECT_EQ(item->GetStatusText(), row.status) << row.code;
        // Sent: it is there when the call returns.
        EXPECT_EQ(manager.Count("copydata 1225 0 com.a"), calls) << row.code;
    }
    item->SetHidden(false);
    EXPECT_EQ(item->GetStatusText(), "added");
    EXPECT_FALSE(item->GetInfo().hide);
    item->SetHidden(true);
    EXPECT_EQ(item->GetInfo().status, "noadd");
    item->SetInstalled("desktop/sysconfig/a.xml");
    EXPECT_FALSE(item->GetInfo().needdownload);
    EXPECT_EQ(item->GetInfo().path, "desktop/sysconfig/a.xml");
    // Without a notify window nothing is sent.
    store->SetNotifyWindow(0);
    // The state is still set here, but the count must stay at the 8 calls made while the window
    // was known.
    item->SetTaskState(4);
    EXPECT_EQ(manager.Count("copydata"), calls);
}

TEST_F(PluginStatesTest, TheButtonsStatusTextChoosesTheTask) {
    // Nothing to download, so every task waits in the queue (no worker runs).
    struct Row {
        const char* status;
        // False means the text asks for no task, so OperatePlugin returns false and both "" and
        // "doingtask" leave the queue empty.
        bool given;
        int type;  // -1: a download instead of a queued task
    } rows[] = {
        {"noadd", true, 0},       {"added", true, 1}, {"upgreade", true, -1},
        {"downloading", true, 1}, {"", false, 0},     {"doingtask", false, 0},
    };
    for (const Row& row : rows) {
        // A new store for each row keeps a task queued by one text from showing up in the next
        // row's queue.
        auto store = MakeStore();
        PluginInfo info = Plugin("com.b");
        info.needdownload = false;
        info.url = "https://127.0.0.1:1/none.zip";
        PluginStoreTestEntry::AddCatalogueItem(*store, info);
        // The text passed in decides, not the item's own status: the item is "noadd" in each row,
        // yet "added" still queues a task of type 1.
        EXPECT_EQ(store->OperatePlugin(row.status, "com.b", false), row.given) << row.status;
        const auto queue = PluginStoreTestEntry::Queue(*store);
        if (!row.given) {
            EXPECT_TRUE(queue.empty()) << row.status;
        } else if (row.type < 0) {
            EXPECT_TRUE(queue.empty()) << row.status;
            EXPECT_EQ(PluginStoreTestEntry::Downloads(*store), std::vector<std::string>{"com.b"}) << row.status;
        } else {
            ASSERT_EQ(queue.size(), 1u) << row.status;
            EXPECT_EQ(queue[0].type, row.type) << row.status;
            EXPECT_EQ(queue[0].fileName, "");
            // Queuing alone turns the item's text to "downloading", even though this item has
            // nothing to download.
            EXPECT_EQ(store->FindItem("com.b")->GetStatusText(), "downloading") << row.status;
        }
        store->CancelAllTasks();
    }
    auto store = MakeStore();
    EXPECT_FALSE(store->DoTask("not.in.catalogue", 0, false));
}

TEST_F(PluginStatesTest, OnlyHttpsPackagesAreFetched) {
    auto store = MakeStore();
    PluginInfo info = Plugin("com.c");
    info.url = "http://127.0.0.1:1/p.zip";
    PluginItem* item = PluginStoreTestEntry::AddCatalogueItem(*store, info);
    // A refused address does not make DoTask return false. The refusal shows on the item instead,
    // as state 5 with an error text, and no download is listed.
    EXPECT_TRUE(store->DoTask("com.c", 0, true));
    EXPECT_TRUE(PluginStoreTestEntry::Downloads(*store).empty());
    EXPECT_EQ(item->GetTaskState(), 5);
    EXPECT_EQ(item->GetInfo().errodescription, TextOf(u"DlgSkinSetting.err.fileisnotexists"));
    // The task was given with true as its last argument, and the refusal must still leave the id
    // not restart-bound.
    EXPECT_FALSE(PluginStoreTestEntry::IsRestartBound(*store, "com.c"));
    EXPECT_TRUE(log.Contains("CPluginStatusDao::download url refused, not https: [http://127.0.0.1:1/p.zip]"));
}

TEST_F(PluginStatesTest, CancellingAQueuedTaskLeavesTheItemIdle) {
    auto store = MakeStore();
    PluginInfo info = Plugin("com.d", "md5-d", "added");
    PluginItem* item = PluginStoreTestEntry::AddCatalogueItem(*store, info);
    // This must succeed before the rest makes sense: the waiting task puts the item in state 0,
    // and cancelling moves it to 6, where the text is again the record's own "added".
    ASSERT_TRUE(store->DoTask("com.d", 1, false));
    EXPECT_EQ(item->GetTaskState(), 0);
    EXPECT_TRUE(store->CancelTask("com.d"));
    EXPECT_TRUE(PluginStoreTestEntry::Queue(*store).empty());
    EXPECT_EQ(item->GetTaskState(), 6);
    EXPECT_EQ(item->GetStatusText(), "added");
}

}  // namespace plugin_states_test
