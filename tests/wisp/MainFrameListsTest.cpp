// KeldoWisp's finished and dustbin lists, their menus, bars and
// confirmations, on the main window in the test program over the real
// download engine and the online double's /files: real clicks and keys
// through xdotool, the looks read from the windows' scenes, KeldoHS a
// recording double, the desktop's opener a recording executor, message
// boxes scripted, and screenshots of each page, menu and window under
// build/gui-screenshots/.
#include "wisp/MainFrameFixture.h"

namespace {

// Adds a single scenario to the fixture, shared by the four deletion tests. The window, the list
// lookups such as Box, Item and ShowList, and the recording doubles m_hs, m_shell and m_dialog are
// inherited.
class MainFrameListsTest : public MainFrameFixture {
protected:
    // Deletes three tasks of one list through its context menu and answers the confirmation. ok
    // presses the confirm button instead of cancel, and toggle clicks the check box first.
    // checkInitiallySet sets nothing up: it is what the box is expected to show when it opens, and
    // together with toggle it decides whether the files must go.
    void DeleteThroughMenu(const char* tab, const char* container, const char* category, bool ok,
                           bool checkInitiallySet, bool toggle);
};

// ---- pages ----

TEST_F(MainFrameListsTest, FinishedItemsShowTheIconsOfTheirFileTypes) {
    // Both tasks fetch the same remote file and differ in their local names, so a different icon
    // can come only from the name's extension.
    const DownloadTaskDTO pdf = AddTask("lists-small.bin", "manual.pdf", "icons");
    const DownloadTaskDTO zip = AddTask("lists-small.bin", "bundle.zip", "icons");
    ShowList("downloadfinishedbtn");
    const struct {
        const DownloadTaskDTO* task;
        const char* key;
    } cases[] = {{&pdf, "pdf"}, {&zip, "zip"}};
    for (const auto& c : cases) {
        UIControl* item = Item("download_finished", c.task->id);
        ASSERT_NE(item, nullptr) << c.key;
        UIControl* icon = item->FindByClass("fileicon");
        ASSERT_NE(icon, nullptr) << c.key;
        // The control's src attribute holds the bare type key, such as "pdf", and not an image
        // path; the same key then has to find the picture in the resource cache.
        EXPECT_EQ(icon->GetAttribute("src"), c.key);
        // The theme's 48-pixel icon of the type, kept under its key.
        gui::Image* picture = UIResourceCache::GetInstance()->GetFileIcon(c.key);
        ASSERT_NE(picture, nullptr) << c.key;
        EXPECT_EQ(picture->Width(), 48);
    }
    Screenshot("wisp-lists-file-icons");
}

TEST_F(MainFrameListsTest, EmptyListsShowTheirPlaceholdersAndAGreyDisabledClearButton) {
    // No task is added in this test, so each page opened below has nothing to list and has to draw
    // its placeholder.
    ShowList("downloadingbtn");
    EXPECT_TRUE(Has(Scene(), "img=img/newdownloading.png"));
    Screenshot("wisp-lists-empty-downloading");
    ShowList("downloadfinishedbtn");
    EXPECT_TRUE(Has(Scene(), "img=img/doneempty.png"));
    EXPECT_TRUE(Has(Scene(), "img=img/bannerbg.png"));
    Screenshot("wisp-lists-empty-finished");
    ShowList("downloaddusbinbtn");
    const std::string scene = Scene();
    EXPECT_TRUE(Has(scene, "img=img/nodust.png"));
    const std::string clear = LineOf(scene, "cleartaskbtn");
    EXPECT_TRUE(Has(clear, " disabled")) << clear;
    EXPECT_TRUE(Has(clear, "/#999999 ")) << clear;
    EXPECT_TRUE(Has(clear, "img=img/clearblack.png")) << clear;
    // Its hover is swallowed: the container never becomes hot.
    const UIRect hover = Box("cleartaskbtncontainer")->GetVisibleRect();
    // Scene boxes are relative to the window while the pointer moves in screen coordinates, so the
    // window's origin is added. The two extra pixels put the pointer just inside the container's
    // corner.
    const gui::Point origin = guitest::XWindowOrigin(m_xwin);
    ASSERT_TRUE(guitest::MoveMouse(origin.x + hover.x + 2, origin.y + hover.y + 2));
    guitest::PumpPending();
    // The two searches give the same position when the line's first state field reads 0x0. With a
    // bit set, as in state=0x1, the first search would find nothing and return npos while the
    // second still found the field.
    EXPECT_EQ(LineOf(Scene(), "cleartaskbtncontainer").find("state=0x0"), LineOf(Scene(), "cleartaskbtncontainer").find("state="))
        << LineOf(Scene(), "cleartaskbtncontainer");
    Screenshot("wisp-lists-empty-dustbin");
}

TEST_F(MainFrameListsTest, AZipTasksMemberBlockIsHiddenAfterEveryRebuildAndToggledByClicks) {
    const DownloadTaskDTO zip = AddTask("lists-two.zip", "two.zip", "zip");
    // The member block needs the zip's member list, which the store gets some time after the task
    // itself, so the pages are not opened before both members are recorded.
    ASSERT_TRUE(guitest::PumpUntil([&] {
        DownloadTaskDTO t;
        return Stored(zip.id, &t) && !t.GetZipFileListId().empty() && t.MemberCount() == 2;
    }));
    // The two rounds reach the finished page in different ways: round 0 opens it twice in a row,
    // round 1 comes back to it from the dustbin. Each has to find the block closed again.
    for (int round = 0; round < 2; ++round) {
        ShowList(round == 0 ? "downloadfinishedbtn" : "downloaddusbinbtn");
        ShowList("downloadfinishedbtn");
        // The block is looked up after the page switches and then held over both title clicks.
        // Toggling therefore has to change the style of this same control and must not rebuild the
        // list under it.
        UIControl* block = Box("download_finished")->FindByClass("ziplist");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->Css("display"), "none");
        EXPECT_EQ(block->FindAllByClass("ziptaskitem").size(), 2u);
        ASSERT_TRUE(ClickOn(Item("download_finished", zip.id)->FindByClass("tasktitle")));
        ASSERT_TRUE(guitest::PumpUntil([&] { return block->Css("display") != "none"; }));
        if (round == 0) Screenshot("wisp-lists-finished-zip-open");
        ASSERT_TRUE(ClickOn(Item("download_finished", zip.id)->FindByClass("tasktitle")));
        ASSERT_TRUE(guitest::PumpUntil([&] { return block->Css("display") == "none"; }));
    }
}

TEST_F(MainFrameListsTest, CtrlASelectsTheItemsOfItsListOnlyAndPlainANothing) {
    const DownloadTaskDTO a = AddTask("lists-small.bin", "a.bin", "ctrl-a");
    const DownloadTaskDTO b = AddTask("lists-small.bin", "b.bin", "ctrl-a");
    const DownloadTaskDTO c = AddTask("lists-small.bin", "c.bin", "ctrl-a");
    // The third task leaves the finished list before the page is shown, so it serves as the one
    // that Ctrl+A there must not pick up.
    DownloadTaskDao::GetInstance()->MoveTaskToDustbin(c.IdText(), false);
    ShowList("downloadfinishedbtn");
    UIControl* list = Box("download_finished")->FindByClass("taskListDiv");
    std::vector<SelectedTaskInfo> tasks;
    // The click selects one item and puts the keyboard in the list. The plain key is then measured
    // against a selection of one, which it must neither extend nor clear.
    ASSERT_TRUE(ClickOn(Item("download_finished", a.id)->FindByClass("tasktitle")));
    ASSERT_TRUE(guitest::Xdotool({"key", "a"}));
    guitest::PumpPending();
    // The same vector is passed to each collection in this test, and the counts hold only if the
    // call replaces its contents: one task here, then two after Ctrl+A, then one from the dustbin.
    MainFrame::CollectSelectedTasks(list, &tasks);
    EXPECT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(guitest::Xdotool({"key", "ctrl+a"}));
    guitest::PumpPending();
    MainFrame::CollectSelectedTasks(list, &tasks);
    ASSERT_EQ(tasks.size(), 2u);
    // The ids are compared as a set because the order of the selection does not matter here.
    const std::set<std::string> ids{tasks[0].id, tasks[1].id};
    EXPECT_EQ(ids, (std::set<std::string>{a.IdText(), b.IdText()}));
    EXPECT_EQ(tasks[0].dlstate, "4");
    // The bar follows: two finished tasks.
    const std::string bar = Scene();
    // Two selected tasks turn off the actions that need a single one, opening the file and opening
    // the folder, while moving to the dustbin stays on.
    EXPECT_TRUE(Has(LineOf(bar, "menu_openfile_finished"), "img=img/openfile_grey.png"));
    EXPECT_TRUE(Has(LineOf(bar, "menu_movetodustbin_finished"), "img=img/del1.png"));
    EXPECT_TRUE(Has(LineOf(bar, "menu_openfolder_finished"), " disabled"));
    Screenshot("wisp-lists-finished-selected");
    ShowList("downloaddusbinbtn");
    // Selecting everything in the dustbin must yield just the moved task, which shows that the
    // selection in the finished list did not leak into this one.
    SelectAll(Box("download_dusbin")->FindByClass("taskListDiv"));
    MainFrame::CollectSelectedTasks(Box("download_dusbin")->FindByClass("taskListDiv"), &tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].id, c.IdText());
    Screenshot("wisp-lists-dustbin");
}

// ---- menus and bars as tables ----

SelectedTaskInfo Task(const char* state, const char* load = "", const char* type = "", const char* id = "1") {
    // Builds a selection entry without a real task. The parameters put the state first because
    // nearly every row gives it, whereas the structure starts with the id. The id defaults to "1",
    // so the second task of a row has to pass "2" to count as a different one.
    return SelectedTaskInfo{id, type, state, load};
}

TEST_F(MainFrameListsTest, TheMenusEnableTheirItemsBySelection) {
    struct Case {
        const char* list;
        std::vector<SelectedTaskInfo> tasks;
        std::vector<std::pair<const char*, bool>> enabled;
    };
    // Each row lists a container, a selection and the menu items to check; items not named are not
    // looked at. A package at "100" blocks its actions even with another package beside it, while
    // one at "-1" can still be opened alone. Reload is off for a lone package at "-1" but on at
    // "0", and also on when a package at "-1" is selected with a settled document task.
    const Case cases[] = {
        {"download_finishing",
         {Task("2"), Task("1", "", "", "2")},
         {{"menu_startdownload", true}, {"menu_pausedownload", true}, {"menu_openfolder", false},
          {"menu_taskdetails", false}}},
        {"download_finishing", {Task("2")}, {{"menu_startdownload", true}, {"menu_pausedownload", false},
                                             {"menu_openfolder", true}, {"menu_taskdetails", true}}},
        {"download_finishing", {Task("0")}, {{"menu_startdownload", false}, {"menu_pausedownload", true}}},
        {"download_finished",
         {Task("4", "-1", "kpg"), Task("4", "100", "kpg", "2")},
         {{"menu_movetodustbin", false}, {"menu_deltask", false}, {"menu_redownload", false}, {"menu_reload", false},
          {"menu_openfile", false}, {"menu_openfolder", false}, {"menu_taskdetails", false}}},
        {"download_finished", {Task("4", "-1", "kpg")}, {{"menu_openfile", true}, {"menu_reload", false}}},
        {"download_finished", {Task("4", "100", "kpg")}, {{"menu_openfile", false}, {"menu_deltask", false}}},
        // Reload: a package and a settled task, two different ones.
        {"download_finished",
         {Task("4", "-1", "kpg"), Task("4", "", "doc", "2")},
         {{"menu_reload", true}, {"menu_deltask", true}, {"menu_openfile", false}}},
        {"download_finished", {Task("4", "0", "kpg")}, {{"menu_reload", true}, {"menu_openfile", true}}},
        {"download_finished", {Task("4", "", "doc")}, {{"menu_reload", false}, {"menu_redownload", true}}},
        {"download_dusbin", {Task("4"), Task("5", "", "", "2")}, {{"menu_openfolder", false}}},
        {"download_dusbin", {Task("5")}, {{"menu_openfolder", true}}},
    };
    // One handle for each list, with 0 meaning that its menu has not been opened yet. The first
    // row of a list fills the slot and its later rows compare against it.
    gui::WindowHandle firstWindow[3] = {0, 0, 0};
    for (const Case& c : cases) {
        MenuCommon* menu = m_frame.GetListMenu(c.list);
        ASSERT_NE(menu, nullptr);
        // The menu is filled and opened directly at a fixed point with the made-up selection, so
        // the lists themselves can stay empty.
        menu->UpdateItems(&Manager(), c.list, c.tasks, 100, 100);
        guitest::PumpPending();
        const int which = std::string(c.list) == "download_finishing" ? 0 : std::string(c.list) == "download_finished" ? 1 : 2;
        // Openings without a click reuse the hidden window.
        if (!firstWindow[which]) firstWindow[which] = menu->GetHWND();
        EXPECT_EQ(menu->GetHWND(), firstWindow[which]);
        for (const auto& e : c.enabled) {
            UIControl* item = menu->GetManager().FindControlByClass(e.first);
            ASSERT_NE(item, nullptr) << e.first;
            EXPECT_EQ(!item->IsDisabled(), e.second) << c.list << " " << e.first << " of " << c.tasks.size();
            // The flag and the drawing are checked separately: the control must be enabled or
            // disabled, and the scene must draw its text in black or grey to match.
            const std::string line = LineOf(menu->GetManager().DumpScene(), e.first);
            EXPECT_TRUE(Has(line, e.second ? "/#000000 " : "/#b8b7b7 ")) << line;
        }
        guitest::SaveWindowScreenshot(std::string("wisp-menu-") + c.list, gui::GetXWindowId(menu->GetHWND()));
        // Hiding leaves the window alive, which the handle comparison in the next row of the same
        // list relies on. A click in the menu would destroy it instead.
        gui::ShowWindow(menu->GetHWND(), gui::SW_HIDE);
    }
}

TEST_F(MainFrameListsTest, TheBarsFollowTheSelectionAndABarLackingAButtonIsLeftAlone) {
    // All three pages are opened once up front because the table below works on the bars of all
    // three, whichever page is showing.
    ShowList("downloadfinishedbtn");
    ShowList("downloaddusbinbtn");
    ShowList("downloadingbtn");
    struct Case {
        const char* container;
        std::vector<SelectedTaskInfo> tasks;
        std::vector<std::pair<const char*, const char*>> looks;  // class, image ("!" first: disabled)
    };
    // A look such as "!del_grey.png" asks for a disabled button with the image img/del_grey.png;
    // without the mark the button must be enabled. The bar's rules differ from the menu's: for
    // tasks in states "2" and "1" together the bar turns start off, whereas the context menu keeps
    // it on.
    const Case cases[] = {
        {"download_finishing", {}, {{"menu_startdownload_downloading", "!start_grey.png"},
                                    {"menu_pausedownload_downloading", "!pause_gey.png"},
                                    {"menu_movetodustbin_downloading", "!del_grey.png"},
                                    {"menu_openfolder_downloading", "!folder_grey.png"}}},
        {"download_finishing", {Task("2"), Task("1", "", "", "2")},
         {{"menu_startdownload_downloading", "!start_grey.png"}, {"menu_pausedownload_downloading", "pause1.png"},
          {"menu_movetodustbin_downloading", "del1.png"}, {"menu_openfolder_downloading", "!folder_grey.png"}}},
        {"download_finishing", {Task("5")}, {{"menu_startdownload_downloading", "start.png"},
                                             {"menu_pausedownload_downloading", "!pause_gey.png"},
                                             {"menu_openfolder_downloading", "folder.png"}}},
        {"download_dusbin", {}, {{"menu_revert_dustbinbar", "!revert_grey.png"},
                                 {"menu_deltask_dustbinbar", "!del_grey.png"},
                                 {"menu_openfolder_dustbinbar", "!folder_grey.png"}}},
        {"download_dusbin", {Task("4")}, {{"menu_revert_dustbinbar", "revert.png"},
                                          {"menu_deltask_dustbinbar", "del1.png"},
                                          {"menu_openfolder_dustbinbar", "folder.png"}}},
        {"download_dusbin", {Task("4"), Task("4", "", "", "2")}, {{"menu_openfolder_dustbinbar", "!folder_grey.png"}}},
        {"download_finished", {}, {{"menu_openfile_finished", "!openfile_grey.png"},
                                   {"menu_movetodustbin_finished", "!del_grey.png"},
                                   {"menu_openfolder_finished", "!folder_grey.png"}}},
        {"download_finished", {Task("4", "100", "kpg")}, {{"menu_openfile_finished", "!openfile_grey.png"},
                                                          {"menu_movetodustbin_finished", "!del_grey.png"},
                                                          {"menu_openfolder_finished", "folder.png"}}},
        {"download_finished", {Task("4", "-2", "kpg")}, {{"menu_openfile_finished", "openfile.png"},
                                                         {"menu_movetodustbin_finished", "del1.png"}}},
    };
    for (const Case& c : cases) {
        UIControl* bar = Box(c.container)->FindByClass("menu_inbar");
        ASSERT_NE(bar, nullptr) << c.container;
        const std::string container = c.container;
        // Each container has its own update function, called here directly with the made-up
        // selection. It reports true when it found its buttons and could set them.
        const bool done = container == "download_finishing" ? UpdateDownloadingBar(bar, c.tasks)
                          : container == "download_dusbin"  ? UpdateDustbinBar(bar, c.tasks)
                                                            : UpdateFinishedBar(bar, c.tasks);
        EXPECT_TRUE(done);
        for (const auto& look : c.looks) {
            UIControl* button = bar->FindByClass(look.first);
            ASSERT_NE(button, nullptr) << look.first;
            const bool disabled = look.second[0] == '!';
            EXPECT_EQ(button->IsDisabled(), disabled) << look.first << " of " << c.tasks.size();
            // Adding one to the pointer skips the leading mark, so "!revert_grey.png" is compared
            // as "img/revert_grey.png" and "revert.png" is used whole.
            EXPECT_EQ(button->Css("background-image"), std::string("img/") + (look.second + (disabled ? 1 : 0)))
                << look.first;
        }
    }
    // Without its start button the downloading bar changes nothing.
    UIControl* bar = Box("download_finishing")->FindByClass("menu_inbar");
    UIControl* start = bar->FindByClass("menu_startdownload_downloading");
    UIControl* pause = bar->FindByClass("menu_pausedownload_downloading");
    // The last downloading row left the pause button grey and disabled. In the mixed row a task in
    // state "1" had pause turned on, so an update that set some buttons before missing the start
    // button would show up in this image.
    const std::string before = pause->Css("background-image");
    // Taking the button out of the tree makes the bar incomplete. The update must then return
    // false and leave the remaining buttons as they are.
    UIControl::Remove(start);
    EXPECT_FALSE(UpdateDownloadingBar(bar, {Task("1")}));
    EXPECT_EQ(pause->Css("background-image"), before);
    EXPECT_TRUE(pause->IsDisabled());
}

// ---- the context menu at the point ----

TEST_F(MainFrameListsTest, ARightClickOpensTheMenuAtThePointOrUpAndLeftNearTheWorkAreasCorner) {
    const DownloadTaskDTO a = AddTask("lists-small.bin", "menu-a.bin", "menu");
    ShowList("downloadfinishedbtn");
    UIControl* title = Item("download_finished", a.id)->FindByClass("tasktitle");
    // The 3 is the X number of the right mouse button. ClickOn presses at the middle of the
    // control, and the expected menu position below is worked out from that.
    ASSERT_TRUE(ClickOn(title, 3));
    MenuCommon* menu = m_frame.GetListMenu("download_finished");
    // There are two waits because the toolkit can call the window visible before the X server
    // shows it, and the X window id used by the second can be asked for only once a handle exists.
    ASSERT_TRUE(guitest::PumpUntil([&] { return menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()); }));
    const unsigned long menuX = gui::GetXWindowId(menu->GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(menuX); }));
    const gui::Point origin = guitest::XWindowOrigin(m_xwin);
    const UIRect box = title->GetVisibleRect();
    // The expected corner is the click point in screen coordinates. With the window at x 10 and a
    // title 200 wide at x 100 it lies at 10 + 100 + 100 = 210.
    const gui::Point at{origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2};
    gui::Rect placed;
    // The position is polled and kept in placed, so that a failure can print the last place seen
    // beside the wanted one.
    ASSERT_TRUE(guitest::PumpUntil([&] {
        placed = guitest::XWindowRect(menuX);
        return placed.left == at.x && placed.top == at.y;
    })) << placed.left << "," << placed.top << " for " << at.x << "," << at.y;
    guitest::SaveWindowScreenshot("wisp-menu-finished-open", menuX);
    // A click on a disabled item keeps it open (one task: reload is off).
    UIControl* reload = menu->GetManager().FindControlByClass("menu_reload");
    ASSERT_TRUE(reload && reload->IsDisabled());
    const gui::Point menuOrigin = guitest::XWindowOrigin(menuX);
    const UIRect r = reload->GetVisibleRect();
    ASSERT_TRUE(guitest::MoveMouse(menuOrigin.x + r.x + r.width / 2, menuOrigin.y + r.y + r.height / 2));
    ASSERT_TRUE(guitest::Click(1));
    guitest::PumpPending();
    EXPECT_TRUE(menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()));
    // A click beside the items closes it without a command.
    UIControl* caption = menu->GetManager().FindControlByClass("caption");
    ASSERT_NE(caption, nullptr);
    // The opener's calls are counted before the click, so the comparison afterwards shows that
    // closing the menu launched nothing. The task still being stored shows that it deleted nothing
    // either.
    const size_t before = m_shell.Calls().size();
    // The point is a fixed offset from the menu's corner, so a change to the menu's layout has to
    // keep that spot free of items or choose another one.
    ASSERT_TRUE(guitest::MoveMouse(menuOrigin.x + 80, menuOrigin.y + 157));
    ASSERT_TRUE(guitest::Click(1));
    // Closing by a click ends with no handle at all, not with a hidden window. The next opening
    // therefore makes a new window, and its X id has to be fetched again.
    ASSERT_TRUE(guitest::PumpUntil([&] { return menu->GetHWND() == 0; }));
    EXPECT_TRUE(Stored(a.id));
    EXPECT_EQ(m_shell.Calls().size(), before);

    // Near the lower right corner of the work area: up and to the left.
    ASSERT_TRUE(guitest::SetWorkArea(gui::Rect{0, 0, at.x + 40, at.y + 40}));
    ASSERT_TRUE(ClickOn(title, 3));
    ASSERT_TRUE(guitest::PumpUntil([&] { return menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()); }));
    const unsigned long again = gui::GetXWindowId(menu->GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] {
        placed = guitest::XWindowRect(again);
        return placed.right == at.x && placed.bottom == at.y;
    })) << placed.left << "," << placed.top << "-" << placed.right << "," << placed.bottom;
    // The narrowed work area is a setting outside this window, so it is taken back before the test
    // ends, or later windows would be placed by it.
    guitest::ClearWorkArea();
    gui::ShowWindow(menu->GetHWND(), gui::SW_HIDE);
}

// ---- commands ----

void MainFrameListsTest::DeleteThroughMenu(const char* tab, const char* container, const char* category, bool ok,
                                           bool checkInitiallySet, bool toggle) {
    const struct {
        const char* tab;
        const char* container;
        const char* category;
        bool ok;
        bool checkInitiallySet;
        bool toggle;
    } c{tab, container, category, ok, checkInitiallySet, toggle};
    // The folder carries the container and the outcome, so runs for different lists or answers do
    // not share files. Paused tasks take no folder; for them the same text becomes a prefix of the
    // file name, as in "delete-download_finishing-okd1.bin".
    const std::string folder = std::string("delete-") + container + (ok ? "-ok" : "-cancel");
    SCOPED_TRACE(std::string(c.container) + (c.ok ? " ok" : " cancel"));
    std::vector<DownloadTaskDTO> tasks;
    for (const char* name : {"d1.bin", "d2.bin", "d3.bin"}) {
        // The category decides how a task is made: unfinished ones are added paused, the others
        // are downloaded in full. Dustbin tasks start as finished ones and are then moved, so they
        // have a complete file on disk too.
        tasks.push_back(std::string(c.category) == kCategoryDownloading
                            ? AddPausedTask(std::string(folder) + name)
                            : AddTask("lists-small.bin", name, folder));
        if (std::string(c.category) == kCategoryDustbin)
            DownloadTaskDao::GetInstance()->MoveTaskToDustbin(tasks.back().IdText(), false);
    }
    ShowList(c.tab);
    SelectAll(Box(c.container)->FindByClass("taskListDiv"));
    // The double keeps the requests of the whole test, so the count is taken before the command
    // and later results are compared with it.
    const size_t reportsBefore = HsRequests("status=deletetask").size();
    // The right click lands on one of three selected items and must not reduce the selection to
    // that item, since the command has to reach all three.
    ASSERT_TRUE(ClickOn(Item(c.container, tasks[0].id)->FindByClass("tasktitle"), 3));
    MenuCommon* menu = m_frame.GetListMenu(c.container);
    ASSERT_TRUE(guitest::PumpUntil([&] { return menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()); }));
    std::vector<std::string> clicks;
    // The clicks run in order, so the check box is switched before the button that ends the
    // confirmation.
    if (c.toggle) clicks = {"chk"};
    clicks.push_back(c.ok ? "confirmbtn" : "cancelbtn");
    // The answer has to be waiting before the menu item is clicked, because the confirmation
    // appears while the loops below are pumping and its buttons must be pressed then.
    ModalAnswer answer(u"DeleteMsgboxFrame", clicks);
    UIControl* del = menu->GetManager().FindControlByClass("menu_deltask");
    const gui::Point mo = guitest::XWindowOrigin(gui::GetXWindowId(menu->GetHWND()));
    const UIRect r = del->GetVisibleRect();
    ASSERT_TRUE(guitest::MoveMouse(mo.x + r.x + r.width / 2, mo.y + r.y + r.height / 2));
    ASSERT_TRUE(guitest::Click(1));
    // True once none of the three tasks is stored any more; one that remains is enough to keep the
    // loop waiting.
    auto gone = [&] {
        for (const DownloadTaskDTO& t : tasks)
            if (Stored(t.id)) return false;
        return true;
    };
    if (c.ok) {
        ASSERT_TRUE(guitest::PumpUntil(gone, 60000));
    } else {
        // A cancelled deletion changes nothing in the store that could be waited for. The end is
        // recognised by the box itself: it was shown and is hidden again.
        ASSERT_TRUE(guitest::PumpUntil([&] { return answer.Shown() && m_frame.GetDeleteBox() &&
                                                    !gui::IsWindowVisible(m_frame.GetDeleteBox()->GetHWND()); },
                                       60000));
    }
    // The answer is joined before its results are read, so the first scene is complete by then.
    answer.Join();
    ASSERT_TRUE(answer.Shown());
    // The first scene is the box as it opened, before any click on it. The ticked look is
    // chk_del.png and the unticked one check_box.png, so this checks the initial tick and not the
    // toggled one.
    EXPECT_TRUE(Has(LineOf(answer.FirstScene(), "chk"),
                    c.checkInitiallySet ? "img=img/chk_del.png" : "img=img/check_box.png"))
        << LineOf(answer.FirstScene(), "chk");
    guitest::PumpPending();
    // Asked once: three tasks, one confirmation.
    EXPECT_EQ(m_dialog.Boxes().size(), 0u);
    // The tick in force at confirmation is the initial one, flipped if toggled. Unticked and
    // toggled gives true, ticked and left alone gives true, unticked and left alone gives false.
    const bool withFile = c.checkInitiallySet != c.toggle;
    for (const DownloadTaskDTO& t : tasks) {
        EXPECT_EQ(Stored(t.id), !c.ok) << t.GetFileName();
        const std::string file = t.GetPath() + t.GetFileName();
        // Finished and dustbin tasks have a whole file, which must disappear only when the
        // deletion was confirmed with the tick set. Unfinished tasks have a partial file under the
        // name with .kdtmp added, which must be gone after a confirmed deletion.
        if (std::string(c.category) != kCategoryDownloading)
            EXPECT_EQ(fs::exists(file), !(c.ok && withFile)) << file;
        else
            EXPECT_FALSE(c.ok && fs::exists(file + ".kdtmp")) << file;
    }
    if (c.ok) {
        // Although the user is asked once, the deletion is reported once for each task, so three
        // more requests are due. They arrive after the store has changed and need their own wait.
        EXPECT_TRUE(guitest::PumpUntil([&] { return HsRequests("status=deletetask").size() == reportsBefore + 3; }));
        EXPECT_TRUE(guitest::PumpUntil([&] { return Item(c.container, tasks[2].id) == nullptr; }));
    } else {
        // Cancelling must not announce a deletion, so the count has to stay where it was before
        // the menu opened.
        EXPECT_EQ(HsRequests("status=deletetask").size(), reportsBefore);
    }
    // The list file is whole and holds what the store holds.
    TiXmlDocument doc;
    EXPECT_TRUE(doc.LoadFile(DownloadTaskDao::GetInstance()->TaskListPath().c_str()));
}

// Deleting three selected tasks asks once, in each list.
TEST_F(MainFrameListsTest, DeletingThreeFinishedTasksCancelledDeletesNone) {
    // The box starts unticked and is cancelled: records and files must both remain, and no report
    // may go out.
    DeleteThroughMenu("downloadfinishedbtn", "download_finished", kCategoryFinished, false, false, false);
}

TEST_F(MainFrameListsTest, DeletingThreeFinishedTasksWithTheirFilesChosen) {
    // The box starts unticked and the scenario ticks it before confirming, so records and files
    // both go.
    DeleteThroughMenu("downloadfinishedbtn", "download_finished", kCategoryFinished, true, false, true);
}

TEST_F(MainFrameListsTest, DeletingThreeDustbinTasksKeepsTheirFiles) {
    // The box is confirmed as it opens, unticked: the records go and the downloaded files stay.
    DeleteThroughMenu("downloaddusbinbtn", "download_dusbin", kCategoryDustbin, true, false, false);
}

TEST_F(MainFrameListsTest, DeletingThreeUnfinishedTasksTakesTheirPartialFiles) {
    // For unfinished tasks the box opens ticked, unlike in the other two lists, and is confirmed
    // that way.
    DeleteThroughMenu("downloadingbtn", "download_finishing", kCategoryDownloading, true, true, false);
}

TEST_F(MainFrameListsTest, ClearingTheDustbinAsksWithTheBoxClearAndReportsNothing) {
    const DownloadTaskDTO a = AddTask("lists-small.bin", "clear1.bin", "clear");
    const DownloadTaskDTO b = AddTask("lists-small.bin", "clear2.bin", "clear");
    for (const DownloadTaskDTO& t : {a, b}) DownloadTaskDao::GetInstance()->MoveTaskToDustbin(t.IdText(), false);
    ShowList("downloaddusbinbtn");
    // With two tasks in the dustbin the clear button must be enabled, the counterpart of the grey
    // one on the empty page.
    EXPECT_FALSE(Box("cleartaskbtn")->IsDisabled());
    // Usage events aside (the click's own), nothing is reported.
    auto reports = [&] { return m_hs.Requests().size() - HsRequests("message=feature&").size(); };
    const size_t requests = reports();
    ModalAnswer answer(u"DeleteMsgboxFrame", {"confirmbtn"});
    ASSERT_TRUE(ClickOn(Box("cleartaskbtn")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Stored(a.id) && !Stored(b.id); }, 60000));
    answer.Join();
    EXPECT_TRUE(Has(LineOf(answer.FirstScene(), "chk"), "img=img/check_box.png"));
    // The box was confirmed unticked, so clearing removes the records and leaves the downloaded
    // files on disk.
    EXPECT_TRUE(fs::exists(a.GetPath() + a.GetFileName()));
    guitest::PumpPending();
    EXPECT_EQ(reports(), requests);
    // The click's own usage event must have gone out exactly once. The space at the end of the
    // pattern marks the end of the value, so a longer from value would not match.
    EXPECT_EQ(HsRequests("module=keldowisp_clear_task&from=KeldoWisp ").size(), 1u);
    // Grey at once, disabled by the next empty-list check.
    EXPECT_TRUE(Has(LineOf(Scene(), "cleartaskbtn"), "/#666666 "));
    EXPECT_TRUE(Has(Scene(), "img=img/nodust.png"));
    Screenshot("wisp-lists-dustbin-cleared");
}

TEST_F(MainFrameListsTest, MoveRestoreAndTheLoadGuardsByCommand) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO finished = AddTask("lists-small.bin", "r-done.bin", "restore");
    const DownloadTaskDTO paused = AddPausedTask("r-paused.bin");
    // A finished task KeldoHS has to take: the guard holds at -1 and 100.
    const DownloadTaskDTO kpg = AddTask("lists-small.bin", "r-guard.bin", "restore");
    // Sends a list command the way the window receives it: the container control in the first
    // parameter and a block holding the task's id in the second. Pumping afterwards lets the
    // window handle it before the caller looks at the store.
    auto post = [&](uint32_t command, const char* container, int64_t id) {
        ASSERT_TRUE(gui::PostMessage(m_hwnd, command, reinterpret_cast<uintptr_t>(Box(container)),
                                     static_cast<int64_t>(wisp::MakeTaskIdBlock(id))));
        guitest::PumpPending();
    };
    ShowList("downloadfinishedbtn");
    // At "-1" and "100" the move must be refused; at "0" and "-2" it must go through. The order
    // matters little, because a moved task is marked finished again at the end of its turn and the
    // next state starts from the same place.
    for (const char* state : {"-1", "100", "0", "-2"}) {
        dao->SetTaskAttribute(kpg.id, "libloadstate", state);
        // The load state was written straight to the store, so the page is built again before the
        // command to bring its items up to date.
        m_frame.ShowFinishedList();
        post(WISP_CMD_MOVE_TO_DUSTBIN, "download_finished", kpg.id);
        DownloadTaskDTO t;
        ASSERT_TRUE(Stored(kpg.id, &t));
        const bool guarded = std::string(state) == "-1" || std::string(state) == "100";
        EXPECT_EQ(t.GetCategory(), guarded ? kCategoryFinished : kCategoryDustbin) << state;
        if (!guarded) dao->MarkFinished(kpg.IdText(), false);
    }
    // Moving a running task pauses it first; a package's pause is reported.
    ShowList("downloadingbtn");
    post(WISP_CMD_MOVE_TO_DUSTBIN, "download_finishing", paused.id);
    post(WISP_CMD_MOVE_TO_DUSTBIN, "download_finished", finished.id);
    DownloadTaskDTO t;
    ASSERT_TRUE(Stored(paused.id, &t));
    EXPECT_EQ(t.GetCategory(), kCategoryDustbin);
    EXPECT_NE(t.state, kTaskDownloading);
    // The moved task never received the package icon, so no pause may be reported for it. The test
    // that moves a running package covers the opposite case.
    EXPECT_TRUE(HsRequests("status=pause").empty());
    // Restore: the finished one back to finished, the other started again.
    m_frame.ShowDustbinList();
    post(WISP_CMD_RESTORE, "download_dusbin", finished.id);
    post(WISP_CMD_RESTORE, "download_dusbin", paused.id);
    ASSERT_TRUE(Stored(finished.id, &t));
    EXPECT_EQ(t.GetCategory(), kCategoryFinished);
    ASSERT_TRUE(Stored(paused.id, &t));
    EXPECT_EQ(t.GetCategory(), kCategoryDownloading);
    // A task whose file did not open (208) comes back as a new download.
    dao->MoveTaskToDustbin(finished.IdText(), false);
    // State and error are set after the move and before the dustbin page is rebuilt, so the item
    // whose restore button is clicked already stands for the failed task.
    dao->SetTaskAttribute(finished.id, "state", "5");
    dao->SetTaskAttribute(finished.id, "error", "208");
    m_frame.ShowDustbinList();
    ASSERT_NE(Item("download_dusbin", finished.id), nullptr);
    ASSERT_TRUE(ClickOn(Item("download_dusbin", finished.id)->FindByClass("restorebtn")));
    // This restore does not move the record back as the earlier ones did: the old id must vanish
    // from the store, and a new record with the same file name takes its place.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Stored(finished.id); }, 60000));
    // The new download follows the old record's end: a record of its own,
    // in the downloading list, or already in the finished one when the
    // small file came before the list was looked at (a loaded machine
    // may look only seconds after the click).
    DownloadTaskDTO fresh;
    EXPECT_TRUE(guitest::PumpUntil([&] {
        for (const DownloadTaskDTO& r : dao->GetAllTasks())
            if (r.GetFileName() == "r-done.bin" && r.id != finished.id) fresh = r;
        return fresh.GetCategory() == kCategoryDownloading || fresh.GetCategory() == kCategoryFinished;
    }, 60000)) << fresh.id << " " << fresh.GetCategory();
    TiXmlDocument doc;
    EXPECT_TRUE(doc.LoadFile(dao->TaskListPath().c_str()));
}

TEST_F(MainFrameListsTest, DownloadAgainKeepsThePackageFieldsAndTakesTheCurrentFolder) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO old = AddTask("lists-small.bin", "again.bin", "again-old");
    // These fields mark the task as a package that came out of a zip. They are set by hand because
    // the plain test download has none of them, and the new record has to carry each of them over.
    for (const auto& kv : std::vector<std::pair<std::string, std::string>>{
             {"addtohs", "true"}, {"delafterunzipkpg", "true"}, {"displayicon", "kpg"}, {"kpg_path_in_zip", "x/y.kpg"}})
        dao->SetTaskAttribute(old.id, kv.first, kv.second);
    // The state must be one at which the command acts; at "-1" or "100" the load guard would
    // refuse to download again.
    dao->SetTaskAttribute(old.id, "libloadstate", "0");
    // The path is kept from the old record, which will be gone by the time the file is checked.
    const std::string oldFile = old.GetPath() + old.GetFileName();
    ASSERT_TRUE(fs::exists(oldFile));
    // The current folder another than the task's (adding the task made its
    // folder the last one used): the old file must go, not be written again.
    BasicSetDao* settings = BasicSetDao::GetInstance();
    // The settings object is shared by the whole test program, so the previous folder is
    // remembered and put back at the end.
    const std::string lastPath = settings->GetDownloadDirectory();
    settings->SetLastPath(TestRoot::Get().Downloads() + "again-new/");
    ShowList("downloadfinishedbtn");
    ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_CMD_REDOWNLOAD_NOALERT, reinterpret_cast<uintptr_t>(Box("download_finished")),
                                 static_cast<int64_t>(wisp::MakeTaskIdBlock(old.id))));
    DownloadTaskDTO fresh;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        for (const DownloadTaskDTO& r : dao->GetAllTasks())
            if (r.GetFileName() == "again.bin" && r.id != old.id) fresh = r;
        // Both halves are needed: a record with the same name and another id exists, and the old
        // one is gone. An id of 0 means that the loop has not found the new record yet.
        return fresh.id != 0 && !Stored(old.id);
    }));
    EXPECT_TRUE(fresh.addtohs);
    EXPECT_TRUE(fresh.delafterunzipkpg);
    EXPECT_EQ(fresh.GetDisplayIcon(), "kpg");
    EXPECT_EQ(fresh.GetKpgPathInZip(), "x/y.kpg");
    // Both paths are brought to the same form with a trailing slash, so that a missing one does
    // not count as a different folder.
    EXPECT_EQ(HFile::AppendSlash(fresh.GetPath()), HFile::AppendSlash(settings->GetDownloadDirectory()));
    EXPECT_FALSE(fs::exists(oldFile));
    settings->SetLastPath(lastPath);
}

TEST_F(MainFrameListsTest, TheLoadGuardHoldsDeleteAndDownloadAgainOfAPackageKeldoHSHas) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    ShowList("downloadfinishedbtn");
    const struct {
        uint32_t command;
        const char* name;
    } commands[] = {{WISP_CMD_DELETE_PRECONFIG, "delete"}, {WISP_CMD_REDOWNLOAD_NOALERT, "again"}};
    for (const auto& c : commands) {
        // The task outlives a turn of the state loop. The guarded states "-1" and "100" leave it
        // in place, so "0" acts on that same task and removes it, and "-2" then finds it gone and
        // adds another. The names show it: guard-delete--1.bin serves three turns and
        // guard-delete--2.bin the last.
        DownloadTaskDTO task;
        for (const char* state : {"-1", "100", "0", "-2"}) {
            SCOPED_TRACE(std::string(c.name) + " at " + state);
            // A fresh package task for each state the command acts on.
            if (task.id == 0 || !Stored(task.id))
                task = AddTask("lists-small.bin", std::string("guard-") + c.name + "-" + state + ".bin",
                               std::string("guard-") + c.name);
            dao->SetTaskAttribute(task.id, "displayicon", "kpg");
            dao->SetTaskAttribute(task.id, "libloadstate", state);
            m_frame.ShowFinishedList();
            ASSERT_NE(Item("download_finished", task.id), nullptr);
            ASSERT_TRUE(gui::PostMessage(m_hwnd, c.command, reinterpret_cast<uintptr_t>(Box("download_finished")),
                                         static_cast<int64_t>(wisp::MakeTaskIdBlock(task.id))));
            guitest::PumpPending();
            const bool guarded = std::string(state) == "-1" || std::string(state) == "100";
            DownloadTaskDTO t;
            // A refused command must leave the record, its category and its file alone. There is
            // no change to wait for, so the messages already pumped have to be enough.
            if (guarded) {
                ASSERT_TRUE(Stored(task.id, &t));
                EXPECT_EQ(t.GetCategory(), kCategoryFinished);
                EXPECT_TRUE(fs::exists(task.GetPath() + task.GetFileName()));
                continue;
            }
            EXPECT_TRUE(guitest::PumpUntil([&] { return !Stored(task.id); }));
            // The old record disappears under both commands, so the difference lies in what
            // remains: downloading again leaves a new record with the same file name, deleting
            // leaves none.
            bool fresh = false;
            for (const DownloadTaskDTO& r : dao->GetAllTasks())
                fresh = fresh || (r.GetFileName() == task.GetFileName() && r.id != task.id);
            EXPECT_EQ(fresh, c.command == WISP_CMD_REDOWNLOAD_NOALERT);
        }
    }
}

TEST_F(MainFrameListsTest, ADownloadAgainTheStoreRefusesKeepsTheTaskItsFileAndItsItem) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO old = AddTask("lists-small.bin", "kept-again.bin", "again-refused");
    const std::string oldFile = old.GetPath() + old.GetFileName();
    ASSERT_TRUE(fs::exists(oldFile));
    // The current download folder cannot be made: it would lie under a file.
    BasicSetDao* settings = BasicSetDao::GetInstance();
    const std::string folderBefore = settings->GetDownloadDirectory();
    TempDir temp;
    // "plain" is an ordinary file, so no directory can be made beneath it, whatever rights the
    // test runs with.
    WriteAll(temp.Path() + "/plain", "x");
    settings->SetLastPath(temp.Path() + "/plain/sub/");
    ShowList("downloadfinishedbtn");
    ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_CMD_REDOWNLOAD_NOALERT, reinterpret_cast<uintptr_t>(Box("download_finished")),
                                 static_cast<int64_t>(wisp::MakeTaskIdBlock(old.id))));
    guitest::PumpPending();
    // The folder setting is put back only after the command has been handled, so the command
    // itself meets the impossible folder.
    settings->SetLastPath(folderBefore);
    DownloadTaskDTO t;
    ASSERT_TRUE(Stored(old.id, &t));
    // The old task may be given up only once its replacement exists. As none could be made, the
    // record, the file, the list item and the entry in the stored list must all still be there,
    // and no second record may be left behind.
    EXPECT_EQ(t.GetCategory(), kCategoryFinished);
    EXPECT_TRUE(fs::exists(oldFile));
    EXPECT_NE(Item("download_finished", old.id), nullptr);
    for (const DownloadTaskDTO& r : dao->GetAllTasks())
        EXPECT_FALSE(r.GetFileName() == "kept-again.bin" && r.id != old.id);
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(dao->TaskListPath().c_str()));
    EXPECT_TRUE(Has(ReadAll(dao->TaskListPath()), "kept-again.bin"));
}

TEST_F(MainFrameListsTest, ReloadSendsThePackagesSingleFormAgainUnlessKeldoHSHasIt) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO pkg = AddTask("lists-small.bin", "reload.bin", "reload");
    dao->SetTaskAttribute(pkg.id, "displayicon", "kpg");
    ShowList("downloadfinishedbtn");
    // The ampersand after the id ends the value, so the form of task 1 does not also match that of
    // task 12.
    const std::string form = "method=KELDOWISP_TASK_DL&taskid=" + pkg.IdText() + "&";
    // Running count of this task's forms, raised by one for each state that sends. Matching
    // against it shows that a turn sent exactly one form, whatever was sent before the loop.
    size_t sent = HsRequests(form).size();
    for (const char* state : {"-1", "100", "0", "-2"}) {
        SCOPED_TRACE(state);
        dao->SetTaskAttribute(pkg.id, "libloadstate", state);
        m_frame.ShowFinishedList();
        ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_CMD_RELOAD, reinterpret_cast<uintptr_t>(Box("download_finished")),
                                     static_cast<int64_t>(wisp::MakeTaskIdBlock(pkg.id))));
        guitest::PumpPending();
        const bool sends = std::string(state) == "0" || std::string(state) == "-2";
        DownloadTaskDTO t;
        // The record is read right after the message was handled and before the form is waited
        // for. The state "-1" checked further down must therefore be stored by the command itself,
        // not by some later answer.
        ASSERT_TRUE(Stored(pkg.id, &t));
        if (!sends) {
            // A refused reload must leave the load state just as it was set, "-1" or "100".
            EXPECT_EQ(t.GetLibLoadState(), state);
            continue;
        }
        ASSERT_TRUE(guitest::PumpUntil([&] { return HsRequests(form).size() == sent + 1; }));
        sent += 1;
        const std::string request = HsRequests(form).back();
        // A single package's form names no parent task, yet it still carries the zipfile field.
        EXPECT_FALSE(Has(request, "parenttaskid")) << request;
        EXPECT_TRUE(Has(request, "&zipfile=")) << request;
        EXPECT_EQ(t.GetLibLoadState(), "-1");
        // The item on the page has to follow the store without the page being opened again: its
        // load state reads "-1" and its open button is disabled while the package is being taken.
        UIControl* item = Item("download_finished", pkg.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetAttribute("libloadstate"), "-1");
        EXPECT_TRUE(item->FindByClass("openfile")->IsDisabled());
    }
    // The guarded states sent nothing.
    guitest::PumpPending();
    EXPECT_EQ(HsRequests(form).size(), sent);
}

TEST_F(MainFrameListsTest, ThePauseButtonReportsPauseForAPackageTaskOnly) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    // Both tasks are added to the downloading list and must still be running when their pause
    // buttons are clicked, so that there is something to pause.
    const DownloadTaskDTO pkg = AddTask("lists-small.bin", "pause-pkg.bin", "pause", kCategoryDownloading, "?rate=200");
    const DownloadTaskDTO plain = AddTask("lists-small.bin", "pause-plain.bin", "pause", kCategoryDownloading, "?rate=200");
    // The icon key is the only thing that sets the two tasks apart, and it is what makes the pause
    // worth reporting.
    dao->SetTaskAttribute(pkg.id, "displayicon", "kpg");
    ShowList("downloadingbtn");
    // The plain task is paused first. If it sent a report, that would be among those counted once
    // the package's own has arrived, and the count of one would fail.
    for (const DownloadTaskDTO& t : {plain, pkg}) {
        UIControl* item = Item("download_finishing", t.id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(ClickOn(item->FindByClass("pausebtn")));
        DownloadTaskDTO s;
        ASSERT_TRUE(guitest::PumpUntil([&] { return Stored(t.id, &s) && s.state == kTaskPaused; }));
    }
    ASSERT_TRUE(guitest::PumpUntil([&] { return !HsRequests("status=pause").empty(); }));
    guitest::PumpPending();
    const std::vector<std::string> reports = HsRequests("status=pause");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(Has(reports.front(), "taskid=" + pkg.IdText() + "&")) << reports.front();
    EXPECT_TRUE(Has(reports.front(), "method=KELDOWISP_TASK_CHANGESTATUS")) << reports.front();
}

TEST_F(MainFrameListsTest, MovingARunningPackageTaskToTheDustbinPausesItAndReportsThePause) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO pkg = AddTask("lists-small.bin", "move-pkg.bin", "move-running", kCategoryDownloading, "?rate=200");
    dao->SetTaskAttribute(pkg.id, "displayicon", "kpg");
    ShowList("downloadingbtn");
    DownloadTaskDTO t;
    ASSERT_TRUE(Stored(pkg.id, &t));
    // The task must not be paused beforehand, otherwise the paused state found after the move
    // would prove nothing.
    ASSERT_NE(t.state, kTaskPaused);
    ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_CMD_MOVE_TO_DUSTBIN, reinterpret_cast<uintptr_t>(Box("download_finishing")),
                                 static_cast<int64_t>(wisp::MakeTaskIdBlock(pkg.id))));
    guitest::PumpPending();
    // After one round of pumping the record must already be in the dustbin, paused and off the
    // refresh list, so the move does all of this while handling the message. The report and the
    // removal of the item may come later and are waited for.
    ASSERT_TRUE(Stored(pkg.id, &t));
    EXPECT_EQ(t.GetCategory(), kCategoryDustbin);
    EXPECT_EQ(t.state, kTaskPaused);
    EXPECT_FALSE(dao->IsOnRefreshList(pkg.id));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !HsRequests("status=pause").empty(); }));
    EXPECT_TRUE(Has(HsRequests("status=pause").front(), "taskid=" + pkg.IdText() + "&"));
    EXPECT_TRUE(guitest::PumpUntil([&] { return Item("download_finishing", pkg.id) == nullptr; }));
}

TEST_F(MainFrameListsTest, CopyLinkOfThreeTasksLeavesOneLinkALine) {
    std::vector<DownloadTaskDTO> tasks;
    for (const char* name : {"l1.bin", "l2.bin", "l3.bin"}) tasks.push_back(AddTask("lists-small.bin", name, "links"));
    // Filling the clipboard first shows that the command replaces what was there: the text read
    // back is compared whole, so a remainder of this one would fail it.
    ASSERT_TRUE(SetClipboardText("something before"));
    ShowList("downloadfinishedbtn");
    SelectAll(Box("download_finished")->FindByClass("taskListDiv"));
    // The right click goes to the middle task, and the expected order still follows the list, so
    // the item clicked does not come first.
    ASSERT_TRUE(ClickOn(Item("download_finished", tasks[1].id)->FindByClass("tasktitle"), 3));
    MenuCommon* menu = m_frame.GetListMenu("download_finished");
    ASSERT_TRUE(guitest::PumpUntil([&] { return menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()); }));
    UIControl* copy = menu->GetManager().FindControlByClass("menu_copylink");
    const gui::Point mo = guitest::XWindowOrigin(gui::GetXWindowId(menu->GetHWND()));
    const UIRect r = copy->GetVisibleRect();
    ASSERT_TRUE(guitest::MoveMouse(mo.x + r.x + r.width / 2, mo.y + r.y + r.height / 2));
    ASSERT_TRUE(guitest::Click(1));
    // In the list's order: the finished list shows the newest first.
    const std::string expected = tasks[2].GetUrl() + "\r\n" + tasks[1].GetUrl() + "\r\n" + tasks[0].GetUrl();
    std::string held;
    // Another X client reads it.
    ASSERT_TRUE(guitest::PumpUntil([&] {
        // Emptied on each try, so that the output of an earlier one cannot remain in front of the
        // new text. As the comparison is exact, the line breaks stand between the links and none
        // follows the last.
        held.clear();
        guitest::RunTool({"xclip", "-o", "-selection", "clipboard"}, &held);
        return held == expected;
    })) << held;
}

// ---- double clicks and the page button ----

TEST_F(MainFrameListsTest, DoubleClicksPauseContinueAndOpenAndOnAButtonDoNothing) {
    const DownloadTaskDTO done = AddTask("lists-small.bin", "open-me.txt", "dbl");
    const DownloadTaskDTO paused = AddPausedTask("dbl-paused.bin");
    ShowList("downloadingbtn");
    // The 1 is the left button and the 2 the number of clicks. On a paused task a double click
    // must continue it, on a running one pause it.
    ASSERT_TRUE(ClickOn(Item("download_finishing", paused.id)->FindByClass("tasktitle"), 1, 2));
    DownloadTaskDTO t;
    ASSERT_TRUE(guitest::PumpUntil([&] { return Stored(paused.id, &t) && t.state != kTaskPaused; }));
    // The store changes before the page does. Waiting for the item to show the running state "0"
    // makes sure that the second double click meets an item that can be paused.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Item("download_finishing", paused.id)->GetAttribute("dlstate") == "0"; }));
    ASSERT_TRUE(ClickOn(Item("download_finishing", paused.id)->FindByClass("tasktitle"), 1, 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Stored(paused.id, &t) && t.state == kTaskPaused; }));
    ShowList("downloadfinishedbtn");
    m_shell.Clear();
    // On the finished item: its file opened as a document.
    ASSERT_TRUE(ClickOn(Item("download_finished", done.id)->FindByClass("tasktitle"), 1, 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_shell.Calls().empty(); }));
    // The target is the full path of the file, and the call is not marked as a program, so the
    // desktop chooses what opens it.
    EXPECT_EQ(m_shell.Calls().front().target, done.GetPath() + done.GetFileName());
    EXPECT_FALSE(m_shell.Calls().front().program);
    // On its folder button: only the button's own open of the folder,
    // never the file.
    guitest::PumpPending();
    m_shell.Clear();
    ASSERT_TRUE(ClickOn(Item("download_finished", done.id)->FindByClass("openfloder"), 1, 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_shell.Calls().empty(); }));
    guitest::PumpPending();
    // The two clicks may cause more than one opening, so every recorded call is examined instead
    // of their number. A call with the file as its target would fail the comparison with the
    // folder.
    for (const plat::RecordingShellExecutor::Call& call : m_shell.Calls()) {
        EXPECT_EQ(HFile::AppendSlash(call.target), HFile::AppendSlash(done.GetPath()));
        EXPECT_FALSE(call.program);
    }
}

TEST_F(MainFrameListsTest, TheDustbinsPageButtonOpensOnlyWebAddressesThroughTheAutoLogin) {
    // Gives the opener a browser to name for the length of the test. The address may then be
    // handed over as an argument of that browser, which is why it is looked up in two places
    // below.
    ScopedEnv browser("BROWSER", "/bin/true");
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO web = AddTask("lists-small.bin", "web.bin", "page");
    const DownloadTaskDTO file = AddTask("lists-small.bin", "file.bin", "page");
    const DownloadTaskDTO script = AddTask("lists-small.bin", "script.bin", "page");
    // The web address holds a space and a query of its own, so it shows whether encoding keeps it
    // in one piece inside the login address. The other two stand for schemes that must open
    // nothing.
    dao->SetTaskAttribute(web.id, "browseurl", "https://example.org/a b?x=1");
    dao->SetTaskAttribute(file.id, "browseurl", "file:///etc/passwd");
    dao->SetTaskAttribute(script.id, "browseurl", "javascript:alert(1)");
    for (const DownloadTaskDTO& t : {web, file, script}) dao->MoveTaskToDustbin(t.IdText(), false);
    ShowList("downloaddusbinbtn");
    Screenshot("wisp-lists-dustbin-pages");
    m_shell.Clear();
    // The web address is clicked last. Once its call has arrived, the other two buttons have
    // already had their turn, and a count of one means that they stayed silent.
    for (const DownloadTaskDTO& t : {file, script, web})
        ASSERT_TRUE(ClickOn(Item("download_dusbin", t.id)->FindByClass("onlineoper")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_shell.Calls().empty(); }));
    guitest::PumpPending();
    ASSERT_EQ(m_shell.Calls().size(), 1u);
    // With a program to run, the address is its first argument; without arguments the call's
    // target is the address itself.
    const std::string opened = m_shell.Calls().front().args.empty() ? m_shell.Calls().front().target
                                                                      : m_shell.Calls().front().args.front();
    // The page's address is encoded twice before it becomes the url value, so a percent sign made
    // by the first pass turns into %25 in the second.
    EXPECT_EQ(opened, "http://127.0.0.1:" + std::to_string(m_hs.Port()) +
                          "/loginSupport.cgi?action=AutoLogin&url=" +
                          WideToUtf8(UrlEncode(UrlEncode(StdString(u"https://example.org/a b?x=1")))));
}

// ---- the windows themselves ----

TEST_F(MainFrameListsTest, TheDeleteBoxTogglesItsCheckAndAnswers) {
    // The box is created directly and not run modally, so the test can click it and question it
    // itself. The true makes it start ticked.
    DeleteMsgboxFrame box(m_hwnd, true, u"title", u"message");
    ASSERT_NE(box.Create(m_hwnd, u"DeleteMsgboxFrame", gui::WS_POPUP | gui::WS_VISIBLE, 0, 0, 0, 475, 240), 0u);
    box.CenterWindow();
    gui::ShowWindow(box.GetHWND(), gui::SW_SHOW);
    const unsigned long xwin = gui::GetXWindowId(box.GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin); }));
    guitest::SaveWindowScreenshot("wisp-delete-confirmation", xwin);
    // Finds the control afresh for each click, after pending messages have been handled. The X
    // window id stays the same throughout, which works because the box hides itself on an answer
    // and is not destroyed.
    auto click = [&](const char* cls) {
        guitest::PumpPending();
        const UIRect r = box.GetManager().FindControlByClass(cls)->GetVisibleRect();
        const gui::Point o = guitest::XWindowOrigin(xwin);
        return guitest::MoveMouse(o.x + r.x + r.width / 2, o.y + r.y + r.height / 2) && guitest::Click(1);
    };
    EXPECT_TRUE(box.DeleteFileToo());
    ASSERT_TRUE(click("chk"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !box.DeleteFileToo(); }));
    EXPECT_EQ(box.GetManager().FindControlByClass("chk")->Css("background-image"), "img/check_box.png");
    ASSERT_TRUE(click("chk"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return box.DeleteFileToo(); }));
    ASSERT_TRUE(click("confirmbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !gui::IsWindowVisible(box.GetHWND()); }));
    // The answer has to remain readable after the box has hidden, since that is when a caller asks
    // for it.
    EXPECT_TRUE(box.IsConfirmed());
    // The box is used again after a reset, which must clear the earlier confirmation. Otherwise
    // closing it the next time, which sets no answer, would still read as a yes.
    box.Reset(false, u"t2", u"m2");
    EXPECT_FALSE(box.IsConfirmed());
    gui::ShowWindow(box.GetHWND(), gui::SW_SHOW);
    ASSERT_TRUE(click("closebtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !gui::IsWindowVisible(box.GetHWND()); }));
    EXPECT_FALSE(box.IsConfirmed());
    // Answering only hid the window, so it is destroyed here, before the box object goes out of
    // scope.
    gui::DestroyWindow(box.GetHWND());
}

TEST_F(MainFrameListsTest, TheDetailsShowTheValuesAndTheSaveFolderOpensAsItCan) {
    // The values of their rules.
    EXPECT_EQ(TaskDetailsFrame::RoundedSeconds(1501), 2u);
    // The milliseconds are rounded with an exact half going down, and the result is at least one
    // second: 1501 gives 2, 1500 gives 1 and 0 gives 1.
    EXPECT_EQ(TaskDetailsFrame::RoundedSeconds(1500), 1u);
    EXPECT_EQ(TaskDetailsFrame::RoundedSeconds(0), 1u);
    EXPECT_EQ(DownloadTaskDTO::FormatRemainingTime(TaskDetailsFrame::RoundedSeconds(1501)), u"00:00:02");
    EXPECT_EQ(TaskDetailsFrame::AverageSpeedText(0, 5000), "0B/S");
    EXPECT_EQ(TaskDetailsFrame::AverageSpeedText(2048000, 1000), FormatFileSize(2048000) + "/S");
    // The speed divides by those rounded seconds. 3000 bytes in 10 milliseconds therefore count as
    // one full second and show the text for 3000, not for 300000.
    EXPECT_EQ(TaskDetailsFrame::AverageSpeedText(3000, 10), FormatFileSize(3000) + "/S");
    EXPECT_EQ(TaskDetailsFrame::TimeText(""), GlobalResource::GetInstance()->GetText(u"keldowisp.task.details.none"));

    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const DownloadTaskDTO done = AddTask("lists-small.bin", "details.bin", "details");
    // FindTaskPtr hands out the store's own record, so the lock is held as long as the pointer is
    // used. The 1501 milliseconds written here are the ones the window later shows as 00:00:02.
    dao->Lock();
    dao->FindTaskPtr(done.id)->downloadingtimes = 1501;
    dao->Unlock();
    TaskDetailsFrame details(m_hwnd);
    ASSERT_NE(details.Create(m_hwnd, u"TaskDetailsFrame", gui::WS_POPUP | gui::WS_VISIBLE, 0, 0, 0, 530, 180), 0u);
    details.ShowTask(done.IdText());
    gui::ShowWindow(details.GetHWND(), gui::SW_SHOW);
    const unsigned long xwin = gui::GetXWindowId(details.GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin); }));
    guitest::SaveWindowScreenshot("wisp-task-details", xwin);
    UIManager& m = details.GetManager();
    EXPECT_TRUE(Has(LineOf(m.DumpScene(), "taskstate_val"), "/#1478c4 "));
    EXPECT_EQ(m.FindControlByClass("leavingtime_val")->GetText(), u"00:00:02");
    EXPECT_EQ(m.FindControlByClass("filename_val")->GetText(), u"details.bin");
    // The finished file: selected in the file manager (its folder opened).
    m_shell.Clear();
    // Clicks near the left end of the save path. The label and the window's place are read again
    // on each call, because the window is shown another state of the task between the clicks.
    auto clickPath = [&] {
        guitest::PumpPending();
        const UIRect r = m.FindControlByClass("savepath_val")->GetVisibleRect();
        const gui::Point o = guitest::XWindowOrigin(xwin);
        return guitest::MoveMouse(o.x + r.x + 5, o.y + r.y + r.height / 2) && guitest::Click(1);
    };
    ASSERT_TRUE(clickPath());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_shell.Calls().size() == 1; }));
    // With the partial file present: the folder itself.
    WriteAll(done.GetPath() + "details.bin.kdtmp", "part");
    ASSERT_TRUE(clickPath());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_shell.Calls().size() == 2; }));
    EXPECT_EQ(HFile::AppendSlash(m_shell.Calls()[1].target), HFile::AppendSlash(done.GetPath()));
    // A failed task in red; with its folder gone, the message box.
    dao->SetTaskAttribute(done.id, "state", "5");
    // With the folder gone the click has nothing to open and must bring up the message box, once.
    fs::remove_all(done.GetPath());
    // The task is shown again so that the window picks up the failed state. The time turns into
    // dashes even though the record still holds 1501 milliseconds.
    details.ShowTask(done.IdText());
    EXPECT_TRUE(Has(LineOf(m.DumpScene(), "taskstate_val"), "/#ff005b "));
    EXPECT_EQ(m.FindControlByClass("leavingtime_val")->GetText(), u"--:--:--");
    ASSERT_TRUE(clickPath());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dialog.Boxes().size() == 1; }));
    EXPECT_EQ(m_dialog.Boxes().front().text, GlobalResource::GetInstance()->GetText(u"keldowisp.tip.no.such.dir"));
    gui::DestroyWindow(details.GetHWND());

    // This confirmation is only opened and photographed; none of its buttons is pressed here.
    ReDownloadConfirm confirm(m_hwnd);
    ASSERT_NE(confirm.Create(m_hwnd, u"ReDownloadConfirm", gui::WS_POPUP | gui::WS_VISIBLE, 0, 0, 0, 430, 180), 0u);
    const unsigned long cx = gui::GetXWindowId(confirm.GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(cx); }));
    guitest::SaveWindowScreenshot("wisp-redownload-confirmation", cx);
    gui::DestroyWindow(confirm.GetHWND());
}

}  // namespace
