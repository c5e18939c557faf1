// The base of KeldoWisp's pop-up menus: small layout windows, not native
// menus. A task-list menu (MenuDownloading, MenuFinished, MenuDustbin)
// keeps the selection of the list it was opened on and turns every command
// into one message a task to the main window (WispMessages.h, 3025-3039),
// which carries it out; the task list is saved by the 3038 posted last.
//
// The window is made at the first opening, hidden when it loses the focus
// and shown again by the next opening; a click closes it (WM_CLOSE with
// wParam 1), and the next opening makes it anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/WindowImplBase.h"

class UIControl;
class UIManager;

// One selected item of a list, as its attributes read.
struct SelectedTaskInfo {
    std::string id;            // downloadid, a 64-bit decimal
    std::string tasktype;      // "kpg" for a package task
    std::string dlstate;       // 0 waiting, 1 downloading, 2 paused, 4 finished, 5 failed
    std::string libloadstate;  // empty, "-1", "100", "0" or "-2"
};

class MenuCommon : public WindowImplBase {
public:
    static constexpr int kWidth = 167;
    static constexpr int kHeight = 160;

    explicit MenuCommon(gui::WindowHandle owner);
    ~MenuCommon() override;

    // ---- own virtual operations ----
    virtual void InitItems() {}
    // The command of a clicked control's class; false for none.
    virtual bool OnItemClick(const std::string& cls, std::string* command);
    // Opens the menu for the selection at the point (the owner's client
    // coordinates).
    virtual void UpdateItems(UIManager* manager, const std::string& listClass,
                             const std::vector<SelectedTaskInfo>& tasks, int x, int y);
    // Sends the first task's delete and tells whether it left the store.
    virtual bool DeleteTaskAndCheck(UIControl* list, const std::string& id);
    bool RedownloadTaskAndCheck(UIControl* list, const std::string& id);

    // One command text for the stored selection; a manager and list class
    // given replace the stored ones.
    void RunTaskCommand(const std::string& command, UIManager* manager, const std::string& listClass);
    void SetSelectedTasks(const std::vector<SelectedTaskInfo>& tasks) { m_tasks = tasks; }
    const std::vector<SelectedTaskInfo>& GetSelectedTasks() const { return m_tasks; }
    static uint32_t CommandToMessage(const std::string& command);

    void Notify(UINotify& msg) override;

    // ---- what the menus decide by ----
    static int CollectStateFlags(const std::vector<SelectedTaskInfo>& tasks);
    static bool HasSettledFinishedTask(const std::vector<SelectedTaskInfo>& tasks);
    static bool HasFinishedPackageTask(const std::vector<SelectedTaskInfo>& tasks);
    std::string FirstActionableTaskId() const;
    static void SetMenuItemEnabled(UIControl* item, bool enabled);

protected:
    uint32_t GetClassStyle() const override { return 0; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnKillFocus(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

    // The opening: the window made when missing, the manager, list and
    // selection stored, enable() for the items, their states reset, the
    // window placed at the point.
    template <class Enable>
    void Open(UIManager* manager, const std::string& listClass, const std::vector<SelectedTaskInfo>& tasks, int x,
              int y, Enable enable) {
        if (!EnsureWindow()) return;
        StoreList(manager, listClass);
        m_tasks = tasks;
        enable();
        ResetItemStates();
        PlaceAtPoint(x, y);
    }
    bool EnsureWindow(int width = kWidth, int height = kHeight);
    // At the mouse cursor, flipped to its left or above it where the screen
    // ends, topmost and shown (the sort and tip-frame menus).
    void OpenAtCursor(int width, int height);
    void StoreList(UIManager* manager, const std::string& listClass);
    UIControl* FindItem(const char* cls);
    // Sets the texts of the items (class, text key) found in the menu.
    void SetItemTexts(const std::vector<std::pair<const char*, const char16_t*>>& items);
    // The first class of the table matching cls (letter case ignored).
    static bool MatchItem(const std::vector<std::pair<const char*, const char*>>& table, const std::string& cls,
                          std::string* command);
    void ResetItemStates();
    // The sort and tip-frame menus' notifications: "windowinit" builds the
    // items; true and the command for a click on an item. CloseAfterClick
    // then closes the menu (every click does).
    bool ClickedCommand(UINotify& msg, std::string* command);
    void CloseAfterClick();
    void PlaceAtPoint(int x, int y);

    UIManager* m_listManager = nullptr;
    UIControl* m_listControl = nullptr;
    std::vector<SelectedTaskInfo> m_tasks;
    gui::WindowHandle m_owner = 0;

private:
    void DeleteSelected();
    void RedownloadSelected();
    void CopyLinks();
    bool SendFirstAndCheck(uint32_t message, UIControl* list, const std::string& id);
    void PostForTasks(uint32_t message, const std::string& except);
    void Post(uint32_t message, uint64_t wParam, int64_t lParam);
};
