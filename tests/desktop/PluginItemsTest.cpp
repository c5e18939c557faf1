// Plug-in items: plug-in data files ("add", "mod", "del" by text keys, at
// any depth, UTF-8 with or without a byte-order mark) and the items a
// plug-in's configuration declares (added, removed, one brought back from
// a file, one removed by its id), and what hostile names, paths, user
// names and files cannot make the desktop read, write or start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "KeldoMiniDesktop/src/dao/PluginItems.h"
#include "desktop/PageFixture.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ShellExecutor.h"
#include "support/LogCapture.h"
#include "utils/XmlLimits.h"

using namespace desktoptest;

namespace {

// 中文 in UTF-8.
const char* const kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

// A page test whose shell executor records calls, so a test can check at its end that no plug-in
// data started anything. The helpers cover both ways in: Apply feeds a data file of keyed requests
// to a tab, Config writes a configuration that LoadPluginItems and RemovePluginItems find by the
// plug-in's name.
class PluginItems : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The platform layer is handed a plain pointer to a member of this fixture, so TearDown
        // has to take it back before the fixture is destroyed.
        plat::SetShellExecutor(&shell);
    }
    void TearDown() override {
        // Reset before the base class tears down, so no later call reaches the recorder of a test
        // that has ended.
        plat::SetShellExecutor(nullptr);
        PageTest::TearDown();
    }
    // Its keys: 1 "k1", C5 "cat5" holding 2 "k2".
    std::unique_ptr<CPageAppMgrD> KeyedTab() {
        // Describe gives this tab as "1 C5(2 +) +": Catalog puts an add tile behind the children
        // by itself, while the tab's own add tile is pushed here and has to come last. Rows that
        // expect no change expect exactly this text.
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        Grid(*pm, 4, 3);
        pm->m_lstItems.push_back(Shortcut(1));
        // The key is set through back() because the item has already been moved into the list.
        pm->m_lstItems.back()->m_strKey = "k1";
        std::vector<std::unique_ptr<CBaseItemD>> children;
        children.push_back(Shortcut(2));
        children.back()->m_strKey = "k2";
        pm->m_lstItems.push_back(Catalog(5, std::move(children)));
        pm->m_lstItems.back()->m_strKey = "cat5";
        pm->m_lstItems.push_back(AddTile());
        pm->Repaginate();
        return pm;
    }
    // A plug-in data file of that text applied to the tab; false when it
    // did not load.
    bool Apply(CPageAppMgrD& pm, const std::string& text, int* tab = nullptr) {
        // Each call overwrites the same file, so a test can apply several texts in turn, one at a
        // time. The element passed on belongs to doc, which lives until the end of this function.
        folder.Write("userdata/plugin-data.xml", text);
        TiXmlDocument doc;
        // On a failed load neither the tab nor *tab is touched, so a caller that set *tab
        // beforehand still finds its own value.
        if (!LoadPluginDataFile(folder.Path("userdata/plugin-data.xml"), &doc)) return false;
        if (tab) *tab = PluginDataTab(doc.RootElement());
        ApplyPluginData(doc.RootElement(), pm);
        return true;
    }
    // plugins/<name>/PlugInConfig.xml declaring the items.
    void Config(const std::string& name, const std::string& items) {
        // The first extension has another point and declares shortcut 1. It is there to be passed
        // over: if it were read, a 1 would turn up in orders such as "C96000(96001 96002 +) +".
        // The items go in as raw text and have to be well-formed XML.
        folder.Write("plugins/" + name + "/PlugInConfig.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"com.test." + name +
                         "\"><extension point=\"other\"><shortcut id=\"1\"/></extension><extension "
                         "point=\"keldodesktop.items\">" +
                         items + "</extension></plugin>\n");
    }

    plat::RecordingShellExecutor shell;
};

// A data file with one request. The itemtab is 0 because a file that names no tab yields 1, so
// reading 0 back shows that the attribute was used. The declaration can be changed to name an
// encoding that the bytes do not have.
std::string Data(const std::string& interface, const std::string& items, const std::string& declaration = "UTF-8") {
    return "<?xml version=\"1.0\" encoding=\"" + declaration + "\" standalone=\"yes\" ?>\n<config interface=\"" +
           interface + "\" itemtab=\"0\" username=\"alice\">" + items + "</config>\n";
}

TEST_F(PluginItems, PluginDataFilesAddUpdateAndRemoveByKey) {
    struct Row {
        const char* what;
        std::string text;
        std::string order;
        std::function<void(CPageAppMgrD&)> check;
    };
    // New ordinary items are numbered from 21 in file order, so an expected order shows both which
    // elements became items and where they went. In the first row a1 becomes 21 at the top and a2
    // becomes 22 inside C5, before its add tile.
    const Row rows[] = {
        {"an add catalog with children: only the children",
         Data("add",
              "<catalog id=\"grp\"><catalog id=\"a1\" shortcuttype=\"1\" title=\"A1\"/><catalog id=\"a2\" "
              "parentid=\"cat5\" shortcuttype=\"1\" title=\"A2\"/></catalog>"),
         "1 C5(2 22 +) 21 +",
         [](CPageAppMgrD& pm) {
             EXPECT_EQ(pm.FindItem(21)->m_strTitle, u"A1");
             // With no parentid the item belongs to the tab itself, which is parent 0. The element
             // around it does not count as a parent.
             EXPECT_EQ(pm.FindItem(21)->m_nParentId, 0);
             EXPECT_EQ(pm.FindItem(22)->m_nParentId, 5);
             // The outer element has no shortcuttype, so it only groups its children and leaves no
             // item behind.
             EXPECT_EQ(pm.FindByKey("grp"), nullptr);
         }},
        {"an empty catalog element of kind 2: the catalog",
         Data("add", "<catalog id=\"newcat\" shortcuttype=\"2\" title=\"New\"/>"), "1 C5(2 +) C21(+) +",
         [](CPageAppMgrD& pm) { EXPECT_EQ(pm.GetCatalogList().size(), 3u); }},
        {"a key that exists with another kind: updated",
         Data("add", "<catalog id=\"k1\" shortcuttype=\"2\" title=\"Renamed\"/>"), "1 C5(2 +) +",
         [](CPageAppMgrD& pm) {
             // The title is taken over, but the kind 2 in the request does not turn the existing
             // shortcut into a catalog.
             EXPECT_EQ(pm.FindItem(1)->m_strTitle, u"Renamed");
             EXPECT_EQ(AsCatalog(pm.FindItem(1)), nullptr);
         }},
        {"a parentid naming no catalog: not added",
         Data("add", "<x id=\"n1\" parentid=\"nothing\" shortcuttype=\"1\"/><x id=\"n2\" parentid=\"k1\" "
                     "shortcuttype=\"1\"/>"),
         "1 C5(2 +) +", nullptr},
        {"no kind, a kind out of range, no id, an empty id: nothing",
         Data("add", "<x id=\"n1\"/><x id=\"n2\" shortcuttype=\"7\"/><x shortcuttype=\"1\"/><x id=\"\" "
                     "shortcuttype=\"1\"/>"),
         "1 C5(2 +) +", nullptr},
        {"tool-store items get 70000, then 70001",
         Data("add", "<t id=\"t1\" shortcuttype=\"0\" status=\"notdownload\" stage=\"download\"/><t id=\"t2\" "
                     "shortcuttype=\"0\"/>"),
         "1 C5(2 +) 70000 70001 +",
         [](CPageAppMgrD& pm) {
             EXPECT_EQ(AsProgressItem(pm.FindItem(70000))->m_nStatus, CProgressItemD::kNotDownload);
             // This stays at 70000 although 70001 was handed out as well, so the highest id in use
             // cannot be read from this variable alone.
             EXPECT_EQ(g_nMaxProgressId, 70000);
         }},
        {"the group catalog: id 10, no target of the dialogs; its downloads item may stand last",
         Data("add", "<catalog id=\"oursupport_group_catalog\" shortcuttype=\"2\" readonly=\"1\" title=\"Groups\"/>"
                     "<g id=\"g1\" parentid=\"oursupport_group_catalog\" shortcuttype=\"1\" level=\"1\"/>"
                     "<g id=\"oursupport_mydownloaded\" parentid=\"oursupport_group_catalog\" shortcuttype=\"1\" "
                     "level=\"99\"/><g id=\"g3\" parentid=\"oursupport_group_catalog\" shortcuttype=\"1\" "
                     "level=\"99\"/>"),
         "1 C5(2 +) C10(21 23 22) +",
         [](CPageAppMgrD& pm) {
             // The first of each target pair is compared with the catalog's id. Catalog 10 is on
             // the tab, yet it must not be offered as a place to put items.
             for (const CatalogTarget& target : pm.GetCatalogList()) EXPECT_NE(target.first, 10);
             // Ids follow the file and places do not: g1, the downloads item and g3 become 21, 22
             // and 23, but the order is 21 23 22. The last two share level 99, and g3 still goes
             // in front of the downloads item.
             EXPECT_EQ(pm.FindItem(21)->m_nParentId, 10);
         }},
        {"mod updates and creates nothing",
         Data("mod", "<x id=\"k2\" parentid=\"cat5\" title=\"Two\"/><x id=\"zz\" shortcuttype=\"1\"/>"),
         "1 C5(2 +) +", [](CPageAppMgrD& pm) { EXPECT_EQ(pm.FindItem(2)->m_strTitle, u"Two"); }},
        {"del by key, under its parent or at the top",
         Data("del", "<x id=\"k2\" parentid=\"cat5\"/><x id=\"k1\"/><x id=\"k2\"/>"), "C5(+) +",
         [](CPageAppMgrD& pm) { EXPECT_TRUE(pm.GetRemovedIds().empty()) << "neither announced nor remembered"; }},
        {"another interface does nothing", Data("replace", "<x id=\"k1\"/>"), "1 C5(2 +) +", nullptr},
        {"texts are UTF-8 whatever the file declares",
         Data("add", std::string("<x id=\"u1\" shortcuttype=\"1\" title=\"") + kChineseUtf8 + "\"/>", "gb2312"),
         "1 C5(2 +) 21 +", [](CPageAppMgrD& pm) { EXPECT_EQ(pm.FindItem(21)->m_strTitle, u"中文"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // These counters are global and outlive the tab. Without the reset a row would go on from
        // the ids of the rows before it, and the 21 and 70000 in the expected orders would hold
        // only for the first row that adds such an item.
        g_nMaxItemId = 0;
        g_nItemIdCounter = 0;
        g_nMaxProgressId = 0;
        g_nProgressIdCounter = 0;
        std::unique_ptr<CPageAppMgrD> pm = KeyedTab();
        // Starts at a value no file gives, so that a tab number never written is not mistaken for
        // 0.
        int tab = -1;
        ASSERT_TRUE(Apply(*pm, row.text, &tab));
        EXPECT_EQ(tab, 0);
        EXPECT_EQ(Describe(pm->m_lstItems), row.order);
        // Rows with nullptr hold an empty std::function, and calling that would throw.
        if (row.check) row.check(*pm);
    }
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(PluginItems, TheGroupSpaceRemovesItsCatalogWithTheFileItWrites) {
    // The file as the group-space plug-in writes it: TinyXML's print of a
    // declaration and the del request, after a UTF-8 byte-order mark.
    TiXmlDocument doc;
    // LinkEndChild takes ownership of the node, so the elements made with new below are freed by
    // their parents and finally by doc. They must not be deleted here.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    auto* config = new TiXmlElement("config");
    config->SetAttribute("interface", "del");
    config->SetAttribute("username", "alice");
    auto* catalog = new TiXmlElement("catalog");
    catalog->SetAttribute("id", "oursupport_group_catalog");
    config->LinkEndChild(catalog);
    doc.LinkEndChild(config);
    TiXmlPrinter printer;
    doc.Accept(&printer);

    std::unique_ptr<CPageAppMgrD> pm = KeyedTab();
    std::vector<std::unique_ptr<CBaseItemD>> groups;
    groups.push_back(Shortcut(21));
    groups.back()->m_strKey = "group-a";
    groups.push_back(Shortcut(22));
    // Put in front of item 1, so the result also shows that the remaining items keep their order.
    pm->m_lstItems.push_front(Catalog(10, std::move(groups)));
    pm->m_lstItems.front()->m_strKey = "oursupport_group_catalog";
    int tab = -1;
    // The printer's text has no byte-order mark, so it is put in front here. The file then starts
    // with three bytes that the loader has to skip before the declaration.
    ASSERT_TRUE(Apply(*pm, "\xEF\xBB\xBF" + printer.Str(), &tab));
    EXPECT_EQ(tab, 1) << "the group space names no tab";
    EXPECT_EQ(Describe(pm->m_lstItems), "1 C5(2 +) +");
    // The request names only the catalog; its children go with it, whether they have a key, like
    // 21, or none was set, like 22.
    EXPECT_EQ(pm->FindItem(21), nullptr);

    // The tab of a file: itemtab, else 1.
    TiXmlElement other("data");
    other.SetAttribute("itemtab", "13");
    // The itemtab of 13 is ignored because the root element is not called config. The same
    // attribute on a config element gives 13 below.
    EXPECT_EQ(PluginDataTab(&other), 1);
    TiXmlElement tabbed("config");
    tabbed.SetAttribute("itemtab", "13");
    EXPECT_EQ(PluginDataTab(&tabbed), 13);
    // A document without a root element gives a null pointer here, and that too means tab 1.
    EXPECT_EQ(PluginDataTab(nullptr), 1);
}

TEST_F(PluginItems, TheItemsAPluginDeclares) {
    struct Row {
        const char* what;
        std::function<void(CPageAppMgrD&)> build;  // on the tab "+"
        std::function<bool(CPageAppMgrD&)> act;
        bool result;
        std::string order;
        std::set<int> removed;
    };
    // Returns a function that puts the given items before the tab's last tile. The list sits
    // behind a shared_ptr because std::function needs a copyable callable and unique_ptrs cannot
    // be copied. The items are moved out, so each builder works for one tab only.
    auto tabOf = [](std::vector<std::unique_ptr<CBaseItemD>> top) {
        return [shared = std::make_shared<std::vector<std::unique_ptr<CBaseItemD>>>(std::move(top))](CPageAppMgrD& pm) {
            // std::prev needs a tab that is not empty, which is why the loop below pushes the add
            // tile before it calls build.
            for (auto& item : *shared) pm.m_lstItems.insert(std::prev(pm.m_lstItems.end()), std::move(item));
        };
    };
    // Collects its arguments into a list by moving them. A braced list of unique_ptrs would not
    // do, since an initializer_list only allows copies. With no arguments it gives an empty list.
    auto items = [](auto... made) {
        std::vector<std::unique_ptr<CBaseItemD>> list;
        (list.push_back(std::move(made)), ...);
        return list;
    };
    auto load = [this](const char* name) {
        return [this, name](CPageAppMgrD& pm) { return LoadPluginItems(name, pm, folder.Root()); };
    };
    // Reports true whatever happened, so rows that remove are judged by the order and the removed
    // ids, not by the result.
    auto remove = [](const char* name) {
        return [name](CPageAppMgrD& pm) {
            RemovePluginItems(name, pm);
            return true;
        };
    };
    // The store's names are told apart from others without letter case.
    for (const char* name : {"eptoolstore", "EPToolStore"})
        Config(name, "<catalog id=\"95000\" title=\"Tools\"><shortcut id=\"95001\" title=\"T1\"/></catalog>");
    Config("notes", "<catalog id=\"96000\"><shortcut id=\"96001\"/><shortcut id=\"96002\"/></catalog>");
    Config("toolstore", "<catalog id=\"900001\"><shortcut id=\"900002\"/></catalog>");
    // Covers placing and skipping: 97001 has level 5 and goes behind item 1 of level 3, the
    // shortcuts without a level are appended in file order, and the element named other yields no
    // item, so 97003 is in no expected order.
    Config("links", "<shortcut id=\"97001\" level=\"5\" title=\"L1\"/><shortcut id=\"97002\"/><other id=\"97003\"/>"
                    "<catalog id=\"97100\" readonly=\"0\"/><shortcut id=\"97004\"/>");
    folder.Write("plugins/bare/PlugInConfig.xml", "<plugin><extension point=\"other\"/></plugin>");
    // The removed column tells the two actions apart. Loading eptoolstore takes 90004 away without
    // noting it, while removing a plug-in notes each id it takes. Catalog 95000 keeps tool 70002,
    // so it stays and its id is not noted; catalog 96000 loses its last shortcut, so 96000 is
    // noted together with 96001 and 96002.
    const Row rows[] = {
        {"eptoolstore installed takes 90004 out of 90003",
         tabOf(items(Catalog(90003, items(Shortcut(90004), Shortcut(90005))))), load("eptoolstore"), true,
         "C90003(90005 +) C95000(95001 +) +", {}},
        {"eptoolstore removed takes its tools not downloaded",
         tabOf(items(Catalog(95000, items(Shortcut(95001), Tool(70001, 1, 1), Tool(70002, 3, 8))))),
         remove("EPToolStore"), true, "C95000(70002 +) +", {95001, 70001}},
        {"the last plug-in shortcut of a catalog takes the catalog",
         tabOf(items(Catalog(96000, items(Shortcut(96001), Shortcut(96002))))), remove("notes"), true, "+",
         {96000, 96001, 96002}},
        {"but not catalog 900001 while item 900000 is there",
         tabOf(items(Shortcut(900000), Catalog(900001, items(Shortcut(900002), Tool(70003, 1, 1))))),
         remove("toolstore"), true, "900000 C900001(+) +", {900002, 70003}},
        {"catalog 900001 without item 900000 goes",
         tabOf(items(Catalog(900001, items(Shortcut(900002), Tool(70003, 1, 1))))), remove("toolstore"), true, "+",
         {900001, 900002, 70003}},
        {"an existing catalog takes the children it lacks", tabOf(items(Catalog(96000, items(Shortcut(96001))))),
         load("notes"), true, "C96000(96001 96002 +) +", {}},
        {"shortcuts by level or appended, a new catalog with its add tile", tabOf(items(Shortcut(1, 3))),
         load("links"), true, "1 97001 97002 C97100(+) 97004 +", {}},
        {"loaded twice: nothing twice",
         tabOf(items(Shortcut(1, 3))), [&](CPageAppMgrD& pm) { return load("links")(pm) && load("links")(pm); },
         true, "1 97001 97002 C97100(+) 97004 +", {}},
        {"taken away again", tabOf(items(Shortcut(1, 3))),
         [&](CPageAppMgrD& pm) { return load("links")(pm) && remove("links")(pm); }, true, "1 +",
         {97001, 97002, 97004, 97100}},
        {"a configuration without the extension point", tabOf(items()), load("bare"), false, "+", {}},
        {"a plug-in without a configuration", tabOf(items()), load("missing"), false, "+", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        Grid(*pm, 4, 3);
        // Has to come before build, which inserts in front of the last tile.
        pm->m_lstItems.push_back(AddTile());
        row.build(*pm);
        pm->Repaginate();
        EXPECT_EQ(row.act(*pm), row.result);
        EXPECT_EQ(Describe(pm->m_lstItems), row.order);
        EXPECT_EQ(pm->GetRemovedIds(), row.removed);
    }
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(PluginItems, OneItemBroughtBackFromAFileOrRemovedByItsId) {
    // Shortcut 98001 has no level, the catalog has level 2, and of its children only 98102 has
    // one. These differences decide the places checked below.
    folder.Write("plugins/notes/items.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><items><shortcut id=\"98001\" title=\"R\"/><catalog "
                 "id=\"98100\" level=\"2\" title=\"Box\"><shortcut id=\"98101\" title=\"In\"/><shortcut id=\"98102\" "
                 "level=\"1\"/></catalog></items>");
    const std::string full = folder.Path("plugins/desktop/sysconfig/items.xml");
    folder.Write("plugins/desktop/sysconfig/items.xml", "<items><shortcut id=\"98200\"/></items>");
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    Grid(*pm, 4, 3);
    pm->m_lstItems.push_back(Shortcut(1, 1));
    pm->m_lstItems.push_back(AddTile());
    // Starts with every id of both files marked as removed, so each restore can be seen to clear
    // the ids it brings back.
    pm->m_setRemovedIds = {98001, 98100, 98101, 98102, 98200};

    // With false as the last argument the path is taken from the plug-ins folder. The item has no
    // level, so it goes to the end, before the add tile.
    EXPECT_TRUE(RestoreItemFromFile("notes/items.xml", *pm, "98001", folder.Root(), false));
    EXPECT_EQ(Describe(pm->m_lstItems), "1 98001 +");
    // In a catalog the tab lacks: the catalog made by its level, with its
    // add tile; then into it by the shortcut's level.
    EXPECT_TRUE(RestoreItemFromFile("notes/items.xml", *pm, "98101", folder.Root(), false));
    // The catalog's level 2 puts it behind item 1 of level 1 and before 98001, which has none.
    // Only the child asked for comes with it; 98102 stays away although the file lists it in the
    // same catalog.
    EXPECT_EQ(Describe(pm->m_lstItems), "1 C98100(98101 +) 98001 +");
    // Backslashes separate folders here as well. The catalog exists by now, so only the child is
    // added, and its level 1 puts it before 98101.
    EXPECT_TRUE(RestoreItemFromFile("notes\\items.xml", *pm, "98102", folder.Root(), false));
    EXPECT_EQ(Describe(pm->m_lstItems), "1 C98100(98102 98101 +) 98001 +");
    EXPECT_EQ(pm->FindItem(98102)->m_nParentId, 98100);
    // Catalog 98100 was never asked for by its own id, but bringing back its child cleared it too.
    EXPECT_EQ(pm->GetRemovedIds(), std::set<int>{98200});
    EXPECT_FALSE(RestoreItemFromFile("notes/items.xml", *pm, "55555", folder.Root(), false));
    EXPECT_FALSE(RestoreItemFromFile("notes/none.xml", *pm, "98001", folder.Root(), false));
    // A full path of the installation, from the data file builder.
    EXPECT_TRUE(RestoreItemFromFile(full, *pm, "98200", folder.Root(), true));
    EXPECT_TRUE(pm->GetRemovedIds().empty());
    EXPECT_EQ(Describe(pm->m_lstItems), "1 C98100(98102 98101 +) 98001 98200 +");

    // Removed by id: a child, then the last child with its catalog.
    RemoveItemByIdText("98102", *pm);
    EXPECT_EQ(Describe(pm->m_lstItems), "1 C98100(98101 +) 98001 98200 +");
    EXPECT_EQ(pm->GetRemovedIds(), std::set<int>{98102});
    // This leaves only the add tile in the catalog, so the catalog goes as well, and both ids are
    // noted.
    RemoveItemByIdText("98101", *pm);
    EXPECT_EQ(Describe(pm->m_lstItems), "1 98001 98200 +");
    EXPECT_EQ(pm->GetRemovedIds(), (std::set<int>{98100, 98101, 98102}));
    RemoveItemByIdText("98001", *pm);
    // No tile has this id, but it is noted as removed all the same, as the set below shows.
    RemoveItemByIdText("12345", *pm);
    EXPECT_EQ(Describe(pm->m_lstItems), "1 98200 +");
    EXPECT_EQ(pm->GetRemovedIds(), (std::set<int>{98001, 98100, 98101, 98102, 12345}));
    AddToRemovedIds(0, *pm);
    AddToRemovedIds(-1, *pm);
    Undelete(12345, *pm);
    // Ids of 0 and below are not taken into the set. It held five ids, the two calls with 0 and -1
    // added nothing, and Undelete took 12345 out, which leaves four.
    EXPECT_EQ(pm->GetRemovedIds().size(), 4u);
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(PluginItems, HostileNamesPathsUsersAndFilesAreRefused) {
    // Outside the installation: configurations and item files that must
    // never be read, and a folder that must stay as it is.
    const std::string outside = folder.Path("../outside/");
    const std::string items = "<shortcut id=\"99001\"/><catalog id=\"99100\"><shortcut id=\"99101\"/></catalog>";
    const std::string outsideConfig = "<plugin><extension point=\"keldodesktop.items\">" + items + "</extension></plugin>";
    folder.Write("../outside/PlugInConfig.xml", outsideConfig);
    folder.Write("../outside/items.xml", "<items>" + items + "</items>");
    folder.Write("x/PlugInConfig.xml", outsideConfig);  // "../x" from the plug-ins folder
    // The link has to exist for its rows to mean anything: without it "evil" would merely be a
    // missing plug-in and not one whose folder leads elsewhere.
    ASSERT_EQ(symlink(outside.c_str(), folder.Path("plugins/evil").c_str()), 0);
    // Lists the paths around the installation, leaving out those with /root/ in them, so files the
    // test itself writes inside do not count as changes.
    auto listing = [&] {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path("..")))
            if (entry.path().string().find("/root/") == std::string::npos) text += entry.path().string() + "\n";
        return text;
    };
    // Taken once the files outside and the link are in place. What is written after this goes into
    // the installation and does not show in the listing.
    const std::string before = listing();

    struct Row {
        const char* what;
        std::function<bool(CPageAppMgrD&)> act;
        const char* log;
    };
    const std::string root = folder.Root();
    auto load = [root](std::string name) { return [root, name](CPageAppMgrD& pm) { return LoadPluginItems(name, pm, root); }; };
    // Asks for 99101, which the file outside does contain. If that file were read, the call would
    // succeed and catalog 99100 would appear on the tab.
    auto restore = [root](std::string file, bool full) {
        return [root, file, full](CPageAppMgrD& pm) { return RestoreItemFromFile(file, pm, "99101", root, full); };
    };
    // A file past the size limit (sparse) and one nested past the depth.
    const std::string large = folder.Path("userdata/large.xml");
    folder.Write("userdata/large.xml", Data("add", "<x id=\"big\" shortcuttype=\"1\"/>"));
    // Grows the file to one byte more than the limit, the smallest size that has to be refused,
    // without writing the data.
    ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(XmlLimits::kMaxBytes) + 1), 0);
    std::string deep;
    for (int i = 0; i < XmlLimits::kMaxDepth + 5; ++i) deep += "<g>";
    deep += "<x id=\"deep\" shortcuttype=\"1\"/>";
    // Closes as many elements as were opened, so the text is well-formed and its depth is the only
    // reason to refuse it.
    for (int i = 0; i < XmlLimits::kMaxDepth + 5; ++i) deep += "</g>";
    folder.Write("userdata/deep.xml", Data("add", deep));
    // The same nesting inside a configuration, since configurations and data files are loaded
    // through different functions.
    Config("deep", deep);
    auto dataFile = [this](std::string path) {
        return [this, path](CPageAppMgrD&) {
            TiXmlDocument doc;
            return LoadPluginDataFile(folder.Path(path), &doc);
        };
    };
    // Each act has to return false, and its log text is the part of the message that names the
    // reason, so a refusal for some other reason does not pass.
    const Row rows[] = {
        {"a plug-in name that leads up", load("../x"), "the plug-in name [../x] is no folder name"},
        {"a plug-in name of two folders", load("a/b"), "the plug-in name [a/b] is no folder name"},
        {"an empty plug-in name", load(""), "the plug-in name [] is no folder name"},
        {"a plug-in folder that links out", load("evil"), "the configuration of plug-in [evil] leads out"},
        {"removing by a name that leads up",
         [](CPageAppMgrD& pm) {
             // The removal's outcome is not looked at, so false is returned by hand. The row is
             // judged by the log and by item 99001, which the configuration in x declares and
             // which would go if that file were read.
             RemovePluginItems("../x", pm);
             return false;
         },
         "the plug-in name [../x] is no folder name"},
        {"a configuration file above the plug-ins folder", restore("../../outside/items.xml", false),
         "the configuration [../../outside/items.xml] leads out of its folder"},
        {"an absolute configuration file", restore(outside + "items.xml", false), "leads out of its folder"},
        {"a configuration file through a link out", restore("evil/items.xml", false),
         "the configuration [evil/items.xml] leads out"},
        {"a full path outside the installation",
         restore(std::filesystem::canonical(outside).string() + "/items.xml", true), "leads out of its folder"},
        {"a full path that leaves it again", restore(root + "../outside/items.xml", true), "leads out of its folder"},
        {"a user name that leads out",
         [root](CPageAppMgrD& pm) {
             // Tries both directions with the same name. Only the load gives the result; a file
             // written by the save would show in the listing.
             pm.SaveListItemsToDisk(root, "../../tmp/x", false);
             return pm.LoadPrivateXML(pm.GetPrivateFilePath(root, "../../tmp/x"));
         },
         "the user name [../../tmp/x] is no folder name"},
        {"a plug-in data file past the size limit", dataFile("userdata/large.xml"), "large.xml"},
        {"a plug-in data file nested past the depth limit", dataFile("userdata/deep.xml"), "deep.xml"},
        {"a configuration nested past the depth limit", load("deep"), "PlugInConfig.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new capture for each row, so a message logged by an earlier row cannot satisfy this
        // one.
        LogCapture log;
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        pm->m_lstItems.push_back(Shortcut(99001));
        pm->m_lstItems.push_back(AddTile());
        // The tab is set up to show each kind of leak: a removal would take 99001, a load or
        // restore would add catalog 99100, and a restore would clear 99101 from this set.
        pm->m_setRemovedIds = {99101};
        EXPECT_FALSE(row.act(*pm));
        EXPECT_EQ(Describe(pm->m_lstItems), "99001 +") << "nothing read from outside";
        EXPECT_EQ(pm->GetRemovedIds(), std::set<int>{99101});
        EXPECT_TRUE(log.Contains(row.log)) << log.Text();
        EXPECT_EQ(listing(), before) << "nothing written outside";
    }
    EXPECT_TRUE(shell.Calls().empty()) << "nothing started";
}

TEST_F(PluginItems, TheWalkOfGroupsStopsAtTheDepthBound) {
    // A tree deeper than any file may be (built, not parsed).
    TiXmlElement root("config");
    TiXmlElement* at = &root;
    // InsertEndChild stores a copy of the element and returns a pointer to that copy, so each pass
    // goes one level deeper into the tree that root owns.
    for (int i = 0; i < XmlLimits::kMaxDepth + 2; ++i) at = at->InsertEndChild(TiXmlElement("g"))->ToElement();
    TiXmlElement leaf("x");
    leaf.SetAttribute("id", "deep");
    leaf.SetAttribute("shortcuttype", "1");
    // Copied at this point, so its attributes had to be set first.
    at->InsertEndChild(leaf);
    TiXmlElement shallow("x");
    shallow.SetAttribute("id", "shallow");
    shallow.SetAttribute("shortcuttype", "1");
    // Comes after the deep branch, so finding it shows that the walk gives up only on that branch
    // and goes on with its siblings.
    root.InsertEndChild(shallow);
    LogCapture log;
    std::unique_ptr<CPageAppMgrD> pm = KeyedTab();
    // Called directly, because LoadPluginDataFile would refuse a file this deep before the walk
    // began. Cutting off a branch does not make the merge fail.
    EXPECT_TRUE(pm->MergeNewItems(&root));
    EXPECT_EQ(pm->FindByKey("deep"), nullptr);
    EXPECT_NE(pm->FindByKey("shallow"), nullptr);
    EXPECT_TRUE(log.Contains("plug-in data nested deeper than 256 elements")) << log.Text();
}

TEST_F(PluginItems, PathsADeclaredItemGivesStayInTheInstallation) {
    Picture("plugins/notes/icon.png", 16, 16, kRed);
    Picture("../outside.png", 16, 16, kGreen);
    // Two shortcuts that differ only in where their paths lead: the first stays inside, written
    // once with backslashes and once with slashes, and the second leads out once by going up and
    // once by an absolute path.
    Config("notes", "<shortcut id=\"96101\" icon=\"\\plugins\\notes\\icon.png\" link=\"plugins/notes/run.sh\" "
                    "smallitemtype=\"1\"/><shortcut id=\"96102\" icon=\"../../outside.png\" link=\"/etc/passwd\" "
                    "smallitemtype=\"1\"/>");
    LogCapture log;
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    pm->m_lstItems.push_back(AddTile());
    // Paths that lead out do not make the load fail. The item is still added, and only its paths
    // are emptied.
    ASSERT_TRUE(LoadPluginItems("notes", *pm, folder.Root()));
    CBaseItemD* inside = pm->FindItem(96101);
    CBaseItemD* hostile = pm->FindItem(96102);
    ASSERT_TRUE(inside && hostile);
    // The icon keeps the text the configuration gave it, while the link is turned into a full path
    // in the installation.
    EXPECT_EQ(inside->GetIcon(), u"\\plugins\\notes\\icon.png");
    EXPECT_EQ(inside->GetLink(), SysToWide(folder.Path("plugins/notes/run.sh")));
    EXPECT_TRUE(inside->IsImageReady());
    EXPECT_TRUE(hostile->GetIcon().IsEmpty());
    EXPECT_TRUE(hostile->GetLink().IsEmpty());
    EXPECT_TRUE(log.Contains("leads out of the installation, emptied")) << log.Text();
    EXPECT_TRUE(shell.Calls().empty());
}

}  // namespace
