// The catalog tile: a folder of items (shortcuts, tool-store items and its
// add tile) that opens the catalog's own box. Its picture is shared by
// every catalog, and its first four children show in its quadrants.
#pragma once

#include <list>
#include <memory>

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"

class CCatalogItemD : public CBaseItemD {
public:
    explicit CCatalogItemD(const StdString& rootPath);
    // Deletes the children it still holds.
    ~CCatalogItemD() override;

    void UpdateImg() override;
    void SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) override;
    bool LoadItem(const TiXmlElement* element) override;
    void UpdateItem(const TiXmlElement* element) override;
    bool InitItem(const TiXmlElement* element) override;
    // Written only when a child is a web address the user added.
    void SaveUserUrlItem(TiXmlNode* parent, int tabId) override;
    void DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) override;
    void DrawIcon(gui::Canvas& g, const gui::Rect& rect) override;

    // The picture every catalog draws (null while none has loaded).
    static ItemPicture CatalogPicture();

    std::list<std::unique_ptr<CBaseItemD>> m_lstChildren;
    bool m_bReadOnly = false;
};
