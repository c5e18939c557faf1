/*
 * Gives a shortcut its picture, opens its target and saves it. UpdateImg works out both pictures
 * off to the side, from the icon text or, when that is empty, from the linked file, then publishes
 * them through atomic stores that the draw methods read. Open hands files and folders to the
 * shell, while web targets go through OpenWebItem, where the item's id decides between a window
 * message, a login page, a server page and the link itself.
 */
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"

#include <tinyxml.h>

#include <algorithm>

#include "KeldoMiniDesktop/src/utils/DeskFeatureLog.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/ShellExecutor.h"
#include "platform/WindowMessage.h"
#include "platform/gui/FileIcon.h"
#include "platform/gui/Image.h"
#include "utils/HFile.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kCommonItemSource = "src/dao/CommonItemD";
const char* const kDefaultPicture = "appearance/desktopimg/default_file.png";
constexpr int kThumbnailSide = 64;

// Messages to the shell's window.
constexpr uint32_t kMsgShowToolStore = 2114;
constexpr uint32_t kMsgShowDownloads = 2113;
constexpr uint32_t kMsgAskShell = 2112;

// Searched from front to back, so the order of the ids is free.
const int kAutoLoginIds[] = {11,     10001,  10002,  20000,  20002,  20003,  20005,  20007,
                             20008,  20009,  20021,  20022,  20023,  20024,  101011, 101012,
                             101013, 101021, 101022, 101023, 101024, 101030, 103001, 103002};

bool HasPictureExtension(const std::string& path) {
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"})
        if (StrEndsWithIgnoreCase(path, ext)) return true;
    return false;
}

// Only web addresses go to the browser as they stand: anything else there
// would be handed to the browser as a file or a script of another scheme.
bool IsWebAddress(const StdString& link) {
    return link.StartsWithIgnoreCase(u"http://") || link.StartsWithIgnoreCase(u"https://");
}

}  // namespace

// A missing or empty icon comes back as null, which the callers in this file answer with the
// default picture.
ItemPicture ExtractItemIcon(const StdString& path, int index) {
    std::unique_ptr<gui::Image> icon = gui::GetFileIcon(SysText(path), index);
    if (!icon || icon->IsNull()) return nullptr;
    return ItemPicture(std::move(icon));
}

CCommonItemD::CCommonItemD(const StdString& rootPath) : CBaseItemD(rootPath) {
    m_nShortcutType = kShortcut;
}

CCommonItemD::~CCommonItemD() = default;

bool CCommonItemD::IsAutoLoginId(int id) {
    return std::find(std::begin(kAutoLoginIds), std::end(kAutoLoginIds), id) != std::end(kAutoLoginIds);
}

ItemPicture CCommonItemD::GetShellIcon() const {
    return std::atomic_load(&m_pShellIcon);
}

ItemPicture CCommonItemD::DefaultPicture() const {
    return LoadPicture(Root() + kDefaultPicture);
}

void CCommonItemD::UpdateImg() {
    LoadMaskImage(m_strRootPath);
    LoadHintBackground(m_strRootPath);
    // Built first and then swapped in: a draw meanwhile keeps the old ones.
    Pictures made;
    if (!GetIcon().IsEmpty()) {
        made = LoadIconFile();
    } else {
        const StdString link = GetLink();
        const std::string target = SysText(link);
        // A web address names no file or folder here, so such a shortcut without an icon text ends
        // with the default picture.
        if (!target.empty() && (HFile::IsFileExist(target) || HFile::IsDirExist(target)))
            made.picture = ExtractItemIcon(link, -1);
        if (!made.picture) made.picture = DefaultPicture();
    }
    // Both fields are replaced on every run, even by null, so a shell icon left from an earlier
    // icon text does not outlive it.
    SetImage(made.picture);
    std::atomic_store(&m_pShellIcon, made.shellIcon);
}

CCommonItemD::Pictures CCommonItemD::LoadIconFile() {
    Pictures made;
    // 1. The item keeps its icon without a leading ".".
    StdString icon = GetIcon();
    // The shortened text is stored back in the item, so ".\img\a.png" is from then on kept, and
    // saved, as "\img\a.png".
    if (icon.StartsWith(u".")) {
        icon = icon.SubString(1);
        SetIcon(icon);
    }
    // 2. Separators as this system writes them; a leading one counts from
    // the installation folder.
    const std::string path = HFile::ToSlashPath(SysText(icon));
    std::string root = Root();
    while (!root.empty() && root.back() == '/') root.pop_back();
    // Exactly one slash joins the two, whichever way the icon is written: "img/a.png" and
    // "/img/a.png" both give root + "/img/a.png".
    const std::string full = root + (!path.empty() && path[0] == '/' ? "" : "/") + path;
    // 3. A picture file, made a thumbnail when it is larger than the tile.
    if (HasPictureExtension(path) && HFile::IsFileExist(full)) {
        const std::string file = ResolveRelativePath(Root(), path);
        // The test above looked at the joined path, but the load uses the resolved one, so its
        // existence is checked again before reading.
        made.picture = HFile::IsFileExist(file) ? LoadPicture(file) : DefaultPicture();
        if (!made.picture) made.picture = DefaultPicture();
        const ItemPicture& p = made.picture;
        // One side over the limit is enough: 65 by 10 is scaled, 64 by 64 is not. If scaling
        // fails, the full-size picture stays. p refers to made.picture itself, so it must not be
        // used after the assignment below, which may free the source.
        if (p && (p->Width() > kThumbnailSide || p->Height() > kThumbnailSide)) {
            std::unique_ptr<gui::Image> thumbnail = gui::ScaleImage(*p, kThumbnailSide, kThumbnailSide);
            if (thumbnail) made.picture = ItemPicture(std::move(thumbnail));
        }
        return made;
    }
    // 4. An icon file (these exact letters), as an icon of the tile's size.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".ico") == 0 && HFile::IsFileExist(full)) {
        // Only one of the two fields gets filled, because DrawIcon looks at the shell icon only
        // when the picture is null.
        made.shellIcon = ItemPicture(gui::LoadIconImage(full, kThumbnailSide, kThumbnailSide));
        if (!made.shellIcon) made.picture = DefaultPicture();
        return made;
    }
    // 5. Any other file or folder the icon text itself names: its icon.
    const std::string named = SysText(icon);
    // Tests the icon text as it stands, without the installation folder in front, so an absolute
    // path elsewhere on the machine is found here. Picture and ".ico" files under the folder have
    // already returned above.
    if (!named.empty() && (HFile::IsFileExist(named) || HFile::IsDirExist(named))) {
        made.picture = ExtractItemIcon(icon, GetIconIndex());
        if (!made.picture) made.picture = DefaultPicture();
        return made;
    }
    // 6.
    made.picture = DefaultPicture();
    return made;
}

void CCommonItemD::SaveItem(TiXmlNode* dataParent, TiXmlNode*) {
    TiXmlElement element("commonitem");
    WriteCommonAttributes(&element);
    AppendOrLog(dataParent, element, kCommonItemSource, __LINE__,
                "CCommonItemD::SaveItem, Insert item to document file!");
}

bool CCommonItemD::LoadItem(const TiXmlElement* element) {
    return CBaseItemD::LoadItem(element);
}

void CCommonItemD::UpdateItem(const TiXmlElement* element) {
    CBaseItemD::UpdateItem(element);
    if (element) ReadInt(element, "newcount", &m_nNewCount);
}

int CCommonItemD::Open(int, int) {
    int result = 0;
    const StdString link = GetLink();
    if ((m_nTargetKind == kTargetFile || m_nTargetKind == kTargetFolder) && !link.IsEmpty()) {
        // A Linux shortcut stands where the system had its shell links.
        if (link.EndsWithIgnoreCase(u".desktop"))
            result = ShellHandle::GetInstance()->ShellOpenLinkFile(link) ? plat::kShellOk : 0;
        else
            result = ShellHandle::GetInstance()->ShellOpenFileAsGbk(link, StdString());
    } else if (m_nTargetKind == kTargetWeb) {
        OpenWebItem();
    }
    // Runs whatever happened above, so the badge also goes when the link was empty or the shell
    // call failed. A web target always leaves the result at 0.
    if (m_nId != 90001) m_nNewCount = 0;
    return result;
}

void CCommonItemD::OpenWebItem() {
    DeskFeatureLog::GetInstance()->SendItemEvent(m_nId, u"Desktop");
    ResourceD* resource = ResourceD::GetInstance();
    const StdString host = SysToWide(resource->GetHost());
    const StdString prefix = StdString(u"http://") + host + u":" + DecimalText(resource->GetPort());
    const StdString link = GetLink();
    // The link travels as a query value of the login page. Encoded twice, it is still encoded once
    // after the query has been decoded.
    const StdString encoded = UrlEncode(UrlEncode(link));
    const StdString autoLogin = prefix + u"/loginSupport.cgi?desktime=700&action=AutoLogin&url=" + encoded;
    const StdString oneKeyLogin = prefix + u"/loginSupport.cgi?desktime=700&action=OneKeyLogin&url=" + encoded;
    const plat::WindowHandle shell = resource->GetParentWnd();
    ShellHandle* opener = ShellHandle::GetInstance();
    auto openLinkItself = [&]() {
        if (IsWebAddress(link)) {
            opener->OpenUrl(link);
            return;
        }
        Log::WriteW(Log::kWarning, kCommonItemSource, __LINE__,
                    u"CCommonItemD::OpenWebItem, link [%s] of item %d is no web address, not opened", link.CStr(),
                    m_nId);
    };
    const int id = m_nId;
    if (id == 90004 && link.EqualsIgnoreCase(u"http://")) {
        plat::PostMessage(shell, kMsgShowToolStore, 90004, 0);
    } else if (id == 3) {
        opener->OpenUrl(prefix + u"/loginSupport.cgi?desktime=700&action=support");
    } else if (id == 20004) {
        plat::SendMessage(shell, kMsgAskShell, 0, 0);
    } else if (id == 20030) {
        plat::PostMessage(shell, kMsgShowDownloads, 0, 0);
    } else if (id == 900007 || id == 900008) {
        opener->OpenUrl(prefix + link);
    } else if (IsAutoLoginId(id)) {
        opener->OpenUrl(autoLogin);
    } else if (id == 900000) {
        if (link.Find(u"http") >= 0)
            openLinkItself();
        else
            opener->OpenUrl(prefix + link);
    } else if (id == 900003) {
        opener->OpenUrl(prefix + link + u"&action=WarRoomGetData");
    } else if (id == 900002 || id == 900004) {
        opener->OpenUrl(autoLogin);
    } else if (id >= 100001) {
        opener->OpenUrl(oneKeyLogin);
    } else if (link.Find(u".cgi") >= 0) {
        if (link.Find(u"http:") >= 0 || link.Find(u"https:") >= 0)
            openLinkItself();
        else
            opener->OpenUrl(prefix + link);
    } else {
        opener->OpenUrl(oneKeyLogin);
    }
}

void CCommonItemD::SaveUserUrlItem(TiXmlNode* parent, int tabId) {
    // Items that are not the user's own, and files and folders, add nothing to the parent.
    // CCatalogItemD relies on the same two conditions to decide whether its own element is kept.
    if (!IsUserItem() || m_nTargetKind != kTargetWeb) return;
    TiXmlElement element("commonitem");
    WriteCommonAttributes(&element);
    WriteInt(&element, "itemtabid", tabId);
    AppendOrLog(parent, element, kCommonItemSource, __LINE__,
                "CCommonItemD::SaveUserUrlItem, Insert item to document file!");
}

void CCommonItemD::DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) {
    DrawIcon(g, rect);
}

void CCommonItemD::DrawIcon(gui::Canvas& g, const gui::Rect& rect) {
    // The picture is taken once into a local, so the null test and the draw see the same object
    // even if UpdateImg swaps it in between.
    ItemPicture picture = GetImage();
    DrawPicture(g, picture ? picture : GetShellIcon(), rect);
}
