// The sort menu of the task lists (tasksort_menu.html): default order, by
// file name, by file size. It remembers one mode per list in
// userdata/keldowisp/tasksortmode.xml (root attributes
// "downloaddingsortmode", "finishedsortmode", "dusbinsortmode", 0 to 2),
// read once when it is made and written whole at every accepted change; a
// file that does not parse is kept aside as tasksortmode.xml.bad.
#pragma once

#include "KeldoWisp/src/menu/MenuCommon.h"

class MenuTaskSort : public MenuCommon {
public:
    static constexpr int kMenuWidth = 120;
    static constexpr int kMenuHeight = 100;

    // owner: the main window, so that the menu stands above it and keeps
    // the focus the click on the list's sort button gave it.
    explicit MenuTaskSort(gui::WindowHandle owner = 0);
    ~MenuTaskSort() override;

    // The tab button of the list shown: "downloadingbtn",
    // "downloadfinishedbtn" or "downloaddusbinbtn".
    void SetCurrentList(const std::string& listClass) { m_currentList = listClass; }
    const std::string& GetCurrentList() const { return m_currentList; }
    int GetMode(const std::string& listClass) const;
    void ShowCurrentMode();
    bool ShowModeMark(int mode);
    // A list's new mode after the main window sorted it; stored and saved.
    void SetSortMode(int mode, const std::string& listClass);
    void LoadSortModes();
    void SaveSortModes(int downloading, int finished, int dustbin);
    static std::string FilePath();

    void InitItems() override;
    bool OnItemClick(const std::string& cls, std::string* command) override;
    // Opens the menu at the mouse cursor (the arguments are not used).
    void UpdateItems(UIManager* manager, const std::string& listClass, const std::vector<SelectedTaskInfo>& tasks,
                     int x, int y) override;
    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MenuTaskSort"; }
    std::string GetSkinFile() override { return "tasksort_menu.html"; }

private:
    std::string m_currentList = "downloadingbtn";
    int m_downloadingMode = 0;
    int m_finishedMode = 0;
    int m_dustbinMode = 0;
};
