// The repeated-task window (layout repeattaskframe.html): the chosen or
// batch items whose URL the task list holds already, and whether to
// download them again (the main window adds them on 1138 or 1136, by the
// store's repeat mode). Made once by the main window, then only shown and
// hidden.
#pragma once

#include <string>
#include <vector>

#include "KeldoWisp/src/dao/MultiTaskItem.h"
#include "ui/HtmlWindow.h"

class UIControl;

class RepeatTaskFrame : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 392;
    static constexpr int kHeight = 365;

    explicit RepeatTaskFrame(gui::WindowHandle mainWindow) : m_main(mainWindow) {}
    ~RepeatTaskFrame() override;

    void SetItems(const std::vector<MultiTaskItem>& items) { m_items = items; }
    const std::vector<MultiTaskItem>& GetItems() const { return m_items; }
    // Shows the items: made when it has no window, centred, in front.
    void BuildList();

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"RepeatTaskFrame"; }
    std::string GetSkinFile() override { return "repeattaskframe.html"; }
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

private:
    void DownloadAgain();
    bool OnItemEvent(void* event);

    gui::WindowHandle m_main;
    std::vector<MultiTaskItem> m_items;
    UIControl* m_list = nullptr;
};
