// Dragging tiles into a new order in the item boxes: a press on a tile
// that may be dragged and a move away pick it up (the box captures the
// mouse), every move over another draggable tile trades their places at
// once, the tile follows the cursor half transparent, and a left or right
// release puts it down. A file dropped on a box becomes a shortcut tile.
#include <memory>

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"
#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"
#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"
#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DropTarget.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kCtrlBoxDragSource = "src/dlg/CtrlBoxDlgD";
// The drag image's constant alpha (of 255).
constexpr float kDragImageAlpha = 100.0f / 255.0f;
}  // namespace

void CCtrlBoxDlgD::BeginDragIfPressed(const gui::Point& point) {
    if (m_drag.item || !m_pPageMgr) return;
    int ordinal = -1;
    CBaseItemD* item = ItemAt(point, &ordinal);
    if (!item || ordinal != m_nPressOrdinal) return;
    m_pCurItem = item;
    if (!item->m_bDrag) return;
    CellRect cell;
    if (!m_pPageMgr->GetCellRect(ordinal, &cell)) return;
    m_pPageMgr->m_nOffsetX = point.x - cell.x;
    m_pPageMgr->m_nOffsetY = point.y - cell.y;
    if (gui::GetCapture() == m_hWnd) return;
    m_bCapturing = true;
    gui::SetCapture(m_hWnd);
    const gui::Rect icon = CBaseItemD::GetIconRect(gui::Rect::FromXYWH(cell.x, cell.y, cell.width, cell.height));
    DragRecord record;
    record.item = item;
    record.grabX = m_pPageMgr->m_nOffsetX;
    record.grabY = m_pPageMgr->m_nOffsetY;
    record.iconWidth = icon.Width();
    record.iconHeight = icon.Height();
    record.owner = m_hWnd;
    gui::SendMessage(m_hWnd, kMsgDragBegin, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&record)));
}

void CCtrlBoxDlgD::TrackDrag(const gui::Point& point) {
    if (!m_drag.item || !m_pPageMgr) return;
    int ordinal = -1;
    CBaseItemD* target = ItemAt(point, &ordinal);
    if (!target || target == m_drag.item || !target->m_bDrag) return;
    if (m_nPressOrdinal < 1 || ordinal < 1) return;
    MoveDraggedTile(ordinal);
}

void CCtrlBoxDlgD::MoveDraggedTile(int targetOrdinal) {
    CPageMgrBaseD* pm = m_pPageMgr;
    if (targetOrdinal == m_nPressOrdinal && m_nPressPage == pm->m_nCurPage) return;
    const bool forward = m_nPressOrdinal < targetOrdinal;
    pm->m_bBatch = true;
    std::unique_ptr<CBaseItemD> moved;
    if (!pm->RemoveItem(m_nPressOrdinal, m_nPressPage, false, &moved) || !moved) {
        pm->m_bBatch = false;
        return;
    }
    CBaseItemD* raw = moved.get();
    if (!pm->AddItem(moved, pm->m_nCurPage, targetOrdinal, forward)) {
        // Refused: the tile goes back where it was.
        pm->AddItem(moved, m_nPressPage, m_nPressOrdinal, false);
        if (moved) {
            Log::Write(Log::kError, kCtrlBoxDragSource, __LINE__, "CCtrlBoxDlgD::MoveDraggedTile, tile %d lost its place",
                       raw->m_nId);
            m_drag = DragRecord{};
            pm->DeleteItem(std::move(moved));
        }
    }
    pm->m_bBatch = false;
    pm->Repaginate();
    m_nPressOrdinal = pm->m_nLastInsert;
    m_nPressPage = pm->m_nCurPage;
    // Across pages the insertion's position counts the gap the removal
    // left on the page before, so the tile stands one place earlier: the
    // next move must take this tile, not its neighbour.
    if (m_drag.item == raw) {
        const int ordinal = OrdinalOnPage(raw);
        if (ordinal > 0) m_nPressOrdinal = ordinal;
    }
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void CCtrlBoxDlgD::OnDragBegin(uint64_t, int64_t lParam) {
    // The record is a pointer of this box's own.
    const auto* record = reinterpret_cast<const DragRecord*>(static_cast<intptr_t>(lParam));
    if (!record || gui::IsMessageFromOtherProgram()) {
        m_nDragAnswer = -1;
        return;
    }
    m_drag = *record;
    m_nDragAnswer = 0;
}

void CCtrlBoxDlgD::OnDragEnd(uint64_t, int64_t) {
    m_drag = DragRecord{};
}

void CCtrlBoxDlgD::StopDrag() {
    const bool dragging = m_drag.item != nullptr || m_bCapturing;
    m_bCapturing = false;
    gui::SendMessage(m_hWnd, kMsgDragEnd, 0, 0);
    if (gui::GetCapture() == m_hWnd) gui::ReleaseCapture();
    if (dragging) gui::InvalidateRect(m_hWnd, nullptr, false);
}

void CCtrlBoxDlgD::FlushPendingInput() {
    constexpr int kFlushPasses = 1500;
    gui::Msg msg;
    for (int pass = 0; pass < kFlushPasses; ++pass) {
        if (!gui::PeekMessage(&msg, 0, gui::WM_KEYFIRST, gui::WM_KEYLAST, gui::PM_REMOVE) &&
            !gui::PeekMessage(&msg, 0, gui::WM_MOUSEFIRST, gui::WM_MOUSELAST, gui::PM_REMOVE))
            break;
    }
}

void CCtrlBoxDlgD::OnBoxLButtonUp() {
    m_bButtonDown = false;
    m_pCurItem = nullptr;
    m_ptPress = gui::Point{0, 0};
    if (m_drag.item || m_bCapturing) StopDrag();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void CCtrlBoxDlgD::DrawDragImage(gui::Canvas& g) {
    if (!m_drag.item || !m_pPageMgr) return;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    if (client.IsEmpty()) return;
    // The cell the tile would have under the cursor, less the grab offset.
    const CellRect cell = m_pPageMgr->CellRectAt(m_ptMouse);
    const gui::Rect icon = CBaseItemD::GetIconRect(gui::Rect::FromXYWH(cell.x, cell.y, cell.width, cell.height));
    gui::Canvas surface(client.Width(), client.Height());
    surface.Clear(0);
    m_drag.item->DrawDragIcon(surface, icon);
    std::unique_ptr<gui::Image> picture = surface.Snapshot();
    if (picture) g.DrawImage(*picture, gui::RectF(client), kDragImageAlpha, gui::ImageColors::kAsStored);
}

// ---- dropped files ----

CBaseItemD* CCtrlBoxDlgD::AddDroppedFile(const StdString& path, int catalogId) {
    // 1.
    if (path.IsEmpty() || !m_pPageMgr) return nullptr;
    // 2.
    std::unique_ptr<CBaseItemD> item = std::make_unique<CCommonItemD>(m_strInstallDir);
    const std::string narrow = SysText(path);
    StdString title = Utf8ToStdString(FileNameOfPath(narrow));
    // 3.
    if (HFile::IsDirExist(narrow)) {
        item->m_nTargetKind = CBaseItemD::kTargetFolder;
        item->SetIcon(DesktopADDDlg::kDefaultFolderIcon);
    } else if (HFile::IsFileExist(narrow)) {
        if (path.EndsWithIgnoreCase(StdString(DlgUtils::kShortcutExtension)) && DlgUtils::IsLinkToFolder(path)) {
            item->m_nTargetKind = CBaseItemD::kTargetFolder;
            item->SetIcon(DesktopADDDlg::kDefaultFolderIcon);
        } else {
            item->m_nTargetKind = CBaseItemD::kTargetFile;
        }
        const int dot = title.ReverseFind(u'.');
        if (dot >= 0) title = title.SubString(0, dot);
    }
    item->m_strTitle = title;
    item->SetLink(path);
    item->UpdateImg();
    // 4. A user's item of its own id.
    item->m_nId = CBaseItemD::NewItemId();
    item->m_dLevel = 6000;
    CBaseItemD* raw = item.get();
    // 5. Into the target catalog through the main window, else onto the page.
    if (catalogId > 0) {
        CBaseItemD* handed = item.release();
        if (gui::SendMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxAddToCatalog,
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handed)), catalogId) != 0)
            return raw;
        item.reset(handed);
    }
    if (!m_pPageMgr->AddItem(item, m_pPageMgr->m_nCurPage, -1, false)) return nullptr;
    return raw;
}

void CCtrlBoxDlgD::OnDropFiles(uint64_t drop) {
    // A drop handle is this process's own; another program's message names none.
    if (gui::IsMessageFromOtherProgram()) return;
    if (!m_pPageMgr) {
        gui::DragFinish(drop);
        return;
    }
    // A catalog under the drop point that takes items is the target.
    gui::Point point;
    gui::DragQueryPoint(drop, &point);
    int target = 0;
    if (CCatalogItemD* catalog = AsCatalog(ItemAt(point)))
        if (!catalog->m_bReadOnly) target = catalog->m_nId;
    const uint32_t count = gui::DragQueryFile(drop, gui::kDragQueryCount, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        std::string path;
        if (gui::DragQueryFile(drop, i, &path) == 0) continue;
        AddDroppedFile(Utf8ToStdString(path), target);
    }
    gui::DragFinish(drop);
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    gui::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}
