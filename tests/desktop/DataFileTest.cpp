// Desktop data files: a tab loaded from its data file (kept, deleted or
// kept aside when unreadable), the lists of removed items, the per-user
// file of tool-store items, saving (which item goes where, positions, a
// writer killed at any moment, a save that cannot be written), and the
// backup and restore of the items the user made.
#include <gtest/gtest.h>

#include <functional>

#include "KeldoMiniDesktop/src/dao/RestoreUserItem.h"
#include "desktop/PageFixture.h"
#include "support/KillLoop.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"

using namespace desktoptest;

namespace {

class DataFile : public PageTest {
protected:
    std::string DataPath(const std::string& name = "tab.xml") const { return folder.Path("userdata/" + name); }
    // The tab loaded from a data file of that text (none: no file).
    std::unique_ptr<CPageAppMgrD> Loaded(const char* text, bool discard = false, int tabId = 0, bool* result = nullptr) {
        if (text) folder.Write("userdata/tab.xml", text);
        std::unique_ptr<CPageAppMgrD> pm = Tab(tabId);
        Grid(*pm, 4, 3);
        const bool loaded = pm->LoadItems(folder.Root(), folder.Root(), DataPath(), discard, false);
        if (result) *result = loaded;
        return pm;
    }
};

TEST_F(DataFile, LoadingATabFromItsDataFile) {
    enum class OnDisk { kKept, kDeleted, kAside, kNone };
    struct Row {
        const char* what;
        const char* text;  // null: no file
        bool discard;
        bool loaded;
        std::string order;
        OnDisk disk;
        const char* log;  // a line the log must hold, or null
        std::function<void(CPageAppMgrD&)> check;
    };
    const std::string onlyAdd = DataFileText("<cross id=\"0\" title=\"Add\"/>");
    const std::string empty = DataFileText("");
    const std::string products = DataFileText(
        "<commonitem id=\"10001\" title=\"Manual\" level=\"3000\"/><commonitem id=\"3\"/><cross id=\"0\"/>");
    const std::string withUser = DataFileText("<commonitem id=\"10001\"/><commonitem id=\"25\" level=\"6000\"/>");
    const std::string catalog = DataFileText(
        "<catalog id=\"100\" readonly=\"0\"><commonitem id=\"101\"/><commonitem id=\"102\"/><commonitem "
        "id=\"103\"/></catalog>");
    const std::string readOnly = DataFileText(
        "<catalog id=\"100\" readonly=\"1\"><commonitem id=\"101\"/><commonitem id=\"102\"/><commonitem "
        "id=\"103\"/></catalog>");
    const std::string maintenance = DataFileText(
        "<catalog id=\"100010\" title=\"old\"><commonitem id=\"100011\"/><commonitem id=\"5\"/><commonitem "
        "id=\"100015\"/><commonitem id=\"100018\"/></catalog>");
    const std::string maintenanceGone =
        DataFileText("<commonitem id=\"7\"/><catalog id=\"100010\"><commonitem id=\"100018\"/></catalog>");
    const std::string nested = DataFileText(
        "<catalog id=\"30\"><catalog id=\"31\"><commonitem id=\"2000000\"/></catalog></catalog>"
        "<progressitem id=\"100005\" status=\"8\" stage=\"3\"/><commonitem id=\"999999\"/>");
    const std::string truncated = DataFileText("<commonitem id=\"1\"/>").substr(0, 70);
    const std::string noRoot = "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\n<!-- nothing -->\n";
    const Row rows[] = {
        {"only an add tile", onlyAdd.c_str(), false, false, "+", OnDisk::kDeleted, nullptr, nullptr},
        {"no item at all", empty.c_str(), false, false, "+", OnDisk::kDeleted, nullptr, nullptr},
        {"a per-user tab with only product items", products.c_str(), true, false, "10001 3 +", OnDisk::kDeleted,
         nullptr, nullptr},
        {"the same tab not per user", products.c_str(), false, true, "10001 3 +", OnDisk::kKept, nullptr, nullptr},
        {"a per-user tab with a user item", withUser.c_str(), true, true, "10001 25 +", OnDisk::kKept, nullptr,
         nullptr},
        {"a catalog with three shortcuts, not read-only", catalog.c_str(), false, true, "C100(101 102 103 +) +",
         OnDisk::kKept, nullptr,
         [](CPageAppMgrD& pm) {
             CBaseItemD* tile = AsCatalog(pm.FindTopItem(100))->m_lstChildren.back().get();
             EXPECT_TRUE(IsAddTile(tile));
             EXPECT_EQ(tile->m_nParentId, 100);
             EXPECT_EQ(pm.m_lstItems.back()->m_nParentId, 0);
         }},
        {"a read-only catalog gets no add tile", readOnly.c_str(), false, true, "C100(101 102 103) +", OnDisk::kKept,
         nullptr, nullptr},
        {"catalog 100010 keeps 100011 to 100017 and takes the kit's texts", maintenance.c_str(), false, true,
         "C100010(100011 100015) +", OnDisk::kKept, nullptr,
         [](CPageAppMgrD& pm) {
             EXPECT_EQ(pm.FindTopItem(100010)->m_strTitle, u"Maintenance kit");
             EXPECT_EQ(pm.FindTopItem(100010)->m_strRemark, u"Tools for keeping your products in good order");
         }},
        {"catalog 100010 without them vanishes", maintenanceGone.c_str(), false, true, "7 +", OnDisk::kKept, nullptr,
         nullptr},
        {"nested catalogs and tool-store items raise the largest ids", nested.c_str(), false, true,
         "C30(C31(2000000 +) +) 100005 999999 +", OnDisk::kKept, nullptr,
         [](CPageAppMgrD& pm) {
             EXPECT_EQ(g_nMaxItemId, 2000000) << "ids given by files (10000 to 1000000) do not count";
             EXPECT_EQ(g_nMaxProgressId, 100005);
             EXPECT_EQ(Counts(pm), "4");
             EXPECT_EQ(pm.GetCatalogList().size(), 2u);
         }},
        {"a truncated file", truncated.c_str(), false, false, "", OnDisk::kAside,
         "CPageAppMgrD::LoadItems, Load file error!path:[", nullptr},
        {"a file without a root element", noRoot.c_str(), false, false, "", OnDisk::kAside,
         "CPageAppMgrD::LoadItems, Xml node parse error!", nullptr},
        {"no file", nullptr, false, false, "", OnDisk::kNone, "CPageAppMgrD::LoadItems, Load file error!", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        std::filesystem::remove_all(folder.Path("userdata/aside"));
        std::filesystem::remove(DataPath());
        for (const std::string& kept : KeptAsideOf(DataPath())) std::filesystem::remove(kept);
        g_nMaxItemId = 0;
        g_nMaxProgressId = 0;
        bool loaded = false;
        std::unique_ptr<CPageAppMgrD> pm = Loaded(row.text, row.discard, 0, &loaded);
        EXPECT_EQ(loaded, row.loaded);
        EXPECT_EQ(Describe(pm->m_lstItems), row.order);
        const std::vector<std::string> kept = KeptAsideOf(DataPath());
        switch (row.disk) {
            case OnDisk::kKept: EXPECT_EQ(ReadAll(DataPath()), row.text); break;
            case OnDisk::kDeleted:
                EXPECT_FALSE(std::filesystem::exists(DataPath()));
                EXPECT_TRUE(kept.empty());
                break;
            case OnDisk::kAside:
                EXPECT_FALSE(std::filesystem::exists(DataPath()));
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(ReadAll(kept[0]), row.text) << "kept whole";
                EXPECT_NE(kept[0].find("tab.xml.unreadable-"), std::string::npos);
                EXPECT_TRUE(log.Contains("kept as:[" + kept[0] + "]")) << log.Text();
                break;
            case OnDisk::kNone:
                EXPECT_FALSE(std::filesystem::exists(DataPath()));
                EXPECT_TRUE(kept.empty());
                break;
        }
        if (row.log) {
            EXPECT_TRUE(log.Contains(row.log)) << log.Text();
        }
        if (row.check) row.check(*pm);
    }
}

TEST_F(DataFile, ASecondUnreadableFileInTheSameSecondIsKeptBesideTheFirst) {
    const std::string broken = DataFileText("<commonitem").substr(0, 60);
    for (int i = 0; i < 3; ++i) {
        bool loaded = true;
        Loaded(broken.c_str(), false, 0, &loaded);
        EXPECT_FALSE(loaded);
    }
    const std::vector<std::string> kept = KeptAsideOf(DataPath());
    ASSERT_EQ(kept.size(), 3u) << "none replaced another";
    for (const std::string& path : kept) EXPECT_EQ(ReadAll(path), broken);
}

TEST_F(DataFile, TheListsOfRemovedItems) {
    struct Row {
        const char* what;
        const char* deleted;  // userdata/deleteitems.xml; null: none
        const char* products;  // userdata/productdelitems.xml; null: none
        std::set<int> deletedIds;
        std::set<int> removedIds;
        const char* log;
        const char* notLogged;
    };
    const Row rows[] = {
        {"both missing", nullptr, nullptr, {99}, {98}, "The file not exist or error![", "The delete items count"},
        {"both broken", "<x><a id=\"5\"", "<deleteitems><item", {99}, {98}, "The file not exist or error![",
         "The delete items count"},
        {"both fine", "<x><a id=\"5\"/><b id=\"0\"/><c id=\"abc\"/><d id=\"7\"/><e/></x>",
         "<deleteitems><item id=\"9\"/><item id=\"-4\"/></deleteitems>", {5, 7}, {9},
         "CPageAppMgrD::LoadDelItems, The delete items count:[2]", "The file not exist"},
        {"a product list without root", "<x/>", "<?xml version=\"1.0\"?>", {}, {98}, "The file no root node![",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        for (const char* name : {"userdata/deleteitems.xml", "userdata/productdelitems.xml"})
            std::filesystem::remove(folder.Path(name));
        if (row.deleted) folder.Write("userdata/deleteitems.xml", row.deleted);
        if (row.products) folder.Write("userdata/productdelitems.xml", row.products);
        std::unique_ptr<CPageAppMgrD> pm = Tab(1);
        pm->m_setDeletedItems = {99};
        pm->m_setRemovedIds = {98};
        pm->LoadDelItems(folder.Root());
        pm->LoadProductDelItems(folder.Root());
        EXPECT_EQ(pm->m_setDeletedItems, row.deletedIds);
        EXPECT_EQ(pm->m_setRemovedIds, row.removedIds);
        EXPECT_TRUE(log.Contains(row.log)) << log.Text();
        if (row.notLogged) {
            EXPECT_FALSE(log.Contains(row.notLogged)) << log.Text();
        }
    }
    // Loading a tab reads both lists, the product list for tab 1 only.
    folder.Write("userdata/deleteitems.xml", "<x><a id=\"5\"/></x>");
    folder.Write("userdata/productdelitems.xml", "<deleteitems><item id=\"9\"/></deleteitems>");
    const std::string file = DataFileText("<commonitem id=\"1\"/>");
    std::unique_ptr<CPageAppMgrD> first = Loaded(file.c_str(), false, 1);
    EXPECT_EQ(first->m_setDeletedItems, std::set<int>{5});
    EXPECT_EQ(first->GetRemovedIds(), std::set<int>{9});
    std::unique_ptr<CPageAppMgrD> other = Loaded(file.c_str(), false, 2);
    EXPECT_EQ(other->m_setDeletedItems, std::set<int>{5});
    EXPECT_TRUE(other->GetRemovedIds().empty());
}

TEST_F(DataFile, ThePerUserFileAddsTheToolStoreItemsTheTabLacks) {
    const std::string tab = DataFileText(
        "<catalog id=\"90003\"><commonitem id=\"1\" level=\"1\"/><progressitem id=\"70002\" key=\"have\" "
        "level=\"5\"/></catalog><commonitem id=\"2\"/>");
    const std::string privatePath = folder.Path("userdata/alice/private.xml");
    struct Row {
        const char* what;
        const char* text;  // null: no file
        bool result;
        std::string order;
        const char* log;
    };
    const Row rows[] = {
        {"no file", nullptr, false, "C90003(1 70002 +) 2 +", nullptr},
        {"a tool by level into its catalog",
         "<config><progressitem id=\"70007\" key=\"new\" parentid=\"90003\" level=\"2\" shortcuttype=\"0\" "
         "status=\"4\" stage=\"1\"/></config>",
         true, "C90003(1 70007 70002 +) 2 +", nullptr},
        {"above every level: in front of the catalog's last child",
         "<config><progressitem id=\"70007\" key=\"new\" parentid=\"90003\" level=\"9\" shortcuttype=\"0\"/></config>",
         true, "C90003(1 70002 70007 +) 2 +", nullptr},
        {"a key the tab has, another kind, no kind, a missing catalog",
         "<config><progressitem id=\"70008\" key=\"have\" parentid=\"90003\" shortcuttype=\"0\"/><commonitem "
         "id=\"70009\" key=\"k9\" shortcuttype=\"1\"/><progressitem id=\"70010\" key=\"k10\"/><progressitem "
         "id=\"70011\" key=\"k11\" parentid=\"555\" shortcuttype=\"0\"/></config>",
         true, "C90003(1 70002 +) 2 +", nullptr},
        {"a tool of the top level: page 1's end",
         "<config><progressitem id=\"70012\" key=\"top\" parentid=\"0\" shortcuttype=\"0\"/></config>", true,
         "C90003(1 70002 +) 2 70012 +", nullptr},
        {"a broken file is kept aside", "<config><progressitem", false, "C90003(1 70002 +) 2 +",
         "CPageAppMgrD::LoadPrivateXML, fail is Loaded private xml!"},
        {"a file without root", "<?xml version=\"1.0\"?>", false, "C90003(1 70002 +) 2 +",
         "CPageAppMgrD::LoadPrivateXML, The root node is null!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        std::filesystem::remove_all(folder.Path("userdata/alice"));
        if (row.text) folder.Write("userdata/alice/private.xml", row.text);
        std::unique_ptr<CPageAppMgrD> pm = Loaded(tab.c_str());
        g_nMaxProgressId = 0;
        EXPECT_EQ(pm->LoadPrivateXML(pm->GetPrivateFilePath(folder.Root(), "alice")), row.result);
        EXPECT_EQ(Describe(pm->m_lstItems), row.order);
        if (row.log) {
            EXPECT_TRUE(log.Contains(row.log)) << log.Text();
            EXPECT_EQ(KeptAsideOf(privatePath).size(), 1u);
        }
        if (row.result && std::string(row.what).find("by level") != std::string::npos) {
            EXPECT_EQ(g_nMaxProgressId, 70007);
            EXPECT_TRUE(pm->FindItem(70007)->IsImageReady());
        }
    }
}

TEST_F(DataFile, SavingPutsEachItemWhereItBelongs) {
    struct Row {
        const char* what;
        int toolStatus;  // of tool 70001 (stage 1, or 3 when installed)
        bool with90004;
        std::string user;
        bool hidden;
        std::string data;
        std::string perUser;
    };
    const Row rows[] = {
        {"a logged-in user with a downloading tool and item 90004", 4, true, "alice", false,
         "commonitem 90004, cross 0", "progressitem 70001"},
        {"no user: the downloading tool is written nowhere", 4, true, "", false, "commonitem 90004, cross 0",
         "(none)"},
        {"an installed tool goes to the data file", 8, true, "alice", false,
         "commonitem 90004, progressitem 70001, cross 0", ""},
        {"a hidden tab writes no per-user file", 4, true, "alice", true, "commonitem 90004, cross 0", "(none)"},
        {"without item 900000 or 90004 no per-user file", 4, false, "alice", false, "commonitem 5, cross 0",
         "(none)"},
        {"a user name that is no folder name", 4, true, "../../tmp/x", false, "commonitem 90004, cross 0",
         "(none)"},
    };
    const std::string outside = folder.Path("../tmp");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        std::filesystem::remove_all(folder.Path("userdata/alice"));
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        pm->m_lstItems.push_back(Shortcut(row.with90004 ? 90004 : 5));
        pm->m_lstItems.push_back(Tool(70001, row.toolStatus == 8 ? 3 : 1, row.toolStatus));
        pm->m_lstItems.push_back(AddTile());
        pm->SaveListItemsToDisk(folder.Root(), row.user, row.hidden);
        EXPECT_EQ(OutlineOfFile(DataPath()), row.data);
        EXPECT_EQ(OutlineOfFile(folder.Path("userdata/alice/private.xml")), row.perUser);
        if (row.user.find('/') != std::string::npos) {
            EXPECT_TRUE(log.Contains("the user name [../../tmp/x] is no folder name")) << log.Text();
            EXPECT_FALSE(std::filesystem::exists(outside));
        }
        // The files declare gb2312 and stand alone.
        EXPECT_EQ(ReadAll(DataPath()).rfind("<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>", 0), 0u);
    }
}

TEST_F(DataFile, PositionsAreRenumberedWithCatalogsBetween) {
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    pm->m_lstItems.push_back(Shortcut(1));
    std::vector<std::unique_ptr<CBaseItemD>> children;
    children.push_back(Shortcut(3));
    children.push_back(Shortcut(4));
    pm->m_lstItems.push_back(Catalog(2, std::move(children)));
    pm->m_lstItems.push_back(Shortcut(5));
    pm->m_lstItems.push_back(Catalog(6));
    pm->m_lstItems.push_back(Shortcut(7));
    pm->m_lstItems.push_back(AddTile());
    pm->FindTopItem(2)->m_nPos = 40;
    pm->SaveListItemsToDisk(folder.Root(), "", false);
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(DataPath().c_str()));
    std::map<std::string, std::string> pos;
    for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        pos[e->Attribute("id")] = e->Attribute("pos");
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            pos[std::string(e->Attribute("id")) + "/" + c->Attribute("id")] = c->Attribute("pos");
    }
    EXPECT_EQ(pos["7"], "3") << "the third item that is no catalog";
    EXPECT_EQ(pos["1"], "1");
    EXPECT_EQ(pos["5"], "2");
    EXPECT_EQ(pos["0"], "4");
    EXPECT_EQ(pos["2"], "40") << "top-level catalogs keep theirs";
    EXPECT_EQ(pos["2/3"], "1");
    EXPECT_EQ(pos["2/4"], "2");
    EXPECT_EQ(pos["2/0"], "3");
    EXPECT_EQ(pos["6/0"], "1");
}

TEST_F(DataFile, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    auto tabOf = [this](int count, const char16_t* title) {
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        for (int id = 1; id <= count; ++id) {
            pm->m_lstItems.push_back(Shortcut(id));
            pm->m_lstItems.back()->m_strTitle = title;
        }
        pm->m_lstItems.push_back(AddTile());
        return pm;
    };
    std::unique_ptr<CPageAppMgrD> oldTab = tabOf(400, u"an old title");
    std::unique_ptr<CPageAppMgrD> newTab = tabOf(600, u"a new and longer title");
    newTab->SaveListItemsToDisk(folder.Root(), "", false);
    const std::string newText = ReadAll(DataPath());
    oldTab->SaveListItemsToDisk(folder.Root(), "", false);
    const std::string oldText = ReadAll(DataPath());
    ASSERT_NE(oldText, newText);
    for (int round = 0; round < 20; ++round) {
        KillLoopAfterFirstPass(round * 400, [&] {
            (round % 2 ? oldTab : newTab)->SaveListItemsToDisk(folder.Root(), "", false);
        });
        const std::string text = ReadAll(DataPath());
        EXPECT_TRUE(text == oldText || text == newText) << "round " << round << ": " << text.size() << " bytes";
        TiXmlDocument doc;
        EXPECT_TRUE(doc.LoadFile(DataPath().c_str())) << "round " << round;
    }
}

TEST_F(DataFile, ASaveThatCannotBeWrittenLeavesTheOldFileWhole) {
    LogCapture log;
    std::unique_ptr<CPageAppMgrD> pm = Tab(0, "ro/tab.xml");
    pm->m_lstItems.push_back(Shortcut(1));
    pm->m_lstItems.push_back(AddTile());
    const std::string path = folder.Path("userdata/ro/tab.xml");
    folder.Write("userdata/ro/tab.xml", DataFileText("<commonitem id=\"77\"/>"));
    const std::string before = ReadAll(path);
    {
        ReadOnlyFolder readOnly(folder.Path("userdata/ro"));
        if (!readOnly.Ok()) GTEST_SKIP() << "no read-only folders here";
        pm->SaveListItemsToDisk(folder.Root(), "", false);
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(log.Count("CPageMgrBaseD::SaveDocument, Save file is error![" + path + "]"), 1u) << log.Text();
    EXPECT_EQ(log.Count("[Jquery::SaveFile] [" + path + "]:SaveFile Error"), 4u) << "four attempts";
    // With the right back, the save goes through.
    pm->SaveListItemsToDisk(folder.Root(), "", false);
    EXPECT_EQ(OutlineOfFile(path), "commonitem 1, cross 0");
    // Nothing for an empty path.
    TiXmlDocument doc;
    EXPECT_FALSE(CPageMgrBaseD::SaveDocument("", doc));
}

TEST_F(DataFile, TheUserItemsAreBackedUpAndRestoredOnce) {
    // A tab with the user's web shortcut, the user's catalog of one web
    // address, a product shortcut and a product catalog holding a user's
    // web address.
    auto web = [this](int id, const char16_t* title, const char16_t* link, double level) {
        std::unique_ptr<CCommonItemD> item = Shortcut(id, level);
        item->m_strTitle = title;
        item->SetLink(link);
        item->m_nTargetKind = CBaseItemD::kTargetWeb;
        return item;
    };
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    pm->m_lstItems.push_back(web(10001, u"Manual", u"/manual.cgi", 3000));
    pm->m_lstItems.push_back(web(25, u"Mine", u"http://mine.example/", 6000));
    std::vector<std::unique_ptr<CBaseItemD>> mine;
    mine.push_back(web(27, u"Other", u"http://other.example/", 6000));
    pm->m_lstItems.push_back(Catalog(26, std::move(mine), true, 6000));
    pm->FindTopItem(26)->m_strTitle = u"My links";
    std::vector<std::unique_ptr<CBaseItemD>> product;
    product.push_back(web(10101, u"Guide", u"/guide.cgi", 3000));
    product.push_back(web(28, u"Added", u"http://added.example/", 6000));
    pm->m_lstItems.push_back(Catalog(10100, std::move(product), true, 3000));
    pm->m_lstItems.push_back(Catalog(10200, {}, true, 3000));
    pm->m_lstItems.push_back(AddTile());

    TiXmlDocument backup;
    CPageMgrBaseD::NewDataDocument(&backup);
    pm->SaveUserUrlItemsToDisk(backup.RootElement(), 13);
    EXPECT_EQ(OutlineOfItems(backup.RootElement()),
              "commonitem 25, catalog 26(commonitem 27), catalog 10100(commonitem 28)");
    for (const TiXmlElement* e = backup.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        EXPECT_STREQ(e->Attribute("itemtabid"), "13");
    ASSERT_TRUE(CPageMgrBaseD::SaveDocument(folder.Path("userdata/backup.xml"), backup));

    // Fresh tabs from a data file of the product items only.
    folder.Write("userdata/fresh.xml",
                 DataFileText("<commonitem id=\"10001\" title=\"Manual\" level=\"3000\" smallitemtype=\"3\"/><catalog "
                              "id=\"10100\" title=\"Product\" level=\"3000\"><commonitem id=\"10101\" "
                              "title=\"Guide\" level=\"3000\"/></catalog>"));
    std::unique_ptr<CPageAppMgrD> fresh = Tab(0, "fresh.xml");
    ASSERT_TRUE(fresh->LoadItems(folder.Root(), folder.Root(), folder.Path("userdata/fresh.xml"), false, false));
    TiXmlDocument restored;
    ASSERT_TRUE(restored.LoadFile(folder.Path("userdata/backup.xml").c_str()));
    auto titles = [](const ItemList& list) {
        std::string text;
        std::function<void(const ItemList&)> walk = [&](const ItemList& l) {
            for (const auto& item : l) {
                text += text.empty() || text.back() == '(' ? "" : " ";
                if (IsAddTile(item.get())) {
                    text += "+";
                    continue;
                }
                text += WideToUtf8(item->m_strTitle.Str());
                if (CCatalogItemD* catalog = AsCatalog(item.get())) {
                    text += "(";
                    walk(catalog->m_lstChildren);
                    text += ")";
                }
            }
        };
        walk(list);
        return text;
    };
    for (int pass = 1; pass <= 2; ++pass) {
        int added = 0;
        for (const TiXmlElement* e = restored.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
            added += RestoreUserItem(e, *fresh, folder.Root()) ? 1 : 0;
        EXPECT_EQ(added, pass == 1 ? 3 : 0) << "pass " << pass;
        EXPECT_EQ(titles(fresh->m_lstItems), "Manual Product(Guide Added +) Mine My links(Other +) +") << "pass " << pass;
    }
    // The user's catalog and what went into catalogs belong to them.
    CCatalogItemD* links = AsCatalog(std::next(fresh->m_lstItems.begin(), 3)->get());
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->m_lstChildren.front()->m_nParentId, links->m_nId);
    EXPECT_EQ(links->m_lstChildren.back()->m_nParentId, links->m_nId);
    EXPECT_EQ(Counts(*fresh), "5");
}

}  // namespace
