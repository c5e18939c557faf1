// The details of one task (layout taskdetails.html): its state, file name,
// save folder, sizes, time, start and finish, average speed, address and
// source page. A click on the save folder shows it in the file manager.
// The main window makes one on first use, fills it and runs it modally;
// while it shows a task the main window fills it again when that task
// changes.
#pragma once

#include <string>

#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "ui/HtmlWindow.h"

class TaskDetailsFrame : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 530;
    static constexpr int kHeight = 180;

    explicit TaskDetailsFrame(gui::WindowHandle owner);
    ~TaskDetailsFrame() override;

    // The stored task of the id shown; an empty or unknown id changes
    // nothing.
    void ShowTask(const std::string& idText);
    const std::string& GetShownTaskId() const { return m_taskId; }
    void OpenSaveFolder();

    // The texts of the values (also for tests).
    static StdString StateText(int32_t state);
    static StdString TimeText(const std::string& secondsText);
    // Milliseconds as whole seconds: up when more than 500 are left over,
    // at least 1.
    static uint64_t RoundedSeconds(uint64_t milliseconds);
    static std::string AverageSpeedText(uint64_t downloadsize, uint64_t milliseconds);

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"TaskDetailsFrame"; }
    std::string GetSkinFile() override { return "taskdetails.html"; }

private:
    void OnWindowInit();
    void Fill(const DownloadTaskDTO& task);

    gui::WindowHandle m_owner;
    std::string m_taskId;
    std::string m_savePath;
    std::string m_fileName;
};
