// Patch and extension families in the registry: the in-use mark and the
// top member as patches join, refused patches, queued and immediate index
// merges, extensions that attach, wait or are refused, and the merges of
// suggestion words.
#include <atomic>
#include <thread>

#include "libraries/LibManageTestSupport.h"
#include "libraries/dao/LibDao.h"
#include "utils/HFile.h"
#include "utils/core/HLock.h"

namespace {

// Erases the front job until the list is empty, so the loop ends only because each erase shortens
// the list. A test that counts queued jobs calls it before it starts and again when it is done.
void ClearMergeJobs() {
    while (!LibDao::GetMergeIndexJobs().empty()) LibDao::EraseMergeIndexJob(0);
}

class LibManageFamilyTest : public LibManageTest {};

// Each case adds two patches to one base and checks the mark after each step. With the order 1.2,
// 1.1 the second patch joins the family but takes over neither the top nor the mark, so the result
// is the same as for 1.1, 1.2.
TEST_F(LibManageFamilyTest, PatchesInBothOrdersMakeTheGreaterVersionTopAndInUse) {
    struct Case {
        std::vector<const char16_t*> order;
        bool baseMarked;
    } cases[] = {{{u"1.1", u"1.2"}, true}, {{u"1.2", u"1.1"}, true}, {{u"1.1", u"1.2"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.order[0]) + (c.baseMarked ? " base marked" : " base unmarked"));
        // SetUp runs once for the whole test, so each case has to drop the families and the
        // recorded marks of the case before it. Otherwise the marks of the first case would still
        // be there in the unmarked one.
        ClearRegistry();
        std::filesystem::remove(LibTreeProperty::GetDtoPropertyFilePath());
        LibraryDTOPtr base = AddBase(u"fam", u"1.0");
        if (c.baseMarked) LibTreeProperty::GetInstance()->SetCurrentUsedPatchLib(base, true, false);
        WriteTree("<item libid=\"fam\" libversion=\"1.0\" />");
        // Kept for the unmarked case, which compares the whole file text and so notices a rewrite
        // of any kind.
        const std::string untouched = Tree();

        ASSERT_EQ(AddPatch(u"fam", c.order[0], u"1.0"), LibManage::kAddDone);
        EXPECT_TRUE(InUse(u"fam", c.order[0]));
        EXPECT_FALSE(InUse(u"fam", u"1.0"));
        // A base that has a patch is not deletable. The flag comes back when its last patch is
        // deleted.
        EXPECT_FALSE(base->IsLibDel());
        ASSERT_EQ(AddPatch(u"fam", c.order[1], u"1.0"), LibManage::kAddDone);

        EXPECT_EQ(base->GetTopLib()->GetLibKey(), StdString(u"fam 1.2"));
        EXPECT_TRUE(InUse(u"fam", u"1.2"));
        EXPECT_FALSE(InUse(u"fam", u"1.1"));
        // The patch list keeps the order in which the patches joined, not version order, so code
        // that wants the newest must compare versions and not take the last entry.
        EXPECT_EQ(KeysOf(Reg()->SyncGetPatchList(base)),
                  (std::vector<StdString>{MakeLibKey(u"fam", c.order[0]), MakeLibKey(u"fam", c.order[1])}));
        if (c.baseMarked) {
            // The tree item moves with the mark: version 1.0 is replaced by 1.2, and no item for
            // the base stays behind.
            EXPECT_NE(Tree().find("libid=\"fam\" libversion=\"1.2\""), std::string::npos) << Tree();
            EXPECT_EQ(Tree().find("libversion=\"1.0\""), std::string::npos) << Tree();
        } else {
            // No member was in use before, so the tree keeps its item.
            EXPECT_EQ(Tree(), untouched);
        }
    }
}

TEST_F(LibManageFamilyTest, ReloadKeepsTheRecordedChoiceForAFirstPatch) {
    LibraryDTOPtr base = AddBase(u"rel", u"1.0");
    // Two sections for the id: a choice was recorded before the reload.
    LibTreeProperty::GetInstance()->SetCurrentUsedPatchLib(base, true, false);
    // This record is never registered. It only leaves a second section for the id in the property
    // file, with its mark off, beside the section of 1.0 with its mark on.
    LibraryDTO old = Lib(u"rel", u"0.9", u"1");
    LibTreeProperty::GetInstance()->SetCurrentUsedPatchLib(std::make_shared<LibraryDTO>(old), false, false);
    // The flag must be on while the patch is added. Outside a reload a first patch takes the mark
    // from its base, as the test above shows; here 1.0 has to keep it.
    Config::GetInstance()->SetLibReloading(true);
    ASSERT_EQ(AddPatch(u"rel", u"1.1", u"1.0"), LibManage::kAddDone);
    Config::GetInstance()->SetLibReloading(false);
    EXPECT_TRUE(InUse(u"rel", u"1.0"));
    EXPECT_FALSE(InUse(u"rel", u"1.1"));
}

// The patch 1.1 is installed first so that one case can name a base that exists but is itself a
// patch. Being in the registry is not enough to serve as a base.
TEST_F(LibManageFamilyTest, PatchWithoutAcceptableBaseIsRefusedAndItsIndexDeleted) {
    AddBase(u"pb", u"1.0");
    ASSERT_EQ(AddPatch(u"pb", u"1.1", u"1.0"), LibManage::kAddDone);
    struct Case {
        const char16_t* baseVersion;
    } cases[] = {{u"1.1"} /* a patch */, {u"9.9"} /* not installed */};
    for (const Case& c : cases) {
        LibraryDTO patch = Lib(u"pb", u"1.5", u"1");
        patch.SetBaseLibVersion(c.baseVersion);
        std::string index = root / "resources/pb/1.5/resources/index/";
        // The folder really exists, so its absence after the refused add proves that the add
        // deleted it.
        std::filesystem::create_directories(index);
        patch.SetIndexPath(index);
        EXPECT_EQ(LibManage::AddPatchLib(patch), LibManage::kAddNoBase);
        EXPECT_FALSE(HFile::IsDirExist(index));
        EXPECT_FALSE(Find(u"pb", u"1.5"));
        EXPECT_TRUE(log.Contains("Verify patch library id=[pb], version=[1.5] failed!"));
    }
}

TEST_F(LibManageFamilyTest, PatchAddedWhileIndexingQueuesItsMerge) {
    // Jobs left in the list by an earlier test would break the count of exactly one below.
    ClearMergeJobs();
    AddBase(u"q", u"1.0");
    // While indexing is under way a merge is put in the job list instead of being run. The patch
    // itself is still registered at once.
    Config::GetInstance()->SetIndexing(true);
    LibraryDTO patch = Lib(u"q", u"1.1", u"1");
    patch.SetBaseLibVersion(u"1.0");
    // This is what makes the patch need a merge. The AddPatch helper leaves the field alone, so
    // patches added through it queue nothing.
    patch.SetIndexExistBeforeUnzip(false);
    EXPECT_EQ(LibManage::AddPatchLib(patch), LibManage::kAddDone);
    // Switched off before the first ASSERT, which could otherwise leave the test with the flag
    // still on.
    Config::GetInstance()->SetIndexing(false);
    EXPECT_TRUE(Find(u"q", u"1.1"));
    std::vector<tagThreadLibMergeIndex> jobs = LibDao::GetMergeIndexJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].m_strBaseLibId, StdString(u"q"));
    EXPECT_EQ(jobs[0].m_strBaseLibVersion, StdString(u"1.0"));
    EXPECT_EQ(jobs[0].m_strPatchLibId, StdString(u"q"));
    EXPECT_EQ(jobs[0].m_strPatchLibVersion, StdString(u"1.1"));
    ClearMergeJobs();
}

// Runs the add on a second thread while this one holds a search guard, to show two things: the
// merge does not start during a search, and a merge that fails leaves no trace of the patch.
TEST_F(LibManageFamilyTest, FailedImmediateMergeRegistersNothingAndWaitsForSearches) {
    LibraryDTOPtr base = AddBase(u"m", u"1.0");
    base->SetIndexPath(root / "resources/m/1.0/resources/index/");  // no index there
    LibraryDTO patch = Lib(u"m", u"1.1", u"1");
    patch.SetBaseLibVersion(u"1.0");
    patch.SetIndexExistBeforeUnzip(false);
    std::string index = root / "resources/m/1.1/resources/index/";
    std::filesystem::create_directories(index);
    patch.SetIndexPath(index);
    // One topic to take over from the base, whose index cannot be read.
    WriteAll(root / "resources/m/1.1/md5.xml",
             "<md5><item libId=\"m\" libVersion=\"1.0\" url=\"a.html\" id=\"t_a\"/></md5>");
    patch.SetMd5Path(root / "resources/m/1.1/md5.xml");

    // Both values are written by the adding thread and read by this one, hence atomic. The result
    // is stored before done, so whoever sees done also finds the result.
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    // Declared outside the block so that it can be joined after the search guard is gone. Joining
    // while the guard is held would wait forever, as the adder itself waits for the guard.
    std::thread adder;
    {
        // A search holds the index lock: the merge must wait for it.
        SearchIndexReadGuard search;
        adder = std::thread([&] {
            result = LibManage::AddPatchLib(patch);
            done = true;
        });
        // Until the merge stands at the lock, and still it waits.
        while (SearchIndexLock().WaitingWriters() == 0 && !done) std::this_thread::yield();
        // The loop also stops on done, so an add that returns without taking the lock fails here
        // instead of spinning forever.
        EXPECT_FALSE(done);
    }
    // The guard has been released, so the merge now gets the lock and fails on the unreadable base
    // index.
    adder.join();
    EXPECT_EQ(result, LibManage::kAddIncomplete);
    EXPECT_FALSE(HFile::IsDirExist(index));
    EXPECT_FALSE(Find(u"m", u"1.1"));
    EXPECT_TRUE(Reg()->SyncGetPatchList(base).empty());
    EXPECT_TRUE(log.Contains("Merge index [m 1.0], [m 1.1] fail"));
}

// Follows the target count of one extension through 0, 2, 1 and back to 0 as bases of its target
// id come and go. It is in the waiting list exactly when the test finds the count at 0.
TEST_F(LibManageFamilyTest, NoVersionExtensionWaitsAttachesAndCountsItsTargets) {
    // No library with the target id yet: registered, waiting, count 0.
    ASSERT_EQ(AddExt(u"nv", u"1.0", u"tgt", u""), LibManage::kAddDone);
    LibraryDTOPtr ext = Find(u"nv", u"1.0");
    EXPECT_EQ(ext->GetNoVersionTargetNum(), 0);
    EXPECT_EQ(KeysOf(Reg()->SyncGetDissociateExtlib()), (std::vector<StdString>{u"nv 1.0"}));
    // The no-version list is separate from the waiting list; an extension without target version
    // and without target starts in both.
    EXPECT_EQ(KeysOf(Reg()->SyncGetNoVersionExtlib()), (std::vector<StdString>{u"nv 1.0"}));

    // Two bases of the id arrive and take it.
    for (const char16_t* v : {u"1.0", u"2.0"}) {
        LibraryDTOPtr base = AddBase(u"tgt", v);
        // AddBase only registers the library. Attaching the waiting extensions is a step of its
        // own, and it has to follow the registration.
        LibManage::AttachWaitingExtensions(base->GetLibKey(), base);
        EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(base)), (std::vector<StdString>{u"nv 1.0"}));
    }
    EXPECT_EQ(ext->GetNoVersionTargetNum(), 2);
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());

    // One base goes: the other keeps the extension.
    ASSERT_TRUE(LibManage::DelLib(u"tgt", u"1.0", false));
    EXPECT_EQ(ext->GetNoVersionTargetNum(), 1);
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());
    EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(Find(u"tgt", u"2.0"))), (std::vector<StdString>{u"nv 1.0"}));
    // The last one goes: the extension waits again.
    ASSERT_TRUE(LibManage::DelLib(u"tgt", u"2.0", false));
    EXPECT_EQ(ext->GetNoVersionTargetNum(), 0);
    EXPECT_EQ(KeysOf(Reg()->SyncGetDissociateExtlib()), (std::vector<StdString>{u"nv 1.0"}));
}

TEST_F(LibManageFamilyTest, NoVersionExtensionAttachesToInstalledLibrariesOfItsTargetId) {
    AddBase(u"t2", u"1.0");
    AddBase(u"t2", u"2.0");
    AddBase(u"other", u"1.0");
    // This patch shares the target id, so matching by id alone would give a count of 3 instead of
    // 2.
    ASSERT_EQ(AddPatch(u"t2", u"1.1", u"1.0"), LibManage::kAddDone);
    ASSERT_EQ(AddExt(u"nv2", u"1.0", u"t2", u""), LibManage::kAddDone);
    LibraryDTOPtr ext = Find(u"nv2", u"1.0");
    // Patches never take an extension.
    EXPECT_EQ(ext->GetNoVersionTargetNum(), 2);
    EXPECT_TRUE(Reg()->SyncGetExtList(Find(u"t2", u"1.1")).empty());
    EXPECT_TRUE(Reg()->SyncGetExtList(Find(u"other", u"1.0")).empty());
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());
}

TEST_F(LibManageFamilyTest, VersionedExtensionAttachesNowOrWhenItsTargetArrives) {
    LibraryDTOPtr base = AddBase(u"vb", u"1.0");
    ASSERT_EQ(AddExt(u"ve", u"1.0", u"vb", u"1.0"), LibManage::kAddDone);
    EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(base)), (std::vector<StdString>{u"ve 1.0"}));

    // Version 1.0 of the target id is installed, but a versioned extension needs the exact
    // version, so it waits for 2.0.
    ASSERT_EQ(AddExt(u"late", u"1.0", u"vb", u"2.0"), LibManage::kAddDone);
    EXPECT_EQ(KeysOf(Reg()->SyncGetDissociateExtlib()), (std::vector<StdString>{u"late 1.0"}));
    LibraryDTOPtr second = AddBase(u"vb", u"2.0");
    LibManage::AttachWaitingExtensions(second->GetLibKey(), second);
    EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(second)), (std::vector<StdString>{u"late 1.0"}));
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());

    // An extension of an extension joins the first one's list; the base's
    // family reaches both.
    ASSERT_EQ(AddExt(u"ee", u"1.0", u"ve", u"1.0"), LibManage::kAddDone);
    EXPECT_EQ(KeysOf(Reg()->SyncGetExtList(Find(u"ve", u"1.0"))), (std::vector<StdString>{u"ee 1.0"}));
    std::set<LibraryDTOPtr> all = LibDao::GetAllExtLibs(base);
    // The two are ve, attached directly, and ee, reached through ve. The extension late belongs to
    // vb 2.0 and is not counted.
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.count(Find(u"ee", u"1.0")));
}

TEST_F(LibManageFamilyTest, ExtensionsThatCannotAttach) {
    // Its own target: registered, attached to nothing.
    EXPECT_EQ(AddExt(u"self", u"1.0", u"self", u"1.0"), LibManage::kAddNotAttached);
    EXPECT_TRUE(Find(u"self", u"1.0"));
    EXPECT_TRUE(Reg()->SyncGetExtList(Find(u"self", u"1.0")).empty());
    EXPECT_TRUE(log.Contains("Extend library [self 1.0] is the same with target."));
    // No target: removed again.
    EXPECT_EQ(AddExt(u"none", u"1.0", u"", u"1.0"), LibManage::kAddNotAttached);
    EXPECT_FALSE(Find(u"none", u"1.0"));
    EXPECT_TRUE(log.Contains("Extend library [none 1.0] has no target."));
    EXPECT_TRUE(Reg()->SyncGetDissociateExtlib().empty());
}

TEST_F(LibManageFamilyTest, GetNewestPatchFoldsOverMatchingPatches) {
    AddBase(u"n", u"1.0");
    // The greatest version is added in the middle, so picking the first or the last patch of the
    // list would fail.
    for (const char16_t* v : {u"1.1", u"1.3", u"1.2"}) ASSERT_EQ(AddPatch(u"n", v, u"1.0"), LibManage::kAddDone);
    LibraryDTOPtr base = Find(u"n", u"1.0");
    EXPECT_EQ(LibManage::GetNewestPatch(Reg()->SyncGetPatchList(base))->GetLibKey(), StdString(u"n 1.3"));
    // A library that is no patch of the family is passed over.
    std::vector<LibraryDTOPtr> mixed = {Find(u"n", u"1.1"), base, Find(u"n", u"1.2")};
    EXPECT_EQ(LibManage::GetNewestPatch(mixed)->GetLibKey(), StdString(u"n 1.2"));
    // An empty list gives a null pointer, so callers must check before they use the result.
    EXPECT_FALSE(LibManage::GetNewestPatch({}));
    // The second record is another object with another type but the same id and version, and it
    // still counts as the same library.
    EXPECT_TRUE(LibManage::IsSameLib(base, std::make_shared<LibraryDTO>(Lib(u"n", u"1.0", u"2"))));
    EXPECT_FALSE(LibManage::IsSameLib(base, nullptr));
}

tagSearchSuggestWordTimesPair Word(const char16_t* cls, const char16_t* word, int times) {
    tagSearchSuggestWordTimesPair w;
    w.strClassify = cls;
    w.strWord = word;
    w.nTimes = times;
    return w;
}

// Flattens each entry to class/word/count, so one comparison covers the fields and the order.
// Plain words have an empty class and start with a slash, as in /b/3.
std::vector<std::string> Words(const std::vector<tagSearchSuggestWordTimesPair>& words) {
    std::vector<std::string> out;
    for (const auto& w : words)
        out.push_back(WideToUtf8(w.strClassify) + "/" + WideToUtf8(w.strWord) + "/" + std::to_string(w.nTimes));
    return out;
}

TEST(LibManageSuggestWordsTest, PlainWordsAddUpAndSortByCountThenWord) {
    std::vector<tagSearchSuggestWordTimesPair> into = {Word(u"", u"a", 1), Word(u"", u"b", 1)};
    // The count of b becomes 1 + 2 = 3, which moves it ahead of a with 1.
    LibManage::MergePlainSuggestWords({Word(u"", u"b", 2)}, into);
    EXPECT_EQ(Words(into), (std::vector<std::string>{"/b/3", "/a/1"}));

    into = {Word(u"", u"z", 2), Word(u"", u"m", 5)};
    // Adding z with 0 leaves it at 2. The three words with count 2 then follow m in word order: a,
    // c, z.
    LibManage::MergePlainSuggestWords({Word(u"", u"c", 2), Word(u"", u"a", 2), Word(u"", u"z", 0)}, into);
    EXPECT_EQ(Words(into), (std::vector<std::string>{"/m/5", "/a/2", "/c/2", "/z/2"}));
}

TEST(LibManageSuggestWordsTest, ClassifiedWordsAppendNewPairsAndSortByClassDescendingThenWord) {
    std::vector<tagSearchSuggestWordTimesPair> into = {Word(u"a", u"x", 1), Word(u"b", u"y", 1)};
    // The pair (a, x) exists, so its 9 is ignored, unlike in the plain merge, which adds. The word
    // x under class c is a different pair and is appended. Counts play no part in the order: a/w
    // comes before a/x by word.
    LibManage::MergeClassifiedSuggestWords({Word(u"a", u"x", 9), Word(u"a", u"w", 2), Word(u"c", u"x", 3)}, into);
    // An existing (class, word) keeps its count.
    EXPECT_EQ(Words(into), (std::vector<std::string>{"c/x/3", "b/y/1", "a/w/2", "a/x/1"}));
}

}  // namespace
