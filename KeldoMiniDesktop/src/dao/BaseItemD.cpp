/*
 * Fills a desktop item from XML, writes it back and draws its cell. Saved records come in through
 * LoadItem, plug-in elements through InitItem or UpdateItem, which then confine the paths and
 * refresh the picture. An attribute that is absent leaves its member as it was. The loading
 * methods hold m_textLock, which is not recursive, so they release it before they call one
 * another. Pictures are swapped atomically instead, so a draw does not wait for a load. The cell's
 * measures are globals that SetIconMetrics switches together.
 */
#include "KeldoMiniDesktop/src/dao/BaseItemD.h"

#include <tinyxml.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "KeldoMiniDesktop/src/dao/ConfinePluginPaths.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "utils/core/StringConvert.h"
#include "utils/core/Log.h"

// These starting measures equal the "big" set of SetIconMetrics, so the layout is consistent
// before any mode is chosen.
int g_nMaskPad = 10;
int g_nIconTop = 10;
int g_nIconWidth = 64;
int g_nIconHeight = 64;
int g_nTextWidth = 84;
int g_nTextHeight = 32;
int g_nTextTop = 78;
int g_nCellWidth = 84;
int g_nCellHeight = 120;
int g_nBadgeWidth = 40;
int g_nBadgeHeight = 25;
int g_nBadgeOffsetX = 15;
int g_nBadgeFontSize = 16;
int g_nMaxItemId = 0;
int g_nItemIdCounter = 0;
std::atomic<bool> g_bUserLoggedIn{false};

namespace {

const char* const kMaskFile = "plugins/desktop/img/item_hover.png";
const char* const kBadgeFile = "plugins/desktop/img/hint_bg.png";
constexpr int kTipUnits = 1024;
// 1021 units and the three dots make exactly kTipUnits.
constexpr int kTipCut = 1021;
constexpr int kUserLevel = 6000;

SharedItemPicture& MaskPicture() {
    // Allocated once and not destroyed at exit, so a late draw still finds the object.
    static auto* p = new SharedItemPicture;
    return *p;
}

SharedItemPicture& BadgePicture() {
    static auto* p = new SharedItemPicture;
    return *p;
}

// The fonts of the window thread, made on first use.
struct ItemFonts {
    std::unique_ptr<gui::Font> title;
    std::map<int, std::unique_ptr<gui::Font>> badges;
};

ItemFonts& Fonts() {
    static auto* fonts = new ItemFonts;
    return *fonts;
}

// A regular font of that many pixels in the UI face.
std::unique_ptr<gui::Font> UiFontOfPixels(int pixels) {
    gui::LogFont font = HfontUtils::GetUiLogFont(pixels);
    font.height = -pixels;
    return gui::CreateFontIndirect(font);
}

// The skin's COLORREF (0x00BBGGRR) as an opaque colour.
gui::Color FromColorRef(uint32_t ref) {
    // Each cast keeps the low byte: 0x00CC8844 gives red 0x44, green 0x88 and blue 0xCC.
    return gui::MakeArgb(255, static_cast<uint8_t>(ref), static_cast<uint8_t>(ref >> 8),
                         static_cast<uint8_t>(ref >> 16));
}

std::string Joined(const std::string& root, const char* relative) {
    // An empty root leaves the path relative, and a root that ends in a slash does not get a
    // second one.
    return root.empty() || root.back() == '/' ? root + relative : root + "/" + relative;
}

}  // namespace

// ---- SharedItemPicture ----

namespace {
// Every shared picture, for the tests' fresh start.
std::mutex g_sharedLock;
std::vector<SharedItemPicture*>& AllShared() {
    static auto* all = new std::vector<SharedItemPicture*>;
    return *all;
}
}  // namespace

SharedItemPicture::SharedItemPicture() {
    std::lock_guard<std::mutex> hold(g_sharedLock);
    AllShared().push_back(this);
}

// The caller gets a reference of its own, so a picture being drawn outlives a Forget on another
// thread.
ItemPicture SharedItemPicture::Get() const {
    return std::atomic_load(&m_picture);
}

ItemPicture SharedItemPicture::Load(const std::string& path) {
    if (ItemPicture held = Get()) return held;
    // One load at a time; a draw meanwhile finds none and does not wait.
    std::lock_guard<std::mutex> hold(m_loadLock);
    // Another thread may have finished the load while this one waited for the lock; without this
    // second look the file would be read twice.
    if (ItemPicture held = Get()) return held;
    ItemPicture loaded = CBaseItemD::LoadPicture(path);
    // A failed load stores null, so the next call tries the file again.
    std::atomic_store(&m_picture, loaded);
    return loaded;
}

void SharedItemPicture::Forget() {
    std::lock_guard<std::mutex> hold(m_loadLock);
    std::atomic_store(&m_picture, ItemPicture());
}

// ---- CBaseItemD ----

CBaseItemD::CBaseItemD(const StdString& rootPath) : m_strRootPath(rootPath) {}

CBaseItemD::~CBaseItemD() = default;

void CBaseItemD::LoadMaskImage(const StdString& root) {
    MaskPicture().Load(Joined(SysText(root), kMaskFile));
}

void CBaseItemD::LoadHintBackground(const StdString& root) {
    BadgePicture().Load(Joined(SysText(root), kBadgeFile));
}

// Reads a record as WriteCommonAttributes saves it: "id" is the item's number and "key" the
// plug-in's own identifier. The first locked block has to end before LoadItemFlags, which takes
// the same mutex and would otherwise deadlock.
bool CBaseItemD::LoadItem(const TiXmlElement* e) {
    if (!e) return false;
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        ReadInt(e, "id", &m_nId);
        ReadAuto(e, "title", &m_strTitle);
        ReadAuto(e, "iconversion", &m_strIconVersion);
        ReadFlag(e, "remove", &m_bRemove);
    }
    LoadItemFlags(e);
    std::lock_guard<std::mutex> hold(m_textLock);
    ReadInt(e, "shortcuttype", &m_nShortcutType);
    ReadInt(e, "operation", &m_nOperation);
    ReadInt(e, "newcount", &m_nNewCount);
    ReadLevel(e, &m_dLevel);
    ReadInt(e, "parentid", &m_nParentId);
    ReadRaw(e, "key", &m_strKey);
    ReadInt(e, "pos", &m_nPos);
    ReadInt(e, "iconIndex", &m_nIconIndex);
    ReadGbk(e, "link", &m_strLink);
    ReadInt(e, "smallitemtype", &m_nTargetKind);
    ReadFlag(e, "hided", &m_bHided);
    ReadAuto(e, "url", &m_strUrl);
    NormalizeUrl();
    return true;
}

void CBaseItemD::LoadItemFlags(const TiXmlElement* e) {
    if (!e) return;
    std::lock_guard<std::mutex> hold(m_textLock);
    ReadFlag(e, "changeposition", &m_bChangePosition);
    ReadFlag(e, "drag", &m_bDrag);
    ReadFlag(e, "edit", &m_bEdit);
    ReadAuto(e, "remark", &m_strRemark);
    ReadAuto(e, "icon", &m_strIcon);
}

// Takes a new plug-in element, whose text is UTF-8. The lock is dropped before InitItemPosition,
// which takes it again.
bool CBaseItemD::InitItem(const TiXmlElement* e) {
    if (!e) return false;
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        ReadUtf8(e, "title", &m_strTitle);
        ReadUtf8(e, "remark", &m_strRemark);
        ReadUtf8(e, "icon", &m_strIcon);
        ReadInt(e, "shortcuttype", &m_nShortcutType);
        ReadInt(e, "operation", &m_nOperation);
        ReadInt(e, "newcount", &m_nNewCount);
        ReadLevel(e, &m_dLevel);
    }
    InitItemPosition(e);
    FinishPluginElement();
    return true;
}

void CBaseItemD::InitItemPosition(const TiXmlElement* e) {
    if (!e) return;
    std::lock_guard<std::mutex> hold(m_textLock);
    // In plug-in data "id" is the text key, not the number that LoadItem puts in m_nId; the same
    // holds for the parent.
    ReadRaw(e, "id", &m_strKey);
    ReadRaw(e, "parentid", &m_strParentKey);
    ReadUtf8(e, "url", &m_strUrl);
    NormalizeUrl();
    ReadUtf8(e, "link", &m_strLink);
    ReadXmlFlag(e, "drag", &m_bDrag);
    ReadXmlFlag(e, "changeposition", &m_bChangePosition);
    ReadXmlFlag(e, "edit", &m_bEdit);
    ReadXmlFlag(e, "remove", &m_bRemove);
}

// Refreshes an item that exists already. Unlike InitItem it does not read "newcount", "drag" or
// "changeposition", so the badge and those two flags keep their present values.
void CBaseItemD::UpdateItem(const TiXmlElement* e) {
    if (!e) return;
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        ReadUtf8(e, "title", &m_strTitle);
        ReadUtf8(e, "remark", &m_strRemark);
        ReadUtf8(e, "icon", &m_strIcon);
        ReadInt(e, "operation", &m_nOperation);
        ReadInt(e, "shortcuttype", &m_nShortcutType);
    }
    UpdateItemPosition(e);
    FinishPluginElement();
}

void CBaseItemD::UpdateItemPosition(const TiXmlElement* e) {
    if (!e) return;
    std::lock_guard<std::mutex> hold(m_textLock);
    ReadLevel(e, &m_dLevel);
    ReadRaw(e, "id", &m_strKey);
    ReadRaw(e, "parentid", &m_strParentKey);
    ReadUtf8(e, "url", &m_strUrl);
    NormalizeUrl();
    ReadUtf8(e, "link", &m_strLink);
    ReadXmlFlag(e, "edit", &m_bEdit);
    ReadXmlFlag(e, "remove", &m_bRemove);
}

// Runs after the attributes are read and with m_textLock released, since accessors such as SetLink
// take that lock themselves.
void CBaseItemD::FinishPluginElement() {
    // Plug-in data is outside input: its paths are held to the installation
    // before a picture is looked for.
    ConfinePluginPaths(this, Root());
    UpdateImg();
}

int CBaseItemD::Open(int, int) {
    return 0;
}

void CBaseItemD::DrawTitle(gui::Canvas& g, const gui::Rect& rect) {
    if (rect.Width() == 0 || rect.Height() == 0) return;
    const uint32_t text = SkinConfigD::GetInstance()->m_crText;
    const gui::Color colour = FromColorRef(text);
    // Only pure black text gets a white shadow; any other colour gets a black one.
    const gui::Color shadow = text == 0 ? 0xFFFFFFFF : 0xFF000000;
    const gui::RectF layout(static_cast<float>(rect.left), static_cast<float>(rect.top),
                            static_cast<float>(rect.Width()) + 1.5f, static_cast<float>(rect.Height()));
    gui::RectF offset = layout;
    offset.x += 1;
    offset.y += 1;
    // The shadow, one pixel right and down, goes first so that the title covers it.
    g.DrawText(m_strTitle, TitleFont(), shadow, offset, TitleFormat());
    g.DrawText(m_strTitle, TitleFont(), colour, layout, TitleFormat());
}

// The order is the stacking: the hover mask lies under the icon, and the badge over it.
void CBaseItemD::Draw(gui::Canvas& g, const gui::Rect& mask, const gui::Rect& icon, const gui::Rect& title) {
    if (m_bHover) DrawMask(g, mask);
    DrawIcon(g, icon);
    DrawNewCount(g, icon);
    DrawTitle(g, title);
}

void CBaseItemD::SaveUserUrlItem(TiXmlNode*, int) {}

void CBaseItemD::SetTargetCatalog(int) {}

StdString CBaseItemD::GetTipText() {
    StdString tip = m_strRemark.IsEmpty() ? m_strTitle : m_strRemark;
    // A tip of 1024 units stays whole; one of 1025 is cut to 1021 and gets the dots.
    if (tip.Length() > kTipUnits) tip = StdString(tip.Str().substr(0, kTipCut) + u"...");
    return tip;
}

int CBaseItemD::GetTargetCatalog() {
    return -1;
}

// Both outputs stay untouched here, so a caller must set them beforehand.
void CBaseItemD::GetProgressState(int*, int*) {}

void CBaseItemD::DrawMask(gui::Canvas& g, const gui::Rect& rect) {
    DrawPicture(g, MaskPicture().Get(), rect);
}

// Zero gives no text, a negative count "new", 1 to 99 the number itself, and 100 or more "99+".
StdString CBaseItemD::BadgeText(int count) {
    if (count == 0) return StdString();
    if (count < 0) return u"new";
    if (count < 100) return DecimalText(count);
    return u"99+";
}

void CBaseItemD::DrawNewCount(gui::Canvas& g, const gui::Rect& iconRect) {
    if (m_nNewCount == 0) return;
    // In the big mode an icon at x = 100 puts the badge at 100 + 64 - 40 + 15 = 139. It ends at
    // 179, 15 past the icon's right edge, and starts 8 above its top.
    const gui::Rect badge = gui::Rect::FromXYWH(iconRect.left + iconRect.Width() - g_nBadgeWidth + g_nBadgeOffsetX,
                                                iconRect.top - 8, g_nBadgeWidth, g_nBadgeHeight);
    DrawPicture(g, BadgePicture().Get(), badge);
    const StdString text = BadgeText(m_nNewCount);
    // Fonts are kept by size, so a change of icon mode picks another entry and leaves the earlier
    // font in place. A size not seen before yields an empty pointer, filled on the next line.
    std::unique_ptr<gui::Font>& font = Fonts().badges[g_nBadgeFontSize];
    if (!font) font = UiFontOfPixels(g_nBadgeFontSize);
    gui::TextFormat centred;
    centred.horizontal = gui::TextAlign::kCenter;
    centred.vertical = gui::TextAlign::kCenter;
    g.DrawText(text, *font, 0xFFFFFFFF, gui::RectF(badge), centred);
}

bool CBaseItemD::EnsureImage() {
    // The exchange lets one caller through to UpdateImg. Others return at once, perhaps before the
    // picture is there, so true does not promise that GetImage has one.
    if (!m_bImageReady.exchange(true)) UpdateImg();
    return true;
}

bool CBaseItemD::IsUserItem() const {
    // The order of the tests matters: a kCross item is refused whatever its level, while level
    // 6000 or a progress item is accepted even if its id lies in a reserved range.
    if (m_nShortcutType == kCross) return false;
    if (static_cast<int>(m_dLevel) == kUserLevel || m_nShortcutType == kProgressItem) return true;
    if ((m_nId >= kGivenIdFirst && m_nId <= kGivenIdLast) || (m_nId >= 1 && m_nId <= 4) || m_nId == 11) return false;
    return true;
}

void CBaseItemD::NormalizeUrl() {
    if (m_strUrl.Length() <= 8) return;
    const int slash = m_strUrl.Find(u'/', 8);
    if (slash >= 0) m_strUrl = m_strUrl.SubString(slash);
}

// Ids rise with each call: from a fresh start the maximum becomes 20 and the first id is 21. A
// candidate that falls into the given range jumps to kGivenIdLast + 1, and the counter restarts so
// that the next id is one above that.
int CBaseItemD::NewItemId() {
    ++g_nItemIdCounter;
    if (g_nMaxItemId < 20) g_nMaxItemId = 20;
    const int candidate = g_nMaxItemId + g_nItemIdCounter;
    if (candidate < kGivenIdFirst || candidate > kGivenIdLast) return candidate;
    g_nItemIdCounter = 0;
    g_nMaxItemId = kGivenIdLast + 1;
    return kGivenIdLast + 1;
}

void CBaseItemD::NoteItemId(int id) {
    // Ids of the given range are left out; counting one would make NewItemId skip ahead for no
    // need.
    if (id > g_nMaxItemId && (id < kGivenIdFirst || id > kGivenIdLast)) g_nMaxItemId = id;
}

// Any mode other than "big" gets the small set. The values depend on each other: the title starts
// 4 below the icon, at 10 + 64 + 4 = 78 or 6 + 44 + 4 = 54, and its 32 units of height still fit
// the cell of 120 or 90.
void CBaseItemD::SetIconMetrics(const StdString& mode) {
    const bool big = mode == u"big";
    g_nMaskPad = 10;
    g_nIconTop = big ? 10 : 6;
    g_nIconWidth = big ? 64 : 44;
    g_nIconHeight = big ? 64 : 44;
    g_nTextWidth = big ? 84 : 68;
    g_nTextHeight = 32;
    g_nTextTop = big ? 78 : 54;
    g_nCellWidth = big ? 84 : 68;
    g_nCellHeight = big ? 120 : 90;
    g_nBadgeWidth = big ? 40 : 32;
    g_nBadgeHeight = big ? 25 : 18;
    g_nBadgeOffsetX = big ? 15 : 12;
    g_nBadgeFontSize = big ? 16 : 12;
}

void CBaseItemD::ForgetSharedPictures() {
    // g_sharedLock is taken before each picture's own load lock; code that needs both must keep
    // this order.
    std::lock_guard<std::mutex> hold(g_sharedLock);
    for (SharedItemPicture* p : AllShared()) p->Forget();
}

// Centres the icon across the cell: in the big mode a cell at (100, 50) has its icon at (110, 60),
// in the small one at (112, 56).
gui::Rect CBaseItemD::GetIconRect(const gui::Rect& cell) {
    return gui::Rect::FromXYWH(cell.left + (g_nCellWidth - g_nIconWidth) / 2, cell.top + g_nIconTop, g_nIconWidth,
                               g_nIconHeight);
}

void CBaseItemD::BuildTitleFont() {
    // This replaces the font, so a reference got from TitleFont earlier must not be used
    // afterwards.
    Fonts().title = UiFontOfPixels(12);
}

const gui::Font& CBaseItemD::TitleFont() {
    if (!Fonts().title) BuildTitleFont();
    return *Fonts().title;
}

gui::TextFormat CBaseItemD::TitleFormat() {
    gui::TextFormat format;
    format.horizontal = gui::TextAlign::kCenter;
    format.endEllipsis = true;
    return format;
}

// Returns a copy made under the lock, so the caller's text stays valid while another thread sets a
// new one.
StdString CBaseItemD::GetLink() const {
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_strLink;
}

void CBaseItemD::SetLink(const StdString& link) {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_strLink = link;
}

StdString CBaseItemD::GetIcon() const {
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_strIcon;
}

void CBaseItemD::SetIcon(const StdString& icon) {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_strIcon = icon;
}

int CBaseItemD::GetIconIndex() const {
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_nIconIndex;
}

void CBaseItemD::SetIconIndex(int index) {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_nIconIndex = index;
}

ItemPicture CBaseItemD::GetImage() const {
    return std::atomic_load(&m_pImage);
}

void CBaseItemD::SetImage(ItemPicture picture) {
    std::atomic_store(&m_pImage, std::move(picture));
}

std::string CBaseItemD::Root() const {
    return SysText(m_strRootPath);
}

// Writes what LoadItem reads, under the same names, so a new saved attribute needs both places.
// The text goes out as GBK, while the key keeps its bytes unconverted, as ReadRaw takes them.
void CBaseItemD::WriteCommonAttributes(TiXmlElement* e) const {
    std::lock_guard<std::mutex> hold(m_textLock);
    WriteInt(e, "id", m_nId);
    WriteText(e, "title", m_strTitle);
    WriteInt(e, "changeposition", m_bChangePosition ? 1 : 0);
    WriteInt(e, "drag", m_bDrag ? 1 : 0);
    WriteInt(e, "edit", m_bEdit ? 1 : 0);
    WriteInt(e, "remove", m_bRemove ? 1 : 0);
    WriteText(e, "remark", m_strRemark);
    WriteText(e, "icon", m_strIcon);
    WriteInt(e, "iconIndex", m_nIconIndex);
    WriteText(e, "link", m_strLink);
    WriteText(e, "url", m_strUrl);
    WriteInt(e, "parentid", m_nParentId);
    e->SetDoubleAttribute("level", m_dLevel);
    WriteInt(e, "smallitemtype", m_nTargetKind);
    e->SetAttribute("key", m_strKey);
    WriteInt(e, "shortcuttype", m_nShortcutType);
    WriteInt(e, "newcount", m_nNewCount);
    WriteInt(e, "pos", m_nPos);
    WriteText(e, "iconversion", m_strIconVersion);
}

TiXmlNode* CBaseItemD::AppendOrLog(TiXmlNode* parent, const TiXmlElement& element, const char* source, int line,
                                   const char* message) {
    // TinyXML inserts a copy of the element: the node returned belongs to the parent, and the
    // caller's element stays its own. A null parent is logged like a failed insert and gives null.
    TiXmlNode* node = parent ? parent->InsertEndChild(element) : nullptr;
    if (!node) Log::Write(Log::kError, source, line, "%s", message);
    return node;
}

ItemPicture CBaseItemD::LoadPicture(const std::string& path) {
    return ItemPicture(gui::Image::FromFileOrNull(path));
}

void CBaseItemD::DrawPicture(gui::Canvas& g, const ItemPicture& picture, const gui::Rect& rect) {
    // A picture that is not loaded yet, or failed to load, is simply not drawn.
    if (picture && !rect.IsEmpty()) g.DrawImage(*picture, gui::RectF(rect));
}

// Tries UTF-8 first and takes bytes that are not valid UTF-8 as GBK, so saved files in either
// encoding can be read.
void CBaseItemD::ReadAuto(const TiXmlElement* e, const char* name, StdString* value) {
    const char* text = e->Attribute(name);
    if (!text) return;
    const std::string bytes(text);
    *value = IsUtf8Text(bytes) ? StdString(Utf8ToWString(bytes)) : StdString(GbkToWString(bytes));
}

void CBaseItemD::ReadGbk(const TiXmlElement* e, const char* name, StdString* value) {
    if (const char* text = e->Attribute(name)) *value = StdString(GbkToWString(text));
}

void CBaseItemD::ReadUtf8(const TiXmlElement* e, const char* name, StdString* value) {
    if (const char* text = e->Attribute(name)) *value = StdString(Utf8ToWString(text));
}

void CBaseItemD::ReadRaw(const TiXmlElement* e, const char* name, std::string* value) {
    if (const char* text = e->Attribute(name)) *value = text;
}

void CBaseItemD::ReadInt(const TiXmlElement* e, const char* name, int* value) {
    // Text without leading digits sets 0, and "12px" sets 12; only a missing attribute keeps the
    // old value.
    if (const char* text = e->Attribute(name)) *value = static_cast<int>(strtol(text, nullptr, 10));
}

void CBaseItemD::ReadFlag(const TiXmlElement* e, const char* name, bool* value) {
    if (const char* text = e->Attribute(name)) *value = strtol(text, nullptr, 10) != 0;
}

void CBaseItemD::ReadXmlFlag(const TiXmlElement* e, const char* name, bool* value) {
    int number = 0;
    // Stricter than ReadFlag: a value such as "true" is no integer and leaves the flag alone,
    // where ReadFlag would clear it.
    if (e->QueryIntAttribute(name, &number) == TIXML_SUCCESS) *value = number != 0;
}

void CBaseItemD::ReadLevel(const TiXmlElement* e, double* value) {
    // TinyXML writes the value only on success, so a missing or malformed level keeps the old one.
    e->QueryDoubleAttribute("level", value);
}

void CBaseItemD::WriteText(TiXmlElement* e, const char* name, const StdString& value) {
    e->SetAttribute(name, WideToGbk(value));
}

void CBaseItemD::WriteInt(TiXmlElement* e, const char* name, int value) {
    e->SetAttribute(name, value);
}
