// The search scopes of the library service (index and spell-check folders
// of one library with its extensions, a product, a library-tree folder,
// everything, the virtual folders) and the resolution of the request's
// "lib" and "v" values into them.
#include <gtest/gtest.h>

#include <filesystem>

#include "LibManageTestSupport.h"
#include "libraries/dao/LibTree.h"
#include "libraries/service/LibService.h"
#include "search/dao/SearchDao.h"
#include "search/dao/SearchScope.h"
#include "support/TopicIndexFixture.h"

namespace fs = std::filesystem;

namespace {

class LibServiceScopes : public LibManageTest {
protected:
    void SetUp() override {
        LibManageTest::SetUp();
        // b: base with patch b 2.0 and extension e (its own extension e2
        // below it, a patch e 1.1 on top of it); c: a second base; p: an
        // extension that never found its target is not searched here.
        AddBase(u"b", u"1.0");
        EXPECT_EQ(AddPatch(u"b", u"2.0", u"1.0"), LibManage::kAddDone);
        AddBase(u"c", u"1.0");
        EXPECT_EQ(AddExt(u"e", u"1.0", u"b", u"1.0"), LibManage::kAddDone);
        EXPECT_EQ(AddExt(u"e2", u"1.0", u"e", u"1.0"), LibManage::kAddDone);
        for (const char* key : {"b 1.0", "b 2.0", "c 1.0", "e 1.0", "e2 1.0"}) GiveFolders(key);
    }
    // An index folder (a real index, so that the resolution keeps it) and a
    // spell-check folder per library.
    void GiveFolders(const std::string& key) {
        LibraryDTOPtr lib = Reg()->SyncGetLibraryDtoPtrByKey(SysToWide(key));
        ASSERT_TRUE(lib) << key;
        std::string name = key;
        name[name.find(' ')] = '_';
        const std::string index = root.Slash() + "idx/" + name;
        const std::string spell = root.Slash() + "spell/" + name;
        fs::create_directories(index);
        fs::create_directories(spell);
        WriteTopicIndex(index, {{u"resources/a.html", u"a", u"router"}});
        WriteTopicIndex(spell, {{u"resources/a.html", u"a", u"router"}});
        lib->SetIndexPath(index);
        lib->SetSpellPath(spell);
    }
    static std::vector<std::string> Keys(const SearchPathMap& paths) {
        std::vector<std::string> keys;
        for (const auto& e : paths) keys.push_back(WideToUtf8(e.first));
        return keys;
    }
    std::string IndexOf(const std::string& name) const { return root.Slash() + "idx/" + name; }
    void PutVirtualFolder(const std::string& id) {
        VirtualFolderInfo folder;
        folder.tmId = id;
        folder.indexPath = IndexOf("vf_" + id);
        folder.correctIndexPath = root.Slash() + "spell/vf_" + id;
        fs::create_directories(folder.indexPath);
        fs::create_directories(folder.correctIndexPath);
        WriteTopicIndex(folder.indexPath, {{u"resources/v.html", u"v", u"router"}});
        WriteTopicIndex(folder.correctIndexPath, {{u"resources/v.html", u"v", u"router"}});
        GetVirtualFolderTable()->PutFolder(folder);
    }
    typedef std::vector<std::string> Keys_;
};

TEST_F(LibServiceScopes, OneLibraryWithItsExtensions) {
    // The base: its folder and each extension family once, through its top
    // library.
    EXPECT_EQ(Keys(LibService::GetSearchPathsOfLib(u"b", u"1.0")), (Keys_{"b 1.0", "e 1.0", "e2 1.0"}));
    // A patch: its own folder and its base's extensions, not the base.
    EXPECT_EQ(Keys(LibService::GetSearchPathsOfLib(u"b", u"2.0")), (Keys_{"b 2.0", "e 1.0", "e2 1.0"}));
    EXPECT_EQ(Keys(LibService::GetSpellPathsOfLib(u"b", u"2.0")), (Keys_{"b 2.0", "e 1.0", "e2 1.0"}));
    EXPECT_TRUE(LibService::GetSearchPathsOfLib(u"nobody", u"1.0").empty());
    // A deleted index folder: absent, no error.
    fs::remove_all(IndexOf("e_1.0"));
    EXPECT_EQ(Keys(LibService::GetSearchPathsOfLib(u"b", u"1.0")), (Keys_{"b 1.0", "e2 1.0"}));
    EXPECT_FALSE(log.Contains("Get Ext lib failed"));
}

TEST_F(LibServiceScopes, AnExtensionListWithAnotherTypeEntersNothingOfIt) {
    Reg()->SyncInsertExtListlib(Find(u"c", u"1.0"), Find(u"b", u"2.0"));
    EXPECT_EQ(Keys(LibService::GetSearchPathsOfLib(u"c", u"1.0")), (Keys_{"c 1.0"}));
    EXPECT_TRUE(log.Contains("LibService::GetExtSearchPath:Get Ext lib failed,lib id is [c],lib version is [1.0]"));
    // The spell-check twin adds nothing and logs nothing of its own.
    EXPECT_EQ(Keys(LibService::GetSpellPathsOfLib(u"c", u"1.0")), (Keys_{"c 1.0"}));
}

TEST_F(LibServiceScopes, EverythingTheVirtualFoldersAndTreeFolders) {
    PutVirtualFolder("vf1");
    // Every searched library (shown members with extensions), then the
    // virtual folders.
    EXPECT_EQ(Keys(LibService::GetAllSearchPaths()), (Keys_{"b 2.0", "c 1.0", "e 1.0", "e2 1.0", "vf1 virtualFolder"}));
    EXPECT_EQ(Keys(LibService::GetAllLibSearchPaths()), (Keys_{"b 2.0", "c 1.0", "e 1.0", "e2 1.0"}));
    EXPECT_EQ(Keys(LibService::GetAllSpellPaths()), (Keys_{"b 2.0", "c 1.0", "e 1.0", "e2 1.0", "vf1 virtualFolder"}));
    EXPECT_EQ(Keys(LibService::GetVirtualFolderSearchPaths()), (Keys_{"vf1 virtualFolder"}));
    EXPECT_EQ(LibService::GetVirtualFolderSpellPaths().begin()->second, root.Slash() + "spell/vf_vf1");

    WriteTree(
        "<folder name=\"f\" folderId=\"7\"><item libid=\"vf1\" libversion=\"virtualFolder\"/>"
        "<item libid=\"c\" libversion=\"1.0\"/></folder>");
    std::vector<LibIdVersion> items;
    ASSERT_TRUE(LibTree::GetLibsInFolder(u"7", items));
    SearchPathMap folder = LibService::GetFolderSearchPaths(u"7");
    const bool treeKeepsVirtualFolder = items.size() == 2;
    Keys_ expected = treeKeepsVirtualFolder ? Keys_{"c 1.0", "vf1 virtualFolder"} : Keys_{"c 1.0"};
    EXPECT_EQ(Keys(folder), expected);
    // Spell twin: a library item gives only its own folder.
    Keys_ spell = treeKeepsVirtualFolder ? Keys_{"c 1.0", "vf1 virtualFolder"} : Keys_{"c 1.0"};
    EXPECT_EQ(Keys(LibService::GetFolderSpellPaths(u"7")), spell);
    EXPECT_TRUE(LibService::GetFolderSearchPaths(u"404").empty());
}

TEST_F(LibServiceScopes, ResolutionForms) {
    PutVirtualFolder("vf1");
    WriteTree("<folder name=\"f\" folderId=\"7\"><item libid=\"c\" libversion=\"1.0\"/></folder>");
    const Keys_ all{"b 2.0", "c 1.0", "e 1.0", "e2 1.0", "vf1 virtualFolder"};
    struct Case {
        const char16_t* lib;
        const char16_t* v;
        Keys_ keys;
    } cases[] = {
        {u"", u"1.0", all},
        {u"b", u"", all},
        // Row 2 is tested before row 4; the value is ignored.
        {u"vfSearch===anything", u"productSearch", {"vf1 virtualFolder"}},
        {u"cfSearch===7", u"x", {"c 1.0"}},
        // Escaped twice by the page: "cfSearch===7".
        {u"cfSearch%253D%253D%253D7", u"x", {"c 1.0"}},
        // A product: every library of the list when the type is empty.
        {u"b", u"productSearch", {"b 2.0", "c 1.0", "e 1.0", "e2 1.0"}},
        {u"nosuchtype===1", u"productSearch", {}},
        {u"other===7", u"1.0", {}},
        {u"c", u"1.0", {"c 1.0"}},
        {u"b", u"2.0", {"b 2.0", "e 1.0", "e2 1.0"}},
        {u"vf1", u"virtualFolder", {"vf1 virtualFolder"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keys(ResolveSearchScopePaths(c.lib, c.v)), c.keys) << WideToUtf8(c.lib) << " / " << WideToUtf8(c.v);
        EXPECT_EQ(Keys(ResolveSpellScopePaths(c.lib, c.v)).size(), c.keys.size()) << "spell " << WideToUtf8(c.lib);
    }
    // "cfSearch" and the separator alone ask the tree for the folder with an
    // empty id (the root folder carries none).
    SearchPathMap emptyId = LibService::GetFolderSearchPaths(u"");
    SearchDao::CheckSearchPaths(emptyId);
    EXPECT_EQ(Keys(ResolveSearchScopePaths(u"cfSearch===", u"x")), Keys(emptyId));
    // A folder being rebuilt (no index in it any more) drops out.
    fs::remove_all(IndexOf("c_1.0"));
    fs::create_directories(IndexOf("c_1.0"));
    EXPECT_EQ(Keys(ResolveSearchScopePaths(u"c", u"1.0")), Keys_{});
    EXPECT_EQ(Keys(ResolveSpellScopePaths(u"c", u"1.0")), Keys_{"c 1.0"});
}

}  // namespace
