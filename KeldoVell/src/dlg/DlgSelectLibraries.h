// The dialog that offers library folders of earlier installations (dialog
// 1500): a list of the folders with check boxes, "select all", "select
// none", "do not ask again", OK and Cancel. OK is usable once a folder is
// checked, or when the user asked not to be asked again; it keeps the
// checked folders (and, with "do not ask again", need_prompt becomes "0");
// Cancel keeps none. Top-most, without owner, with the program's icon.
#pragma once

#include <atomic>
#include <set>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;
namespace gui {
struct DialogTemplate;
}

class DlgSelectLibraries {
public:
    enum ControlId : int {
        IDC_LIST_LIBRARIES = 1501,
        IDC_BUTTON_SELECTALL = 1502,
        IDC_BUTTON_SELECTNONE = 1503,
        IDC_CHECK_NOTASK = 1504,
        IDC_STATIC_COMMEND = 1505,
        IDC_STATIC_SELECT = 1506,
    };
    static constexpr int kColumnWidth = 500;

    explicit DlgSelectLibraries(const std::set<StdString>& candidates, GlobalFun* global = nullptr);
    ~DlgSelectLibraries();
    DlgSelectLibraries(const DlgSelectLibraries&) = delete;
    DlgSelectLibraries& operator=(const DlgSelectLibraries&) = delete;

    // Runs the dialog (no owner) until OK or Cancel; the dialog's result.
    int64_t ShowModal();
    std::set<StdString> GetChosen() const { return m_setChosen; }
    // The dialog's window while it runs.
    gui::WindowHandle GetHwnd() const { return m_hWnd; }

    static gui::DialogTemplate Template();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnInitDialog();
    void UpdateOk();
    void CheckAll(bool checked);
    StdString Text(const char16_t* key) const;

    GlobalFun* m_pGlobal;
    // Read by other threads too (a test, a close from another thread).
    std::atomic<gui::WindowHandle> m_hWnd{0};
    std::set<StdString> m_setCandidates;
    std::set<StdString> m_setChosen;
    bool m_bAskAgain = true;
};
