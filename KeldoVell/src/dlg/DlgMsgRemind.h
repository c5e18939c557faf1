// The message reminder of the main dialog: it keeps the latest message
// record of each type, makes the main tray icon blink (the message icon and
// no icon in turn every 500 ms) until the user opens the message manager,
// and marks that messages wait, so that a click on the tray icon opens the
// message manager instead of the usual tray action.
//
// Its window (a hidden tool window, never shown) is the blink timer's
// target. The tray icon is the main dialog's (id 100, callback 2125 to the
// main window); the reminder only changes its picture and tip.
//
// Threads: the main dialog's (its copy-data handler, its tray callback and
// the reminder's timer); nothing is locked.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/NotifyIcon.h"
#include "utils/MsgRecord.h"
#include "utils/core/StdString.h"

class DlgMsgManager;
class GlobalFun;
namespace gui {
class Image;
}

class DlgMsgRemind {
public:
    static constexpr uint32_t kTrayIconId = 100;
    static constexpr uint32_t kMessageIcon = 103;
    static constexpr uint32_t kNormalIcon = 100;
    static constexpr uint32_t kFlashTimer = 3;
    static constexpr uint32_t kFlashMs = 500;
    // The message type whose items carry the do-not-prompt link.
    static constexpr int kNoPromptType = 15;

    // How the main tray icon is changed: the record and the picture's icon
    // resource (0 for none). The tray's own modify call unless replaced.
    using TrayModifier = std::function<bool(const gui::NotifyIconData& record, uint32_t iconResource)>;

    // Makes the hidden window, owned by owner (the main window), and the
    // three tray records. global: null takes the process's own.
    explicit DlgMsgRemind(gui::WindowHandle owner, GlobalFun* global = nullptr);
    ~DlgMsgRemind();
    DlgMsgRemind(const DlgMsgRemind&) = delete;
    DlgMsgRemind& operator=(const DlgMsgRemind&) = delete;

    // Stores the record under its type (an earlier one of that type goes)
    // and marks messages as waiting; a record without a type is left out.
    void AddOneMsgText(const MsgRecord& record);
    // Whether the type is "1" and a record of type "1" is stored.
    bool IsTypeKept(const StdString& type) const;
    // Starts the blinking unless the message manager is in front: one
    // phase at once, then every 500 ms.
    void StartFlash(bool managerInFront);
    // One blink phase (each tick of the timer).
    void ToggleFlash();
    // The normal icon and tip again, whatever the phase.
    void StopFlash();
    bool HasPending() const { return m_bPending; }
    void SetPending(bool pending) { m_bPending = pending; }

    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    bool IsFlashing() const { return m_bFlashing; }
    // The record stored for a type, null when none is.
    const MsgRecord* GetRecord(const StdString& type) const;
    // The types of the stored records, in order.
    std::vector<StdString> GetKeptTypes() const;
    void SetTrayModifier(TrayModifier modifier) { m_trayModifier = std::move(modifier); }

    // What the main window does with a message record (copy-data 2, type
    // the message's wParam): when message tips are on, the record asks for
    // a tip, has a type and is not a second one of type "1", it is stored
    // and its upgrade items go to the message manager window (message 1331,
    // the narrow text in wParam). True when it was stored.
    bool TakeMessageRecord(const MsgRecord& record, uint64_t type, bool tipsOn, gui::WindowHandle manager);
    // The tray click while messages wait: the message manager is shown, the
    // blinking stopped, the waiting mark cleared and the message host told
    // (copy-data 4130). False, nothing done, when nothing waits or there is
    // no message manager.
    bool OpenPendingMessages(DlgMsgManager* manager);
    // The message manager opened by another road (the desktop's request):
    // blinking stopped, waiting mark cleared, the host told.
    void OnManagerOpened();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    gui::NotifyIconData TrayRecord(const gui::Image* icon, const char16_t* tipKey) const;
    void ModifyTray(const gui::NotifyIconData& record, uint32_t iconResource);

    GlobalFun* m_pGlobal = nullptr;
    gui::WindowHandle m_hOwner = 0;
    gui::WindowHandle m_hWnd = 0;
    std::map<StdString, MsgRecord> m_mapMsgByType;
    bool m_bPending = false;
    bool m_bFlashPhase = true;
    bool m_bFlashing = false;
    std::unique_ptr<gui::Image> m_hMessageIcon;
    std::unique_ptr<gui::Image> m_hNormalIcon;
    gui::NotifyIconData m_nidMessage;
    gui::NotifyIconData m_nidBlank;
    gui::NotifyIconData m_nidNormal;
    TrayModifier m_trayModifier;
};
