// The shell's cloud backup window: on its backup page the user names a
// backup, ticks the parts that go into it (desktop items, collections, the
// shell's configuration, the home page's libraries), agrees to the
// disclaimer and starts it; on its recovery page the user picks one of the
// backups stored in the cloud data service and restores it. Both pages
// list the stored backups in a drop-down; the backup page's list deletes
// them. A layout-file window of "cloudbackup/newcloudbackup.html" of the
// current skin (the page's classes are what the window relies on).
//
// The window does none of the work: it starts CloudBackupManager's
// workers by action name and takes their results as copy-data (2124 the
// list, 2125 a recovery, 2126 a backup, 11045 a backup without the
// desktop program). A recovery or a backup that wants the shell to
// restart asks first (DlgRevertConfirm) and then posts 4038 to the main
// window or starts the upgrade program with "-t". Not logged in, the
// actions behind the login gate send 4028 (wParam 0) to the main window
// and change nothing else.
//
// Names are UTF-8 here (the system's narrow text); the length rule still
// counts GBK bytes (40 at most), as the service's names are measured.
//
// The main dialog makes one object when it starts and keeps it: closing
// hides the window (WM_CLOSE also destroys it); the object keeps the
// agreement, the ticks, the names, the list states and the delete queue,
// and the next ShowCloudBackup builds a new window from them.
//
// Threads: everything runs on the main dialog's thread; the workers reach
// the window only by sent copy-data. The delete queue is guarded by the
// window's lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dto/CloudBackupRecord.h"
#include "platform/gui/GuiTypes.h"
#include "ui/WindowImplBase.h"
#include "utils/core/StdString.h"

class CloudBackupManager;
class DlgRevertConfirm;
class GlobalFun;

// The state of one of the two drop-down lists.
enum CloudListState : int32_t {
    kCloudListFilled = 0,   // at least one backup
    kCloudListEmpty = 1,    // the service answered with no backup
    kCloudListFailed = 2,   // the fetch failed
    kCloudListRetrying = 3, // a retry is loading the list
    kCloudListNoAnswer = 4  // no answer yet since the object was made
};

class DlgCloudBackup : public WindowImplBase {
public:
    static constexpr const char16_t* kClassName = u"CloudBackup";
    static constexpr int kWidth = 383;
    static constexpr int kHeight = 476;
    static constexpr int kCornerSize = 6;
    static constexpr uint32_t kIconResource = 100;
    static constexpr size_t kMaxNameGbkBytes = 40;
    static constexpr size_t kMaxStoredBackups = 10;
    // A refused delete is tried this often in all, a tick apart.
    static constexpr int kDeleteTries = 3;

    // Window messages of its own (1124 to 1126 and 11044 have no sender
    // but the main dialog's skin change).
    static constexpr uint32_t kMsgShowBackupResult = 1124;
    static constexpr uint32_t kMsgShowRecoveryResult = 1125;
    static constexpr uint32_t kMsgSkinChanged = 1126;
    static constexpr uint32_t kMsgClearProgress = 11044;
    // The timers (CloudTimerProc sends each as the message of its number).
    static constexpr uint32_t kTimerBackupList = 11127;
    static constexpr uint32_t kTimerRecoveryList = 11128;
    static constexpr uint32_t kTimerOpenRecoveryList = 11129;
    static constexpr uint32_t kTimerDeleteQueue = 11130;
    static constexpr uint32_t kListPollMs = 200;
    static constexpr uint32_t kOpenRecoveryListMs = 500;
    static constexpr uint32_t kDeleteQueueMs = 200;
    // The check images of the agreement and the module boxes.
    static constexpr const char* kCheckedImage = "url(newimg/checkbox_selected.png)";
    static constexpr const char* kUncheckedImage = "url(newimg/checkbox.png)";
    // Copy-data of the progress line (no sender in this system).
    static constexpr uint64_t kCopyDataProgress = 11044;

    // mainWindow: the shell's main window. global, manager: null takes the
    // process's own.
    explicit DlgCloudBackup(gui::WindowHandle mainWindow, GlobalFun* global = nullptr,
                            CloudBackupManager* manager = nullptr);
    ~DlgCloudBackup() override;

    // Creates the window when there is none (and asks for the list), centres
    // it and resets the page when it was made now or hidden, and brings it
    // to the front.
    void ShowCloudBackup();
    void ShowBackupPage();
    void ShowRecoveryPage();

    void Notify(UINotify& msg) override;

    // ---- the page's generated markup (also for tests) ----
    // The items of the backup-name list and of the recovery list, in the
    // records' order; names and times escaped for attributes, the visible
    // name for HTML.
    static StdString BuildBackupNameListMarkup(const std::vector<CloudBackupRecord>& records);
    static StdString BuildRecoveryListMarkup(const std::vector<CloudBackupRecord>& records);
    // The recovery list's line when the service holds no backup.
    static StdString BuildNoBackupMarkup(const StdString& text);
    // Each CR LF-ended line of the disclaimer its own div, inside
    // "disclaimercontent" inside "disclaimerselect"; the text stays markup.
    static StdString BuildDisclaimerMarkup(const StdString& text);
    // The styles the text of "keldovell.cloudbackup.language" asks for:
    // (class, property, value) in the order they are set.
    struct CssSetting {
        std::string cls;
        std::string property;
        std::string value;
        bool operator==(const CssSetting& o) const {
            return cls == o.cls && property == o.property && value == o.value;
        }
    };
    static std::vector<CssSetting> LanguageStyles(const StdString& language);
    // The key of the rule a backup name breaks (UTF-8, trimmed), empty
    // when it passes.
    static const char16_t* CheckBackupName(const std::string& name);
    // The name's length in GBK bytes; a character GBK lacks counts two.
    static size_t GbkByteLength(const std::string& utf8);

    // ---- state, for tests and people ----
    bool IsAgreed() const { return m_bAgreed; }
    bool GetIncludeDesktop() const { return m_bIncludeDesktop; }
    bool GetIncludeCollect() const { return m_bIncludeCollect; }
    bool GetIncludeConfig() const { return m_bIncludeConfig; }
    bool GetIncludeHome() const { return m_bIncludeHome; }
    int GetBackupListState() const { return m_nBackupListState; }
    int GetRecoveryListState() const { return m_nRecoveryListState; }
    std::vector<std::string> GetDeleteQueue() const;
    bool IsDeleteTimerRunning() const;
    DlgRevertConfirm* GetRevertConfirm() const { return m_pRevertConfirm.get(); }

protected:
    const char16_t* GetWindowClassName() const override { return kClassName; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    std::string GetSkinFile() override;
    // The window's own messages after HandleMessage's; handled false for
    // the others.
    virtual int64_t OnPrivateMessage(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled);

private:
    // ---- the page (DlgCloudBackupPage.cpp) ----
    void OnWindowInit();
    void EnableBackupForm();
    void DisableBackupForm();
    void FillBackupNameList(const std::string& result);
    void FillRecoveryNameList(const std::string& result);
    void BindListHandlers(UIControl* container);
    bool ReadDisclaimer(StdString& text);
    void ApplySkin(const std::string& skinFolder);

    // ---- the window ----
    void OnCopyDataResult(const gui::CopyDataStruct* data);
    void OnClick(UINotify& msg);
    bool PassLoginGate();
    void ConfirmBackup();
    void StartBackup();
    void ShowBackupResult(bool done, bool ok);
    void ShowRecoveryResult(bool done, bool ok);
    void RequestBackupList();
    void ShowBackupListView(int view);
    void ShowRecoveryListView(int view);
    void ToggleBackupListPanel();
    void ToggleRecoveryListPanel();
    void PollBackupList();
    void PollRecoveryList();
    void FillFirstRecoveryName();
    void ToggleAgreement();
    void FlipInclude(const std::string& cls);
    bool OnDeleteBackupItem(void* event);
    bool OnBackupItemChosen(void* event);
    bool OnRecoveryItemChosen(void* event);
    bool OnItemChosen(void* event, const char* input, const char* panel);
    void EnqueueDelete(const std::string& name);
    void DrainDeleteQueue();
    void StartRecovery();
    bool ShowRevertConfirm(int type);
    void ApplyRestartChoice(int type);
    void NotifyRestartChoice(bool chosen);
    void OnRestartQuestion();
    void ResetPage();
    void HideStatePanels();
    void Close();
    void OpenRecoveryListNow();

    // ---- helpers ----
    UIControl* Find(const char* cls);
    void ShowClass(const char* cls, bool show);
    void SetTextOf(const char* cls, const StdString& text);
    void SetCssOf(const char* cls, const char* property, const char* value);
    void SetDisabled(const char* cls, bool disabled);
    void SetInputText(const char* cls, const StdString& text);
    StdString InputText(const char* cls);
    StdString Text(const char16_t* key) const;
    int Box(const char16_t* key, unsigned int style);
    void StartTimer(uint32_t id, uint32_t ms);
    void StopTimer(uint32_t id);
    std::string HandleText(gui::WindowHandle hwnd) const;

    // In this order, as the window's record has them.
    gui::WindowHandle m_hMainWnd = 0;
    bool m_bAgreed = false;
    bool m_bIncludeDesktop = true;
    bool m_bIncludeCollect = true;
    bool m_bIncludeConfig = true;
    bool m_bIncludeHome = true;
    std::unique_ptr<DlgRevertConfirm> m_pRevertConfirm;
    std::string m_strSkinFolder;
    std::string m_strBackupName;
    std::string m_strRecoveryName;
    std::list<std::string> m_deleteQueue;
    mutable std::recursive_mutex m_lock;
    uint64_t m_nDeleteTimer = 0;
    bool m_bDeletesDone = false;
    StdString m_strProgress;
    int32_t m_nRecoveryListState = kCloudListNoAnswer;
    int32_t m_nBackupListState = kCloudListNoAnswer;

    // The refused tries of the first queued name.
    int m_nDeleteFailures = 0;
    GlobalFun* m_pGlobal;
    CloudBackupManager* m_pManager;
};
