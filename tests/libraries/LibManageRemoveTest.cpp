// Removing libraries by family rules, the visibility rules and file, and
// the key maps of shown libraries.
#include "libraries/LibManageTestSupport.h"
#include "libraries/service/LibService.h"
#include "support/ReadOnlyFolder.h"

namespace {

// Adds a family builder and a reader for the visibility file to the shared fixture.
class LibManageRemoveTest : public LibManageTest {
protected:
    // A base with patches (in this order) and the in-use mark on one member.
    LibraryDTOPtr Family(const StdString& id, const std::vector<const char16_t*>& patches, const StdString& inUse) {
        LibraryDTOPtr base = AddBase(id, u"1.0");
        // EXPECT is used because the function returns a value, and the ASSERT macros work only in
        // functions returning void.
        for (const char16_t* v : patches) EXPECT_EQ(AddPatch(id, v, u"1.0"), LibManage::kAddDone);
        // Sets the mark of each member anew, overriding what adding the patches left behind. A
        // version that no member has, such as "none", therefore gives a family without any mark.
        for (const auto& lib : Reg()->SyncGetLibraryMap())
            if (lib.second->GetLibId() == id)
                LibTreeProperty::GetInstance()->SetCurrentUsedPatchLib(lib.second, lib.second->GetLibVersion() == inUse,
                                                                       true);
        return base;
    }
    // The path is joined by plain text, so the argument must end with a slash.
    static std::string VisibleFile(const std::string& rootSlash) {
        return ReadAll(rootSlash + "appearance/LibVisible.ini");
    }
    std::string Marks() const { return ReadAll(root / "appearance/LibTreePropertyNew.ini"); }
};

// Deleting is judged by the end state: a library that is not registered is already gone, so the
// call succeeds and only logs.
TEST_F(LibManageRemoveTest, UnknownLibraryCountsAsDeleted) {
    EXPECT_TRUE(LibManage::DelLib(u"ghost", u"1.0", true));
    EXPECT_TRUE(log.Contains("Cannot find a library: id=[ghost], version=[1.0]."));
}

// The package gone and its folder not removable whole: the library still
// leaves the registry (kept, it would be listed without its package), and
// the folder stays, logged.
TEST_F(LibManageRemoveTest, AFolderThatCannotBeRemovedWholeStillLetsTheLibraryGo) {
    const std::string folder = root.Slash() + "resources/stuck/1.0/";
    std::filesystem::create_directories(folder + "index");
    WriteAll(folder + "navi.xml", "<navi/>");
    WriteAll(folder + "index/_0.cfs", "x");
    const std::string package = root / "stuck_1.0.kpg";
    WriteAll(package, "PK");
    // AddBase would point the record at a package that does not exist. Here the package must be a
    // real file, so that its removal can be checked apart from the folder's.
    LibraryDTO record = Lib(u"stuck", u"1.0", u"0", package);
    record.SetNaviPath(folder + "navi.xml");
    ASSERT_TRUE(Reg()->SyncInsertLibrary(record));
    Reg()->SyncInsertBaseLib(Find(u"stuck", u"1.0"));
    {
        // Removing a file needs write permission on the folder that holds it, so a read-only index
        // folder keeps _0.cfs in place while the package outside it can still go.
        ReadOnlyFolder stuck(folder + "index");
        // Permission bits do not bind every user, root for one, so the test is skipped there and
        // not failed.
        if (!stuck.Ok()) GTEST_SKIP() << "no folder can be made read-only here";
        EXPECT_TRUE(LibManage::DelLib(u"stuck", u"1.0", true));
    }
    EXPECT_FALSE(Find(u"stuck", u"1.0"));
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_TRUE(std::filesystem::exists(folder + "index/_0.cfs"));
    EXPECT_TRUE(log.Contains("delete index,navi and md5 failed: [" + package + "]."));
}

// Deletes a family in the only order that works, the patch before its base, and checks what the
// base gets back once it stands alone.
TEST_F(LibManageRemoveTest, BaseWithPatchIsRefusedUntilThePatchIsGone) {
    LibraryDTOPtr base = Family(u"bp", {u"1.1"}, u"1.1");
    EXPECT_FALSE(LibManage::DelLib(u"bp", u"1.0", false));
    EXPECT_TRUE(
        log.Contains("The library cannot be deleted: id=[bp], "
                     "version=[1.0]. It is being used."));
    EXPECT_TRUE(Find(u"bp", u"1.0"));

    ASSERT_TRUE(LibManage::DelLib(u"bp", u"1.1", false));
    EXPECT_FALSE(Find(u"bp", u"1.1"));
    // The last patch gone: the base is its own top again, deletable, visible.
    EXPECT_TRUE(base->IsLibDel());
    EXPECT_TRUE(base->IsVisible());
    EXPECT_EQ(base->GetTopLib(), base);
    EXPECT_TRUE(InUse(u"bp", u"1.0"));
    // The deleted patch shows as new when it comes back, and has no in-use
    // section any more.
    LibTreeProperty marks(u"bp", u"1.1");
    LibTreeProperty::GetInstance()->ReadProperty(marks);
    EXPECT_EQ(marks.GetIsNew(), StdString(u"1"));
    EXPECT_EQ(marks.GetIsUpgradePush(), StdString(u"0"));
    EXPECT_EQ(marks.GetIsUpgradePatch(), StdString(u"0"));
    for (const StdString& s : LibTreeProperty::GetInstance()->GetDtoPropertySections())
        EXPECT_NE(s, StdString(u"bp 1.1"));

    ASSERT_TRUE(LibManage::DelLib(u"bp", u"1.0", false));
    EXPECT_FALSE(Find(u"bp", u"1.0"));
    EXPECT_TRUE(Reg()->SyncGetBaseLibMap().empty());
}

// With 1.1, 1.3 and 1.2 installed, deleting 1.3 passes the mark to 1.2, the greatest version left
// though not the first in the list. With 1.1 alone there is no patch left and the mark falls back
// to base 1.0.
TEST_F(LibManageRemoveTest, DeletingTheInUsePatchMovesTheMarkAndTheTreeItem) {
    struct Case {
        std::vector<const char16_t*> patches;
        const char16_t* deleted;
        const char16_t* nowInUse;
    } cases[] = {
        {{u"1.1", u"1.3", u"1.2"}, u"1.3", u"1.2"},  // the newest remaining patch
        {{u"1.1"}, u"1.1", u"1.0"},                  // the base
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.deleted));
        ClearRegistry();
        std::filesystem::remove(LibTreeProperty::GetDtoPropertyFilePath());
        Family(u"iu", c.patches, c.deleted);
        // The item sits inside a folder, so changing its version must also reach items below the
        // root level.
        WriteTree(
            "<folder name=\"f\" folderId=\"1\" status=\"expanded\"><item "
            "libid=\"iu\" libversion=\"" +
            WideToUtf8(c.deleted) + "\" /></folder>");
        ASSERT_TRUE(LibManage::DelLib(u"iu", c.deleted, false));
        EXPECT_TRUE(InUse(u"iu", c.nowInUse));
        EXPECT_NE(Tree().find("libid=\"iu\" libversion=\"" + WideToUtf8(c.nowInUse) + "\""), std::string::npos)
            << Tree();
    }
}

TEST_F(LibManageRemoveTest, DeletingABaseReleasesItsExtensions) {
    LibraryDTOPtr base = AddBase(u"rb", u"1.0");
    AddBase(u"rb", u"2.0");
    ASSERT_EQ(AddExt(u"ver", u"1.0", u"rb", u"1.0"), LibManage::kAddDone);
    ASSERT_EQ(AddExt(u"any", u"1.0", u"rb", u""), LibManage::kAddDone);
    // Counts rb 1.0 and rb 2.0. Deleting one of them lowers the count to 1, and the extension does
    // not go to the waiting list.
    EXPECT_EQ(Find(u"any", u"1.0")->GetNoVersionTargetNum(), 2);
    WriteTree(
        "<item libid=\"rb\" libversion=\"1.0\" /><item libid=\"rb\" "
        "libversion=\"2.0\" />");

    ASSERT_TRUE(LibManage::DelLib(u"rb", u"1.0", false));
    EXPECT_FALSE(Find(u"rb", u"1.0"));
    // The versioned extension waits for its target; the other stays with
    // the second base.
    EXPECT_EQ(KeysOf(Reg()->SyncGetDissociateExtlib()), (std::vector<StdString>{u"ver 1.0"}));
    EXPECT_EQ(Find(u"any", u"1.0")->GetNoVersionTargetNum(), 1);
    // The item is removed, not changed to 2.0: two bases with the same id are separate families,
    // each with its own item.
    EXPECT_EQ(Tree().find("libversion=\"1.0\""), std::string::npos) << Tree();
    EXPECT_NE(Tree().find("libversion=\"2.0\""), std::string::npos) << Tree();
}

// Builds the chain eb, e1, e2 and takes out the middle. The extension e2 does not move up to eb;
// it waits for its own target e1 to return.
TEST_F(LibManageRemoveTest, DeletingAnExtensionDetachesItAndReleasesItsOwn) {
    LibraryDTOPtr base = AddBase(u"eb", u"1.0");
    ASSERT_EQ(AddExt(u"e1", u"1.0", u"eb", u"1.0"), LibManage::kAddDone);
    ASSERT_EQ(AddExt(u"e2", u"1.0", u"e1", u"1.0"), LibManage::kAddDone);
    ASSERT_TRUE(LibManage::DelLib(u"e1", u"1.0", false));
    EXPECT_FALSE(Find(u"e1", u"1.0"));
    EXPECT_TRUE(Reg()->SyncGetExtList(base).empty());
    EXPECT_EQ(KeysOf(Reg()->SyncGetDissociateExtlib()), (std::vector<StdString>{u"e2 1.0"}));
    // A waiting extension leaves the waiting list when it is deleted.
    ASSERT_TRUE(LibManage::DelLib(u"e2", u"1.0", false));
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());
    // Only the base eb is left.
    EXPECT_EQ(Reg()->SyncGetLibraryMap().size(), 1u);
}

TEST_F(LibManageRemoveTest, HelpLibraryBaseIsKept) {
    AddBase(u"helpid", u"1.0");
    // The help library id belongs to the process-wide configuration, so it is saved here and put
    // back before the last check.
    StdString saved = Config::GetInstance()->GetSysParam().GetHelpLibId();
    Config::GetInstance()->GetSysParam().SetHelpLibId(u"helpid");
    // Returns true although the library stays, so success from DelLib does not prove that the
    // library has left the registry. EXPECT lets the restore below run even on failure.
    EXPECT_TRUE(LibManage::DelLib(u"helpid", u"1.0", false));
    Config::GetInstance()->GetSysParam().SetHelpLibId(saved);
    EXPECT_TRUE(Find(u"helpid", u"1.0"));
}

TEST_F(LibManageRemoveTest, WithoutVisibilityFileEveryShownLibraryBecomesVisible) {
    Family(u"va", {u"1.1", u"1.2"}, u"1.2");
    AddBase(u"vb", u"1.0");
    // Its target is not installed, so the extension is shown in its own right and must become
    // visible like a base.
    ASSERT_EQ(AddExt(u"vw", u"1.0", u"nobody", u"1.0"), LibManage::kAddDone);
    LibManage::ApplyLibVisible();
    EXPECT_TRUE(Find(u"va", u"1.2")->IsVisible());
    EXPECT_TRUE(Find(u"va", u"1.0")->IsVisible());  // follows its patch
    EXPECT_FALSE(Find(u"va", u"1.1")->IsVisible());
    EXPECT_TRUE(Find(u"vb", u"1.0")->IsVisible());
    EXPECT_TRUE(Find(u"vw", u"1.0")->IsVisible());
}

TEST_F(LibManageRemoveTest, VisibilityFileAppliesByKeyAndDefaultsTheRest) {
    Family(u"fa", {u"1.1", u"1.2"}, u"1.1");
    // Starts visible, so that the hidden state checked below can only come from the file.
    AddBase(u"fb", u"1.0")->SetVisible(true);
    AddBase(u"fc", u"1.0");
    // The entries are not in key order, which shows that each line is applied by its key and not
    // by its position.
    ASSERT_TRUE(LibService::SaveLibVisibleFile({{u"fb", u"1.0", false}, {u"fa", u"1.1", true}}));
    LibManage::ApplyLibVisible();
    EXPECT_FALSE(Find(u"fb", u"1.0")->IsVisible());
    EXPECT_TRUE(Find(u"fa", u"1.1")->IsVisible());
    // Not listed: a base is shown by default.
    EXPECT_TRUE(Find(u"fc", u"1.0")->IsVisible());

    // The save lists every library in key order.
    LibManage::SaveLibVisible();
    // The base fa 1.0 was not listed but saves as 1, because it follows its visible in-use patch
    // 1.1. The patch fa 1.2 is not in use and saves as 0.
    EXPECT_EQ(VisibleFile(root.Slash()), "fa\t1.0\t1\nfa\t1.1\t1\nfa\t1.2\t0\nfb\t1.0\t0\nfc\t1.0\t1\n");
}

TEST_F(LibManageRemoveTest, DefaultVisibilityOfAPatchShowsTheTopOfItsFamily) {
    // The mark is on 1.1 while the top is 1.2. The default goes by the top, so the two must differ
    // for the test to tell.
    Family(u"dp", {u"1.1", u"1.2"}, u"1.1");
    Find(u"dp", u"1.1")->SetVisible(true);
    LibManage::ApplyDefaultVisibility(Find(u"dp", u"1.1"));
    EXPECT_FALSE(Find(u"dp", u"1.1")->IsVisible());
    EXPECT_TRUE(Find(u"dp", u"1.2")->IsVisible());
    EXPECT_TRUE(Find(u"dp", u"1.0")->IsVisible());

    LibraryDTO orphan = Lib(u"lost", u"1.1", u"1");
    orphan.SetBaseLibVersion(u"1.0");
    // The base of this patch is not registered. The call then has no family to work on and logs
    // the missing base.
    LibManage::ApplyDefaultVisibility(std::make_shared<LibraryDTO>(orphan));
    EXPECT_TRUE(log.Contains("cannot find base package,spc lib info[lost 1.0 ]"));
}

// Toggling by the key of a patch flips the flag of its base and leaves the patch's own flag as it
// was.
TEST_F(LibManageRemoveTest, TogglingAPatchSwitchesItsBase) {
    LibraryDTOPtr base = Family(u"tg", {u"1.1"}, u"1.1");
    base->SetVisible(true);
    LibraryDTOPtr patch = Find(u"tg", u"1.1");
    patch->SetVisible(true);
    LibManage::ToggleVisible(u"tg", u"1.1");
    EXPECT_FALSE(base->IsVisible());
    EXPECT_TRUE(patch->IsVisible());
    // The file lists the shown member through its base, then the folders.
    VirtualFolderInfo folder;
    folder.tmId = "vf1";
    folder.folderPath = root / "docs";
    folder.visible = true;
    GetVirtualFolderTable()->PutFolder(folder);
    // The text virtualFolder in place of a version makes the first argument a folder id and not a
    // library id.
    LibManage::ToggleVisible(u"vf1", u"virtualFolder");
    EXPECT_FALSE(VtlFldrService::IsFolderVisible(folder.folderPath));
    EXPECT_EQ(VisibleFile(root.Slash()), "tg\t1.0\t0\nvf1\tvirtualFolder\t0\n");

    // A patch whose base is gone is not switched.
    LibraryDTO orphan = Lib(u"tgo", u"1.1", u"1");
    orphan.SetBaseLibVersion(u"1.0");
    orphan.SetVisible(true);
    // Put into the registry directly, since AddPatchLib refuses a patch whose base is not
    // installed.
    ASSERT_TRUE(Reg()->SyncInsertLibrary(orphan));
    LibManage::ToggleVisible(u"tgo", u"1.1");
    EXPECT_TRUE(Find(u"tgo", u"1.1")->IsVisible());
}

// Checks three maps over the same registry: shown members only, shown members plus attached
// extensions, and each installed key mapped to the library that shows it.
TEST_F(LibManageRemoveTest, TopMapShowsTheInUseMemberOfEachFamily) {
    Family(u"ta", {}, u"1.0");
    Family(u"tb", {u"1.1", u"1.2"}, u"1.2");
    Family(u"tc", {u"1.1", u"1.2"}, u"none");  // no member marked
    ASSERT_EQ(AddExt(u"dx", u"1.0", u"absent", u"1.0"), LibManage::kAddDone);
    // Compared as text, 1.2 is greater than 1.10, because 2 is greater than 1 at the first
    // character that differs. A numeric comparison would choose 1.10.
    for (const char16_t* v : {u"1.2", u"1.10"}) ASSERT_EQ(AddPatch(u"dx", v, u"1.0"), LibManage::kAddDone);
    ASSERT_EQ(AddExt(u"ex", u"1.0", u"ta", u"1.0"), LibManage::kAddDone);
    ASSERT_EQ(AddExt(u"ey", u"1.0", u"ex", u"1.0"), LibManage::kAddDone);

    LibraryDTOPtrMap top;
    ASSERT_TRUE(LibManage::GetTopLibMap(top));
    // The dissociated extension shows its patch of greater version text.
    EXPECT_EQ(KeysOf(top), (std::vector<StdString>{u"dx 1.2 -> dx 1.2", u"ta 1.0 -> ta 1.0", u"tb 1.2 -> tb 1.2",
                                                   u"tc 1.0 -> tc 1.0"}));

    LibraryDTOPtrMap withExt;
    ASSERT_TRUE(LibManage::GetTopLibMapWithExtensions(withExt));
    // The four shown libraries plus ex and ey; ey is found through ex.
    EXPECT_EQ(withExt.size(), 6u);
    EXPECT_TRUE(withExt.count(u"ey 1.0"));

    LibraryDTOPtrMap all;
    // Attached extensions lead to the base at the end of their chain, so ey, attached to ex, maps
    // to ta 1.0. The family tc has no mark, so all its members map to the base.
    ASSERT_TRUE(LibManage::GetAllLibMap(all));
    EXPECT_EQ(KeysOf(all), (std::vector<StdString>{u"dx 1.0 -> dx 1.2", u"dx 1.10 -> dx 1.2", u"dx 1.2 -> dx 1.2",
                                                   u"ex 1.0 -> ta 1.0", u"ey 1.0 -> ta 1.0", u"ta 1.0 -> ta 1.0",
                                                   u"tb 1.0 -> tb 1.2", u"tb 1.1 -> tb 1.2", u"tb 1.2 -> tb 1.2",
                                                   u"tc 1.0 -> tc 1.0", u"tc 1.1 -> tc 1.0", u"tc 1.2 -> tc 1.0"}));
    LibraryDTOPtrMap viaService;
    ASSERT_TRUE(LibService::GetAllLibMap(viaService));
    EXPECT_EQ(KeysOf(viaService), KeysOf(all));
    LibraryDTOPtrMap shown;
    ASSERT_TRUE(LibService::GetLibraryMap(shown));
    EXPECT_EQ(KeysOf(shown), KeysOf(top));
    LibraryDTOPtr found;
    // Finds the exact version asked for, not the member shown for the family, which would be 1.2.
    EXPECT_TRUE(LibService::FindLibraryPtr(u"tb", u"1.1", found));
    EXPECT_EQ(found, Find(u"tb", u"1.1"));
    EXPECT_FALSE(LibService::FindLibraryPtr(u"tb", u"9", found));
}

TEST_F(LibManageRemoveTest, PatchInTheDissociatedListFailsTheTopMap) {
    AddBase(u"ok", u"1.0");
    Family(u"pp", {u"1.1"}, u"1.1");
    // Inserted by hand, since a patch belongs to its base's list and not among the waiting
    // extensions.
    Reg()->SyncInsertDissociateExtlib(Find(u"pp", u"1.1"));
    LibraryDTOPtrMap top;
    EXPECT_FALSE(LibManage::GetTopLibMap(top));
    // The failure does not empty the map: the entries for the valid families are still there, so
    // callers must look at the return value.
    EXPECT_EQ(KeysOf(top), (std::vector<StdString>{u"ok 1.0 -> ok 1.0", u"pp 1.1 -> pp 1.1"}));
}

TEST_F(LibManageRemoveTest, ResolveKeyMapPutsTheKnownKeys) {
    AddBase(u"rk", u"1.0");
    LibraryDTOPtrMap keys = {{u"rk 1.0", nullptr}, {u"missing 1.0", nullptr}}, out;
    // One missing key makes the result false, yet the known key is still resolved. The null values
    // passed in are not used; only the keys count.
    EXPECT_FALSE(LibManage::ResolveKeyMap(keys, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->second, Find(u"rk", u"1.0"));
}

TEST_F(LibManageRemoveTest, KeysBeforeReloadAreIdAndVersionWithoutBlank) {
    LibraryDTOPtr lib = AddBase(u"ab", u"1.0");
    EXPECT_FALSE(LibManage::IsKeyBeforeReload(lib));
    // The keys are remembered from the registry at this moment, so the library must be registered
    // first. For this one the key is ab1.0, whereas its registry key is ab 1.0.
    LibManage::RememberReloadKeys();
    EXPECT_TRUE(LibManage::IsKeyBeforeReload(lib));
    LibManage::ClearReloadKeys();
    EXPECT_FALSE(LibManage::IsKeyBeforeReload(lib));
}

}  // namespace
