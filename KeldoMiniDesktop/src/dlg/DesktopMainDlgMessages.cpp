// What the shell sends the desktop window (the user, counts, backups,
// plug-in data and status, skins, shows and enables) and the private
// messages of the desktop's own windows.
//
// Everything the shell sends is outside input: a plug-in data file must
// lie in the installation (TeamRoom writes it under temp/teamroom/), a skin
// folder must be one of the installation's, and a user name makes per-user
// files only when it is one folder name. A record that carries a pointer is
// honoured only from the desktop's own windows.
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/PluginItems.h"
#include "KeldoMiniDesktop/src/dao/RestoreUserItem.h"
#include "KeldoMiniDesktop/src/dlg/DesktopChildDlg.h"
#include "KeldoMiniDesktop/src/dlg/DesktopDock.h"
#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "platform/gui/DropTarget.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/DeskPlugUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/MsgRecord.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kDesktopMessagesSource = "src/dlg/DesktopMainDlg";
// Must stay different from 1 and 2, which WindowProc hands to OnDockTimer.
constexpr uint64_t kBlinkTimer = 3;
// Each tick flips the button once, so a full blink, off and on again, takes 1000 ms.
constexpr uint32_t kBlinkMs = 500;
constexpr uint32_t kWmSettingChange = 0x001A;
// The three operations of a plug-in status record. They arrive in the wParam of the copy-data
// message, not in its text.
constexpr uint64_t kOpAdd = 0;
constexpr uint64_t kOpRemove = 1;
constexpr uint64_t kOpUpdate = 2;

// The payload as the narrow text it carries: the bytes up to the first
// zero (the record is copied with one added).
std::string NarrowPayload(const gui::CopyDataStruct* record) {
    const char* bytes = static_cast<const char*>(record->lpData);
    // Bounded by cbData, so a payload without a zero is taken whole and nothing beyond it is read.
    const size_t n = strnlen(bytes, record->cbData);
    return std::string(bytes, n);
}

// The path when it lies in the installation (links resolved); else empty.
std::string InInstallation(const std::string& root, const std::string& path) {
    // The closing slash is part of the comparison: with the root /opt/desk, the path
    // /opt/desk2/a.xml does not match /opt/desk/ and is refused.
    const std::string base = HFile::AppendSlash(root);
    const std::string full = HFile::ToSlashPath(path);
    if (full.compare(0, base.size(), base) != 0) return std::string();
    // Only the part behind the root is resolved against it. An empty answer means refused, as it
    // does for a path that fails the prefix test.
    return HFile::ResolveUnder(base, full.substr(base.size()));
}

// Cuts at each colon and keeps empty fields, so positions stay fixed: "1:2::57" gives "1", "2", ""
// and "57". A text without a colon comes back as one field.
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return fields;
}

// Searches depth first for a catalog element at any level below root. The root's own name is not
// tested, and a null root gives false.
bool ListsCatalogs(const TiXmlElement* root) {
    for (const TiXmlElement* e = root ? root->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
        if (e->ValueStr() == "catalog") return true;
        if (ListsCatalogs(e)) return true;
    }
    return false;
}

}  // namespace

int64_t CDesktopMainDlg::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) {
    *handled = true;
    // Decoded for every message but meaningful only where lParam packs a point; the other cases
    // ignore it and read lParam in their own way.
    const gui::Point point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_PAINT:
            OnPaint();
            return 0;
        case gui::WM_LBUTTONDOWN:
            if (IgnoresMouse()) return 0;
            OnLButtonDown(point);
            return 0;
        case gui::WM_MOUSEMOVE:
            if (IgnoresMouse()) return 0;
            OnMouseMoveMain(wParam, point);
            return 0;
        case gui::WM_LBUTTONUP:
            if (IgnoresMouse()) return 0;
            OnLButtonUp(point);
            return 0;
        case gui::WM_SETCURSOR:
            if (OnSetCursorMain()) return 1;
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
        case gui::WM_SHOWWINDOW:
            // Shown by a window command as well as by 2324: painted anew.
            if (wParam) gui::InvalidateRect(m_hWnd, nullptr, false);
            *handled = false;
            return 0;
        case gui::WM_LBUTTONDBLCLK:
            *handled = false;
            return 0;
        case gui::WM_SIZE: {
            // The base class writes the same handled flag, so it is set to true again afterwards.
            // The child box is then hidden and the tabs, buttons and tools are placed anew before
            // the repaint.
            CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
            *handled = true;
            HideChildBox();
            LayoutTabs();
            LayoutTitleButtons();
            LayoutBottomBar();
            UpdateTools();
            gui::InvalidateRect(m_hWnd, nullptr, false);
            return 0;
        }
        case kWmSettingChange:
            SaveWindowState(*this);
            if (m_pChildDlg) {
                // The child box goes between the bars: the title and tab strip heights are added
                // for the top, the bottom bar's height is taken for the bottom, and an image that
                // is not loaded counts as 0. A title of 40 and a strip of 30 pass 70.
                const gui::Rect place = ChildBoxRect(
                    GetInitialRect(*this),
                    (m_pTitleBkg ? m_pTitleBkg->Height() : 0) + (m_pTabStrip ? m_pTabStrip->Height() : 0),
                    m_pBottomBkg ? m_pBottomBkg->Height() : 0);
                gui::MoveWindow(m_pChildDlg->GetSafeHwnd(), place.left, place.top, place.Width(), place.Height(), true);
            }
            return 0;
        case gui::WM_GETMINMAXINFO:
            if (auto* info = reinterpret_cast<gui::MinMaxInfo*>(static_cast<intptr_t>(lParam))) {
                // The user can size the window between 142 by 540 and 384 by 1200.
                info->minTrackSize = gui::Point{142, 540};
                info->maxTrackSize = gui::Point{384, 1200};
            }
            return 0;
        case gui::WM_NCHITTEST:
            return OnNcHitTest(point);
        case gui::WM_NCLBUTTONDOWN:
            if (static_cast<int64_t>(wParam) >= gui::HTLEFT && static_cast<int64_t>(wParam) <= gui::HTBOTTOMRIGHT) {
                // Border hit codes run from HTLEFT to HTBOTTOMRIGHT, while the sizing directions
                // added to SC_SIZE start at 1. HTLEFT therefore gives SC_SIZE + 1 and the code
                // after it SC_SIZE + 2. Other hit codes are left unhandled.
                gui::SendMessage(m_hWnd, gui::WM_SYSCOMMAND, gui::SC_SIZE + (wParam - gui::HTLEFT + 1), lParam);
                return 0;
            }
            *handled = false;
            return 0;
        case gui::WM_MOVING:
            OnMoving(reinterpret_cast<gui::Rect*>(static_cast<intptr_t>(lParam)));
            return 1;
        case gui::WM_COPYDATA:
            // What is passed as the sender is the raw wParam; OnItemMessage reads it as an item id
            // and OnPluginStatus as an operation.
            return OnCopyData(wParam, reinterpret_cast<const gui::CopyDataStruct*>(static_cast<intptr_t>(lParam)));
        case kMsgShow:
            OnShow();
            return 0;
        case kMsgTopmost:
            OnTopmostSettings();
            return 0;
        case kMsgStarted:
            m_bStartHidden = false;
            return 0;
        case kMsgDrawNew:
            m_bDrawNewItem = true;
            ResourceD::GetInstance()->SetDeskValue(u"drawnewitem", u"true");
            gui::InvalidateRect(m_hWnd, nullptr, false);
            return 0;
        case kMsgOneKeyHide: {
            ResourceD* resource = ResourceD::GetInstance();
            // Only 1 turns the tip on; any other value turns it off. The choice is saved, and the
            // bottom bar is laid out again before the repaint.
            resource->SetShowHideTip(wParam == 1);
            resource->SaveHideTipSetting();
            LayoutBottomBar();
            gui::InvalidateRect(m_hWnd, nullptr, false);
            return 0;
        }
        case kMsgLoadVerifiedIcons:
            LoadVerifiedIcons();
            return 0;
        case kMsgEnable:
            OnEnable(wParam == 1);
            return 0;
        case kMsgBlink:
            OnBlink(wParam == 1);
            return 0;
        case gui::WM_TIMER:
            if (wParam == kBlinkTimer) {
                m_bBlinkShown = !m_bBlinkShown;
                // Only the message manager button changes with a blink, so only its rectangle is
                // repainted.
                gui::InvalidateRect(m_hWnd, &m_rcBtnMsgManager, false);
                return 0;
            }
            if (wParam == 1 || wParam == 2) {
                OnDockTimer(wParam);
                return 0;
            }
            *handled = false;
            return 0;
        case kMsgItemsChanged:
            SaveAll();
            return 0;
        case gui::WM_DROPFILES:
            OnDropFiles(wParam);
            return 0;
        case kMsgChildItemOpened:
            m_bChildOpen = false;
            return 0;
        case kMsgSwitchIconMode:
            SwitchIconMode();
            return 0;
        case kMsgMoveToCatalog: {
            // The record is a pointer of the desktop's own boxes.
            if (gui::IsMessageFromOtherProgram() || !wParam || !m_pCurrentPage) return 0;
            const auto* record = reinterpret_cast<const MoveRecord*>(static_cast<uintptr_t>(wParam));
            // The record is read within this message and its address is not kept here. The pages
            // are laid out again afterwards because the item has changed its place.
            m_pCurrentPage->MoveItem(record->sourceCatalog, record->targetCatalog, record->itemId);
            RelayoutPages();
            gui::InvalidateRect(m_hWnd, nullptr, false);
            return 1;
        }
        case kMsgAddToCatalog: {
            // A 0 from here means the same to the sender as a refusal below: the item was not
            // touched and still belongs to the sender.
            if (gui::IsMessageFromOtherProgram() || !wParam || !m_pCurrentPage) return 0;
            // The unique_ptr exists because AddItemToCatalog takes its item through one and may
            // empty it. Whatever is left in it must be released before the scope ends, or the
            // destructor would delete an item the sender still holds.
            std::unique_ptr<CBaseItemD> item(reinterpret_cast<CBaseItemD*>(static_cast<uintptr_t>(wParam)));
            const bool added = m_pCurrentPage->AddItemToCatalog(static_cast<int>(lParam), item);
            // A refused item stays the sender's.
            item.release();
            return added ? 1 : 0;
        }
        case kMsgChildRemoved: {
            const int64_t id = static_cast<int64_t>(wParam);
            // Two forms of -1 are tested because a 32-bit -1 widened without its sign arrives as
            // 4294967295, which does not equal -1 in 64 bits. Ids that pass are recorded on the
            // page of tab 1, if there is one.
            if (id != 0 && id != -1 && id != 0xFFFFFFFF)
                if (CPageAppMgrD* products = GetPage(1)) products->AddToRemovedIds(static_cast<int>(id));
            return 0;
        }
        case gui::WM_COMMAND:
            // Only these two commands are taken here. The others, such as the upgrade check and
            // plug-in manager commands sent by OnLButtonUp, go on to the base class.
            if (gui::LoWord(wParam) == kCmdAddCatalog) {
                AddItem(0, StdString());
                return 0;
            }
            if (gui::LoWord(wParam) == kCmdSwitchIconMode) {
                SwitchIconMode();
                return 0;
            }
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
        case gui::WM_CLOSE:
            OnCloseButton();
            return 0;
        case gui::WM_DESTROY:
            if (!m_bSaved) {
                // Set before SaveAll, so a second WM_DESTROY, even one arriving during the save,
                // does not save again.
                m_bSaved = true;
                SaveAll();
            }
            // The process ends with 0 once the loop returns.
            EndModal(0);
            return 0;
        default:
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
    }
}

// ---- the shell's show, enable and blink ----

void CDesktopMainDlg::OnShow() {
    // The start, sliding, docking and closing states are all reset before the window is shown, so
    // a slide or hide that was under way does not carry over into the timer started at the end.
    m_bStartHidden = false;
    m_bSlidingIn = false;
    m_bSlidingOut = false;
    m_bNoDock = false;
    m_bSlideDone = false;
    m_bClosing = false;
    m_bHiddenByUser = false;
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    BringToFront();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    // A berthed window slides into view; an unberthed one ends the slide
    // at its first step.
    gui::SetTimer(m_hWnd, 2, 10);
}

// Closes the modal dialogs of this window and of the child box. Callers run it before they remove
// tiles, so that no such dialog stays open over a tile that is about to go.
void CDesktopMainDlg::CloseBoxDialogs() {
    CloseModals();
    if (m_pChildDlg) m_pChildDlg->CloseModals();
}

void CDesktopMainDlg::OnEnable(bool enable) {
    // Disabling first closes the child box and its dialogs, if the box is visible; enabling does
    // not open it again.
    if (!enable && m_pChildDlg && m_pChildDlg->IsBoxVisible()) {
        m_pChildDlg->CloseModals();
        HideChildBox();
    }
    gui::EnableWindow(m_hWnd, enable);
}

void CDesktopMainDlg::OnBlink(bool blink) {
    m_bBlinking = blink;
    if (blink) {
        gui::SetTimer(m_hWnd, kBlinkTimer, kBlinkMs);
    } else {
        gui::KillTimer(m_hWnd, kBlinkTimer);
        // The timer may stop in the dark half of a blink, so the button is put back to shown;
        // otherwise it would stay hidden.
        m_bBlinkShown = true;
    }
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// ---- copy-data ----

int64_t CDesktopMainDlg::OnCopyData(uint64_t sender, const gui::CopyDataStruct* record) {
    if (!record || !record->lpData || record->cbData == 0) return 0;
    // The full bytes are needed for item messages: their text is 16-bit, where a zero byte is
    // common inside a character, so cutting at the first zero as NarrowPayload does would lose it.
    const std::string bytes(static_cast<const char*>(record->lpData), record->cbData);
    // dwData chooses the handler. An unknown kind answers 0, as does an empty record; the backup
    // handler also uses 0 for a file it could not read or save.
    switch (record->dwData) {
        case kCopyLoginUser:
            OnLoginUser(NarrowPayload(record));
            CommonRefresh();
            return 1;
        case kCopyMessage:
            OnItemMessage(sender, bytes);
            CommonRefresh();
            return 1;
        case kCopyBackupIcons:
            return OnBackupIcons(NarrowPayload(record));
        case kCopyRestoreIcons:
            return OnRestoreIcons(NarrowPayload(record));
        case kCopyPluginData:
            OnPluginData(NarrowPayload(record));
            return 1;
        case kCopyPluginStatus:
            return OnPluginStatus(sender, NarrowPayload(record));
        case kCopySkin:
            return OnSkin(NarrowPayload(record));
        default:
            return 0;
    }
}

void CDesktopMainDlg::OnLoginUser(const std::string& name) {
    // The name and the login flags are set first, because the steps below, from UserFolderName to
    // the layout of the title and bottom bar, run for the new user.
    m_strUserName = SysToWide(name);
    m_bShowLoginTip = false;
    m_bLoggedIn = true;
    g_bUserLoggedIn = true;
    // The name makes per-user files only as one folder name (the page
    // managers refuse any other); the title shows it all the same.
    const std::string user = UserFolderName();
    if (user.empty())
        Log::Write(Log::kWarning, kDesktopMessagesSource, __LINE__,
                   "OnCopyData, the user name [%s] is no folder name, no private items", name.c_str());
    for (auto& page : m_mapPages) {
        auto tab = m_mapTabs.find(page.first);
        // A page without an entry in m_mapTabs is still loaded; only one whose tab is marked
        // hidden is passed over, and it is not paged anew either.
        if (tab != m_mapTabs.end() && tab->second.hidden) continue;
        // An empty path means there is no per-user file for this page; the page is then only paged
        // anew with the items it has.
        const std::string path = page.second->GetPrivateFilePath(m_strRoot, user);
        if (!path.empty() && HFile::IsFileExist(path)) page.second->LoadPrivateXML(path);
        page.second->Repaginate();
    }
    LayoutTitleButtons();
    LayoutBottomBar();
    UpdateTools();
    gui::SetForegroundWindow(m_hWnd);
}

void CDesktopMainDlg::OnItemMessage(uint64_t itemId, const std::string& bytes) {
    const int id = static_cast<int>(itemId);
    // The first page that knows the id takes the message and ends the search; an id found on no
    // page changes nothing.
    for (auto& page : m_mapPages) {
        CBaseItemD* item = page.second->FindItem(id);
        if (!item) continue;
        // Two bytes make one character, so an odd last byte is dropped: 7 bytes give 3 characters.
        // The bytes are copied, not cast, because the buffer need not be aligned for 16-bit reads.
        std::u16string text(bytes.size() / 2, u'\0');
        memcpy(&text[0], bytes.data(), text.size() * 2);
        const MsgRecord message{StdString(text)};
        // A count that is not a number is taken as 0.
        const int total = message.GetTotalNumber().ToInt(0);
        item->m_nNewCount = total;
        if (item->m_nParentId > 0) {
            if (CBaseItemD* catalog = page.second->FindTopItem(item->m_nParentId)) {
                const int sum = catalog->m_nNewCount + total;
                catalog->m_nNewCount = sum == -1 ? 0 : sum;
            }
        }
        return;
    }
}

int64_t CDesktopMainDlg::OnBackupIcons(const std::string& path) {
    // The answer tells the shell whether the file holds the items: 0 when
    // it cannot be read or saved.
    TiXmlDocument doc;
    // The file must already exist and have a root element, since the pages add their items beneath
    // that root instead of starting a new document.
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, false) || !doc.RootElement()) return 0;
    // All pages write into the document in memory, each under its tab number, and the file is
    // saved once afterwards.
    for (auto& page : m_mapPages) page.second->SaveUserUrlItemsToDisk(doc.RootElement(), page.first);
    if (!CPageMgrBaseD::SaveDocument(path, doc)) {
        Log::Write(Log::kError, kDesktopMessagesSource, __LINE__, "OnCopyData, backup file [%s] not saved",
                   path.c_str());
        return 0;
    }
    return 1;
}

int64_t CDesktopMainDlg::OnRestoreIcons(const std::string& path) {
    TiXmlDocument doc;
    // The answer is 1 whether or not anything could be restored, unlike OnBackupIcons, where 0
    // reports a failure.
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, false) || !doc.RootElement()) return 1;
    for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (e->ValueStr() != "commonitem" && e->ValueStr() != "catalog") continue;
        const char* type = e->Attribute("shortcuttype");
        const int kind = type ? atoi(type) : 0;
        // Only shortcut types 1 and 2 are restored; a missing or non-numeric type reads as 0 and
        // is passed over.
        if (kind != 1 && kind != 2) continue;
        const char* tabText = e->Attribute("itemtabid");
        // A missing tab number becomes -1, while text that is no number becomes 0.
        const int tab = tabText ? atoi(tabText) : -1;
        // A tab that has its page adds nothing to it.
        if (!GetPage(tab)) {
            CPageAppMgrD* page = CreatePageForTab(tab);
            if (!page) continue;
            if (!RestoreUserItem(e, *page, m_strRoot)) {
                // The page was made for this item alone, so it is dropped when the item fails, and
                // no empty page or tab button is left behind.
                m_mapPages.erase(tab);
                continue;
            }
            page->Repaginate();
            AddTabToBar(tab);
        }
        // Posted, not sent: the save waits in the message queue instead of running in the middle
        // of this loop.
        gui::PostMessage(m_hWnd, kMsgItemsChanged, 0, 0);
        if (m_pPageMgr) {
            // The list must be rebuilt before it is copied, or m_vecCatalogs would keep the
            // catalogs from before the restore.
            m_pPageMgr->BuildCatalogList();
            m_vecCatalogs = m_pPageMgr->GetCatalogList();
        }
        UpdatePageBar();
        gui::InvalidateRect(m_hWnd, nullptr, false);
    }
    return 1;
}

void CDesktopMainDlg::OnPluginData(const std::string& path) {
    // The file must be the installation's: the desktop deletes it after use.
    const std::string file = InInstallation(m_strRoot, path);
    if (file.empty()) {
        Log::Write(Log::kWarning, kDesktopMessagesSource, __LINE__,
                   "OnCopyData, the plug-in data file [%s] lies outside the installation, neither read nor deleted",
                   path.c_str());
        return;
    }
    // A file that is already gone ends the request without a log line or a refresh.
    if (!HFile::IsFileExist(file)) return;
    TiXmlDocument doc;
    if (!LoadPluginDataFile(file, &doc) || !doc.RootElement()) {
        // Kept for a person to look at, never deleted.
        std::string kept;
        // The new name comes back in kept and goes into the log, so that the file can be found.
        HFileEx::KeepAside(file, &kept);
        Log::Write(Log::kWarning, kDesktopMessagesSource, __LINE__,
                   "OnCopyData, the plug-in data file [%s] cannot be read, kept as:[%s]", file.c_str(), kept.c_str());
        return;
    }
    const TiXmlElement* root = doc.RootElement();
    if (CPageAppMgrD* page = GetPage(PluginDataTab(root))) {
        const char* kind = root->Attribute("interface");
        // Only "del" needs dialogs closed beforehand; a missing interface attribute is treated
        // like any other kind. The child box is hidden just when the file names a catalog, since
        // the box may be showing that catalog's items.
        if (kind && std::string(kind) == "del") {
            CloseBoxDialogs();
            if (ListsCatalogs(root)) HideChildBox();
        }
        ApplyPluginData(root, *page);
    }
    // Reached even when the tab has no page: a file that could be read is used up, whether or not
    // its data found a place.
    HFileEx::DeletePath(file);
    CommonRefresh();
}

// Adds, replaces or removes one item, for a status record of kind 1 and for the verified icons.
// The key is the item's id as text. True means the item was restored or a removal was carried out;
// the caller does the refresh.
bool CDesktopMainDlg::RestoreConfigItem(int tab, uint64_t operation, const std::string& file, const std::string& key,
                                        const StdString& version, bool pathIsFull) {
    CPageAppMgrD* page = GetPage(tab);
    bool made = false;
    // Only an add may create a page; a removal or update for a tab without one returns false.
    if (!page && operation == kOpAdd) {
        page = CreatePageForTab(tab);
        made = page != nullptr;
    }
    if (!page) return false;
    if (operation == kOpRemove) {
        CloseBoxDialogs();
        HideChildBox();
        RemoveItemByIdText(key, *page);
        // True even if no item had this id: the outcome of the removal is not asked for.
        return true;
    }
    if (CBaseItemD* existing = page->FindItem(atoi(key.c_str()))) {
        // An item already on the page is replaced only by a newer version; otherwise it stays
        // untouched and the answer is false.
        if (!CDataExportD::IsNewerVersion(version, existing->GetIconVersion())) return false;
        CloseBoxDialogs();
        HideChildBox();
        RemoveItemByIdText(key, *page);
    }
    const bool restored = RestoreItemFromFile(file, *page, key, m_strRoot, pathIsFull);
    if (made) {
        if (!restored) {
            // Erasing destroys the object that page points to, so the function must return here
            // and not reach Repaginate. The tab button is added only once the item is in.
            m_mapPages.erase(tab);
            return false;
        }
        AddTabToBar(tab);
    }
    // Runs after a failed restore too, because the older item may have been taken off the page
    // above.
    page->Repaginate();
    return restored;
}

// The text is "0:tab:plugin" for a whole plug-in or "1:tab:file:key", with an optional version at
// the end, for one item. Every path answers 1, so the sender cannot tell a refused record from one
// carried out.
int64_t CDesktopMainDlg::OnPluginStatus(uint64_t operation, const std::string& text) {
    const std::vector<std::string> fields = SplitFields(text);
    if (fields.empty()) return 1;
    const std::string& kind = fields[0];
    // Checked before any field is read by position: "0:2" has two fields where three are needed
    // and is dropped, as is a kind other than 0 or 1.
    if ((kind == "0" && fields.size() < 3) || (kind == "1" && fields.size() < 4) || (kind != "0" && kind != "1"))
        return 1;
    if (operation != kOpAdd && operation != kOpRemove && operation != kOpUpdate) return 1;
    const int tab = atoi(fields[1].c_str());
    bool done = false;
    if (kind == "0") {
        const std::string& plugin = fields[2];
        CPageAppMgrD* page = GetPage(tab);
        bool made = false;
        // As in RestoreConfigItem, only an add makes a page. made remembers this, so that a failed
        // load can drop it again.
        if (!page && operation == kOpAdd) {
            page = CreatePageForTab(tab);
            made = page != nullptr;
        }
        if (!page) return 1;
        if (operation == kOpRemove) {
            CloseBoxDialogs();
            HideChildBox();
            RemovePluginItems(plugin, *page);
            done = true;
        } else {
            // Add and update both load the plug-in's items. If a new page is erased after a failed
            // load, page dangles, but done is then false and the steps below do not touch it.
            done = LoadPluginItems(plugin, *page, m_strRoot);
            if (made) {
                if (done)
                    AddTabToBar(tab);
                else
                    m_mapPages.erase(tab);
            }
            // For these two plug-ins, compared without regard to case, the user's private file is
            // read again after the load and before the page is divided anew.
            if (done && (StrEqualsIgnoreCase(plugin, "toolstore") || StrEqualsIgnoreCase(plugin, "eptoolstore"))) {
                const std::string path = page->GetPrivateFilePath(m_strRoot, UserFolderName());
                if (!path.empty() && HFile::IsFileExist(path)) page->LoadPrivateXML(path);
            }
            if (done) page->Repaginate();
        }
    } else {
        // "1:2:icon.xml:57:3" gives tab 2, file icon.xml, key 57 and version 3; with only four
        // fields the version is empty.
        const StdString version = fields.size() >= 5 ? SysToWide(fields[4]) : StdString();
        done = RestoreConfigItem(tab, operation, fields[2], fields[3], version, false);
    }
    // Nothing is refreshed unless something was loaded, restored or removed.
    if (!done) return 1;
    CommonRefresh();
    return 1;
}

int64_t CDesktopMainDlg::OnSkin(const std::string& folder) {
    // A skin of the installation only.
    if (HFile::ResolveUnder(m_strDataRoot, HFile::ToSlashPath(folder)).empty()) {
        Log::Write(Log::kWarning, kDesktopMessagesSource, __LINE__,
                   "OnCopyData, the skin folder [%s] leads out of the installation, not taken", folder.c_str());
        return 1;
    }
    // The folder must be set before the images are loaded, and the images before the layout,
    // because bar heights such as those used in WindowProc come from the loaded images.
    SkinConfigD::GetInstance()->SetSkinFolder(folder);
    LoadSkinnableImages();
    LayoutTabs();
    LayoutTitleButtons();
    UpdateTools();
    ReloadBackground();
    // The child box has a background of its own, which the call above for the main window does not
    // cover.
    if (m_pChildDlg) m_pChildDlg->ReloadBackground();
    return 1;
}

// Adds the items of the verify list through RestoreConfigItem, here with full file paths, whereas
// OnPluginStatus passes false for that. One refresh at the end serves them all.
void CDesktopMainDlg::LoadVerifiedIcons() {
    for (const VerifyItem& v : m_dataExport.GetVerifyItems()) {
        const std::string id = SysText(v.id);
        // A failure is logged and the loop goes on. False also comes back for an item already on
        // its page whose version is not newer, so the log line does not have to mean an unreadable
        // file.
        if (!RestoreConfigItem(v.tab, kOpAdd, SysText(v.file), id, StdString(), true))
            Log::Write(Log::kInfo, kDesktopMessagesSource, __LINE__, "LoadVerifiedIcon, load icon [%s] failed.",
                       id.c_str());
    }
    CommonRefresh();
}
