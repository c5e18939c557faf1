// The base of every settings page of the settings library: a toolkit child
// window of the host's window (the shell's settings window), laid out from
// markup built into the page library and placed control by control by
// ArrangeControls in the page's client pixels. It keeps whether its window
// exists, answers the exports' requests (SettingsPage), and runs every
// message in an ExportScope, so what happens on the page logs to the
// library's log.
#pragma once

#include <set>
#include <string>

#include "KeldoHSDll/dlg/SettingsPage.h"
#include "platform/gui/GuiTypes.h"
#include "ui/WindowImplBase.h"

class CTempleteDlgBase : public WindowImplBase, public SettingsPage {
public:
    CTempleteDlgBase();
    // A window still there (a host that never destroyed the page) goes first.
    ~CTempleteDlgBase() override;

    // ---- the page's operations, in slot order ----
    // Lays the controls out for the current size (base: nothing).
    void ArrangeControls() override;
    // The template of the page (base: 0).
    virtual int GetTemplateID() const;
    // The page's name, narrow GBK text (base: empty).
    virtual std::string GetPageName() const;
    void SetInitialFocus() override;
    // Appends library folders (base: nothing).
    void AppendPaths(const std::set<StdString>& folders) override;

    // ---- SettingsPage ----
    bool IsCreated() const override { return m_bCreated; }
    bool CreatePage(plat::WindowHandle parent) override;
    void MovePage(int x, int y, int width, int height) override;
    void ShowPage(bool show) override;
    void DestroyPage() override;
    void InitDialog() override;
    void CollectToStore() override;

    void Notify(UINotify& notify) override;

protected:
    // The dialog initialisation, at creation and on RefreshData; true.
    virtual bool OnInitDialog();
    // The template's size in pixels: the window's size at creation.
    virtual gui::Size GetTemplateSize() const;
    const char16_t* GetWindowClassName() const override { return u"KeldoHSDllPage"; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // The root follows the window's size.
    int64_t OnSize(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    // The window is gone: so is its control tree, and the page is no
    // longer created.
    void OnFinalMessage(gui::WindowHandle hWnd) override;

    // The control of the page whose class is the name, or null.
    UIControl* FindControl(const std::string& name) const;
    // Places a control at the box (window pixels, borders and paddings
    // inside), without laying the tree out yet.
    static void PlaceControl(UIControl* control, int x, int y, int width, int height);
    // Lays the tree out again after PlaceControl and repaints it.
    void LayOutAgain();
    // The parent window, which gets the page's messages.
    gui::WindowHandle GetHost() const;

    bool m_bCreated = false;
};
