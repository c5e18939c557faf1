// The add tile at the end of every list: it offers to add a shortcut.
#pragma once

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"

class CCrossItemD : public CBaseItemD {
public:
    explicit CCrossItemD(const StdString& rootPath);

    void UpdateImg() override;
    void SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) override;
    void DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) override;
    void DrawIcon(gui::Canvas& g, const gui::Rect& rect) override;
};
