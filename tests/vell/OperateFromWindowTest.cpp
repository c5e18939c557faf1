// The plug-in manager's operation button as one decision table: what is
// asked (text and caption of each prompt), what the answer does, and what
// the plug-in and the task engine are left with.
#include <sys/stat.h>

#include "support/ReadOnlyFolder.h"
#include "vell/PluginStoreFixture.h"

namespace operate_from_window_test {

using namespace plugintest;

// Presses the operation button by calling OperateFromWindow and compares the prompt, the start of
// the upgrade program, the post to the main window, the queued tasks, the downloads and the item's
// state with a table. A Row holds both the situation and the expected outcome; the fixture turns
// the situation into files and store settings and collects the outcome. The main window, the
// scripted dialog and the program folder serve all rows, so what one row leaves there is cleared
// or counted off before the next. Two further tests cover a read-only program folder, and unknown
// ids with DeleteAll.
class OperateFromWindowTest : public PluginStoreTest {
protected:
    void SetUp() override {
        PluginStoreTest::SetUp();
        // The upgrade program writes its arguments outside the program folder.
        WriteAll(Path("Upgrade"), "#!/bin/sh\necho \"$1\" >> '" + outside / "upgrade-args" + "'\n");
        // The script is started as a program, so it needs the execute bit. It appends its first
        // argument, which means that a second start adds to the file instead of replacing it.
        chmod(Path("Upgrade").c_str(), 0755);
    }
    void SetPendingUpdate(bool pending) {
        WriteAll(Path("appearance/upgrade.xml"), std::string("<upgrade><software version='1.0'/><update status='") +
                                                     (pending ? "1" : "0") + "' exepath=''/></upgrade>");
    }
    // Every post of the store to the main window before this call is in.
    std::vector<std::string> MainWindowPosts() {
        // Posted messages arrive in order, so once this marker is recorded, each earlier post has
        // been too. An empty result then means that nothing was posted, with no need to sleep
        // first.
        plat::PostMessage(main.Handle(), 9999, 0, 0);
        EXPECT_TRUE(main.WaitFor("post 9999"));
        std::vector<std::string> posts;
        for (const std::string& line : main.Got())
            if (line != "post 9999 0") posts.push_back(line);
        // The window outlives the row, and without this the next call would report these posts
        // again.
        main.Clear();
        return posts;
    }
    // The upgrade program's start, waited for when it is expected.
    bool UpgradeStarted(bool expected) {
        // "-t", then the main window's number after a CR.
        auto started = [&] { return ReadAll(outside / "upgrade-args").compare(0, 3, "-t\r") == 0; };
        // An expected start is polled for, as the program runs in a process of its own; otherwise
        // the file is looked at once, so rows that start nothing do not use up the time limit.
        return expected ? Eventually(started, 60000) : started();
    }

    TempDir outside;
    RecordingWindow main{u"PLUGIN_TEST_MAIN", u"main"};
};

// Each setter changes one field and returns the row, so a table entry can be written as a chain.
// The defaults describe a press with nothing special: no prompt, nothing started, posted or
// queued, and the state unchanged. An entry names just what differs.
struct Row {
    Row(const char* whatText, const char* statusText) : what(whatText), status(statusText) {}
    // What the plug-in and the store hold before the press.
    Row& State(int s) { return taskState = s, *this; }
    Row& NewerServer() { return newerServer = true, *this; }
    Row& Pending() { return pending = true, *this; }
    Row& Restart() { return restart = true, *this; }
    Row& Library() { return library = true, *this; }
    Row& SiblingWaits() { return siblingWaits = true, *this; }
    Row& DesktopNeeded() { return desktopNeeded = true, *this; }
    Row& Ask(const char16_t* text, int answer) { return promptText = text, promptAnswer = answer, *this; }
    // What follows.
    Row& UpgradeStarts() { return upgradeStarted = true, *this; }
    Row& RestartPosted() { return restartPosted = true, *this; }
    Row& Queued(int type) { return queuedType = type, *this; }
    Row& Downloads() { return queuedType = -1, *this; }
    Row& After(int state) { return stateAfter = state, *this; }
    Row& Reminds() { return remind = true, *this; }

    const char* what;
    std::string status;
    int taskState = 6;
    bool newerServer = false;  // the catalogue knows a newer software
    bool pending = false;      // upgrade.xml marks an update
    bool restart = false;      // the item's restart flag
    bool library = false;
    bool siblingWaits = false;   // a local plug-in of the package waits for a restart
    bool desktopNeeded = false;  // a built-in plug-in must come first
    const char16_t* promptText = nullptr;
    int promptAnswer = 0;
    bool upgradeStarted = false;
    bool restartPosted = false;
    int queuedType = -2;  // -2: nothing given; -1: a download
    int stateAfter = -1;  // -1: as before
    bool remind = false;  // the remind text, restart set and the restart-bound set
};

TEST_F(OperateFromWindowTest, EachStepOfTheButtonsDecision) {
    // The rows also fix which condition wins. Library with SiblingWaits queues type 0 at once,
    // while SiblingWaits alone marks the item with state 8; NewerServer asks about the version
    // although the plug-in itself could be added. With Restart, state 6 becomes 8 without a box,
    // and a press in state 8 brings the question.
    const Row rows[] = {
        Row("downloading: cancelled, nothing asked", "noadd").State(0).After(6),
        Row("added: deleted", "added").Queued(1).After(0),
        Row("doingtask: nothing", "noadd").State(7),
        Row("newer software, no update yet, No", "noadd").NewerServer().Ask(u"plugin.dlg.restart.version", plat::kIdNo),
        Row("newer software, no update yet, Yes", "noadd")
            .NewerServer()
            .Ask(u"plugin.dlg.restart.version", plat::kIdYes)
            .UpgradeStarts(),
        Row("newer software for an upgrade, Yes", "upgreade")
            .NewerServer()
            .Ask(u"plugin.dlg.restart.version.upgrade", plat::kIdYes)
            .UpgradeStarts(),
        Row("newer software, update ready, Yes", "noadd")
            .NewerServer()
            .Pending()
            .Ask(u"plugin.dlg.restart.version.ready", plat::kIdYes)
            .RestartPosted(),
        Row("newer software for an upgrade, update ready, No", "upgreade")
            .NewerServer()
            .Pending()
            .Ask(u"plugin.dlg.restart.version.ready.upgrade", plat::kIdNo),
        Row("a built-in plug-in first: a restart-bound download", "noadd").DesktopNeeded().Downloads().After(0),
        Row("restart set, first press: marked", "noadd").Restart().After(8).Reminds(),
        Row("restart set, second press, Yes", "noadd")
            .State(8)
            .Restart()
            .Ask(u"plugin.dlg.restart.plugin.ready", plat::kIdYes)
            .RestartPosted()
            .After(8)
            .Reminds(),
        Row("restart set, second press, No", "noadd")
            .State(8)
            .Restart()
            .Ask(u"plugin.dlg.restart.plugin.ready", plat::kIdNo)
            .After(8)
            .Reminds(),
        Row("a library: added now", "noadd").Library().SiblingWaits().Queued(0).After(0),
        Row("a sibling waits for a restart", "noadd").SiblingWaits().After(8).Reminds(),
        Row("nothing waits: added now", "noadd").Queued(0).After(0),
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetPendingUpdate(row.pending);
        // The script appends, so an argument left by an earlier row would pass for a start in this
        // one. Removing a file that does not exist is no error here.
        std::filesystem::remove(outside / "upgrade-args");
        auto store = MakeStore();
        PluginStoreTestEntry::SetMainWindow(*store, main.Handle());
        PluginStoreTestEntry::SetSoftwareVersions(*store, row.newerServer ? "2.0" : "1.0", "1.0");
        PluginStoreTestEntry::SetBuiltInNeeds(*store, false, false, row.desktopNeeded);
        PluginInfo info = Plugin("com.op", "pkg", row.status);
        info.needdownload = row.desktopNeeded;
        info.url = "https://127.0.0.1:1/p.zip";
        info.restart = row.restart;
        info.islibrary = row.library;
        PluginItem* item = PluginStoreTestEntry::AddCatalogueItem(*store, info);
        // State 6 is not set directly: the item gets 3 and is expected to read as 6. The row that
        // answers No to the version prompt sets 3, for example, and the check after the press
        // compares GetTaskState with 6.
        item->SetTaskState(row.taskState == 6 ? 3 : row.taskState);
        if (row.siblingWaits) {
            PluginInfo sibling = Plugin("com.sibling", "pkg", "noadd");
            sibling.restart = true;
            WriteAll(Path("userdata/pluginmanager.xml"),
                     "<root><shortcut id='com.sibling' md5='pkg' restart='1'/></root>");
            store->LoadFile();
            // The item is added anew after LoadFile, and the later checks must read this one. The
            // state set above is not repeated here, so a row with SiblingWaits starts from the
            // state of a new item.
            item = PluginStoreTestEntry::AddCatalogueItem(*store, info);
        }
        const size_t boxesBefore = dialog.Boxes().size();
        // An answer is pushed just for rows that expect a box, so none is left over to answer a
        // later row's prompt.
        if (row.promptText) dialog.PushAnswer(row.promptAnswer);

        store->OperateFromWindow("com.op");

        const auto boxes = dialog.Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + (row.promptText ? 1 : 0));
        if (row.promptText) {
            EXPECT_EQ(boxes.back().text, global->GetText(row.promptText));
            EXPECT_EQ(boxes.back().title, global->GetText(u"plugin.dlg.restart.title"));
            // Two empty titles would also compare equal above, so a caption without text is ruled
            // out here.
            EXPECT_FALSE(boxes.back().title.IsEmpty());
            EXPECT_EQ(boxes.back().style & plat::kMbTypeMask, plat::kMbYesNo);
        }
        EXPECT_EQ(UpgradeStarted(row.upgradeStarted), row.upgradeStarted) << ReadAll(outside / "upgrade-args");
        EXPECT_EQ(MainWindowPosts(),
                  row.restartPosted ? std::vector<std::string>{"post 4038 0"} : std::vector<std::string>{});
        const auto queue = PluginStoreTestEntry::Queue(*store);
        const auto downloads = PluginStoreTestEntry::Downloads(*store);
        if (row.queuedType == -2) {
            EXPECT_TRUE(queue.empty() && downloads.empty());
        } else if (row.queuedType == -1) {
            EXPECT_TRUE(queue.empty());
            EXPECT_EQ(downloads, std::vector<std::string>{"com.op"});
            EXPECT_TRUE(PluginStoreTestEntry::IsRestartBound(*store, "com.op"));
        } else {
            ASSERT_EQ(queue.size(), 1u);
            EXPECT_EQ(queue[0].type, row.queuedType);
        }
        EXPECT_EQ(item->GetTaskState(), row.stateAfter < 0 ? row.taskState : row.stateAfter);
        // Compared as two truth values, so the remind text is also an error in a row without
        // Reminds.
        EXPECT_EQ(item->GetInfo().errodescription == TextOf(u"plugin.dlg.restart.error.remind"), row.remind);
        if (row.remind) {
            EXPECT_TRUE(PluginStoreTestEntry::IsRestartBound(*store, "com.op"));
            EXPECT_TRUE(item->GetInfo().restart);
        }
        // The plug-in itself is not touched by a version prompt.
        if (row.newerServer) {
            EXPECT_EQ(item->GetInfo().status, row.status);
        }
        store->CancelAllTasks();
    }
}

// The prompt still appears and is answered with Yes, which starts the upgrade program in the
// table's rows without a pending update; here the read-only folder holds it back.
TEST_F(OperateFromWindowTest, AReadOnlyProgramFolderStartsNoUpgradeProgram) {
    SetPendingUpdate(false);
    // The folder is locked after the fixture and SetPendingUpdate have written their files, and
    // before GlobalFun is made, so that GlobalFun finds it read-only from the start.
    ReadOnlyFolder readOnly(dir.Path());
    ASSERT_TRUE(readOnly.Ok());
    GlobalFun readOnlyGlobal(dir.Slash() + "KeldoVell", registry);
    ASSERT_TRUE(readOnlyGlobal.IsExeDirReadOnly());
    CPluginStatusDao store(readOnlyGlobal);
    PluginStoreTestEntry::SetSoftwareVersions(store, "2.0", "1.0");
    PluginStoreTestEntry::AddCatalogueItem(store, Plugin("com.ro"));
    dialog.PushAnswer(plat::kIdYes);
    store.OperateFromWindow("com.ro");
    ASSERT_EQ(dialog.Boxes().size(), 1u);
    EXPECT_EQ(dialog.Boxes()[0].text, readOnlyGlobal.GetText(u"plugin.dlg.restart.version"));
    EXPECT_FALSE(UpgradeStarted(false));
}

// An empty id and one that no item has must do nothing: no box and no new item.
TEST_F(OperateFromWindowTest, UnknownIdsAndDeleteAll) {
    auto store = MakeStore();
    store->OperateFromWindow("");
    store->OperateFromWindow("com.none");
    EXPECT_TRUE(dialog.Boxes().empty());
    EXPECT_FALSE(store->HasItems());
    // The two added items stand first and last with others between them, so the queue shows both
    // the selection and the order.
    const std::pair<const char*, const char*> items[] = {
        {"com.added1", "added"}, {"com.upgreade", "upgreade"}, {"com.noadd", "noadd"}, {"com.added2", "added"}};
    for (const auto& item : items) PluginStoreTestEntry::AddCatalogueItem(*store, Plugin(item.first, "m", item.second));
    EXPECT_TRUE(store->HasItems());
    store->DeleteAll();
    // Only what is "added" goes, in the display list's order.
    const auto queue = PluginStoreTestEntry::Queue(*store);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].pluginId, "com.added1");
    EXPECT_EQ(queue[1].pluginId, "com.added2");
    for (const PluginTask& task : queue) EXPECT_EQ(task.type, 1);
    EXPECT_EQ(store->FindItem("com.noadd")->GetTaskState(), 6);
    EXPECT_EQ(store->FindItem("com.upgreade")->GetTaskState(), 6);
}

}  // namespace operate_from_window_test
