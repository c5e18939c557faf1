/*
 * Implements a fixed tile with id 0 that cannot be removed, moved, dragged or edited. Drawing and
 * saving share the hidden flag: DrawIcon clears it and SaveItem writes it out.
 */
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"

#include <tinyxml.h>

#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kCrossItemSource = "src/dao/CrossItemD";
}  // namespace

CCrossItemD::CCrossItemD(const StdString& rootPath) : CBaseItemD(rootPath) {
    m_nShortcutType = kCross;
    m_nId = 0;
    m_nParentId = 0;
    m_bRemove = false;
    m_bChangePosition = false;
    m_bDrag = false;
    m_bEdit = false;
}

void CCrossItemD::UpdateImg() {
    // Loads only while no picture is set, so repeated calls do not read the file again.
    if (!GetImage()) SetImage(LoadPicture(ResolveRelativePath(Root(), SysText(GetIcon()))));
}

void CCrossItemD::SaveItem(TiXmlNode* dataParent, TiXmlNode*) {
    TiXmlElement element("cross");
    WriteCommonAttributes(&element);
    WriteInt(&element, "hided", m_bHided ? 1 : 0);
    AppendOrLog(dataParent, element, kCrossItemSource, __LINE__, "CCrossItemD::SaveItem, Insert item to document file!");
}

// Leaves m_bHided alone, unlike DrawIcon.
void CCrossItemD::DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) {
    DrawPicture(g, GetImage(), rect);
}

void CCrossItemD::DrawIcon(gui::Canvas& g, const gui::Rect& rect) {
    // Shown again: the page it ends has room for it.
    m_bHided = false;
    DrawPicture(g, GetImage(), rect);
}
