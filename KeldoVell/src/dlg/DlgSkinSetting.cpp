/*
 * Shows the skin page of the settings window: a grid of miniatures that the page paints and
 * hit-tests itself, with a progress bar and error tooltips. OnInitDialog loads the skin records
 * into m_skins. A click goes through HitTest to ChooseSkin, which starts a download if one is
 * needed and lets m_monitor follow the skin on m_worker; ApplyFollowedSkin then unpacks, saves and
 * applies it. The records are shared between threads, so they are copied in and out under
 * m_recordLock. Create must run before any drawing, and the worker must be finished before the
 * object goes away.
 */
#include "KeldoVell/src/dlg/DlgSkinSetting.h"

#include <cstring>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/SkinDownloadDao.h"
#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

const char16_t kSkinFace[] = u"微软雅黑";
constexpr gui::Color kWhite = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kBlack = gui::MakeArgb(255, 0, 0, 0);
constexpr gui::Color kRed = gui::MakeArgb(255, 255, 0, 0);
// The bar's colour values as the system writes them, red in the low byte.
constexpr uint32_t kBarGroove = 0x323232;
// With red in the low byte this value is full blue, not red. Both bar values go through
// SkinXmlDao::ToGuiColor before they are used as gui::Color.
constexpr uint32_t kBarFill = 0xFF0000;
// How long the page's end waits for a monitor that is still in a call.
constexpr int kWorkerEndWaitMs = 10000;

// The page that DialogProc serves. Create sets it, so a second page would take over the messages
// of the first.
DlgSkinSetting* g_pSkinSetting = nullptr;

// A rectangle with round corners of the radius.
gui::GraphicsPath RoundRect(const gui::RectF& r, float radius) {
    // Four quarter arcs, clockwise from the top left; the path joins them with straight edges. The
    // diameter must not exceed the width or height, or the arcs would cross, which is why OnPaint
    // shrinks the radius for short bars.
    gui::GraphicsPath path;
    const float d = radius * 2;
    path.AddArc(r.x, r.y, d, d, 180, 90);
    path.AddArc(r.x + r.width - d, r.y, d, d, 270, 90);
    path.AddArc(r.x + r.width - d, r.y + r.height - d, d, d, 0, 90);
    path.AddArc(r.x, r.y + r.height - d, d, d, 90, 90);
    path.CloseFigure();
    return path;
}

bool IsShownInProgress(int state) {
    return state == SkinDto::kWaiting || state == SkinDto::kDownloading || state == SkinDto::kUnpacking;
}

}  // namespace

// The parent receives the settings message in ApplyFollowedSkin. A null GlobalFun or DAO falls
// back to its shared instance.
DlgSkinSetting::DlgSkinSetting(gui::WindowHandle parent, GlobalFun* global, SkinDownloadDao* downloads,
                               SkinConfigDao* config)
    : m_hParent(parent),
      m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_pDownloads(downloads ? downloads : SkinDownloadDao::GetInstance()),
      m_pConfig(config ? config : SkinConfigDao::GetInstance()) {
    m_worker.SetThreadName("skin page");
}

// DestroyWindow delivers WM_DESTROY, which reaches OnDestroy through g_pSkinSetting, so that
// pointer is cleared at the very end. Cancel and Stop are repeated here for a page whose window is
// already gone or was never created. The wait must keep answering sent messages: the monitor's
// thread may be inside a SendMessage to this thread, and a plain wait would leave both waiting for
// each other.
DlgSkinSetting::~DlgSkinSetting() {
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
    m_monitor.Cancel();
    m_worker.Stop();
    // The monitor reaches this object: it must have returned first. It may
    // be sending to the settings window of this thread, which answers.
    gui::WaitWhileAnsweringSends([this] { return !m_worker.HasRunningWorker(); }, kWorkerEndWaitMs);
    if (g_pSkinSetting == this) g_pSkinSetting = nullptr;
}

// The group box is the only control. The skins are not child windows but are painted inside it by
// OnPaint, and Relayout replaces the size given here once the number of skins is known.
gui::DialogTemplate DlgSkinSetting::Template() {
    using namespace gui;
    DialogTemplate t;
    t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    t.cx = 370;
    t.cy = 260;
    t.faceName = kSkinFace;
    t.pointSize = 9;
    t.items = {
        DialogItem(IDC_GROUP_SKIN, kButtonClassName, BS_GROUPBOX, 7, 7, 356, 240, WS_EX_TRANSPARENT),
    };
    return t;
}

gui::WindowHandle DlgSkinSetting::Create() {
    g_pSkinSetting = this;
    return gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), Template(), m_hParent, &DialogProc, 0);
}

gui::WindowHandle DlgSkinSetting::GetHwnd() {
    return m_hWnd;
}

StdString DlgSkinSetting::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

size_t DlgSkinSetting::GetSkinCount() const {
    std::lock_guard<std::mutex> g(m_recordLock);
    return m_skins.size();
}

// Returns a copy, so the caller can work on it without holding the lock. An index out of range,
// such as the -1 for "none", gives a default record.
SkinDto DlgSkinSetting::GetRecord(int index) const {
    std::lock_guard<std::mutex> g(m_recordLock);
    return index >= 0 && static_cast<size_t>(index) < m_skins.size() ? m_skins[static_cast<size_t>(index)] : SkinDto();
}

// Writes a changed copy back. An index out of range is ignored.
void DlgSkinSetting::PutRecord(int index, const SkinDto& skin) {
    std::lock_guard<std::mutex> g(m_recordLock);
    if (index >= 0 && static_cast<size_t>(index) < m_skins.size()) m_skins[static_cast<size_t>(index)] = skin;
}

// The division counts the full rows, and the fixed 155 holds the frame and one further row.
// Without skins the height is therefore 155.
int DlgSkinSetting::GroupHeight() const {
    return static_cast<int>(GetSkinCount() / kColumns) * kPitchY + 155;
}

void DlgSkinSetting::Relayout() {
    if (!m_hWnd) return;
    const gui::WindowHandle group = gui::GetDlgItem(m_hWnd, IDC_GROUP_SKIN);
    gui::SetWindowPos(group, 0, 12, 10, 535, GroupHeight(), gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
}

// Fills the grid row by row: the remainder of index by kColumns is the column, the quotient the
// row. Painting, redrawing and the click test all take their positions from here, so a change
// moves them together.
gui::Rect DlgSkinSetting::CellRect(int index) {
    const int x = (index % kColumns) * kPitchX + kLeft;
    const int y = (index / kColumns) * kPitchY + kTop;
    return gui::Rect{x, y, x + kCellWidth, y + kCellHeight};
}

void DlgSkinSetting::RedrawSkin(int index) {
    if (!m_hWnd) return;
    // The title's widened rectangle and the frame of the current skin too.
    gui::Rect r = CellRect(index);
    // Wide enough for what OnPaint draws outside the cell: the title reaches 5 past each side, and
    // the frame of the current skin starts 2 above and to the left.
    r = gui::Rect{r.left - 5, r.top - 2, r.right + 5, r.bottom + 4};
    gui::InvalidateRect(m_hWnd, &r, false);
}

void DlgSkinSetting::RedrawGrid() {
    if (!m_hWnd) return;
    const gui::Rect area{20, 35, 545, GroupHeight() + 8};
    gui::InvalidateRect(m_hWnd, &area, false);
}

// Gives the index of the skin whose miniature is under the point, or -1. The negative test has to
// come first, because division truncates towards zero and a point just left of the grid would
// otherwise count as column 0. The remainders reject the gaps between cells and the title below
// each miniature. The count test rejects the unused places of the last row.
int DlgSkinSetting::HitTest(gui::Point p) const {
    const int dx = p.x - kLeft;
    const int dy = p.y - kTop;
    if (dx < 0 || dy < 0 || dx % kPitchX > kCellWidth || dy % kPitchY > kMiniatureHeight || dx / kPitchX > 2)
        return -1;
    const int index = dx / kPitchX + dy / kPitchY * kColumns;
    return static_cast<size_t>(index) < GetSkinCount() ? index : -1;
}

// Cuts the message into lines of kTipLineUnits UTF-16 units, without regard to words. A text of
// twice that length plus one unit becomes three lines, the last with one unit; an empty text stays
// empty.
StdString DlgSkinSetting::BreakTipText(const StdString& message) {
    const std::u16string& text = message.Str();
    std::u16string out;
    for (size_t at = 0; at < text.size(); at += kTipLineUnits) {
        if (at) out += u"\n";
        out += text.substr(at, kTipLineUnits);
    }
    return StdString(out);
}

StdString DlgSkinSetting::GetTipText() const {
    return m_tipText;
}

// --- choosing and applying ---

void DlgSkinSetting::ChooseSkin(int index) {
    // 1.
    m_bSkinChanged = true;
    m_pGlobal->PostFeatureMessage(StdString(u"theme"), StdString());
    // A local copy: what StartDownload changes in it reaches the page only through PutRecord.
    SkinDto skin = GetRecord(index);
    const int followed = m_monitor.GetFollowed();
    bool queue = false;
    if (m_pDownloads->NeedsDownload(skin)) {
        // 2.
        m_pDownloads->StartDownload(skin);
        PutRecord(index, skin);
        // A followed skin that is already present is left alone here; one that is still in work
        // stops being followed, since the monitor follows one skin at a time.
        if (followed >= 0 && followed != index && GetRecord(followed).m_nState != SkinDto::kPresent) m_monitor.Stop();
        queue = m_monitor.Follow(index);
        RedrawGrid();
    } else {
        // 3.
        if (followed >= 0 && followed != index) m_monitor.Stop();
        queue = m_monitor.Follow(index);
    }
    // 4.
    if (queue) m_worker.AddTask(&m_monitor);
    m_worker.Start();
}

// Makes a followed skin the current one: unpack if its folder is missing, announce, save, apply.
// It does nothing until the user has clicked a skin since the page opened, which keeps the mere
// opening of the page from changing the skin, and nothing while a download is still needed.
void DlgSkinSetting::ApplyFollowedSkin(int index) {
    if (!m_bSkinChanged) return;
    SkinDto skin = GetRecord(index);
    if (m_pDownloads->NeedsDownload(skin)) return;
    // 1.
    if (m_pDownloads->IsSkinFolderMissing(skin)) {
        // The state is stored and redrawn before unpacking starts, so the bar stands at 100%
        // during the work; OnPaint shows it for kUnpacking too.
        skin.m_nState = SkinDto::kUnpacking;
        skin.SetProgress(100);
        PutRecord(index, skin);
        RedrawSkin(index);
        if (!m_pDownloads->Unzip(skin)) {
            // A refused archive is gone and ends as a failed download; any
            // other failure keeps the archive for the next try.
            if (skin.m_nState != SkinDto::kFailed) {
                skin.m_strTitle = Text(u"DlgSkinSetting.err.unzipfailed");
                skin.m_nState = SkinDto::kPresent;
            }
            PutRecord(index, skin);
            RedrawSkin(index);
            return;
        }
        // The record is tidied after success: no error text, so the title is painted black again
        // and no new tooltip is set, and the configured title if there is one, since an earlier
        // failure may have replaced it.
        skin.m_strMessage.Clear();
        const StdString title = m_pConfig->FindSkinTitle(skin.m_nId);
        if (!title.IsEmpty()) skin.m_strTitle = title;
        skin.m_nState = SkinDto::kPresent;
        PutRecord(index, skin);
        RedrawSkin(index);
    }
    // 2.
    const std::string line = std::string(SkinConfigDao::kLinePrefix) + WideToUtf8(skin.m_strPath);
    m_pConfig->SetPendingSkinLine(SysToWide(line));
    // 3.
    plat::SendMessage(m_hParent, WM_VELL_SETTINGS_CHANGED, 0, 0);
    if (m_pConfig->SaveSkinSetInfo(line)) {
        m_pConfig->ApplySkin(skin.m_strPath);
        RedrawGrid();
    }
}

// --- the dialog procedure ---

int64_t DlgSkinSetting::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgSkinSetting* self = g_pSkinSetting;
    if (!self) return 0;
    // Returning 0 here keeps the system from moving the keyboard focus to this page. The handle is
    // stored before OnInitDialog, which uses it throughout.
    if (message == gui::WM_INITDIALOG) {
        self->m_hWnd = hwnd;
        self->OnInitDialog();
        return 0;
    }
    if (hwnd != self->m_hWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

void DlgSkinSetting::OnInitDialog() {
    m_bSkinChanged = false;
    m_worker.CreateEvents();
    m_pDownloads->Load();
    std::vector<SkinDto> skins = m_pDownloads->GetSkinList();
    // The engine starts without a user or a proxy for skins.
    DownloadUserConfig none;
    memset(&none, 0, sizeof none);
    DownloadUtils::SetUserConfig(none);
    // A point outside the client area stands for "no press yet", so the first mouse move is not
    // mistaken for one at the press point.
    m_ptDown = gui::Point{-1, -1};
    const std::string folder = m_pConfig->GetSkinsFolder();
    for (SkinDto& skin : skins) {
        const std::string name = WideToUtf8(skin.m_strMiniature);
        // The name comes from the skin's record, so it is resolved below the skins folder; a skin
        // whose name is empty or does not resolve stays in the list without a picture. OnPaint
        // tests for a missing miniature.
        const std::string path = name.empty() ? std::string() : HFile::ResolveUnder(folder, name);
        if (path.empty()) continue;
        std::unique_ptr<gui::Image> picture = gui::Image::FromFile(path);
        if (picture && !picture->IsNull()) skin.m_pMiniature = std::shared_ptr<gui::Image>(std::move(picture));
    }
    {
        // The pictures are loaded into a local list first, so the lock covers just the assignment.
        // Relayout follows because the group's height depends on the number of skins.
        std::lock_guard<std::mutex> g(m_recordLock);
        m_skins = skins;
    }
    Relayout();
    m_hHandCursor = gui::LoadCursor(gui::IDC_HAND);
    m_fontGrid = CreateGdiFont(0, -12, kSkinFace);
    m_fontGroup = CreateGdiFont(0, -13, kSkinFace);
    gui::SetDlgItemText(m_hWnd, IDC_GROUP_SKIN, Text(u"DlgSkinSetting.statictext.skin.setting"));
    gui::SendDlgItemMessage(m_hWnd, IDC_GROUP_SKIN, gui::WM_SETFONT,
                            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_fontGroup.get())), 1);
    m_hToolTip = gui::CreateWindowEx(gui::WS_EX_TOPMOST, gui::TOOLTIPS_CLASS, StdString(),
                                     gui::WS_POPUP | gui::TTS_ALWAYSTIP | gui::TTS_NOPREFIX, 0, 0, 0, 0, m_hWnd,
                                     nullptr, nullptr);
    // One tool serves all skins: OnMouseMove moves its rectangle to the cell under the pointer.
    // Window and id 0 identify it, so they must match there. The text is asked for with
    // TTN_GETDISPINFO when the tip appears, and TTF_SUBCLASS lets the tooltip watch the mouse
    // messages itself.
    if (m_hToolTip) {
        gui::ToolInfo tool;
        tool.flags = gui::TTF_SUBCLASS;
        tool.hwnd = m_hWnd;
        tool.id = 0;
        tool.text = gui::LPSTR_TEXTCALLBACK;
        gui::SendMessage(m_hToolTip, gui::TTM_ADDTOOLW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&tool)));
    }
}

int64_t DlgSkinSetting::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Decoded for every message but meaningful for the mouse messages only. The coordinates are
    // signed, as a captured mouse can be left of or above the page.
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        // Reports the background as erased, since OnPaint clears the page to white itself.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_CTLCOLORSTATIC: {
            auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
            if (!colors) return 0;
            colors->transparent = true;
            colors->background = kWhite;
            return 1;
        }
        case gui::WM_MOUSEMOVE: OnMouseMove(wParam, p); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown(p); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp(p); return 1;
        case gui::WM_NOTIFY: {
            auto* info = reinterpret_cast<gui::NmTtDispInfo*>(static_cast<intptr_t>(lParam));
            // Answers only the text request of this page's own tooltip. It gets a pointer, not a
            // copy, so the text has to live in the member m_tipText rather than in a local string.
            if (!info || info->hdr.code != gui::TTN_GETDISPINFO || info->hdr.hwndFrom != m_hToolTip) return 0;
            info->lpszText = m_tipText.CStr();
            return 1;
        }
        case gui::WM_DESTROY: OnDestroy(); return 1;
        default: return 0;
    }
}

void DlgSkinSetting::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &ps);
    if (!canvas) return;
    canvas->Clear(kWhite);
    std::vector<SkinDto> skins;
    {
        // The cell rectangles are refreshed and the records copied under the lock; the drawing
        // then works on the copy, so the monitor's thread does not wait for a whole paint.
        std::lock_guard<std::mutex> g(m_recordLock);
        for (size_t i = 0; i < m_skins.size(); ++i) m_skins[i].m_rcItem = CellRect(static_cast<int>(i));
        skins = m_skins;
    }
    const StdString current = m_pConfig->GetCurSkinPath();
    const int followed = m_monitor.GetFollowed();
    gui::TextFormat centred;
    centred.horizontal = gui::TextAlign::kCenter;
    centred.noWrap = true;
    centred.endEllipsis = true;
    for (size_t i = 0; i < skins.size(); ++i) {
        const SkinDto& skin = skins[i];
        const int x = skin.m_rcItem.left;
        const int y = skin.m_rcItem.top;
        // 1.
        if (m_fontGrid) {
            gui::TextFormat title = centred;
            title.vertical = gui::TextAlign::kCenter;
            // A skin with a message, which is an error text, has its title in red.
            canvas->DrawText(skin.m_strTitle, *m_fontGrid, skin.m_strMessage.IsEmpty() ? kBlack : kRed,
                             gui::RectF(gui::Rect{x - 5, y + 94, x + kCellWidth + 5, y + 114}), title);
        }
        // 2.
        if (!current.IsEmpty() && skin.m_strPath.EqualsIgnoreCase(current)) {
            // The current skin is drawn 2 larger on every side, 159 by 94, with a black frame
            // around the same rectangle. The path comparison ignores case.
            if (skin.m_pMiniature) canvas->DrawImage(*skin.m_pMiniature, gui::RectF(gui::Rect::FromXYWH(x - 2, y - 2, 159, 94)));
            canvas->DrawRectangle(gui::RectF(gui::Rect{x - 2, y - 2, x + 157, y + 92}), 2, kBlack);
        } else if (skin.m_pMiniature) {
            canvas->DrawImage(*skin.m_pMiniature, gui::RectF(gui::Rect::FromXYWH(x, y, kCellWidth, kMiniatureHeight)));
        }
        // 3.
        if (static_cast<int>(i) == followed && IsShownInProgress(skin.m_nState)) {
            const gui::RectF bar(gui::Rect{x, y + 70, x + kCellWidth, y + 90});
            canvas->FillPath(RoundRect(bar, 5), kWhite);
            const gui::RectF groove(bar.x + 2, bar.y + 2, bar.width - 4, bar.height - 4);
            canvas->FillPath(RoundRect(groove, 3), SkinXmlDao::ToGuiColor(kBarGroove));
            // Clamped to 0 to 100, so an odd progress value can neither draw past the cell nor
            // show in the text.
            int percent = skin.m_nProgress < 0 ? 0 : skin.m_nProgress > 100 ? 100 : skin.m_nProgress;
            const float filled = static_cast<float>(kCellWidth * percent / 100);
            if (filled > 0) {
                // The radius is at most half the filled width, so the round ends fit: a width of 6
                // gives radius 3, and from 10 on it stays 5. At width 0 nothing is filled.
                const float radius = filled < 10 ? filled / 2 : 5;
                canvas->FillPath(RoundRect(gui::RectF(bar.x, bar.y, filled, bar.height), radius),
                                 SkinXmlDao::ToGuiColor(kBarFill));
            }
            if (m_fontGrid) canvas->DrawText(SysToWide(std::to_string(percent) + "%"), *m_fontGrid, kWhite, bar, centred);
        }
    }
    gui::EndPaint(m_hWnd, &ps);
}

void DlgSkinSetting::OnMouseMove(uint64_t keys, gui::Point p) {
    // Ignores moves during a press and a move that reports the very point of the last press.
    if ((keys & gui::MK_LBUTTON) || p == m_ptDown) return;
    const int index = HitTest(p);
    if (index < 0) return;
    gui::SetCursor(m_hHandCursor);
    const SkinDto skin = GetRecord(index);
    // A skin without a message leaves the tool as it is, and moving on within the same skin does
    // not send the tool's data again.
    if (skin.m_strMessage.IsEmpty() || index == m_nTipSkin) return;
    m_nTipSkin = index;
    m_tipText = BreakTipText(skin.m_strMessage);
    if (!m_hToolTip) return;
    gui::ToolInfo tool;
    tool.flags = gui::TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.id = 0;
    tool.rect = CellRect(index);
    tool.text = gui::LPSTR_TEXTCALLBACK;
    gui::SendMessage(m_hToolTip, gui::TTM_SETTOOLINFOW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&tool)));
}

void DlgSkinSetting::OnLButtonDown(gui::Point p) {
    m_ptDown = p;
    // With the mouse captured, the release arrives here even if the pointer has left the page by
    // then.
    gui::SetCapture(m_hWnd);
}

void DlgSkinSetting::OnLButtonUp(gui::Point p) {
    gui::ReleaseCapture();
    const int index = HitTest(p);
    if (index < 0) return;
    const gui::Rect cell = CellRect(index);
    // Counts as a click only if press and release lie in the same cell, so dragging from one skin
    // to another chooses neither.
    if (cell.Contains(p) && cell.Contains(m_ptDown)) ChooseSkin(index);
}

// Cancels the monitor and stops the worker but does not wait for them; the destructor does that.
// Clearing m_hWnd turns Relayout, RedrawSkin and RedrawGrid into no-ops for a monitor that is
// still finishing.
void DlgSkinSetting::OnDestroy() {
    m_monitor.Cancel();
    m_worker.Stop();
    m_fontGrid.reset();
    m_fontGroup.reset();
    if (m_hToolTip && gui::IsWindow(m_hToolTip)) gui::DestroyWindow(m_hToolTip);
    m_hToolTip = 0;
    m_hWnd = 0;
}
