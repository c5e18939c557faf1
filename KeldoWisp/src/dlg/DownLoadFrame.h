// The new-task window (layout AddTask.html): the user confirms or edits one
// new download's URL, file name and save folder, and the window hands them
// to the main window as copy-data 2. The main window keeps two: one for its
// own new-task command ("DownloadFrame", owned by the main window), one for
// a single URL of a page ("KeldoSingleDownloadFrame", with the page's
// cookie). Each makes its window on first use and is then only shown and
// hidden.
#pragma once

#include <string>

#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "ui/WindowImplBase.h"

class UIControl;

class DownLoadFrame : public WindowImplBase {
public:
    static constexpr int kWidth = 475;
    static constexpr int kHeight = 240;
    static constexpr uint32_t kFrontTimer = 1001;
    static constexpr uint32_t kFrontTimerMs = 350;

    // owner: the main window, which gets the task; the new-task window is
    // also its owned window, the single-download window stands alone.
    explicit DownLoadFrame(gui::WindowHandle owner);
    ~DownLoadFrame() override;

    // The main window's two uses: its new-task command with the clipboard's
    // URL (or none), and one task of a page.
    void OpenForNewTask(const std::string& url);
    void OpenForBrowserTask(const DownloadTaskDTO* record);

    void SetUrl(const StdString& url);
    void SetFileName(const StdString& name);
    void SetDefaultSaveDir();
    // The three fields checked, the first refusal shown in its tip.
    bool Validate();
    // The name's refusal text, empty when it passes.
    static StdString CheckFileName(const std::string& name);
    // The folder's refusal text, empty when it passes.
    static StdString CheckSaveDir(const std::string& folder);
    void Download();
    void ResetAndHide();
    // The folder the user chose goes into the save-folder field.
    void ChooseSaveDir();

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"DownLoadFrame"; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    std::string GetSkinFile() override { return "AddTask.html"; }

private:
    void InitItems();
    bool OnUrlFieldNotify(void* notify);
    bool OnFrontTimer(void* event);
    StdString FileNameFromUrlField() const;
    static void ShowTip(UIControl* tip, UIControl* tipText, const StdString& message);
    // Shown on top of the other windows, its owner's too.
    void ShowAboveOthers();
    // The window made when it has none yet, centred.
    bool EnsureWindow(const char16_t* name, uint32_t exStyle, gui::WindowHandle parent);

    gui::WindowHandle m_owner;
    UIControl* m_urlField = nullptr;
    UIControl* m_nameField = nullptr;
    UIControl* m_saveField = nullptr;
    UIControl* m_nameTip = nullptr;
    UIControl* m_urlTip = nullptr;
    UIControl* m_saveTip = nullptr;
    UIControl* m_urlTipText = nullptr;
    UIControl* m_nameTipText = nullptr;
    UIControl* m_saveTipText = nullptr;
    StdString m_url;
    StdString m_fileName;
    StdString m_proposedName;
    StdString m_saveDir;
    StdString m_cookie;
};
