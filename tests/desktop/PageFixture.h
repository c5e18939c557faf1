// What the page managers' tests stand on: the items' fixture, small
// builders of shortcuts, catalogs and add tiles, a grid of a chosen number
// of cells, a tab's page manager over a data file of the test's folder,
// and lists written as text ("1 2 C5(3 +) +h": ids, a catalog with its
// children, "+" an add tile, "+h" one that is hidden).
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dao/PageChildMgrD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "desktop/ItemFixture.h"

namespace desktoptest {

inline std::string Describe(const ItemList& list) {
    std::string text;
    for (const std::unique_ptr<CBaseItemD>& item : list) {
        if (!text.empty()) text += " ";
        if (IsAddTile(item.get())) {
            text += item->m_bHided ? "+h" : "+";
        } else if (CCatalogItemD* catalog = AsCatalog(item.get())) {
            text += "C" + std::to_string(item->m_nId) + "(" + Describe(catalog->m_lstChildren) + ")";
        } else {
            text += std::to_string(item->m_nId);
        }
    }
    return text;
}

// The pages' counts, page 1 first.
inline std::string Counts(const CPageMgrBaseD& pm) {
    std::string text;
    for (int page = 1; page <= pm.m_nPageCount; ++page)
        text += (text.empty() ? "" : " ") + std::to_string(pm.PageItemCount(page));
    return text;
}

// The files kept aside beside path (path + ".unreadable-...").
inline std::vector<std::string> KeptAsideOf(const std::string& path) {
    std::vector<std::string> kept;
    const std::filesystem::path p(path);
    if (!std::filesystem::exists(p.parent_path())) return kept;
    const std::string prefix = p.filename().string() + ".unreadable-";
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path()))
        if (entry.path().filename().string().compare(0, prefix.size(), prefix) == 0) kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    return kept;
}

class PageTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        g_nMaxProgressId = 0;
        g_nProgressIdCounter = 0;
    }

    std::unique_ptr<CCommonItemD> Shortcut(int id, double level = -1, bool drag = true) {
        auto item = std::make_unique<CCommonItemD>(Root());
        item->m_nId = id;
        item->m_dLevel = level;
        item->m_bDrag = drag;
        item->m_strTitle = u"Shortcut";
        return item;
    }
    std::unique_ptr<CCrossItemD> AddTile(int parent = 0) {
        auto tile = std::make_unique<CCrossItemD>(Root());
        tile->m_nParentId = parent;
        return tile;
    }
    std::unique_ptr<CProgressItemD> Tool(int id, int stage, int status) {
        auto tool = std::make_unique<CProgressItemD>(Root());
        tool->m_nId = id;
        tool->m_nStage = stage;
        tool->m_nStatus = status;
        return tool;
    }
    // A catalog of the given children, with its add tile unless told not.
    std::unique_ptr<CCatalogItemD> Catalog(int id, std::vector<std::unique_ptr<CBaseItemD>> children = {},
                                           bool addTile = true, double level = -1) {
        auto catalog = std::make_unique<CCatalogItemD>(Root());
        catalog->m_nId = id;
        catalog->m_dLevel = level;
        catalog->m_strTitle = u"Catalog";
        for (auto& child : children) {
            child->m_nParentId = id;
            catalog->m_lstChildren.push_back(std::move(child));
        }
        if (addTile) catalog->m_lstChildren.push_back(AddTile(id));
        return catalog;
    }
    // A grid of exactly columns x rows cells of the big icon mode.
    static void Grid(CPageMgrBaseD& pm, int columns, int rows) {
        pm.m_rcItems = gui::Rect::FromXYWH(10, 20, columns * (g_nCellWidth + pm.m_nColGap) - pm.m_nColGap,
                                           rows * (g_nCellHeight + pm.m_nRowGap) - pm.m_nRowGap);
        pm.LayoutCells();
    }
    // A tab's page manager whose data file is userdata/<name> of the test's
    // installation.
    std::unique_ptr<CPageAppMgrD> Tab(int tabId = 0, const std::string& name = "tab.xml",
                                      const std::string& privateFile = "private.xml") {
        return std::make_unique<CPageAppMgrD>(gui::Rect::FromXYWH(0, 0, 400, 700), tabId, "Tab",
                                              folder.Path("userdata/" + name), privateFile);
    }
    // Shortcuts first..last, then an add tile when asked.
    void Fill(CPageAppMgrD& pm, int first, int last, bool addTile) {
        for (int id = first; id <= last; ++id) pm.m_lstItems.push_back(Shortcut(id));
        if (addTile) pm.m_lstItems.push_back(AddTile());
        pm.Repaginate();
    }
};

}  // namespace desktoptest
