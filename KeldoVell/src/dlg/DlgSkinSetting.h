// The skin settings page (dialog 206): the skins of skins/skins.xml for the
// shell's language as a grid of miniatures with their titles, three to a
// row, the current skin framed. Choosing a skin downloads its archive
// through the engine (a progress bar over its miniature), unpacks it and
// applies it as a preview that the settings window's OK or Apply commits
// and Cancel reverts. A failed download shows its title in red and the
// engine's error as the tooltip.
//
// Threads: the window thread paints and hit-tests; the page's worker runs
// the monitor, which updates the records. The records are kept under a
// lock, and painting draws a copy.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dlg/DlgBaseChild.h"
#include "KeldoVell/src/dlg/SkinDLMonitor.h"
#include "KeldoVell/src/dto/SkinDto.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"
#include "utils/task/TaskListDao.h"

class GlobalFun;
class SkinConfigDao;
class SkinDownloadDao;
namespace gui {
class Cursor;
class Font;
struct DialogTemplate;
}  // namespace gui

class DlgSkinSetting : public DlgBaseChild {
public:
    static constexpr uint32_t kDialogId = 206;
    static constexpr int IDC_GROUP_SKIN = 1137;
    // The grid.
    static constexpr int kLeft = 25, kTop = 40;
    static constexpr int kPitchX = 175, kPitchY = 125;
    static constexpr int kCellWidth = 155, kCellHeight = 110;
    static constexpr int kMiniatureHeight = 90;
    static constexpr int kColumns = 3;
    static constexpr size_t kTipLineUnits = 80;

    // parent: the settings window; the others the process's by default.
    explicit DlgSkinSetting(gui::WindowHandle parent, GlobalFun* global = nullptr,
                            SkinDownloadDao* downloads = nullptr, SkinConfigDao* config = nullptr);
    ~DlgSkinSetting() override;
    DlgSkinSetting(const DlgSkinSetting&) = delete;
    DlgSkinSetting& operator=(const DlgSkinSetting&) = delete;

    gui::WindowHandle Create() override;
    gui::WindowHandle GetHwnd() override;
    void Reload() override {}
    void Relayout() override;
    bool IsSkinChanged() const { return m_bSkinChanged; }
    void ClearSkinChanged() { m_bSkinChanged = false; }

    // The skin under a client point, -1 for none.
    int HitTest(gui::Point p) const;
    // The skin's cell in client coordinates.
    static gui::Rect CellRect(int index);
    // What the user's choice of the skin does.
    void ChooseSkin(int index);
    size_t GetSkinCount() const;
    SkinDto GetRecord(int index) const;
    // The monitor's part: a record back, its cell redrawn.
    void PutRecord(int index, const SkinDto& skin);
    void RedrawSkin(int index);
    // The grid area repainted.
    void RedrawGrid();
    // The monitor's end: the skin applied when it is chosen still.
    void ApplyFollowedSkin(int index);
    const SkinDLMonitor& GetMonitor() const { return m_monitor; }
    // The tooltip's text now (for the skin the pointer rests on).
    StdString GetTipText() const;
    SkinDownloadDao* Downloads() const { return m_pDownloads; }
    // The message broken into lines of 80 characters.
    static StdString BreakTipText(const StdString& message);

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
    StdString Text(const char16_t* key) const;
    int GroupHeight() const;

    gui::WindowHandle m_hParent;
    GlobalFun* m_pGlobal;
    SkinDownloadDao* m_pDownloads;
    SkinConfigDao* m_pConfig;
    gui::WindowHandle m_hWnd = 0;
    std::unique_ptr<gui::Font> m_fontGrid;
    std::unique_ptr<gui::Font> m_fontGroup;
    TaskListDao m_worker;
    SkinDLMonitor m_monitor{this};
    gui::Point m_ptDown{-1, -1};
    std::atomic<bool> m_bSkinChanged{false};
    const gui::Cursor* m_hHandCursor = nullptr;
    int m_nTipSkin = -1;
    StdString m_tipText;
    gui::WindowHandle m_hToolTip = 0;
    mutable std::mutex m_recordLock;
    std::vector<SkinDto> m_skins;
};
