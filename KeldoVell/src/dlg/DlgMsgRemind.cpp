/*
 * Flashes the tray icon for waiting messages and passes their texts to the message manager.
 * TakeMessageRecord filters a record, keeps it under its type, marks messages as pending and sends
 * the item texts to the manager's window if there is one. StartFlash swaps two tray records on the
 * timer of a hidden window, whose procedure finds the object through g_remind. Opening the manager
 * ends in OnManagerOpened, which stops the flash, restores the normal icon and clears the pending
 * mark.
 */
#include "KeldoVell/src/dlg/DlgMsgRemind.h"

#include <algorithm>
#include <atomic>

#include "KeldoVell/src/extend/msg/dlg/DlgMsgManager.h"
#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"
#include "KeldoVell/src/extend/msg/dlg/UpgradeMsgItems.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kRemindLogSource = "src\\dlg\\DlgMsgRemind";
const char16_t* const kRemindHostClass = u"KELDO_VELL_MSGMANAGER_CLASS_NAME";
// The tray's largest picture, as the main dialog loads its icon.
constexpr int kRemindPictureSize = 48;
// Dialog resource 1700: a pop-up tool window, topmost, without controls.
constexpr int kRemindWidthUnits = 228;
constexpr int kRemindHeightUnits = 150;

const char16_t* const kRemindClass = u"KeldoVellMsgRemind";
// The window procedure's way to its object.
std::atomic<DlgMsgRemind*> g_remind{nullptr};

}  // namespace

DlgMsgRemind::DlgMsgRemind(gui::WindowHandle owner, GlobalFun* global)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()), m_hOwner(owner) {
    // Set before the window is created, so the window procedure can find the object from then on.
    g_remind = this;
    const gui::ModuleInstance instance = m_pGlobal->GetInstanceHandle();
    m_hMessageIcon = gui::LoadIconResource(instance, kMessageIcon, kRemindPictureSize, kRemindPictureSize);
    m_hNormalIcon = gui::LoadIconResource(instance, kNormalIcon, kRemindPictureSize, kRemindPictureSize);
    // The records borrow their icons, so the two image members must live as long as the records
    // are used.
    m_nidMessage = TrayRecord(m_hMessageIcon.get(), u"DlgMsgRemind.statictext.tip");
    m_nidBlank = TrayRecord(nullptr, u"DlgMsgRemind.statictext.tip");
    m_nidNormal = TrayRecord(m_hNormalIcon.get(), u"tray.main.tray.title");
    // The tray call sits behind a replaceable function; this default ignores the picture's
    // resource number.
    m_trayModifier = [](const gui::NotifyIconData& record, uint32_t) {
        return gui::Shell_NotifyIcon(gui::NIM_MODIFY, &record);
    };
    // A class of its own: the window is no dialog a person sees.
    static const bool registered = gui::RegisterDialogClass(StdString(kRemindClass));
    gui::DialogTemplate t;
    // If the class could not be registered, the template keeps its default class and the window is
    // still tried.
    if (registered) t.className = StdString(kRemindClass);
    t.style = gui::WS_POPUP;
    t.exStyle = gui::WS_EX_TOOLWINDOW | gui::WS_EX_TOPMOST;
    t.cx = kRemindWidthUnits;
    t.cy = kRemindHeightUnits;
    m_hWnd = gui::CreateDialogParam(instance, t, owner, &DialogProc, 0);
    // Without the window there is no timer: StartFlash then changes the picture once and it stays
    // so until StopFlash.
    if (!m_hWnd) Log::Write(Log::kWarning, kRemindLogSource, __LINE__, "DlgMsgRemind, the reminder's window was not made");
}

DlgMsgRemind::~DlgMsgRemind() {
    if (m_hWnd) {
        gui::KillTimer(m_hWnd, kFlashTimer);
        if (gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
    }
    m_hWnd = 0;
    DlgMsgRemind* self = this;
    // Cleared only if it still points to this object; a reminder made later keeps its entry.
    g_remind.compare_exchange_strong(self, nullptr);
}

int64_t DlgMsgRemind::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t) {
    DlgMsgRemind* self = g_remind;
    switch (message) {
        case gui::WM_INITDIALOG:
            // Never shown: it is there for its timer.
            gui::ShowWindow(hwnd, gui::SW_HIDE);
            return 1;
        case gui::WM_ERASEBKGND:
            // A dialog procedure hands its real result over through DWLP_MSGRESULT; 1 says the
            // background is dealt with.
            gui::SetWindowLongPtr(hwnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        case gui::WM_TIMER:
            // The window is compared too, so a tick from another reminder's window does not toggle
            // this one.
            if (self && wParam == kFlashTimer && hwnd == self->m_hWnd) self->ToggleFlash();
            return 1;
        default: return 0;
    }
}

gui::NotifyIconData DlgMsgRemind::TrayRecord(const gui::Image* icon, const char16_t* tipKey) const {
    gui::NotifyIconData nid;
    nid.hWnd = m_hOwner;
    nid.uID = kTrayIconId;
    nid.uFlags = gui::NIF_MESSAGE | gui::NIF_ICON | gui::NIF_TIP;
    nid.uCallbackMessage = WM_VELL_TRAY;
    nid.hIcon = icon;
    const StdString tip = m_pGlobal->GetText(StdString(tipKey));
    // One unit is left free for the closing zero, so a longer tip is cut.
    std::copy_n(tip.Str().begin(), std::min<size_t>(tip.Str().size(), gui::kNotifyTipUnits - 1), nid.szTip);
    return nid;
}

void DlgMsgRemind::ModifyTray(const gui::NotifyIconData& record, uint32_t iconResource) {
    // A failed change is not reported: the next tick tries the other picture.
    if (m_trayModifier) m_trayModifier(record, iconResource);
}

void DlgMsgRemind::AddOneMsgText(const MsgRecord& record) {
    if (record.GetTypeText().IsEmpty()) {
        Log::Write(Log::kInfo, kRemindLogSource, __LINE__, "AddOneMsgText, newMsg is empty.");
        return;
    }
    // One record is kept per type: a later one replaces the earlier.
    m_mapMsgByType[record.GetTypeText()] = record;
    m_bPending = true;
}

// Only type 1 can count as kept. A second record of type 1 is therefore refused by
// TakeMessageRecord, while a second one of type 2 is taken and replaces the first.
bool DlgMsgRemind::IsTypeKept(const StdString& type) const {
    return type == u"1" && m_mapMsgByType.count(type) != 0;
}

// Null for an unknown type. The pointer leads into the map, so a later record of the same type
// changes what it shows.
const MsgRecord* DlgMsgRemind::GetRecord(const StdString& type) const {
    auto it = m_mapMsgByType.find(type);
    return it == m_mapMsgByType.end() ? nullptr : &it->second;
}

std::vector<StdString> DlgMsgRemind::GetKeptTypes() const {
    std::vector<StdString> types;
    for (const auto& kept : m_mapMsgByType) types.push_back(kept.first);
    return types;
}

void DlgMsgRemind::StartFlash(bool managerInFront) {
    if (managerInFront) return;
    // The first change comes at once and does not wait for the timer.
    ToggleFlash();
    // Setting timer 3 again replaces the running one.
    if (m_hWnd) gui::SetTimer(m_hWnd, kFlashTimer, kFlashMs);
    m_bFlashing = true;
}

// The phase tells which picture is next: true the message icon, false the blank one. StopFlash
// leaves it alone, so the next flash goes on from there.
void DlgMsgRemind::ToggleFlash() {
    if (m_bFlashPhase)
        ModifyTray(m_nidMessage, kMessageIcon);
    else
        ModifyTray(m_nidBlank, 0);
    m_bFlashPhase = !m_bFlashPhase;
}

void DlgMsgRemind::StopFlash() {
    // The timer goes first, so that no further tick is set off to cover the normal icon again.
    if (m_hWnd) gui::KillTimer(m_hWnd, kFlashTimer);
    m_bFlashing = false;
    ModifyTray(m_nidNormal, kNormalIcon);
}

// False means the record was not taken: tips are off, the record wants none, its type is empty, or
// its type is already kept.
bool DlgMsgRemind::TakeMessageRecord(const MsgRecord& record, uint64_t type, bool tipsOn, gui::WindowHandle manager) {
    if (!tipsOn || !record.IsOpenTips() || record.GetTypeText().IsEmpty() || IsTypeKept(record.GetTypeText()))
        return false;
    // Kept before the manager is looked at, so a record that arrives without a manager window
    // still counts as pending.
    AddOneMsgText(record);
    // Before KeldoHS reported its port there is no manager window to fill.
    if (!manager) return true;
    const UpgradeMsgContext context = UpgradeMsgContext::FromShell(*m_pGlobal);
    for (const StdString& item : BuildUpgradeMsgItems(record, type == static_cast<uint64_t>(kNoPromptType), context)) {
        const std::string text = WideToUtf8(item);
        // The message carries a bare pointer into text. SendMessage returns only after the window
        // has handled it, so the string lives long enough; a posted message would find it gone.
        gui::SendMessage(manager, MSGMANAGER_ADD_ITEM, reinterpret_cast<uint64_t>(text.c_str()), 0);
    }
    return true;
}

// False lets the tray click go on to the desktop. Without a manager the pending mark stays, so a
// later click can still open the messages.
bool DlgMsgRemind::OpenPendingMessages(DlgMsgManager* manager) {
    if (!m_bPending || !manager) return false;
    manager->ShowManager();
    OnManagerOpened();
    return true;
}

void DlgMsgRemind::OnManagerOpened() {
    StopFlash();
    SetPending(false);
    // The host window is looked up anew each time; if there is none, nothing is sent.
    if (gui::WindowHandle host = plat::FindWindow(kRemindHostClass, nullptr))
        plat::SendCopyData(host, 0, MSGMANAGER_CD_SHOW, std::string());
}
