/*
 * Checks LibraryDataDTO, the one registry of libraries in the process, which maps a key such as "a
 * 1" to a shared pointer. Patch and extension lists in a library hold keys and not pointers, so
 * they are resolved against the map when read, and a key may outlive its library. The tests follow
 * that through lookup, erasing, sorting by priority, queries and download states, and read the log
 * for refused calls. Search types come last and in a process of their own, because clearing the
 * registry also empties a table that is built once.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "LibraryTestSupport.h"
#include "utils/core/StringConvert.h"

using LibraryDataDTOTest = RegistryTest;

TEST_F(LibraryDataDTOTest, LooksUpByKeyObjectAndHelpFallback) {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    LibraryDTO first = MakeLib(u"a", u"1", u"0");
    first.SetLibName(u"first");
    ASSERT_TRUE(reg->SyncInsertLibrary(first));
    LibraryDTO second = MakeLib(u"a", u"1", u"0");
    second.SetLibName(u"second");
    // Both objects have the key "a 1". The second insert is refused and does not overwrite, as the
    // name read below shows.
    EXPECT_FALSE(reg->SyncInsertLibrary(second));
    LibraryDTOPtr a = reg->GetLibrary(u"a", u"1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetLibName(), u"first");
    // The registry keeps its own copy.
    EXPECT_NE(a.get(), &first);
    // Given an object, the registry goes by its key, so the refused second still finds the stored
    // library.
    EXPECT_EQ(reg->SyncGetLibraryDtoPtr(second), a);
    EXPECT_EQ(reg->SyncGetLibraryDtoPtr(a.get()), a);
    // Given a pointer, it goes by address: first has a registered key but is not the registered
    // object, so nothing is found.
    EXPECT_FALSE(reg->SyncGetLibraryDtoPtr(&first));
    // The cast picks the pointer overload, as a bare nullptr would not say which one is meant. The
    // call returns an empty pointer and logs an error.
    EXPECT_FALSE(reg->SyncGetLibraryDtoPtr(static_cast<const LibraryDTO*>(nullptr)));

    auto help = std::make_shared<LibraryDTO>(MakeLib(u"help", u"1", u"0"));
    ASSERT_TRUE(LibraryHelpDTO::GetInstance()->SyncInsertLibrary(help));
    // GetLibrary and GetLibraryByKey go on to the help registry when the map has no such key, and
    // return the very object inserted there.
    EXPECT_EQ(reg->GetLibrary(u"help", u"1"), help);
    EXPECT_EQ(reg->GetLibraryByKey(u"help 1"), help);
    EXPECT_FALSE(reg->SyncGetLibraryDtoPtr(StdString(u"help 1")));  // the map itself has no help libraries
    EXPECT_FALSE(reg->GetLibrary(u"none", u"1"));

    std::string log = LogText();
    EXPECT_NE(log.find("[Error] [src/libraries/dto/LibraryDataDTO]"), std::string::npos);
    EXPECT_NE(log.find("LibraryDataDTO::SyncGetLibraryDtoPtr() do not accept LibraryDTO* with NULL value."),
              std::string::npos);
    EXPECT_NE(log.find("do not found lib at library map: key=[help 1]"), std::string::npos);
}

TEST_F(LibraryDataDTOTest, ErasedLibraryStaysValidForItsHolder) {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    LibraryDTOPtr a = Add(u"a", u"1", u"0");
    ASSERT_TRUE(reg->SyncInsertBaseLib(a));
    reg->SyncInsertDissociateExtlib(a);
    // The snapshot is a map of its own with shared pointers, so erasing and clearing the registry
    // neither removes its entries nor frees the libraries.
    LibraryDTOPtrMap snapshot = reg->SyncGetLibraryMap();
    ASSERT_TRUE(reg->SyncEraseLibrary(*a));
    reg->SyncClearAll();
    // Held pointers and snapshots still address live objects.
    EXPECT_EQ(a->GetLibKey(), u"a 1");
    EXPECT_EQ(snapshot.at(u"a 1")->GetLibType(), u"0");
    EXPECT_FALSE(reg->GetLibrary(u"a", u"1"));
}

TEST_F(LibraryDataDTOTest, PatchAndExtensionKeyLists) {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    LibraryDTOPtr base = Add(u"a", u"1", u"0");
    LibraryDTOPtr p1 = Add(u"a", u"2", u"1");
    LibraryDTOPtr p2 = Add(u"a", u"3", u"1");
    // Never inserted into the registry, so its key "a 9" cannot be resolved and linking it must
    // fail without changing the list of the base.
    auto loose = std::make_shared<LibraryDTO>(MakeLib(u"a", u"9", u"1"));

    EXPECT_FALSE(reg->SyncInsertPatchListlib(base, loose));
    EXPECT_TRUE(base->GetPatchList().empty());
    EXPECT_FALSE(reg->SyncInsertPatchListlib(nullptr, p1));
    EXPECT_TRUE(reg->SyncInsertPatchListlib(base, p1));
    // Inserting the same patch again reports success but adds no second key, so the list below
    // holds "a 2" once.
    EXPECT_TRUE(reg->SyncInsertPatchListlib(base, p1));
    EXPECT_TRUE(reg->SyncInsertPatchListlib(base, p2));
    EXPECT_EQ(base->GetPatchList(), (std::vector<StdString>{u"a 2", u"a 3"}));

    // A key whose library was erased is skipped and logged.
    ASSERT_TRUE(reg->SyncEraseLibrary(*p1));
    EXPECT_EQ(KeysOf(reg->SyncGetPatchList(base)), std::vector<StdString>{u"a 3"});
    EXPECT_TRUE(reg->SyncGetPatchList(nullptr).empty());

    EXPECT_FALSE(reg->SyncErasePatchListlib(base, loose));
    // Works although p1 is no longer registered: its key is still in the list, and p1 itself is
    // kept alive by the pointer held here.
    EXPECT_TRUE(reg->SyncErasePatchListlib(base, p1));
    EXPECT_EQ(base->GetPatchList(), std::vector<StdString>{u"a 3"});
    reg->SyncClearPatchListlib(base);
    EXPECT_TRUE(base->GetPatchList().empty());
    reg->SyncClearPatchListlib(nullptr);

    LibraryDTOPtr ext = Add(u"e", u"1", u"2");
    EXPECT_TRUE(reg->SyncInsertExtListlib(base, ext));
    EXPECT_TRUE(reg->SyncInsertExtListlib(base, ext));
    EXPECT_EQ(KeysOf(reg->SyncGetExtList(base)), std::vector<StdString>{u"e 1"});
    EXPECT_TRUE(reg->SyncEraseExtListlib(base, ext));
    // Unlike a repeated insert, a repeated erase reports failure, and it leaves the message about
    // the parent's list that is checked below.
    EXPECT_FALSE(reg->SyncEraseExtListlib(base, ext));

    std::string log = LogText();
    EXPECT_NE(log.find("LibraryDataDTO::SyncInsertPatchListlib() do not found lib at library map: key=[a 9]"),
              std::string::npos);
    EXPECT_NE(log.find("LibraryDataDTO::SyncGetPatchList() do not found lib at library map: key=[a 2]"),
              std::string::npos);
    EXPECT_NE(log.find("[Warning] [src/libraries/dto/LibraryDataDTO]"), std::string::npos);
    EXPECT_NE(log.find("dtoExt do not exist in parent's m_vtExtList"), std::string::npos);
}

TEST_F(LibraryDataDTOTest, ExtensionsSortByTargetPriorityRecursively) {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    LibraryDTOPtr base = Add(u"b", u"1", u"0");
    // Priorities are text but sort as numbers: 2 comes before 10, which a comparison of text would
    // reverse.
    const char16_t* priorities[] = {u"10", u"2", u"", u"x"};
    const char16_t* ids[] = {u"e10", u"e2", u"eEmpty", u"eText"};
    for (int i = 0; i < 4; ++i) {
        LibraryDTO ext = MakeLib(ids[i], u"1", u"2");
        // Set before the insert, because the registry stores a copy and later changes to ext would
        // not reach it.
        ext.SetTargetPriority(priorities[i]);
        ASSERT_TRUE(reg->SyncInsertLibrary(ext));
    }
    base->SetExtList({u"e10 1", u"e2 1", u"eEmpty 1", u"gone 1", u"eText 1"});
    // An extension of an extension gets its own list sorted too.
    LibraryDTOPtr e2 = reg->GetLibrary(u"e2", u"1");
    // The list names e2 itself, so a sort that followed extensions without noticing repeats would
    // not end.
    e2->SetExtList({u"e10 1", u"e2 1"});  // also leads back to itself
    // The values in list order are 10, 2, 0, 0, 0. The three zeros move to the front in their old
    // order, then 2, then 10.
    reg->SortExtListByPriority(base);
    // Empty text, no number and an unknown library count as 0; ties keep
    // their order.
    EXPECT_EQ(base->GetExtList(), (std::vector<StdString>{u"eEmpty 1", u"gone 1", u"eText 1", u"e2 1", u"e10 1"}));
    EXPECT_EQ(e2->GetExtList(), (std::vector<StdString>{u"e2 1", u"e10 1"}));
}

TEST_F(LibraryDataDTOTest, QueriesOverTheLibraryMap) {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    // Two libraries share one path on purpose: the search by path must choose one of them, while
    // the total size counts both, 10 + 5 = 15.
    LibraryDTO x = MakeLib(u"a", u"1", u"0", "/same.kpg");
    x.SetLibSize(10);
    LibraryDTO y = MakeLib(u"b", u"1", u"0", "/same.kpg");
    y.SetLibSize(5);
    tagCommandDTO cmd;
    cmd.cmdName = u"LST";
    y.SetCommandList({cmd});
    // This mark is set apart from the command list; the flags below are true only for the
    // commands, since no alarms were given.
    y.SetCommandAndAlarmExist(true);
    reg->SyncInsertLibrary(x);
    reg->SyncInsertLibrary(y);
    LibraryDTO found;
    EXPECT_TRUE(reg->FindLibraryByPath("/same.kpg", found));
    EXPECT_EQ(found.GetLibKey(), u"b 1");  // the greater key wins
    EXPECT_FALSE(reg->FindLibraryByPath("/other.kpg", found));
    EXPECT_EQ(reg->GetTotalLibSize(), 15u);

    // Both start as true, so the false values below must have been written by the calls, also when
    // the library is unknown.
    bool hasCmd = true, hasAlarm = true;
    EXPECT_TRUE(reg->GetLibCommandAlarmFlags(u"b", u"1", hasCmd, hasAlarm));
    EXPECT_TRUE(hasCmd);
    EXPECT_FALSE(hasAlarm);
    EXPECT_FALSE(reg->GetLibCommandAlarmFlags(u"z", u"1", hasCmd, hasAlarm));
    EXPECT_FALSE(hasCmd);
    EXPECT_TRUE(reg->IsLibCommandAndAlarmExist(u"b", u"1"));
    EXPECT_FALSE(reg->IsLibCommandAndAlarmExist(u"a", u"1"));

    std::vector<LibIdVersion> ids = reg->SyncGetLibIdVersionList();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1].GetLibId(), u"b");
    // An unknown id in front is left out of the result without a gap, and the others keep their
    // order.
    ids.insert(ids.begin(), LibIdVersion(u"none", u"1"));
    EXPECT_EQ(KeysOf(reg->SyncGetLibsByIdVersion(ids)), (std::vector<StdString>{u"a 1", u"b 1"}));

    // A patch's visit also touches its base; its top is the base family's.
    LibraryDTOPtr base = reg->GetLibrary(u"a", u"1");
    LibraryDTO patch = MakeLib(u"a", u"2", u"1");
    // The patch names its base by version alone; with the shared id "a" this leads to the library
    // "a 1".
    patch.SetBaseLibVersion(u"1");
    reg->SyncInsertLibrary(patch);
    reg->UpdateLastVisitTime(u"a", u"2");
    // A library starts with a last visit of 0, and only the patch was visited, so a later time
    // here must have come through the patch.
    EXPECT_GT(base->GetLastVisitTime(), 0);
    EXPECT_GT(reg->GetLibrary(u"a", u"2")->GetLastVisitTime(), 0);
    EXPECT_EQ(reg->GetBaseLibById(u"a"), base);
    EXPECT_EQ(reg->GetTopLibById(u"a"), base);
    EXPECT_FALSE(reg->GetTopLibById(u"zz"));
}

TEST_F(LibraryDataDTOTest, DownloadStatusList) {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    reg->AppendLibDownloadStatus(1, u"a", u"1");
    reg->AppendLibDownloadStatus(2, u"b", u"1");
    reg->AppendLibDownloadStatus(3, u"a", u"1");
    EXPECT_EQ(reg->GetLibDownloadStatusList().front().nStatus, -1);
    // The status is set by id and version, so it reaches both entries for "a 1", with stamps 1 and
    // 3. Zero counts as finished and both are removed, while the entry with stamp 2 still has its
    // initial -1 and stays.
    reg->SetLibDownloadStatus(u"a", u"1", 0);
    reg->RemoveFinishedDownloadStatus();
    auto list = reg->GetLibDownloadStatusList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().nStamp, 2);
}

// The fixed classification table is built once per process and emptied by
// SyncClearAll, so these checks run in a fresh process of their own.
TEST(LibraryDataDTOSearchTypes, FixedTableAndConfiguredTypes) {
    // In this style the child starts the test program afresh. A plain fork would copy the parent's
    // memory, with a table that an earlier test may already have emptied.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Results are gathered in ok and returned as the exit code, since the parent sees only how the
    // child ends. One configured type yields an English and a Chinese entry, so the list grows
    // from two to four; the same name in capitals adds nothing. Lookups ignore case. For a small
    // type with a fixed text, that text wins over the one passed in. SyncClearAll comes last
    // because it empties the table the other checks need.
    EXPECT_EXIT(
        {
            LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
            bool ok = reg->SyncGetInitSearchTypeMap().size() == 23;

            reg->AddConfiguredSearchType("title", WideToGbk(StdString(u"标题")), "Title");
            reg->AddConfiguredSearchType("TITLE", "other zh", "Other");
            std::vector<tagSearchType> types = reg->GetSearchTypes();
            ok = ok && types.size() == 4 && types[0].language == u"en" && types[1].language == u"zh";
            ok = ok && types[2].bigType == u"title" && types[3].bigType == u"title";
            ok = ok && reg->GetSearchTypeDisplay(tagSearchType(u"en", u"Title", u"")) == u"Title";
            ok = ok && reg->GetSearchTypeDisplay(tagSearchType(u"zh", u"title", u"")) == u"标题";

            tagSearchType alarm(u"zh", u"infotype", u"alarm");
            reg->SetInterfaceLanguage("en_us");
            reg->AddSearchType(alarm, u"Alarm");
            ok = ok && reg->GetSearchTypeDisplay(alarm) == u"Alarm";
            reg->SetInterfaceLanguage("zh_cn");
            tagSearchType op(u"zh", u"OPERATE", u"Planning");
            tagSearchType stored = reg->AddSearchType(op, u"Plan");
            ok = ok && stored.bigType == u"OPERATE" && reg->GetSearchTypeDisplay(op) == u"规划";
            // Small types never join the big-type list.
            ok = ok && reg->GetSearchTypes().size() == 4;
            // A new big type does, once.
            reg->AddSearchType(tagSearchType(u"en", u"product", u""), u"Product");
            reg->AddSearchType(tagSearchType(u"EN", u"PRODUCT", u""), u"ignored");
            ok = ok && reg->GetSearchTypes().size() == 5;
            ok = ok && reg->GetSearchTypeDisplay(tagSearchType(u"en", u"Product", u"")) == u"Product";
            ok = ok && reg->GetSearchTypeDisplayMap().size() == 5;

            reg->SyncClearAll();
            ok = ok && reg->SyncGetInitSearchTypeMap().empty() && reg->GetSearchTypes().empty();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
