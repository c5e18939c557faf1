/*
 * Keeps the tile of one tool through download, upgrade and install, and draws each of these
 * states. Stage and status steer it: InitItem and UpdateItem take them as names from plug-in data,
 * LoadItem and SaveItem as numbers from the files, and Open and the drawing methods choose by
 * them. Drawing also sets the clickable areas, so Open can hit the stop and upgrade marks only
 * after DrawIcon has placed them. A click changes no state here; the tile waits for the next
 * update. The frame, veil and upgrade pictures and the id counters are shared by the whole
 * process.
 */
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"

#include <tinyxml.h>

#include <map>

#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/ShellExecutor.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/ShellHandle.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

int g_nMaxProgressId = 0;
int g_nProgressIdCounter = 0;

namespace {

constexpr int kFirstPluginToolId = 70000;
constexpr int kLastPluginToolId = 90000;
const char* const kProgressItemSource = "src/dao/ProgressItemD";
const char* const kFrameFile = "plugins/desktop/img/catalog.png";
const char* const kVeilFile = "plugins/desktop/img/bg_white_ndl.png";
const char* const kUpgradeFile = "plugins/desktop/img/upgrade.png";
const char* const kSoftwareFile = "plugins/desktop/img/software.png";
const char* const kStopFile = "plugins/desktop/img/stopDownload.png";
constexpr int kTipPart = 512;
constexpr int kLargeIcon = 64;
constexpr int kShowNormal = 1;

// Built on first use and never deleted, so a lookup still works while static objects are destroyed
// at exit. The numbers must match the Status enum; 0 is not among them and so can stand for an
// unknown name.
const std::map<std::string, int>& StatusNames() {
    static const auto* names = new std::map<std::string, int>{
        {"notdownload", 1}, {"waiting", 2},     {"pause", 3},     {"downloading", 4}, {"downloaderror", 5},
        {"waitinstall", 6}, {"installing", 7}, {"installed", 8}, {"installerror", 9}};
    return *names;
}

const std::map<std::string, int>& StageNames() {
    static const auto* names = new std::map<std::string, int>{{"download", 1}, {"upgrade", 2}, {"install", 3}};
    return *names;
}

// One picture for the whole process, made on first use and never deleted. UpdateImg loads it and
// DrawIcon draws it behind the picture of a tile that is unavailable.
SharedItemPicture& Frame() {
    static auto* p = new SharedItemPicture;
    return *p;
}

SharedItemPicture& Veil() {
    static auto* p = new SharedItemPicture;
    return *p;
}

SharedItemPicture& UpgradeMark() {
    static auto* p = new SharedItemPicture;
    return *p;
}

StdString Cut(const StdString& text) {
    return text.Length() > kTipPart ? text.SubString(0, kTipPart) : text;
}

// A missing attribute leaves the value as it was, so an update may carry just the fields that
// changed. A name the table lacks stores 0 instead: "paused" gives 0, because the table knows
// "pause".
void ReadName(const TiXmlElement* e, const char* name, const std::map<std::string, int>& table, int* value) {
    const char* text = e->Attribute(name);
    if (!text) return;
    auto it = table.find(text);
    *value = it == table.end() ? 0 : it->second;
}

// A request path that keeps the request one line: no control character,
// DEL or blank (plug-in data could otherwise add header lines or a second
// request).
bool IsOneLine(const StdString& url) {
    // Looks at UTF-16 units before the conversion to GBK, so Chinese characters pass and only the
    // ASCII control range, DEL and the blank are refused.
    for (char16_t c : url.Str())
        if (c < 0x20 || c == 0x7F || c == u' ') return false;
    return true;
}

}  // namespace

CProgressItemD::CProgressItemD(const StdString& rootPath) : CBaseItemD(rootPath) {
    m_nShortcutType = kProgressItem;
    ResourceD* resource = ResourceD::GetInstance();
    // Host and port are copied once here and SendRequest uses the copies, so a later change in
    // ResourceD does not reach an item that exists already.
    m_strHsHost = resource->GetHost();
    m_nHsPort = resource->GetPort();
}

CProgressItemD::~CProgressItemD() = default;

int CProgressItemD::StatusOfName(const std::string& name) {
    auto it = StatusNames().find(name);
    return it == StatusNames().end() ? 0 : it->second;
}

int CProgressItemD::StageOfName(const std::string& name) {
    auto it = StageNames().find(name);
    return it == StageNames().end() ? 0 : it->second;
}

void CProgressItemD::NoteProgressId(int id) {
    if (id > g_nMaxProgressId) g_nMaxProgressId = id;
}

// The id is counter plus maximum plus one. With both at 0 that gives 1, which is out of range, so
// 70000 is returned and becomes the maximum; the next calls give 0 + 70000 + 1 = 70001 and 1 +
// 70000 + 1 = 70002. Past 90000 the numbering starts again at 70000.
int CProgressItemD::NewProgressId() {
    const int id = g_nProgressIdCounter + g_nMaxProgressId + 1;
    ++g_nProgressIdCounter;
    if (id >= kFirstPluginToolId && id <= kLastPluginToolId) return id;
    g_nProgressIdCounter = 0;
    g_nMaxProgressId = kFirstPluginToolId;
    return kFirstPluginToolId;
}

// Holds in the download stage only. A failed upgrade keeps its coloured picture and its hover, and
// Open still starts the tool. A paused download does not count either, so its tile is drawn in
// colour.
bool CProgressItemD::IsUnavailable() const {
    return m_nStage == kStageDownload &&
           (m_nStatus == kNotDownload || m_nStatus == kWaiting || m_nStatus == kDownloading ||
            m_nStatus == kDownloadError);
}

void CProgressItemD::UpdateImg() {
    const std::string root = Root();
    Frame().Load(root + kFrameFile);
    Veil().Load(root + kVeilFile);
    UpgradeMark().Load(root + kUpgradeFile);
    LoadMaskImage(m_strRootPath);
    LoadHintBackground(m_strRootPath);
    // An icon that cannot be loaded falls back to software.png, so the item is left without a
    // picture only when both loads fail.
    ItemPicture picture = LoadPicture(ResolveRelativePath(root, SysText(GetIcon())));
    if (!picture) picture = LoadPicture(root + kSoftwareFile);
    SetImage(picture);
    // The stop picture and the download mark are loaded only while they are still null. A failed
    // load is therefore tried again by the next UpdateImg, while a good one stays, even if the
    // language changes later.
    if (!std::atomic_load(&m_pStopImage)) std::atomic_store(&m_pStopImage, LoadPicture(root + kStopFile));
    if (!std::atomic_load(&m_pDownloadMark)) {
        const bool chinese = ResourceD::GetInstance()->GetString(u"KeldoVell.language") == u"zh_cn";
        ItemPicture mark =
            LoadPicture(root + (chinese ? "plugins/desktop/img/isdownload_zh.png" : "plugins/desktop/img/isdownload_en.png"));
        if (!mark)
            Log::Write(Log::kError, kProgressItemSource, __LINE__, "CProgressItemD::UpdateImg, load isdownload img fail!");
        std::atomic_store(&m_pDownloadMark, mark);
    }
}

// Status and stage are written as numbers because LoadItem reads them back with ReadInt; the names
// of plug-in data would not survive the round trip.
void CProgressItemD::SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) {
    TiXmlElement element("progressitem");
    WriteCommonAttributes(&element);
    WriteInt(&element, "status", m_nStatus);
    WriteText(&element, "errstr", m_strErrStr);
    WriteText(&element, "ver", m_strVer);
    WriteInt(&element, "percent", m_nPercent);
    WriteInt(&element, "stage", m_nStage);
    TiXmlNode* parent = nullptr;
    // A running upgrade (stage 2, status 4) goes to the data file, while a running first download
    // (stage 1, status 4) goes to the per-user file, or nowhere when there is none.
    if (m_nStatus == kInstalled || m_nStatus == kInstallError || m_nStage == kStageUpgrade)
        parent = dataParent;
    else if (userParent)
        parent = userParent;
    else
        return;  // it comes back with the plug-in's data
    AppendOrLog(parent, element, kProgressItemSource, __LINE__,
                "CProgressItemD::SaveItem, Insert item to document file!");
}

bool CProgressItemD::LoadItem(const TiXmlElement* element) {
    if (!CBaseItemD::LoadItem(element)) return false;
    ReadInt(element, "percent", &m_nPercent);
    ReadInt(element, "status", &m_nStatus);
    ReadInt(element, "stage", &m_nStage);
    // Text from the file is read as GBK, while InitItem and UpdateItem read the same fields of
    // plug-in data as UTF-8. Swapping the readers would garble Chinese text.
    ReadGbk(element, "errstr", &m_strErrStr);
    ReadGbk(element, "ver", &m_strVer);
    return true;
}

void CProgressItemD::UpdateItem(const TiXmlElement* element) {
    CBaseItemD::UpdateItem(element);
    if (!element) return;
    ReadName(element, "status", StatusNames(), &m_nStatus);
    ReadUtf8(element, "errstr", &m_strErrStr);
    ReadInt(element, "percent", &m_nPercent);
    ReadUtf8(element, "ver", &m_strVer);
    ReadName(element, "stage", StageNames(), &m_nStage);
}

bool CProgressItemD::InitItem(const TiXmlElement* element) {
    if (!CBaseItemD::InitItem(element)) return false;
    // Set after the base has read the element, so these three values win over whatever it stored.
    m_bChangePosition = false;
    m_bDrag = true;
    m_bEdit = false;
    ReadInt(element, "percent", &m_nPercent);
    ReadUtf8(element, "ver", &m_strVer);
    ReadUtf8(element, "errstr", &m_strErrStr);
    ReadName(element, "status", StatusNames(), &m_nStatus);
    ReadName(element, "stage", StageNames(), &m_nStage);
    return true;
}

// The second CRLF makes the blank line that ends the request, and HTTP/1.0 needs no Host header.
// The url is not checked here; SendRequest does that before it calls this.
std::string CProgressItemD::Request() const {
    if (m_strUrl.IsEmpty()) return std::string();
    return "GET " + WideToGbk(m_strUrl) + " HTTP/1.0\r\n\r\n";
}

// The two marks are tested before the status because they lie on the tile itself. With a failed
// upgrade (stage 2, status 5) a click on the upgrade mark sends the request, while a click
// elsewhere on the tile opens the tool. During a download a click beside the stop mark gives 0.
int CProgressItemD::Open(int x, int y) {
    const gui::Point point{x, y};
    if (m_rcStop.Contains(point) || m_rcUpgrade.Contains(point)) return SendRequest() ? 1 : 0;
    const bool notThere = m_nStatus == kNotDownload || m_nStatus == kDownloadError;
    if (notThere && m_nStage == kStageDownload) return SendRequest() ? 1 : 0;
    if ((notThere && m_nStage == kStageUpgrade) || m_nStatus == kInstalled || m_nStatus == kInstallError)
        return OpenTool() ? 1 : 0;
    return 0;
}

bool CProgressItemD::SendRequest() const {
    if (m_strUrl.IsEmpty()) return false;
    if (!IsOneLine(m_strUrl)) {
        Log::Write(Log::kWarning, kProgressItemSource, __LINE__,
                   "CProgressItemD::SendRequest, the url of item [%s] holds a blank or a control character, not sent",
                   GetKey().c_str());
        return false;
    }
    const std::string request = Request();
    SocketHandle s = kInvalidSocket;
    if (!HSocket::CreateSocket(s)) return false;
    // Written once; KeldoHS answers with plug-in data later, its reply is not read.
    const bool sent = HSocket::Connect(s, m_strHsHost, m_nHsPort) && HSocket::SendBytes(s, request);
    // Reached whether or not connecting and sending worked, so a socket that was created is closed
    // on both paths.
    HSocket::CloseSocket(s);
    return sent;
}

bool CProgressItemD::OpenTool() const {
    StdString link = GetLink();
    if (link.IsEmpty()) return false;
    link.ReplaceChar(u'\\', u'/');
    ShellHandle* shell = ShellHandle::GetInstance();
    if (link.EndsWithIgnoreCase(u".desktop")) return shell->ShellOpenLinkFile(link);
    // Follows the ShellExecute convention, in which a result above 32 means success and smaller
    // values are error codes.
    return shell->ShellOpenFileW(link, kShowNormal, StdString()) > 32;
}

void CProgressItemD::Draw(gui::Canvas& g, const gui::Rect& mask, const gui::Rect& icon, const gui::Rect& title) {
    // Cleared before the base draws, so that a tool that cannot be opened yet does not react to
    // the mouse.
    if (IsUnavailable()) m_bHover = false;
    CBaseItemD::Draw(g, mask, icon, title);
}

void CProgressItemD::DrawIcon(gui::Canvas& g, const gui::Rect& rect) {
    const int x = rect.left, y = rect.top, w = rect.Width(), h = rect.Height();
    const ItemPicture picture = GetImage();
    if (IsUnavailable()) {
        // Painted from back to front: frame, grey picture, veil, mark. The picture is inset by a
        // sixteenth on each side, so a 64 pixel tile draws it 4 pixels in and 56 wide.
        DrawPicture(g, Frame().Get(), rect);
        if (picture)
            g.DrawImage(*picture, gui::RectF(gui::Rect::FromXYWH(x + w / 16, y + h / 16, w - w / 8, h - h / 8)), 1.0f,
                        gui::ImageColors::kGrey);
        DrawPicture(g, Veil().Get(), rect);
        if (w == kLargeIcon) DrawPicture(g, std::atomic_load(&m_pDownloadMark), rect);
        // Needed here as well as in Draw, because DrawDragIcon calls this method directly.
        m_bHover = false;
    } else {
        DrawPicture(g, picture, rect);
    }
    // The bar and marks use fixed pixel sizes made for the 64 pixel icon, so at other widths
    // nothing more is drawn and the clickable areas are not updated.
    if (w != kLargeIcon) return;
    DrawProgress(g, rect);
    if (g_bUserLoggedIn && m_nStage == kStageUpgrade && (m_nStatus == kNotDownload || m_nStatus == kDownloadError)) {
        m_rcUpgrade = gui::Rect::FromXYWH(x, y + h - 25, 25, 25);
        DrawPicture(g, UpgradeMark().Get(), m_rcUpgrade);
    }
}

void CProgressItemD::DrawProgress(gui::Canvas& g, const gui::Rect& rect) {
    if (m_nStatus != kWaiting && m_nStatus != kPause && m_nStatus != kDownloading && m_nStatus != kWaitInstall &&
        m_nStatus != kInstalling)
        return;
    // The track is 60 wide and 12 high: its right arcs start at bx + 50 and are 10 wide, and its
    // lower arcs start at by + 2 and are 10 high.
    const float bx = static_cast<float>(rect.left + 2);
    const float by = static_cast<float>(rect.top + rect.Height() - 15);
    gui::GraphicsPath track;
    track.AddArc(bx + 50, by, 10, 10, 270, 90);
    track.AddArc(bx + 50, by + 2, 10, 10, 0, 90);
    track.AddArc(bx, by + 2, 10, 10, 90, 90);
    track.AddArc(bx, by, 10, 10, 180, 90);
    track.CloseFigure();
    g.FillPath(track, 0xFF323232);
    // Integer arithmetic: 45 percent gives 45 * 60 / 100 = 27 pixels of the 60. The corner
    // diameter grows with the percentage up to 10, where it equals that of the track.
    const float fw = static_cast<float>(m_nPercent * 60 / 100);
    const float d = static_cast<float>(m_nPercent <= 10 ? m_nPercent : 10);
    gui::GraphicsPath fill;
    fill.AddArc(bx + fw - d, by, d, d, 270, 90);
    fill.AddArc(bx + fw - d, by - d + 12, d, d, 0, 90);
    fill.AddArc(bx, by - d + 12, d, d, 90, 90);
    fill.AddArc(bx, by, d, d, 180, 90);
    fill.CloseFigure();
    g.FillPath(fill, 0xFF0000FF);
    g.DrawPath(track, 1, 0xFFD9D9D9);
    g.DrawText(DecimalText(m_nPercent) + u"%", TitleFont(), 0xFFFFFFFF, gui::RectF(bx, by - 2, 60, 14), TitleFormat());
    if (m_nStatus == kWaitInstall || m_nStatus == kInstalling) {
        // Once the download is over there is nothing left to stop; the empty rectangle keeps Open
        // from taking a click there as a stop request.
        m_rcStop = gui::Rect{};
        return;
    }
    m_rcStop = gui::Rect::FromXYWH(rect.left + rect.Width() - 25, rect.top, 25, 25);
    DrawPicture(g, std::atomic_load(&m_pStopImage), m_rcStop);
}

void CProgressItemD::DrawTitle(gui::Canvas& g, const gui::Rect& rect) {
    if (m_strTitle.IsEmpty()) return;
    ResourceD* resource = ResourceD::GetInstance();
    switch (m_nStatus) {
        case kWaiting: m_strStateText = resource->GetString(u"DesktopDlg.toolstore.downloadwait.state"); break;
        case kDownloading:
        case kWaitInstall:
        case kInstalling: m_strStateText = resource->GetString(u"DesktopDlg.toolstore.downloadrunning.state"); break;
        case kDownloadError:
            m_strStateText = resource->GetString(m_nStage == kStageUpgrade ? u"DesktopDlg.toolstore.upgradeerror.state"
                                                                           : u"DesktopDlg.toolstore.downloaderror.state");
            break;
        case kInstallError: m_strStateText = resource->GetString(u"DesktopDlg.toolstore.installerror.state"); break;
        // An empty state text makes the title itself show, as it does for a paused or installed
        // tool.
        default: m_strStateText = StdString(); break;
    }
    const bool failed = m_nStatus == kDownloadError || m_nStatus == kInstallError;
    g.DrawText(m_strStateText.IsEmpty() ? m_strTitle : m_strStateText, TitleFont(), failed ? 0xFFFF0000 : 0xFFFFFFFF,
               gui::RectF(rect), TitleFormat());
}

StdString CProgressItemD::GetTipText() {
    // Each part is cut to 512 characters on its own, so a long remark cannot push out the version
    // or the error. The longest tip is 512 + 1 + 512 + 1 + 512 + 1 = 1539 characters.
    StdString tip = Cut(m_strRemark.IsEmpty() ? m_strTitle : m_strRemark);
    if (!m_strVer.IsEmpty()) tip = tip + u" " + Cut(m_strVer);
    if ((m_nStatus == kDownloadError || m_nStatus == kInstallError) && !m_strErrStr.IsEmpty())
        tip = tip + u"(" + Cut(m_strErrStr) + u")";
    return tip;
}

void CProgressItemD::GetProgressState(int* stage, int* status) {
    if (stage) *stage = m_nStage;
    if (status) *status = m_nStatus;
}

void CProgressItemD::DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) {
    DrawIcon(g, rect);
    DrawNewCount(g, rect);
}
