// The path settings page (dialog 199), one per process: the download
// folder, the tool installation folder and the folder of downloaded
// documents that are no kpg packages (InterfaceManagerDao's PathConfig and
// its registry values). Each folder shows in a read-only edit box that only
// the folder chooser fills, beside a browse button the page draws itself
// (PNG 202, and 203 under the mouse); a click counts when the button is
// released over the button it was pressed on. A chosen folder is checked
// (CheckFolder) before it is shown, and the settings window hears of the
// change (2130); OK and Apply save the three folders (Save), stopping at
// the first one that exists and cannot be written.
//
// Folders show in display form: normalised, "/" separators, one "/" at the
// end. All calls come from the shell's main thread.
#pragma once

#include <memory>
#include <string>

#include "KeldoVell/src/dlg/DlgBaseChild.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;
class InterfaceManagerDao;
namespace gui {
class Cursor;
class Font;
class Image;
struct DialogTemplate;
}  // namespace gui

class DlgPathSetting : public DlgBaseChild {
public:
    enum ControlId : int {
        IDC_GROUP_PATH = 1133,
        IDC_STATIC_DOWNLOAD = 1134,
        IDC_EDIT_DOWNLOAD = 1135,
        IDC_STATIC_INSTALL = 1136,
        IDC_EDIT_INSTALL = 1137,
        IDC_STATIC_NONKPG = 1140,
        IDC_EDIT_NONKPG = 1154,
    };
    static constexpr uint32_t kBrowseImageId = 202;
    static constexpr uint32_t kBrowseHotImageId = 203;
    // A narrow folder path of this many bytes or more is refused.
    static constexpr size_t kMaxFolderBytes = 161;
    static constexpr int kButtons = 3;

    // parent: the settings window. global and folders: the shell's record
    // and folder store (the process's by default).
    explicit DlgPathSetting(gui::WindowHandle parent, GlobalFun* global = nullptr,
                            InterfaceManagerDao* folders = nullptr);
    ~DlgPathSetting() override;
    DlgPathSetting(const DlgPathSetting&) = delete;
    DlgPathSetting& operator=(const DlgPathSetting&) = delete;

    gui::WindowHandle Create() override;
    gui::WindowHandle GetHwnd() override;
    // The texts and the three folders again.
    void Reload() override;
    void Relayout() override;
    // OK and Apply of the settings window.
    void Save();
    // The chooser for the edit box's folder (1135, 1137 or 1154).
    void Browse(int editId);
    // Whether the folder may be used; folder gets its "/" at the end,
    // message the text that says why not (empty for an empty folder, as
    // when the chooser was cancelled).
    bool CheckFolder(StdString& folder, StdString& message) const;
    // The folder as the page shows it.
    static StdString DisplayForm(const std::string& folder);
    // The browse button of an edit box (0, 1, 2 in the order above), in the
    // page's client coordinates.
    gui::Rect GetButtonRect(int index) const { return m_rcButtons[index]; }
    bool IsButtonHot(int index) const { return m_bHot[index]; }

    static gui::DialogTemplate Template();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnInitDialog();
    void OnPaint();
    void OnMouseMove(uint64_t keys, gui::Point p);
    void OnLButtonDown(gui::Point p);
    void OnLButtonUp(gui::Point p);
    void OnDestroy();
    void LoadTextsAndFolders();
    StdString Text(const char16_t* key) const;

    gui::WindowHandle m_hParent;
    GlobalFun* m_pGlobal;
    InterfaceManagerDao* m_pFolders;
    std::unique_ptr<gui::Font> m_fontLabel;
    std::unique_ptr<gui::Font> m_fontGroup;
    gui::Point m_ptDown{-1, -1};
    std::unique_ptr<gui::Image> m_imgBrowse;
    std::unique_ptr<gui::Image> m_imgBrowseHot;
    gui::Rect m_rcButtons[kButtons];
    bool m_bHot[kButtons] = {};
    const gui::Cursor* m_hHandCursor = nullptr;
    gui::Color m_brushWhite = 0;
};
