// KeldoWisp's main window (class and title "KeldoWisp", layout main.html):
// the downloading, finished and dustbin lists, the download tips panel and
// the caption. Other programs, the program's own windows and its refresh
// thread drive it by window messages and copy-data (WispMessages.h);
// closing only hides it, and Quit ends the process.
//
// The parts of the window's work live in files of their own:
//   MainFrame.cpp          the frame, its messages and timers, Quit
//   MainFrameCopyData.cpp  the copy-data hand-over
//   MainFrameList.cpp      the build-up, the clicks and the task lists
//   MainFrameAdd.cpp       adding tasks, bringing windows forward
//   MainFrameProgress.cpp  progress, state and failure display
//   MainFrameHandOver.cpp  the package hand-over to KeldoHS
//   MainFramePages.cpp     the finished and dustbin pages, the placeholders
//   MainFrameCommands.cpp  the list commands, menus, confirmations, details
//   MainFrameSearch.cpp    the tabs, the search bars and the result pages
//   MainFrameResults.cpp   the download buttons of results and pushed resources
// Everything runs on the window's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KeldoWisp/src/dao/MultiTaskItem.h"
#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "ui/WindowImplBase.h"

class BasicSetFrame;
class DeleteMsgboxFrame;
class DownLoadFrame;
class MenuCommon;
class MenuDownloading;
class MenuDustbin;
class MenuFinished;
class MenuMain;
class MenuTaskSort;
class ReDownloadConfirm;
class TaskDetailsFrame;
class UIControl;
struct SelectedTaskInfo;
class TiXmlElement;

class MainFrame : public WindowImplBase {
public:
    MainFrame();
    ~MainFrame() override;

    // The window-level constants of its look and its timers.
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 700;
    static constexpr uint32_t kIconResource = 107;
    static constexpr uint64_t kTipsTimer = 2;
    static constexpr uint64_t kStartLimitTimer = 3;
    static constexpr uint64_t kAddTipTimer = 4;
    static constexpr uint64_t kSearchPollTimer = 5;
    static constexpr int kAddTipTimeoutMs = 3000;
    static constexpr int kSearchPollMs = 250;
    static constexpr int kResultPageSize = 10;
    static constexpr uint32_t kForegroundTimer = 1101;
    static constexpr uint32_t kTipFrameForegroundTimer = 1102;
    static constexpr int kTipsTimeoutMs = 10000;
    static constexpr int kStartLimitTimeoutMs = 10000;

    // Stops the refresh thread and the searches, takes the run-file lock
    // once more, and ends the process with 0 at once.
    void Quit();
    // Exit of the process; tests replace it to stay alive.
    static void SetExitFunction(void (*exitFunction)(int));

    void Notify(UINotify& msg) override;

    // ---- the lists (MainFrameList.cpp) ----
    void ShowDownloadingList(bool noFade);
    void ShowFinishedList();
    void ShowDustbinList();
    UIControl* FindListItem(UIControl* container, const std::string& cls, int64_t id);
    UIControl* FindZipMemberItem(UIControl* container, int64_t id);
    void ScrollToTaskItem(UIControl* item);
    UIControl* GetDownloadingList() const { return m_taskListDiv; }

    // ---- the list commands (MainFrameCommands.cpp) ----
    // The download-again confirmation, run modally: true when confirmed.
    bool ConfirmRedownload();
    void ShowTaskDetails(const std::string& idText);
    // The settings window at the tab (0 basic, 1 messages, 2 proxy).
    void ShowSettings(int tab);
    BasicSetFrame* GetSettingsFrame() const { return m_settings.get(); }
    MenuMain* GetMainMenu() const { return m_mainMenu.get(); }
    MenuTaskSort* GetSortMenu() const { return m_sortMenu.get(); }
    bool GetSelectedTasks(const std::string& containerClass, std::vector<SelectedTaskInfo>* tasks);
    static bool CollectSelectedTasks(UIControl* list, std::vector<SelectedTaskInfo>* tasks);
    // The window objects (for tests): null until made.
    MenuCommon* GetListMenu(const std::string& containerClass);
    DeleteMsgboxFrame* GetDeleteBox() const { return m_deleteBox.get(); }
    TaskDetailsFrame* GetTaskDetails() const { return m_taskDetails.get(); }
    ReDownloadConfirm* GetRedownloadConfirm() const { return m_redownloadConfirm.get(); }

    // ---- adding tasks (MainFrameAdd.cpp) ----
    void AddTask(const StdString& itemHtml, bool select);
    void ShowNewTaskFromClipboard();
    bool GetClipboardUrls(std::vector<std::string>* urls);
    bool ShowNewTaskWindow(const std::string& url);
    bool ShowSingleDownloadFrame(const DownloadTaskDTO* record);
    bool OfferTaskInBrowserFrame(const DownloadTaskDTO* record);
    void OfferUrlsInBrowserFrame(const std::vector<std::string>& urls);
    void OfferItemsInBrowserFrame(const std::vector<MultiTaskItem>& items);
    void ShowRepeatTasks(const std::vector<MultiTaskItem>& items);
    void BringToFront();
    void BringToFrontOrRetry();
    void StartRegistration(const std::string& verb);
    // The direct add of a record: its folder (the settings' when it has
    // none), the store, the item, the downloading list shown and scrolled
    // to its end. False when the store refused it.
    bool AddTaskDirectly(DownloadTaskDTO* record, bool save);

    // ---- the tabs and the search (MainFrameSearch.cpp) ----
    void SwitchToDownloadTab();
    void SwitchToResourceTab();
    // The search panes' messages (2418-2423); false for any other.
    bool HandleSearchMessage(uint32_t message, uint64_t wParam);
    // The page count and current page of the result pages (for tests).
    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_currentPage; }

    // ---- progress (MainFrameProgress.cpp) ----
    void RefreshDownloadingItems();
    bool HasActiveItems();
    UIControl* FindTaskItem(int64_t id);
    void ShowDownloadTip(const DownloadTaskDTO& record, int kind);

    // ---- the package hand-over (MainFrameHandOver.cpp) ----
    bool HandOverPackage(DownloadTaskDTO* record);
    std::vector<std::unique_ptr<DownloadTaskDTO>> ListZipMembers(const DownloadTaskDTO& zipTask);
    void ResendPendingPackages();
    bool ReportTaskStatus(const std::string& idText, bool deleting);
    // The reload of a finished package (the finished list's command).
    bool ReloadPackage(const std::string& idText);

protected:
    const char16_t* GetWindowClassName() const override { return u"KeldoWisp"; }
    uint32_t GetClassStyle() const override;
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void OnFinalMessage(gui::WindowHandle hWnd) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnSize(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCopyData(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    std::string GetSkinFile() override { return "main.html"; }

private:
    // ---- frame (MainFrame.cpp) ----
    bool HandleMoreMessages(uint32_t message, uint64_t wParam, int64_t lParam, int64_t* result);
    void KeepMinimumSize();
    void ApplyShowCommand(uint64_t command);
    void OnTasksRefreshed();
    void OnRestartTask(uint64_t block);
    void OnContinueFromBubble(uint64_t block);
    void OnLiftStartLimit();
    void AddChosenItems(uint32_t message);
    void SetWindowTimer(uint64_t id, int ms);
    void PostToVell(uint32_t message, uint64_t wParam = 0);
    void ShowMessageBox(const char16_t* textKey, const char16_t* captionKey, unsigned int style = 0);

    // ---- copy-data (MainFrameCopyData.cpp) ----
    bool OnCopyDataOther(uint64_t code, uint64_t dwData, const std::string& bytes);
    void OnWebTask(const StdString& argument);
    void OnBrowserUrls(const StdString& text);
    void OnBatchXml(const StdString& path);
    void OnBatchFile(const StdString& path);
    void OnUrlParams(const std::string& text);
    void OnLoginName(const std::string& name);
    void OnServerAddress(uint64_t port, const std::string& host);
    void OnSkin(uint64_t code, const std::string& name);
    void OnPushData(const std::string& text);
    StdString ReadWebTaskText(const StdString& argument);
    bool ParseWebTaskText(const StdString& text, DownloadTaskDTO* record);
    void BatchAddTaskFromXml(const std::string& path);
    void BatchAddTaskFromFile(const std::string& path);
    void AddBatchItems(TiXmlElement* root);
    void OfferBatchFileItems(TiXmlElement* root);
    void AddTaskFromBatchItem(const MultiTaskItem& item);
    bool AddTaskFromOfferedItem(const MultiTaskItem& item);
    void OnLibLoadResult(const StdString& text);
    void OnUnzipResult(const StdString& text);
    void UpdateZipParentState(const std::string& parentId);
    bool NoZipMemberFailed(const std::string& parentId);
    void OnLibTaskTaken(const StdString& text);
    bool IsFolderReadOnly();
    void EnableItemButtons(UIControl* item);

    // ---- the lists (MainFrameList.cpp) ----
    void OnWindowInit();
    void StartRefreshAndFillList();
    void OnClick(UIControl* sender);
    void RunListBarCommand(UIControl* sender);
    bool CanSwitchList();
    void UnselectTab(UIControl* tab, const char* image, const char* hoverImage);
    void SelectTab(UIControl* tab, const char* image);
    void BindDownloadingItem(UIControl* item);
    void ModifyTaskInner(UIControl* item, const std::string& buttonClass);
    void PauseTaskItem(UIControl* item);
    void ContinueTaskItem(UIControl* item, bool flag);
    void RedownloadTaskItem(UIControl* item, bool ask, bool save);
    bool NeedsLoginToContinue(const std::string& idText);
    void OpenTaskFolder(UIControl* item);
    void OpenItemFile(UIControl* item);
    void OpenTaskFile(const std::string& path, UIControl* item);
    void ItemPaths(UIControl* item, std::string* folder, std::string* file);
    static bool PackageGuard(UIControl* item, bool needsKpgType);
    void SelectSingleItem(UIControl* item);
    void SelectEveryItem(UIControl* list);
    void ClearSelection(UIControl* list);
    void SelectRange(UIControl* list, UIControl* item);
    void UpdateListBar(UIControl* list);
    void ForgetTipsOfTask(const std::string& idText);
    void PostRemoveTaskItem(UIControl* container, int64_t id);
    void RemoveTaskItem(UIControl* container, int64_t id);
    void UpdateEmptyLists();
    std::string GetCurrentListTab() const;
    void SortAndShow(int mode);
    bool OnDownloadingItemEvent(void* event);
    bool OnListKeyDown(void* event);
    bool OnDeleteButtonEvent(void* event);
    bool OnPauseButtonEvent(void* event);
    bool OnContinueButtonEvent(void* event);
    bool OnRedownloadButtonEvent(void* event);
    bool OnApplyLinkEvent(void* event);
    bool OnOnlinePageEvent(void* event);
    bool OnDownloadingItemMenu(void* event);
    bool OnDownloadingItemDoubleClick(void* event);
    bool OnRootTimer(void* event);

    // ---- the list commands (MainFrameCommands.cpp) ----
    bool OnListCommand(uint32_t message, uint64_t wParam, int64_t lParam);
    bool OnDownloadingListCommand(UIControl* container, uint32_t command, int64_t id);
    bool OnFinishedListCommand(UIControl* container, uint32_t command, int64_t id);
    bool OnDustbinListCommand(UIControl* container, uint32_t command, int64_t id);
    void DeleteTask(UIControl* item, bool confirm, bool save);
    bool RestoreTask(UIControl* item, bool save);
    void CopyTaskLink(UIControl* item);
    void MoveTaskToDustbin(UIControl* item);
    void EmptyDustbin();
    // The delete confirmation made on first need, its window too.
    bool EnsureDeleteBox(bool deleteFile, const StdString& title, const StdString& message);
    // Runs it modally; the answers.
    void ConfirmDelete(bool deleteFile, const StdString& title, const StdString& message, bool* confirmed,
                       bool* withFile);
    bool IsOnItemButton(UIControl* item, int x, int y);
    bool OnItemMenu(void* event, const char* containerClass);
    bool OnFinishedItemMenu(void* event);
    bool OnDustbinItemMenu(void* event);
    bool OnFinishedItemDoubleClick(void* event);
    void ReloadListOfTab(const std::string& tab);

    // ---- adding (MainFrameAdd.cpp) ----
    void ForceForeground(gui::WindowHandle window);

    // ---- progress (MainFrameProgress.cpp) ----
    void UpdateTaskItem(DownloadTaskDTO& record);
    void ChangeToFailed(UIControl* item, DownloadTaskDTO& record);
    void UpdateProgress(DownloadTaskDTO& record, UIControl* item);
    void ChangeToDownloading(UIControl* item, DownloadTaskDTO& record);
    void ShowWaitingState(UIControl* item);
    void ShowPausedState(UIControl* item);
    void ShowFailedState(UIControl* item, DownloadTaskDTO& record, bool announce);
    void ShowFailedItem(DownloadTaskDTO& record);
    void ShowStoredFailures();
    void ChangeToFinished(DownloadTaskDTO& record, UIControl* item);
    void EnableTipOpenFile();
    void DisableTipOpenFile();
    void ShowTipFrameWhenEnabled();
    void HideTipFrame();
    void SetCaptionObjSkin(const std::string& skin);
    void RefreshTaskDetails(const std::string& idText);
    bool IsForeground() const;

    // ---- the package hand-over (MainFrameHandOver.cpp) ----
    void HandOverFinished(DownloadTaskDTO& record, UIControl* item);
    void SendMemberLoad(const DownloadTaskDTO& member, const DownloadTaskDTO& zipTask, const std::string& last);
    bool SendKpgLoad(const DownloadTaskDTO& record);
    bool SendNonKpgLoad(const DownloadTaskDTO& record);
    void SendToServer(const std::string& path);
    void ShowItemWaiting(UIControl* item, bool greyOpenFile);

    // ---- the pages (MainFramePages.cpp) ----
    void FillDownloadingList(bool select);
    void FillFinishedList();
    void FillDustbinList();
    StdString BuildEmptyDownloadingHtml();
    StdString BuildEmptyFinishedHtml();
    StdString BuildEmptyDustbinHtml();
    void HideZipLists(UIControl* container);
    void BindFinishedItem(UIControl* item);
    void BindDustbinItem(UIControl* item);
    bool OnRestoreButtonEvent(void* event);
    bool OnDustbinDeleteButtonEvent(void* event);
    bool OnClearButtonEnter(void* event);
    bool OnZipListToggleEvent(void* event);
    bool OnFinishedItemEvent(void* event);
    bool OnOpenFileEvent(void* event);
    bool OnOpenFolderEvent(void* event);

    // ---- the tabs and the search (MainFrameSearch.cpp) ----
    void InitTabControls();
    void AdjustTabWidths();
    void BindTabGroup();
    void InitSearchLanguage();
    void BindLanguageRadios();
    void BindSearchBar();
    void BindInputTipCloseButtons();
    void BindSmallSearchBar();
    void BindEvent(UIControl* control, bool (MainFrame::*handler)(void*));
    bool OnTabEvent(void* event);
    void CloseSearchTab();
    void ResetTabColors();
    void MarkTabSelected(UIControl* tab);
    void SwitchTab(UIControl* tab);
    void SelectTabButton(const char* cls);
    bool OnLanguageRadioEvent(void* event);
    bool OnSearchButtonEvent(void* event);
    bool OnSearchTextNotify(void* notify);
    void SearchFrom(UIControl* sender);
    std::string GetSearchLanguage();
    StdString GetSearchKeyword(UIControl* sender);
    bool StartSearch();
    StdString CheckSearchKeyword(const StdString& keyword);
    void SubmitSearch(const std::string& language, const StdString& keyword);
    void ShowSearchResultTab(UIControl* sender);
    bool OnSearchTimer(uint64_t id);
    void OnSearchPoll();
    void OnSearchFinished();
    void ComputePageCount();
    void ShowFirstResultPage();
    void PlaceResultPage(const StdString& page);
    bool OnResultSortingNotify(void* notify);
    void BindPageNumbers();
    void BindPreviousPage();
    void BindNextPage();
    bool OnPageNumberEvent(void* event);
    bool OnPreviousPageEvent(void* event);
    bool OnNextPageEvent(void* event);
    void RefreshResultPage();
    void HighlightPageNumber(int page);
    UIControl* FindPageNumber(int page);
    void LayoutPagingBar();
    void SetPagingButtonLook(const char* cls, bool enabled);
    void BindMoreResults();
    void BindFeedbackLink();
    bool OnMoreResultsEvent(void* event);
    bool OnFeedbackLinkEvent(void* event);
    bool OnInputTipCloseEvent(void* event);
    // Sends 2418 or 2423 with the URL; the handler reads only the URL this
    // window is sending (a number from elsewhere is no address).
    void SendTaskUrlMessage(uint32_t message, const std::string& url);

    // ---- the download buttons (MainFrameResults.cpp) ----
    void BindResultItemNames();
    void BindResultDownloadButtons();
    void UpdateResultButtons();
    bool OnOnlineLinkEvent(void* event);
    bool OnResultDownloadEvent(void* event);
    void DownloadResultItem(UIControl* button);
    bool OnRedownloadEvent(void* event);
    bool HasTaskWithUrl(const std::string& url);
    int64_t FindTaskIdByUrl(const std::string& url);
    void LocateTaskByUrl(const std::string& url);
    void FillPushData(const StdString& markup);
    void BindPushDataTexts();
    void BindPushDataButtons();
    bool OnPushDataButtonEvent(void* event);
    void DownloadPushDataItem(UIControl* button);
    void MarkPushDataDownloaded(const std::string& url);
    void ResetPushDataButtons(const std::string& url);
    void OnTaskUrlAdded(const std::string& url);
    void OnTaskUrlRemoved(const std::string& url);
    void ClearAddTaskTip();

    static void (*s_exit)(int);

    std::unique_ptr<DownLoadFrame> m_newTaskFrame;
    std::unique_ptr<DownLoadFrame> m_singleFrame;
    std::unique_ptr<MenuDownloading> m_downloadingMenu;
    std::unique_ptr<MenuFinished> m_finishedMenu;
    std::unique_ptr<MenuDustbin> m_dustbinMenu;
    std::unique_ptr<DeleteMsgboxFrame> m_deleteBox;
    std::unique_ptr<BasicSetFrame> m_settings;
    std::unique_ptr<TaskDetailsFrame> m_taskDetails;
    std::unique_ptr<ReDownloadConfirm> m_redownloadConfirm;
    // Made at the build-up: the sort menu records the sort modes.
    std::unique_ptr<MenuMain> m_mainMenu;
    std::unique_ptr<MenuTaskSort> m_sortMenu;
    // Layout controls (the layout owns them).
    UIControl* m_taskListDiv = nullptr;
    UIControl* m_downloadingTab = nullptr;
    UIControl* m_finishedTab = nullptr;
    UIControl* m_dustbinTab = nullptr;
    UIControl* m_downloadingBox = nullptr;
    UIControl* m_finishedBox = nullptr;
    UIControl* m_dustbinBox = nullptr;
    UIControl* m_title = nullptr;
    UIControl* m_loginButton = nullptr;
    UIControl* m_caption = nullptr;
    UIControl* m_skinButton = nullptr;
    UIControl* m_dropMenuButton = nullptr;
    UIControl* m_minButton = nullptr;
    UIControl* m_closeButton = nullptr;
    UIControl* m_tips = nullptr;
    UIControl* m_tipsFileName = nullptr;
    UIControl* m_tipsStatus = nullptr;
    UIControl* m_tipsOpenFile = nullptr;
    UIControl* m_tipsOpenDir = nullptr;
    UIControl* m_tipsRedownload = nullptr;
    UIControl* m_tipsViewTask = nullptr;
    std::string m_shownTab = "downloadingbtn";
    StdString m_loginName;
    std::string m_savedSkin;
    std::string m_previewSkin;
    DownloadTaskDTO m_tipsTask;
    bool m_pushDataPresent = false;
    // The search panes (the layout owns them; null when missing).
    UIControl* m_downloadPane = nullptr;
    UIControl* m_resourcePane = nullptr;
    UIControl* m_searchPane = nullptr;
    UIControl* m_searchText = nullptr;
    UIControl* m_searchButton = nullptr;
    UIControl* m_pushContent = nullptr;
    UIControl* m_smallSearchText = nullptr;
    UIControl* m_smallSearchButton = nullptr;
    UIControl* m_resultSorting = nullptr;
    UIControl* m_resultContent = nullptr;
    UIControl* m_resultPage = nullptr;
    std::string m_searchLanguage = "all";
    StdString m_keyword;
    bool m_searchRunning = true;
    bool m_searchWithoutResult = false;
    int m_pageCount = 0;
    int m_currentPage = 0;
    // The URL of the 2418 or 2423 being sent, while it is sent.
    const char* m_urlInFlight = nullptr;
};
