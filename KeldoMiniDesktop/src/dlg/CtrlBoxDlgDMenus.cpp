// The context menus, the drags and the drops of the item boxes, and the
// commands that change a tile's place. They come with the boxes' drag and
// drop; until then each says that it was asked and changes nothing.
#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"

#include "utils/core/Log.h"

namespace {
const char* const kCtrlBoxMenusSource = "src/dlg/CtrlBoxDlgD";

void LogAsked(const char* operation) {
    Log::Write(Log::kInfo, kCtrlBoxMenusSource, __LINE__, "CCtrlBoxDlgD::%s, not built yet", operation);
}
}  // namespace

void CCtrlBoxDlgD::OnDragBegin(uint64_t, int64_t) {
    LogAsked("OnDragBegin");
}

void CCtrlBoxDlgD::OnDragEnd(uint64_t, int64_t) {
    LogAsked("OnDragEnd");
}

CBaseItemD* CCtrlBoxDlgD::AddDroppedFile(const StdString&, int) {
    LogAsked("AddDroppedFile");
    return nullptr;
}

void CCtrlBoxDlgD::DrawDragImage(gui::Canvas&) {
    LogAsked("DrawDragImage");
}

void CCtrlBoxDlgD::DestroyMenus() {
    m_pItemMenu = nullptr;
    m_pAddMenu = nullptr;
    m_pEmptyMenu = nullptr;
}

void CCtrlBoxDlgD::OnAddFolderShortcut() {
    AddItem(2, StdString());
}

void CCtrlBoxDlgD::OnAddFileShortcut() {
    AddItem(1, StdString());
}

void CCtrlBoxDlgD::OnAddUrlShortcut() {
    AddItem(3, StdString());
}

void CCtrlBoxDlgD::OnMoveToPrevPage() {
    LogAsked("OnMoveToPrevPage");
}

void CCtrlBoxDlgD::OnMoveToNextPage() {
    LogAsked("OnMoveToNextPage");
}

void CCtrlBoxDlgD::OnEditItem() {
    LogAsked("OnEditItem");
}

void CCtrlBoxDlgD::OnMoveToCatalog() {
    LogAsked("OnMoveToCatalog");
}

void CCtrlBoxDlgD::OnRButtonUp(uint64_t, const gui::Point&) {
    LogAsked("OnRButtonUp");
}

void CCtrlBoxDlgD::CreateMenus() {
    LogAsked("CreateMenus");
}

void CCtrlBoxDlgD::MoveItemToCatalog(int, int) {
    LogAsked("MoveItemToCatalog");
}

void CCtrlBoxDlgD::AddItem(int mode, const StdString&) {
    Log::Write(Log::kInfo, kCtrlBoxMenusSource, __LINE__, "CCtrlBoxDlgD::AddItem, mode %d, not built yet", mode);
}
