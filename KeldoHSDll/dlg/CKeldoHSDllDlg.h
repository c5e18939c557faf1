// The settings page of the server (template 2001): the default library
// folder (where the server stores new libraries) with its Browse button,
// the folders libraries are loaded from automatically with Add and Delete,
// the library-upgrade reminder with its interval, and the two clean-up
// reminders. It shows the configuration record, checks every folder the
// user picks, tells the host window of every change (2130, sent) and,
// when the host saves, copies itself into the record (and posts 2028 when
// the reminder changed).
//
// Each control is the element whose class is its id ("2004", "2006", ...).
// Folders are "/"-separated with a final "/". A folder on this system is a
// "drive path" when it is absolute and not on a network file system (NFS,
// SMB/CIFS); every well-formed text converts to the narrow system text, so
// the GBK check refuses only broken text.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeldoHSDll/dlg/CTempleteDlg.h"
#include "platform/gui/Image.h"

class CImageButton;
class UIEdit;
class UIListBox;
class UISelect;

class CKeldoHSDllDlg : public CTempleteDlg {
public:
    static constexpr int kTemplateId = 2001;
    // 386 x 254 dialog units of the 8-point dialog font.
    static constexpr int kTemplateWidth = 579;
    static constexpr int kTemplateHeight = 413;
    // The images of the push buttons and the check boxes (resources).
    static constexpr uint32_t kImageNormal = 2009;
    static constexpr uint32_t kImageHover = 2010;
    static constexpr uint32_t kImageDisabled = 2011;
    static constexpr uint32_t kImageCheckOff = 2030;
    static constexpr uint32_t kImageCheckOffHover = 2031;
    static constexpr uint32_t kImageCheckOn = 2032;
    static constexpr uint32_t kImageCheckOnHover = 2033;
    static constexpr uint32_t kImageArrow = 2034;
    static constexpr uint32_t kImageArrowDisabled = 2035;
    static constexpr int kMaxListedFolders = 10;
    // The wait before the box about an unusable stored default folder.
    static constexpr int kBadDefaultBoxDelayMs = 150;

    CKeldoHSDllDlg();
    ~CKeldoHSDllDlg() override;

    // ---- overrides, in slot order ----
    bool OnInitDialog() override;
    void ArrangeControls() override;
    int GetTemplateID() const override { return kTemplateId; }
    std::string GetPageName() const override;
    void SetInitialFocus() override;
    void AppendPaths(const std::set<StdString>& folders) override;
    void CollectToStore() override;

    void FillFromStore();
    void OnAddPath();
    void OnDeletePath();
    void OnBrowseDefaultPath();
    // The folder the user chose, empty when cancelled.
    StdString BrowseForFolder();
    // Text width in the 12-pixel font plus 10, and 20 more for a check box.
    void FitControlToText(const std::string& id, bool checkBox);
    void UpdateListExtent();

    static bool IsDrivePath(const StdString& folder);
    static bool IsReadOnlyFolder(const StdString& folder);
    bool IsPathListed(const StdString& folder) const;
    // The built-in default library folder: <home>libraries/.
    static StdString GetBuiltInDefault();

    void Notify(UINotify& notify) override;

protected:
    gui::Size GetTemplateSize() const override { return gui::Size{kTemplateWidth, kTemplateHeight}; }
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    void OnFinalMessage(gui::WindowHandle hWnd) override;
    std::string GetSkinText() override;

private:
    // The text of a key (empty when it is missing).
    static StdString Text(const char16_t* key);
    // An information box owned by the page: the host's window is disabled
    // and the page's loop runs until it is answered.
    void ShowInfoBox(const StdString& text, const char16_t* captionKey);
    // The box about an unusable stored default folder, after a short wait
    // on a thread of its own (it touches nothing of the page).
    void ShowBadDefaultBoxLater();
    // 2130 to the host.
    void SendSettingsChanged();
    // The folder into the list as Add puts it there.
    void AddListedFolder(const StdString& folder);
    void SetDeleteLook(bool enabled);
    void EnableInterval(bool enabled);
    int GetSelectedInterval() const;
    void SetSelectedInterval(int index);
    CImageButton* Button(const std::string& id) const;
    void FindControls();
    void LoadImages();

    UIEdit* m_pEdit = nullptr;
    UIListBox* m_pList = nullptr;
    UISelect* m_pSelect = nullptr;
    gui::Image m_imgNormal, m_imgHover, m_imgDisabled;
    gui::Image m_imgCheckOff, m_imgCheckOffHover, m_imgCheckOn, m_imgCheckOnHover;
    gui::Image m_imgArrow, m_imgArrowDisabled;
    int m_nDefaultPathChanges = 0;
    // The delayed boxes' threads, and their early end when the page goes.
    std::vector<std::thread> m_boxThreads;
    std::mutex m_boxLock;
    std::condition_variable m_boxWake;
    bool m_bClosing = false;
};
