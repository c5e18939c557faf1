/*
 * Lets one tile hold others: it saves itself with its children nested inside, and draws a
 * process-wide picture with small versions of the first four children on top. The constructor
 * tries to load that picture, UpdateImg tries again with the item's own icon text while none is
 * held, and the draw methods take whatever is there at that moment. The list owns the children,
 * and saving and drawing pass down through it.
 */
#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"

#include <tinyxml.h>

#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kCatalogItemSource = "src/dao/CatalogItemD";
const char* const kCatalogFile = "plugins/desktop/img/catalog.png";
const char16_t* const kCatalogIcon = u"\\plugins\\desktop\\img\\catalog.png";

// Made on first use and never deleted, so an item or thread still running while the process exits
// finds it whole.
SharedItemPicture& SharedCatalog() {
    static auto* p = new SharedItemPicture;
    return *p;
}

}  // namespace

CCatalogItemD::CCatalogItemD(const StdString& rootPath) : CBaseItemD(rootPath) {
    m_nShortcutType = kCatalog;
    SharedCatalog().Load(Root() + kCatalogFile);
}

CCatalogItemD::~CCatalogItemD() {
    m_lstChildren.clear();
}

ItemPicture CCatalogItemD::CatalogPicture() {
    return SharedCatalog().Get();
}

void CCatalogItemD::UpdateImg() {
    LoadMaskImage(m_strRootPath);
    LoadHintBackground(m_strRootPath);
    // The first catalog whose icon loads gives every catalog its picture.
    if (!SharedCatalog().Get()) SharedCatalog().Load(ResolveRelativePath(Root(), SysText(GetIcon())));
}

void CCatalogItemD::SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) {
    TiXmlElement element("catalog");
    WriteCommonAttributes(&element);
    WriteInt(&element, "readonly", m_bReadOnly ? 1 : 0);
    // Children go in before the append: this element dies with the call, so the document holds a
    // copy that later additions here would not reach.
    for (const std::unique_ptr<CBaseItemD>& child : m_lstChildren) child->SaveItem(&element, userParent);
    AppendOrLog(dataParent, element, kCatalogItemSource, __LINE__,
                "CCatalogItemD::SaveItem, Insert item to document file!");
}

bool CCatalogItemD::LoadItem(const TiXmlElement* element) {
    if (!CBaseItemD::LoadItem(element)) return false;
    ReadFlag(element, "readonly", &m_bReadOnly);
    return true;
}

void CCatalogItemD::UpdateItem(const TiXmlElement* element) {
    CBaseItemD::UpdateItem(element);
    if (element) ReadFlag(element, "readonly", &m_bReadOnly);
}

bool CCatalogItemD::InitItem(const TiXmlElement* element) {
    if (!CBaseItemD::InitItem(element)) return false;
    ReadFlag(element, "readonly", &m_bReadOnly);
    return true;
}

void CCatalogItemD::SaveUserUrlItem(TiXmlNode* parent, int tabId) {
    TiXmlElement element("catalog");
    WriteCommonAttributes(&element);
    WriteInt(&element, "readonly", m_bReadOnly ? 1 : 0);
    WriteInt(&element, "itemtabid", tabId);
    WriteText(&element, "icon", kCatalogIcon);
    bool userWebChild = false;
    for (const std::unique_ptr<CBaseItemD>& child : m_lstChildren) {
        child->SaveUserUrlItem(&element, tabId);
        if (child->IsUserItem() && child->m_nTargetKind == kTargetWeb) userWebChild = true;
    }
    // The children wrote into the local element, so returning here drops their output too. Only
    // direct children count for the flag.
    if (!userWebChild) return;
    AppendOrLog(parent, element, kCatalogItemSource, __LINE__,
                "CCatalogItemD::SaveItem, Insert item to document file!");
}

void CCatalogItemD::DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) {
    DrawPicture(g, SharedCatalog().Get(), rect);
}

void CCatalogItemD::DrawIcon(gui::Canvas& g, const gui::Rect& rect) {
    DrawPicture(g, SharedCatalog().Get(), rect);
    const int w = rect.Width(), h = rect.Height();
    // A 10-pixel margin and a 4-pixel gap: for a width of 64, a is 22, so the columns start at 10
    // and 34, each 20 wide, and the right one ends at 54.
    const int a = (w - 20) / 2;
    const int b = (h - 20) / 2;
    int quadrant = 0;
    for (const std::unique_ptr<CBaseItemD>& child : m_lstChildren) {
        if (quadrant == 4) break;
        const int i = quadrant++;
        // An add tile leaves its quadrant empty.
        if (child->m_nId == 0) continue;
        child->DrawIcon(g, gui::Rect::FromXYWH(rect.left + 10 + (i % 2) * (a + 2), rect.top + 10 + (i / 2) * (b + 2),
                                               a - 2, b - 2));
    }
}
