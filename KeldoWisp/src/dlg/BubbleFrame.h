// The download bubble (layout bubbleframe.html): a finished or failed
// download announced at the bottom right of the work area while the main
// window is not in front, with open file, open folder, download again and
// view task; it hides 10 s after its latest show. One per process, made by
// the main window; its window is made at the first show and then only
// shown and hidden.
#pragma once

#include <string>

#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "ui/HtmlWindow.h"

class UIControl;

class BubbleFrame : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 313;
    static constexpr int kHeight = 140;
    static constexpr uint64_t kHideTimer = 1;
    static constexpr uint32_t kHideAfterMs = 10000;
    static constexpr int kFinished = 0;
    static constexpr int kFailed = 1;

    explicit BubbleFrame(gui::WindowHandle owner) : m_owner(owner) {}
    ~BubbleFrame() override;

    // A copy of the task shown with its finished (0) or failed (1) panel.
    void ShowBubble(const DownloadTaskDTO& task, int kind);
    void ShowFinished(const std::string& name);
    void ShowFailed(const std::string& name);
    DownloadTaskDTO GetTask() const { return m_task; }
    void EnableOpenFile();
    void DisableOpenFile();
    // Opened as a document only, never started: a downloaded program is
    // not run from here. A missing file says so in a box.
    void OpenFile(const std::string& path);
    // The file selected in its folder, else the folder, else a box.
    void OpenFolder(const std::string& folder, const std::string& name);

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"BubbleFrame"; }
    std::string GetSkinFile() override { return "bubbleframe.html"; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

private:
    void OnWindowInit();
    void ShowPanel(UIControl* name, const std::string& text, bool finished);

    gui::WindowHandle m_owner;
    DownloadTaskDTO m_task;
    UIControl* m_finishedPanel = nullptr;
    UIControl* m_failedPanel = nullptr;
    UIControl* m_finishedName = nullptr;
    UIControl* m_failedName = nullptr;
};
