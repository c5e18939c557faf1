// The plug-in manager window: the catalogue of the plug-in status store by
// edition (the type bar) and by tab (the navigation), a search over the
// names, and the buttons that add, upgrade, delete and cancel, delete all
// added plug-ins at once and refresh the catalogue. A layout-file window
// ("pluginmgr/pluginmgr.html" of the current skin) whose navigation and
// lists are markup the store builds; the window places it, binds its
// buttons and keeps its own state (type, tab, maximised or not, the
// first-use tip). Every action is reported to KeldoHS as a usage event.
//
// The main dialog makes one object and keeps it: the window is made at the
// first opening, hidden on close and shown again on the next opening.
//
// The store tells the window of each plug-in's state (WM_COPYDATA 1225 with
// the id) and of its refreshes (message 1225: wParam 1 started, 0 ended);
// the main dialog asks it to show one plug-in (WM_COPYDATA 200 with the id).
//
// Threads: the main dialog's; a refresh started here runs on a thread of
// its own that only calls the store.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/gui/GuiTypes.h"
#include "ui/UIControl.h"
#include "ui/WindowImplBase.h"
#include "utils/core/StdString.h"

class CPluginStatusDao;
class GlobalFun;
class UIControl;

class DlgPluginManager : public WindowImplBase {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 425;
    static constexpr uint64_t kItemStatusCode = 1225;     // WM_COPYDATA: one plug-in's state changed
    static constexpr uint64_t kShowPluginCode = 200;      // WM_COPYDATA: show this plug-in
    static constexpr uint32_t kRefreshStateMessage = 1225;  // wParam 1 refresh started, 0 ended
    // A search text this long or longer (GBK bytes) is refused.
    static constexpr size_t kMaxSearchBytes = 255;

    // owner: the main dialog's window (kept). global and store: null take
    // the process's own.
    explicit DlgPluginManager(gui::WindowHandle owner, GlobalFun* global = nullptr, CPluginStatusDao* store = nullptr);
    ~DlgPluginManager() override;

    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    bool IsVisible() const;
    // Makes the window when it has none, shows the refreshing notice or
    // the page of the current type, and reports the opening.
    void OpenWindow();
    // Shows the window, raises it above the others and activates it.
    void BringToFront();
    // Hides the window (the main dialog's desktop switch and exit).
    void CloseWindow();
    // The main dialog's forwarders: the completion of an applied upgrade on
    // a thread of its own, and the store's local list saved.
    void StartCompleteUpgrade();
    bool SaveFile();

    void Notify(UINotify& msg) override;

    // State, for tests and people.
    bool IsBusy() const { return m_bBusy; }
    const std::string& GetCurrentType() const { return m_strCurrentType; }
    const std::string& GetCurrentTab() const { return m_strCurrentTab; }

protected:
    const char16_t* GetWindowClassName() const override { return m_strClassName.CStr(); }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void OnFinalMessage(gui::WindowHandle hWnd) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    std::string GetSkinFile() override;

private:
    void OnWindowInit();
    // The item of the type bar whose velltype is the current type.
    void SelectType();
    void SelectTypeItem(UIControl* item);
    void SwitchType(UIControl* item);
    void LoadPage(const std::string& type, const std::string& selectedId);
    // The page of the current type without a highlight (the opening's).
    void ReloadPage();
    void ShowPage(bool ok, const StdString& nav, const StdString& list, const std::string& selectedId);
    void ShowRefreshing();
    void ShowFailure();
    // Where a notice of the element's class stands in the list area.
    gui::Point FragmentPosition(const std::string& elementClass) const;
    void HighlightNavigation(UIControl* item);
    void SetListHtml(UIControl* list, const StdString& html);
    void BindOperationButtons(UIControl* list);
    void OfferTips(UIControl* list);
    void Search();
    // What the search box holds now (its open edit box's text first).
    StdString SearchText() const;
    bool IsReady() const;
    bool IsSearchVisible() const;
    void UpdateItemStatus(const std::string& id);
    void ShowPlugin(const std::string& id);
    void HideToDesktop(bool minimise);
    void MaximizeWindow(bool again);
    void RestoreWindow();
    // The css height of the list area, given to the notice and the search
    // panels.
    void ApplyListHeight(const std::string& height);
    void ResizeAndCentre();
    void StartRefreshThread();
    void ForgetRefreshThread();
    int64_t OnPluginCopyData(uint64_t code, const std::string& data);
    void PostFeature(const char16_t* event) const;

    // The delegates of the controls (each answers "stop", false, once it
    // acted, and for every event while busy).
    bool OnTypeEvent(void* event);
    bool OnSearchEvent(void* event);
    bool OnSearchReturn(void* notify);
    bool OnNaviEvent(void* event);
    bool OnOperationEvent(void* event);
    bool OnRefreshEvent(void* event);
    bool OnDeleteAllEvent(void* event);
    bool OnTipsCloseEvent(void* event);

    gui::WindowHandle m_hOwner = 0;
    GlobalFun* m_pGlobal = nullptr;
    CPluginStatusDao* m_pStore = nullptr;
    StdString m_strClassName;

    UIControl* m_pPluginMgr = nullptr;
    UIControl* m_pRightContent = nullptr;
    UIControl* m_pLeftNavi = nullptr;
    UIControl* m_pContent = nullptr;
    UIControl* m_pResetBtn = nullptr;
    UIControl* m_pMaxBtn = nullptr;
    UIControl* m_pTypeBar = nullptr;
    UIControl* m_pSearchResult = nullptr;
    UIControl* m_pNoticeMessage = nullptr;
    UIControl* m_pSearchItemList = nullptr;
    UIControl* m_pSearchInput = nullptr;
    UIControl* m_pRefresh = nullptr;
    UIControl* m_pDeleteAll = nullptr;
    UIControl* m_pRefreshResult = nullptr;
    // The tip of the list shown last (gone with that list).
    UIControlRef m_tips;

    std::string m_strCurrentType;
    std::string m_strCurrentTab;
    bool m_bBusy = false;
    // A type without plug-ins moves the view to the next type once only.
    bool m_bSwitchingType = false;
    // Set while a refresh started here runs; the thread itself is joined
    // when the next one starts or the window goes.
    std::atomic<bool> m_bRefreshRunning{false};
    std::thread m_refreshThread;
};
