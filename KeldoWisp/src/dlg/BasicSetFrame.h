// KeldoWisp's settings window (layout BasicSetting.html, class and title
// "BasicSetFrame"), three tabs: the basic settings (save folder, tasks at
// once, speed limit, tip frame, the browser plug-ins' repair), the two
// message switches, and the proxy (none, the desktop's, an own one).
//
// It edits the settings store (BasicSetDao). OK checks the input, gives
// the engine its task and rate limits, writes the settings file, hands the
// proxy to the proxy store (its password to the secret store) and the
// appointed folder to GlobalResource, and tells the main window whether
// the tip frame shows (1147). Cancel and the close button restore what is
// stored. The main window makes one at its build-up; its window is made at
// the first opening and then only hidden and shown.
#pragma once

#include <string>

#include "ui/HtmlWindow.h"

class UIControl;

class BasicSetFrame : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 420;
    enum Tab { kBasicTab = 0, kMessageTab = 1, kProxyTab = 2 };

    explicit BasicSetFrame(gui::WindowHandle owner);
    ~BasicSetFrame() override;

    // Makes the window at the first call, centres it, selects the tab
    // without fading, brings the main window forward and shows it.
    void Open(int tab);
    void SelectTab(int index, bool fade);
    // The stored task and rate limits to the engine (the main window's
    // build-up).
    static void ApplyEngineLimits();
    // The tip frame switch from outside, saved with every check of OK.
    void SetTipFrameSwitch(bool show);
    // OK without hiding: true when everything was stored; false after a
    // message box about a bad input or a settings file that could not be
    // written (the proxy is then not stored either).
    bool Save();

    // The rate input's filter: digits before the first other character,
    // leading zeros and blanks gone, at most 6 characters, 5 above 100000.
    static StdString FilterRateText(const StdString& text);
    // The folder check of OK: false and the key of the message text.
    static bool ValidateSaveFolder(const StdString& folder, StdString* errorKey);
    // The host and port of the desktop's HTTP proxy; false (logged) when
    // it names none.
    static bool ReadDesktopProxyAddress(std::string* address, std::string* port);

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"BasicSetFrame"; }
    std::string GetSkinFile() override { return "BasicSetting.html"; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

private:
    void OnWindowInit();
    void FindControls();
    void SetLabelTexts();
    void LoadSettings();
    void RefreshControls();
    void OnClick(UIControl* sender);
    bool OnRateTextChanged(void* notify);
    void SpeedLimitOn(bool animate);
    void SetSpeedLimit(bool on);
    void SetFolderChoice(bool appointed, bool animate);
    void SetProxyChoice(int type, bool animate);
    void TakeDesktopProxy();
    void Scan();
    void ShowFolderImages(bool animate);
    void ShowSpeedImages(bool animate);
    void ShowProxyImages(bool animate);
    void ShowCheck(UIControl* box, bool on, bool animate);
    void ShowRadio(UIControl* radio, bool selected, bool animate);
    void SetProxyInputsEditable(bool addressAndPort, bool userAndPassword);
    void Hide();
    void OpenHelp();
    void Repair();

    gui::WindowHandle m_owner;
    // The controls (the layout owns them; any may be missing).
    UIControl* m_panels[3] = {};
    UIControl* m_tabs[3] = {};
    UIControl* m_tabTitles[3] = {};
    UIControl* m_downloadPath = nullptr;
    UIControl* m_rateInput = nullptr;
    UIControl* m_taskSum = nullptr;
    UIControl* m_proxyAddress = nullptr;
    UIControl* m_proxyPort = nullptr;
    UIControl* m_proxyUser = nullptr;
    UIControl* m_proxyPassword = nullptr;
    UIControl* m_selectPath = nullptr;
    UIControl* m_recordRadio = nullptr;
    UIControl* m_referRadio = nullptr;
    UIControl* m_fullSpeedRadio = nullptr;
    UIControl* m_limitRadio = nullptr;
    UIControl* m_noProxyRadio = nullptr;
    UIControl* m_desktopProxyRadio = nullptr;
    UIControl* m_ownProxyRadio = nullptr;
    UIControl* m_tipFrameCheck = nullptr;
    UIControl* m_finishedCheck = nullptr;
    UIControl* m_failedCheck = nullptr;

    // What the window shows.
    StdString m_maxTasks;
    bool m_useLastFolder = true;
    bool m_useAppointedFolder = false;
    StdString m_appointedFolder;
    bool m_speedLimitOn = false;
    StdString m_rateText;
    bool m_showTipFrame = true;
    bool m_finishedBubble = true;
    bool m_failedBubble = true;
    bool m_noProxy = true;
    bool m_desktopProxy = false;
    bool m_ownProxy = false;
    int m_proxyType = 0;
    StdString m_address;
    StdString m_portText;
    StdString m_user;
    StdString m_password;
};
