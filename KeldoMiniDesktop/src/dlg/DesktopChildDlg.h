// The catalog box: the children of the opened catalog in a box of their own
// beside the main window. Until it is built the box is made from dialog
// 102 with its page manager and rectangle, and stays hidden.
#pragma once

#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"

class DesktopChildDlg : public CCtrlBoxDlgD {
public:
    // The reload message of the main window.
    static constexpr uint32_t kMsgChildRefresh = 4029;

    explicit DesktopChildDlg(gui::WindowHandle parent) : CCtrlBoxDlgD(parent) {}

    void SetOwnerInfo(BoxOwnerInfo* info) override;
    // Shows the opened catalog (the box stays hidden for now).
    void ShowCatalog();
    // The box closes: its catalog, record and page manager link are let go.
    void Forget();
    bool IsBoxVisible() const;
    CBaseItemD* GetCatalog() const { return m_pCatalog; }

protected:
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) override;

private:
    BoxOwnerInfo* m_pOwnerInfo = nullptr;
    CBaseItemD* m_pCatalog = nullptr;
};
