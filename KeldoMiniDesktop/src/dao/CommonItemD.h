// The shortcut tile: a local file, a folder, a Linux shortcut (a Desktop
// Entry, where the system had its shell links) or a web address, the last
// often a page of KeldoHS reached through its support login page.
#pragma once

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"

class CCommonItemD : public CBaseItemD {
public:
    explicit CCommonItemD(const StdString& rootPath);
    ~CCommonItemD() override;

    void UpdateImg() override;
    void SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) override;
    bool LoadItem(const TiXmlElement* element) override;
    void UpdateItem(const TiXmlElement* element) override;
    // Opens the target; the result of the shell call, or 0. Afterwards the
    // badge is cleared (except for the item 90001).
    int Open(int x, int y) override;
    void SaveUserUrlItem(TiXmlNode* parent, int tabId) override;
    void SetTargetCatalog(int catalogId) override { m_nTargetCatalog = catalogId; }
    int GetTargetCatalog() override { return m_nTargetCatalog; }
    void DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) override;
    void DrawIcon(gui::Canvas& g, const gui::Rect& rect) override;

    // The ids opened through the server's automatic login.
    static bool IsAutoLoginId(int id);
    // The picture an icon file gives (from a ".ico" file), drawn when the
    // item has no picture.
    ItemPicture GetShellIcon() const;

    int m_nTargetCatalog = -1;

private:
    struct Pictures {
        ItemPicture picture;
        ItemPicture shellIcon;
    };
    void OpenWebItem();
    Pictures LoadIconFile();
    // The default picture; null when it does not load.
    ItemPicture DefaultPicture() const;

    ItemPicture m_pShellIcon;  // through atomic loads and stores only
};

// The desktop's extra-large icon of a file (ExtractItemIcon): the file-icon
// layer's 48-pixel icon of the path, or that image of an icon file for an
// index other than -1; null when there is none.
ItemPicture ExtractItemIcon(const StdString& path, int index);
