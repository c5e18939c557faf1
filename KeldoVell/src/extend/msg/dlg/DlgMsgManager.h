// The message manager window: the row of tabs (the built-in upgrade tab and
// those message sources add), the selected tab's content, an advertisement
// box and a box of recommended libraries. A layout-file window of the
// current skin ("msg/dlgmsgmanager.html") over the process-wide tab store
// (MsgTabStore), so that the tabs outlive the hidden window.
//
// The main dialog makes the object and its window, hidden, at start-up and
// shows it when the user opens the messages; closing only hides it.
//
// What it takes:
//   message 1331      wParam a narrow msglist text (the upgrade items)
//   copy-data 1330    the narrow path of a msglist file (deleted afterwards)
//   copy-data 2050    the advertisement's HTML
//   copy-data 2051    the recommended libraries' HTML
// After a msglist with an item that asks to remind, the main window gets
// copy-data 2049 (no data). A click on a control with an onclick query
// ("action=sendmessage&winHandle=H&msg=M&data=D", "changecolor", ...) sends
// copy-data M with D to the window H and greys what the query names.
//
// Threads: the main dialog's.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "platform/gui/GuiTypes.h"
#include "ui/HtmlWindow.h"
#include "utils/core/StdString.h"

class GlobalFun;
class UIControl;

class DlgMsgManager : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 425;
    static constexpr uint32_t kIconResource = 231;

    // global: null takes the process's own.
    explicit DlgMsgManager(GlobalFun* global = nullptr);
    ~DlgMsgManager() override;

    // The window as the main dialog makes it at start-up: hidden, centred,
    // its controls set up; its handle kept in the shell's record. False
    // when it could not be made.
    bool CreateHidden();
    // The default advertisement into "ads".
    void InitControls();
    // Makes the window when it has none, centres a hidden one, shows it and
    // brings it to the front.
    void ShowManager();
    bool IsVisible() const;
    // Whether any tab holds messages (the desktop's request to show them).
    bool HasNewMessage() const;

    void Notify(UINotify& msg) override;

    // State, for tests and people.
    const std::string& GetSelectedTab() const { return m_strSelectedTab; }

protected:
    const char16_t* GetWindowClassName() const override { return u"DlgMsgManager"; }
    std::string GetSkinFile() override;
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

private:
    // Makes the window (at 0, 0, visible by its style) and keeps its handle in the shell's
    // record; false when it could not be made.
    bool MakeWindow();
    void OnWindowInit();
    void RefreshMenu(const std::string& action);
    void BuildMenu();
    void ShowTabContent(const std::string& action, const std::string& tabId);
    void ApplyColors();
    bool OnMenuEvent(void* event);
    void OnClickQuery(const std::string& query);
    // A msglist handled: the menu rebuilt and the main window asked to
    // blink the tray icon when an item asked to remind.
    void AfterMsgList(bool remind, const std::string& action);
    int64_t OnMsgCopyData(uint64_t code, const gui::CopyDataStruct* data);
    UIControl* Find(const char* cls);

    GlobalFun* m_pGlobal = nullptr;
    std::string m_strSelectedTab = "defUpdate";
    // (class, attribute, value), ordered by the three joined.
    std::set<std::tuple<std::string, std::string, std::string>> m_colors;
};
