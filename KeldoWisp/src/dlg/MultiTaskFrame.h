// The multi-URL window (layout MultiTaskFrame.html, title
// "KeldoDownloadFrameForBrowser", by which the browser plug-ins find it):
// the URLs a page or the clipboard offers, from MultiTaskStore, narrowed by
// a key filter, ticked, with the save folder; its download button hands the
// chosen items to the main window (1137) and the repeated ones to the
// repeated-task window (2338). Made once by the main window, then only
// shown and hidden.
#pragma once

#include <string>

#include "ui/HtmlWindow.h"
#include "utils/core/StdString.h"

class UIControl;

// The corners of the two list windows.
constexpr int kListWindowCorner = 6;

class MultiTaskFrame : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 475;
    static constexpr int kHeight = 381;
    static constexpr const char16_t* kWindowName = u"KeldoDownloadFrameForBrowser";

    explicit MultiTaskFrame(gui::WindowHandle mainWindow) : m_main(mainWindow) {}
    ~MultiTaskFrame() override;

    // The window made when it has none yet; false when that fails.
    bool EnsureWindow();
    // Shows the store's shown items; centre and fill the folder when told
    // (the main window's offers), neither for the key filter.
    void BuildList(bool center, bool fillFolder);
    // A single task that needs no choice: hidden, then the download
    // button's tail without the folder and selection checks.
    bool SubmitWithoutConfirmation();
    // The folder the chosen items are saved to.
    const StdString& GetSaveFolder() const { return m_saveFolder; }
    void SetSaveFolder(const StdString& folder) { m_saveFolder = folder; }

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MultiTaskFrame"; }
    std::string GetSkinFile() override { return "MultiTaskFrame.html"; }
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

private:
    void OnWindowInit();
    void FillSaveFolder();
    void BrowseFolder();
    void OnDownloadButton();
    // Steps after the checks: repeats looked for, the chosen items sent.
    void SubmitChosen(bool bringMainForward);
    void CloseWindow();
    bool OnFolderInputNotify(void* notify);
    bool OnKeyFilterNotify(void* notify);
    bool OnItemEvent(void* event);

    gui::WindowHandle m_main;
    StdString m_saveFolder;
    UIControl* m_list = nullptr;
    UIControl* m_folderInput = nullptr;
    UIControl* m_keyInput = nullptr;
    UIControl* m_folderError = nullptr;
    UIControl* m_folderErrorText = nullptr;
};

// The rows of the two list windows: the item under the pointer highlighted,
// its own background kept in attributes until the next one is.
void HighlightListItem(UIControl* control);
