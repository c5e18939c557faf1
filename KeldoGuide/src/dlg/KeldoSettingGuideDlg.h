// The first-run guide's one window: the layout
// skins/default/cloudbackup/settingguide/guide.html of the program folder,
// whose "content" holds the steps (account, login, the plug-ins' pages, the
// maintenance page, the shell's start-up options, the closing page), shown
// one at a time with previous, next, finish and cancel. Its elements are
// found by their class; a missing one is skipped.
//
// The shell (GuideGlobalResource::GetVellWindow) acts on what the guide
// hands it: finish posts the switches of the start with the session, the
// desktop shortcut and the quick launch (2824, 2825, 2827) and sends the
// five options as copy-data 99; a confirmed cancel posts the stored
// switches instead and marks the guide as given up in the registry store
// ("Guide" = "exist" under SOFTWARE\Keldo\KeldoVell\Guide); the login
// button asks the shell whether a user is logged in (5027, answered with
// 5028) and then for its login window (4028 with wParam 10). The window
// ends the program's loop when it goes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"
#include "ui/WindowImplBase.h"
#include "utils/core/StdString.h"

class UIControl;

class KeldoSettingGuide : public WindowImplBase {
public:
    static constexpr const char16_t* kWindowTitle = u"KeldoGuide";
    // The size before the layout's "guide" element tells its own.
    static constexpr int kWidth = 518;
    static constexpr int kHeight = 368;
    // The icon of the window.
    static constexpr uint32_t kIconId = 149;
    // The record kind of the options text (copy-data 99).
    static constexpr uint64_t kOptionsRecord = 1;
    // The shell's login window asked for by the guide.
    static constexpr uint64_t kLoginForGuide = 10;

    KeldoSettingGuide();
    ~KeldoSettingGuide() override;

    void Notify(UINotify& msg) override;

    // Steps 1-14 of the window's set-up, at "windowinit".
    void InitWindow();
    // Page i alone, previous disabled at 0, finish in place of next on the
    // last page; nothing for an index out of range.
    void ShowStep(int step);
    int GetCurrentStep() const { return m_nCurrentStep; }

    // Finish: the three switches posted, the options text sent, the window
    // closed after the send returned.
    void OnFinish();
    void PostShortcutOptions();
    void SendOptionsText();
    // The five lines of the options text.
    StdString BuildOptionsText() const;
    // The cancel confirmation: true when answered OK, after the stored
    // switches were posted and the registry value written.
    bool ConfirmCancel();
    void PostStoredOptions();
    // WM_GUIDE_LOGIN_STATE (5028).
    void OnLoginState(uint64_t wParam, int64_t lParam);

protected:
    const char16_t* GetWindowClassName() const override;
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void OnFinalMessage(gui::WindowHandle hWnd) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    std::string GetSkinFile() override;

private:
    // The button handlers of the event lists: events 13 and 14 only.
    bool OnLoginEvent(void* event);
    bool OnSetupAttentionEvent(void* event);
    bool OnPreviousEvent(void* event);
    bool OnNextEvent(void* event);
    bool OnFinishEvent(void* event);
    bool OnCancelEvent(void* event);
    bool OnCloseButtonEvent(void* event);
    bool OnCheckBoxEvent(void* event);
    // The pressed and released looks of a page button and its label.
    void PressButton(UIControl* button, const char* label, bool pressed);
    void PressLink(UIControl* link, bool pressed);

    void FillStepTexts();
    void SetTextOf(UIControl* control, const StdString& text);
    UIControl* Find(const char* cls) const;
    // The guide given up: "Guide" = "exist".
    void WriteGuideGivenUp();
    // A post to the shell; a failure logged with the layer's error.
    bool PostToVell(uint32_t message, uint64_t wParam, int64_t lParam, bool logFailure);
    void DrawCheckBox(const std::string& cls);
    bool IsChecked(const char* cls) const;

    plat::WindowHandle m_hVellWnd = 0;
    UIControl* m_pGuide = nullptr;
    UIControl* m_pCaption = nullptr;
    UIControl* m_pContent = nullptr;
    UIControl* m_pConfigOptions = nullptr;
    UIControl* m_pLogin = nullptr;
    UIControl* m_pPrevious = nullptr;
    UIControl* m_pNext = nullptr;
    UIControl* m_pFinish = nullptr;
    UIControl* m_pCancel = nullptr;
    int m_nCurrentStep = 0;
    std::vector<UIControl*> m_vtPages;
    std::map<std::string, bool> m_mapCheckBoxes;
    std::u16string m_strClassName;
};
