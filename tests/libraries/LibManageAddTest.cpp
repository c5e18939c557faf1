// Adding packages made by kpgbuild: the result codes with their log lines
// and what each leaves behind, packages already installed, the disk-space
// check, the visibility of a new library and the navigation merges of its
// family.
#include <filesystem>
#include <mutex>

#include "libraries/LibManageTestSupport.h"
#include "libraries/dao/ControlledWord.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dao/ServerLibList.h"
#include "utils/HFile.h"

namespace {

// The free-space probe is a plain function and cannot capture a test's root folder, so the folder
// reaches it through this variable. Set it before installing the probe.
std::string g_noSpaceBelow;

// No space under the installation folder, plenty elsewhere.
uint64_t ProbeNoSpaceUnderRoot(const std::string& path) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. With "/tmp/a" as the prefix, "/tmp/a/resources" gets 0 bytes and "/var" gets 2^40, one
    // tebibyte.
    return path.rfind(g_noSpaceBelow, 0) == 0 ? 0 : (uint64_t(1) << 40);
}

// Each test builds its packages under root, installs them through Add, and then looks at the
// registry, the captured log and the files on disk. The ids handed back by the latest Add stay in
// addedId and addedVersion.
class LibManageAddTest : public LibManageTest {
protected:
    void TearDown() override {
        // The probe is static state that outlives the test. Left in place, it would keep answering
        // for the tests that follow.
        HFile::SetFreeBytesProbe(nullptr);
        LibManageTest::TearDown();
    }

    // root/libs/<name>.kpg with the fixture's index.
    std::string Package(const std::string& name, const std::string& id, const std::string& version,
                        std::vector<std::string> extra = {}) {
        std::string out = root / ("libs/" + name + ".kpg");
        // A failed build is recorded but does not stop the test, as the helper has to return a
        // path. The name in the message tells which package it was.
        EXPECT_EQ(kpg.BuildIndexed(out, id, version, extra), 0) << name;
        return out;
    }
    // An extension with one topic of its own.
    std::string ExtPackage(const std::string& name, const std::string& id, std::vector<std::string> extra) {
        // The navigation file is named after the package, so several extensions in one test do not
        // overwrite each other. The topic text carries the library id: for "vext" it reads "Topic
        // of vext", which is what the merge tests search for in the base's navigation.
        std::string navi = root / (name + "-navi.xml");
        WriteAll(navi, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><topics><topic id=\"x_" + id +
                           "\" url=\"index.html\" txt=\"Topic of " + id + "\" libId=\"" + id +
                           "\" libVersion=\"1.0\"/></topics>");
        extra.insert(extra.end(), {"--type", "2", "--navi", navi});
        return Package(name, id, "1.0", extra);
    }
    // The outputs are emptied first, so whatever they hold afterwards comes from this call and not
    // from an earlier add. The check for an empty id after a refusal depends on that.
    int Add(const std::string& path, bool setVisibility = true) {
        addedId.Clear();
        addedVersion.Clear();
        return LibManage::AddLib(path, setVisibility, nullptr, nullptr, false, addedId, addedVersion);
    }
    // A library that is not installed yields a placeholder text instead of a crash. A search for a
    // topic then fails with a readable message, but a check that a topic is absent would pass, so
    // pair such a check with one for text that must be there.
    static std::string NaviOf(const StdString& id, const StdString& version) {
        LibraryDTOPtr lib = Find(id, version);
        return lib ? ReadAll(lib->GetNaviPath()) : std::string("(not installed)");
    }

    KpgFixture kpg;
    StdString addedId, addedVersion;
};

// All the packages are built while the table is initialised, before the first add. Each row
// expects its own result code and log line, and the key that must not show up in the registry.
TEST_F(LibManageAddTest, RefusalsLogTheirLineAndRegisterNothing) {
    std::string garbage = root / "libs/garbage.kpg";
    std::filesystem::create_directories(root / "libs");
    WriteAll(garbage, "not a zip file");
    struct Case {
        std::string path;
        int code;
        std::string logLine;
        const char16_t* key;
    } cases[] = {
        {garbage, LibManage::kAddUnreadable, "Init library attributes failed. Path=[" + garbage + "]", nullptr},
        {Package("nolang", "nolang", "1.0", {"--field", "language="}), LibManage::kAddIncomplete,
         "Library verify failed. Path=[" + (root / "libs/nolang.kpg") + "]", u"nolang 1.0"},
        {Package("orphan", "orphan", "1.1", {"--type", "1", "--base-version", "1.0"}), LibManage::kAddNoBase,
         "Verify patch library id=[orphan], version=[1.1] failed!", u"orphan 1.1"},
        {Package("typethree", "typethree", "1.0", {"--field", "libType=3"}), LibManage::kAddBadType,
         "Library [typethree 1.0] type error.", u"typethree 1.0"},
        {Package("newer", "newer", "1.0", {"--field", "upgradeVersion=V999R001C00"}), LibManage::kAddBadVersion,
         "The version of library '" + (root / "libs/newer.kpg") + "' is wrong", u"newer 1.0"},
        {Package("notarget", "notarget", "1.0", {"--type", "2"}), LibManage::kAddNotAttached,
         "Extend library [notarget 1.0] has no target.", u"notarget 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Add(c.path), c.code);
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        // The unreadable file yields no id or version, so its row has no key to look up.
        if (c.key) {
            EXPECT_FALSE(Reg()->SyncGetLibraryDtoPtrByKey(c.key));
        }
    }
    // The lookups in the loop cover only the expected keys; an empty map also rules out an entry
    // under some other key.
    EXPECT_TRUE(Reg()->SyncGetLibraryMap().empty());
    EXPECT_FALSE(log.Contains("Add library success"));
    // The orphan patch's unpacked index is gone.
    EXPECT_FALSE(HFile::IsDirExist(root / "resources/orphan/1.1/resources/index"));
}

// Built without a type option, the package comes out as type 0, a base. It must therefore also
// appear in the base map, whose keys are the id, a space and the version.
TEST_F(LibManageAddTest, BaseIsRegisteredVisibleAndLogged) {
    std::string path = Package("base", "base", "1.0");
    ASSERT_EQ(Add(path), LibManage::kAddDone);
    EXPECT_EQ(addedId, StdString(u"base"));
    EXPECT_EQ(addedVersion, StdString(u"1.0"));
    LibraryDTOPtr lib = Find(u"base", u"1.0");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(lib->IsVisible());
    EXPECT_TRUE(Reg()->SyncGetBaseLibMap().count(u"base 1.0"));
    EXPECT_TRUE(log.Contains("Add library success: id=[base], version=[1.0], type=[0]"));
}

// Three refusals share one code but differ in their traces: the same path fills in the installed
// id and version, another file with the same key leaves them empty, and a key held by a help
// library is refused although the normal registry lacks it.
TEST_F(LibManageAddTest, InstalledPackagesAndKeysAreRefusedWithFive) {
    std::string path = Package("first", "dup", "1.0");
    ASSERT_EQ(Add(path), LibManage::kAddDone);
    // The same file again names the installed library.
    EXPECT_EQ(Add(path), LibManage::kAddInstalled);
    EXPECT_EQ(addedId, StdString(u"dup"));
    EXPECT_EQ(addedVersion, StdString(u"1.0"));
    // Another file with the installed key: the package reader refuses it.
    std::string other = Package("second", "dup", "1.0");
    EXPECT_EQ(Add(other), LibManage::kAddInstalled);
    EXPECT_TRUE(addedId.IsEmpty());
    EXPECT_TRUE(log.Contains("library '" + other + "' is already exist"));
    EXPECT_EQ(Reg()->SyncGetLibraryMap().size(), 1u);

    // The key of a help library.
    LibraryDTOPtr help = std::make_shared<LibraryDTO>(Lib(u"helplib", u"1.0", u"0"));
    ASSERT_TRUE(LibraryHelpDTO::GetInstance()->SyncInsertLibrary(help));
    EXPECT_EQ(Add(Package("help", "helplib", "1.0")), LibManage::kAddInstalled);
    EXPECT_TRUE(log.Contains("Library [helplib 1.0] already exist."));
    EXPECT_FALSE(Find(u"helplib", u"1.0"));
    // The help registry is a singleton, so the entry would otherwise still be there for later
    // tests.
    LibraryHelpDTO::GetInstance()->SyncClearAll();
}

TEST_F(LibManageAddTest, DiskSpaceIsCheckedUnlessReadOnly) {
    std::string path = Package("space", "space", "1.0");
    g_noSpaceBelow = root.Path();
    HFile::SetFreeBytesProbe(&ProbeNoSpaceUnderRoot);
    EXPECT_EQ(Add(path), LibManage::kAddNoDiskSpace);
    EXPECT_FALSE(Find(u"space", u"1.0"));
    // Read-only mode unpacks elsewhere and skips the check.
    Config::GetInstance()->GetSysParam().SetReadOnly(true);
    // The probe still reports no space here, so success proves that the check was skipped. It also
    // shows that the refused attempt did not leave the package counted as installed.
    EXPECT_EQ(Add(path), LibManage::kAddDone);
    EXPECT_TRUE(Find(u"space", u"1.0"));
}

TEST_F(LibManageAddTest, ExtensionIsHiddenUnderTheSetVisibilityFlagUntilVisibilityIsApplied) {
    ASSERT_EQ(Add(ExtPackage("waiting", "waiting", {"--target", "absent:1.0"})), LibManage::kAddDone);
    LibraryDTOPtr ext = Find(u"waiting", u"1.0");
    ASSERT_TRUE(ext);
    EXPECT_FALSE(ext->IsVisible());
    // The target "absent:1.0" is not installed, so the extension is accepted but kept in the list
    // of those without a base.
    EXPECT_EQ(KeysOf(Reg()->SyncGetDissociateExtlib()), (std::vector<StdString>{u"waiting 1.0"}));
    // Without a visibility file every shown library becomes visible.
    LibManage::RefreshLibVisible();
    EXPECT_TRUE(ext->IsVisible());
    // One line for the library, with id, version and visibility flag separated by tabs.
    EXPECT_EQ(ReadAll(root / "appearance/LibVisible.ini"), "waiting\t1.0\t1\n");
}

// The extension names only vbase 1.0 as its target, yet its topic must also reach the navigation
// of patch 1.1, which was installed before it.
TEST_F(LibManageAddTest, VersionedExtensionIsMergedIntoItsBaseAndTheBasePatches) {
    ASSERT_EQ(Add(Package("vbase", "vbase", "1.0")), LibManage::kAddDone);
    ASSERT_EQ(Add(Package("vpatch", "vbase", "1.1", {"--type", "1", "--base-version", "1.0"})), LibManage::kAddDone);
    ASSERT_EQ(
        Add(ExtPackage("vext", "vext", {"--target", "vbase:1.0", "--target-topic", "t_index_html", "--position", "2"})),
        LibManage::kAddDone);
    EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(Find(u"vbase", u"1.0"))), (std::vector<StdString>{u"vext 1.0"}));
    EXPECT_NE(NaviOf(u"vbase", u"1.0").find("Topic of vext"), std::string::npos) << NaviOf(u"vbase", u"1.0");
    EXPECT_NE(NaviOf(u"vbase", u"1.1").find("Topic of vext"), std::string::npos) << NaviOf(u"vbase", u"1.1");
    // Shown: the base's top patch; the extension is hidden under the flag.
    EXPECT_TRUE(Find(u"vbase", u"1.1")->IsVisible());
    EXPECT_FALSE(Find(u"vext", u"1.0")->IsVisible());
    // Deleting the extension brings both navigations back without it.
    ASSERT_TRUE(LibManage::DelLib(u"vext", u"1.0", true));
    EXPECT_EQ(NaviOf(u"vbase", u"1.0").find("Topic of vext"), std::string::npos) << NaviOf(u"vbase", u"1.0");
    EXPECT_EQ(NaviOf(u"vbase", u"1.1").find("Topic of vext"), std::string::npos) << NaviOf(u"vbase", u"1.1");
    // The two absence checks above would also hold for an emptied file or a library that is gone.
    // Finding the base's own topic shows that its navigation survived the removal.
    EXPECT_NE(NaviOf(u"vbase", u"1.0").find("Home"), std::string::npos);
}

// The extension asks for later:1.0 but is built with the no-version option, so the arrival of
// later 2.0 is enough. Its target count goes from 0 to 1 and it leaves the waiting list.
TEST_F(LibManageAddTest, WaitingNoVersionExtensionJoinsABaseAddedLater) {
    ASSERT_EQ(
        Add(ExtPackage("nvext", "nvext",
                       {"--target", "later:1.0", "--no-version", "--target-topic", "t_index_html", "--position", "2"})),
        LibManage::kAddDone);
    EXPECT_EQ(Find(u"nvext", u"1.0")->GetNoVersionTargetNum(), 0);
    ASSERT_EQ(Add(Package("later", "later", "2.0")), LibManage::kAddDone);
    EXPECT_EQ(Find(u"nvext", u"1.0")->GetNoVersionTargetNum(), 1);
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());
    EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(Find(u"later", u"2.0"))), (std::vector<StdString>{u"nvext 1.0"}));
    EXPECT_NE(NaviOf(u"later", u"2.0").find("Topic of nvext"), std::string::npos) << NaviOf(u"later", u"2.0");
}

TEST_F(LibManageAddTest, OpenedPackageReadsOnlyItsData) {
    std::string path = Package("opened", "opened", "1.0");
    // Called directly because Add always passes false for the fifth argument. Registration,
    // visibility and the log line must match those of an ordinary add.
    EXPECT_EQ(LibManage::AddLib(path, true, nullptr, nullptr, true, addedId, addedVersion), LibManage::kAddDone);
    LibraryDTOPtr lib = Find(u"opened", u"1.0");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(lib->IsVisible());
    EXPECT_TRUE(log.Contains("Add library success: id=[opened], version=[1.0], type=[0]"));
}

TEST_F(LibManageAddTest, OnlyANewerControlledWordVersionReplacesTheWordFileAlsoAfterARestart) {
    // A restart of the process as far as the word set goes.
    struct FreshWords {
        // The word set is a singleton, so it is dropped on entry to lose words loaded by earlier
        // tests. The destructor drops it again, even when a failed assertion leaves the test
        // early.
        FreshWords() { Singleton<ControlledWord>::Destroy(); }
        ~FreshWords() { Singleton<ControlledWord>::Destroy(); }
    } fresh;
    // Each call uses a new library id, so the install itself succeeds every time and only the word
    // version decides whether the word file changes.
    auto addWithWords = [&](const std::string& id, const std::string& version, const std::string& words) {
        const std::string file = root / (id + "-words.txt");
        WriteAll(file, words);
        return Add(
            Package(id, id, "1.0",
                    {"--field", "controlledWordVersion=" + version, "--add", "resources/controlledword.txt=" + file}));
    };
    ControlledWord* cw = ControlledWord::GetInstance();
    const std::string wordFile = root / "resources/controlledword.txt";
    // Fetches the instance on each call instead of using cw, so it stays valid after the set has
    // been destroyed and created again.
    auto loaded = [&] {
        std::string out;
        for (const auto& w : ControlledWord::GetInstance()->GetWordMap())
            out += WideToUtf8(w.first) + "=" + WideToUtf8(w.second) + ";";
        return out;
    };

    ASSERT_EQ(addWithWords("cw_a", "v2", "a=1\n"), LibManage::kAddDone);
    EXPECT_EQ(ReadAll(wordFile), "a=1\n");
    EXPECT_EQ(cw->GetVersion(), u"v2");
    EXPECT_EQ(loaded(), "a=1;");

    // The same version, and an older one, leave the file.
    ASSERT_EQ(addWithWords("cw_b", "v2", "b=2\n"), LibManage::kAddDone);
    ASSERT_EQ(addWithWords("cw_c", "v1", "c=3\n"), LibManage::kAddDone);
    EXPECT_EQ(ReadAll(wordFile), "a=1\n");
    EXPECT_EQ(loaded(), "a=1;");

    // After a restart the file still knows its version.
    Singleton<ControlledWord>::Destroy();
    // The old pointer dangles once the singleton is destroyed, so it has to be fetched again.
    cw = ControlledWord::GetInstance();
    EXPECT_EQ(cw->GetVersion(), u"v2");
    ASSERT_EQ(addWithWords("cw_d", "v1", "d=4\n"), LibManage::kAddDone);
    EXPECT_EQ(ReadAll(wordFile), "a=1\n");

    // A newer one replaces it, and the loaded words with it.
    ASSERT_EQ(addWithWords("cw_e", "v3", "e=5\n"), LibManage::kAddDone);
    EXPECT_EQ(ReadAll(wordFile), "e=5\n");
    EXPECT_EQ(ReadAll(root / "resources/controlledword.version"), "v3");
    // Only the new word is left: the loaded set is replaced, not merged with a=1.
    EXPECT_EQ(loaded(), "e=5;");
}

TEST_F(LibManageAddTest, AnInstalledLibraryLeavesTheServerList) {
    struct FreshList {
        FreshList() { Singleton<ServerLibList>::Destroy(); }
        ~FreshList() { Singleton<ServerLibList>::Destroy(); }
    } fresh;
    std::filesystem::create_directories(root / "userdata");
    WriteAll(ServerLibList::GetFilePath(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><liblist><item libid=\"srv\" libversion=\"1.0\"/>"
             "<item libid=\"other\" libversion=\"1.0\"/></liblist>");
    // Loaded only after the file is written and the old instance dropped, so the list holds
    // exactly these two entries.
    ServerLibList::GetInstance()->Load();
    ASSERT_EQ(Add(Package("srv", "srv", "1.0")), LibManage::kAddDone);
    ServerLibItemMap left;
    ServerLibList::GetInstance()->GetAllEntries(left);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(u"other 1.0"), 1u);
    // The removal must reach the file as well as memory. The quotes in the search make it match
    // the whole attribute value.
    EXPECT_EQ(ReadAll(ServerLibList::GetFilePath()).find("\"srv\""), std::string::npos);
}

}  // namespace
