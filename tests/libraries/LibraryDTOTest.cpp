/*
 * Checks LibraryDTO first as a plain value (initial values, key, copies, top library) and then as
 * the reader of a package file on disk. The file tests share a fixture with a temporary directory
 * and a log inside it, so a failed open or read can be judged by the lines it leaves. Package
 * entries are asked for through GetPackageEntry, whose bytes pass through the shared EntryCache
 * and must follow the file now under the path. The folder and file caches of a library are touched
 * here while holding LibraryDTO::GetLock().
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

#include <unistd.h>
#include <zip.h>

#include "LibraryTestSupport.h"
#include "libraries/dao/BinArchive.h"
#include "platform/ZipFile.h"
#include "support/ProcessMemory.h"
#include "support/ZipForge.h"
#include "utils/EntryCache.h"

namespace {
// Builds a package with one seven-byte entry. ASSERT macros return from this helper only, so a
// failure here is recorded but the calling test goes on.
void MakeZip(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // libzip reads the buffer at zip_close, not at zip_source_buffer, so the text must outlive the
    // calls in between. The last argument 0 leaves the buffer with the caller, and sizeof minus 1
    // drops the terminating zero.
    static const char kText[] = "<html/>";
    zip_source_t* src = zip_source_buffer(z, kText, sizeof kText - 1, 0);
    ASSERT_GE(zip_file_add(z, "pages/a.htm", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
}

// A package of the entries, written beside the path and renamed over it,
// as an install puts a new package in place.
void WritePackage(const std::string& path, const std::map<std::string, std::string>& entries) {
    // Writing to a second name and renaming means the path holds either the whole old package or
    // the whole new one. A reader that has the old file open keeps reading the old bytes.
    const std::string fresh = path + ".new";
    int err = 0;
    zip_t* z = zip_open(fresh.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& e : entries) {
        // The source points into the strings of the map without copying them, so entries must stay
        // unchanged until zip_close has written the archive.
        zip_source_t* src = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
        ASSERT_GE(zip_file_add(z, e.first.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

size_t Count(const std::string& text, const std::string& what) {
    return CountOccurrences(text, what);
}
}  // namespace

TEST(LibraryDTO, StartsWithItsInitialValues) {
    LibraryDTO lib;
    EXPECT_FALSE(lib.IsVisible());
    EXPECT_TRUE(lib.IsLibDel());
    EXPECT_TRUE(lib.IsIndexExistBeforeUnzip());
    EXPECT_TRUE(lib.IsDistinct());
    EXPECT_EQ(lib.GetCompareState(), 2004);
    EXPECT_EQ(lib.GetVersionAvailability(), u"1");
    EXPECT_EQ(lib.GetAutoUpdateFromMe(), u"1");
    EXPECT_EQ(lib.GetAutoUpdateToMe(), u"1");
    EXPECT_FALSE(lib.IsSearchSuggestExist());
    EXPECT_EQ(lib.GetLibSize(), 0u);
    EXPECT_EQ(lib.GetLastVisitTime(), 0);
    EXPECT_EQ(lib.GetExtLevel(), 0);
    EXPECT_TRUE(lib.GetLibId().IsEmpty());
    EXPECT_TRUE(lib.GetLibPath().empty());
    EXPECT_TRUE(lib.GetPatchList().empty());
    EXPECT_EQ(LibraryDTO("/p/a.kpg").GetLibPath(), "/p/a.kpg");
}

// The blank is put in even when both parts are empty, so the key of an empty library is one blank
// and not an empty string.
TEST(LibraryDTO, LibKeyIsIdBlankVersion) {
    EXPECT_EQ(MakeLibKey(u"a", u"1.0"), u"a 1.0");
    EXPECT_EQ(MakeLibKey(u"", u""), u" ");
    EXPECT_EQ(MakeLib(u"lib", u"v2", u"0").GetLibKey(), u"lib v2");
}

TEST(LibraryDTO, CopiesAreIndependentValues) {
    LibraryDTO a = MakeLib(u"a", u"1", u"0");
    a.SetPatchList({u"a 2"});
    // One copy comes from the constructor and one from assignment, both taken before the source
    // changes, so b keeps an empty name and c keeps its patch key.
    LibraryDTO b(a);
    LibraryDTO c;
    c = a;
    a.SetLibName(u"changed");
    a.SetPatchList({});
    EXPECT_EQ(b.GetLibKey(), u"a 1");
    EXPECT_TRUE(b.GetLibName().IsEmpty());
    EXPECT_EQ(c.GetPatchList(), std::vector<StdString>{u"a 2"});
}

TEST(LibraryDTO, TopLibraryDefaultsToItselfAndNeverDangles) {
    // The library is owned by a shared_ptr because GetTopLib hands out a shared_ptr to the library
    // itself when no other top is set.
    auto lib = std::make_shared<LibraryDTO>(MakeLib(u"a", u"1", u"0"));
    EXPECT_EQ(lib->GetTopLib(), lib);
    {
        auto patch = std::make_shared<LibraryDTO>(MakeLib(u"a", u"2", u"1"));
        // Setting the top library does not keep it alive: patch is its only owner here, and once
        // the block ends GetTopLib has to fall back to the library.
        lib->SetTopLib(patch);
        EXPECT_EQ(lib->GetTopLib(), patch);
    }
    // The top library is gone: the library stands for itself again.
    EXPECT_EQ(lib->GetTopLib(), lib);
}

TEST(LibraryDTO, LastVisitTimeZeroMeansNow) {
    LibraryDTO lib;
    lib.SetLastVisitTime(12345);
    EXPECT_EQ(lib.GetLastVisitTime(), 12345);
    // The clock is read before and after the call, so the stored time is checked as a range and a
    // second that passes in between does no harm.
    int64_t before = time(nullptr);
    lib.SetLastVisitTime(0);
    EXPECT_GE(lib.GetLastVisitTime(), before);
    EXPECT_LE(lib.GetLastVisitTime(), static_cast<int64_t>(time(nullptr)));
}

class LibraryDTOFiles : public ::testing::Test {
protected:
    // The log is opened in the temporary directory for each test, and TearDown points it elsewhere
    // before the dir member is destroyed and its files go with it.
    void SetUp() override { Log::Init(dir.Slash() + "log/", "KeldoHS", "system.log"); }
    void TearDown() override { Log::Init("", "", ""); }
    // Reads the log from its start, so a count taken later in a test also includes the lines of
    // earlier steps.
    std::string LogText() const { return ReadAll(dir.Slash() + "log/system.log"); }
    TempDir dir;
};

TEST_F(LibraryDTOFiles, ContentCacheOpensThePackageOnce) {
    std::string good = dir / "good.kpg";
    MakeZip(good);
    LibraryDTO lib(good);
    lib.FillContentCache();
    // Once opened, the package is not opened again; one that went is let go
    // without an error line.
    std::remove(good.c_str());
    // The path no longer exists, so an attempt to open it again as a new package would show up as
    // an error line in the count below.
    lib.FillContentCache();
    EXPECT_EQ(Count(LogText(), "Open failed."), 0u);

    std::string bad = dir / "bad.kpg";
    WriteAll(bad, "not a zip");
    LibraryDTO broken(bad);
    // A failed open is not remembered as done: two calls make two attempts and leave two error
    // lines, whereas a successful open is not repeated.
    broken.FillContentCache();
    broken.FillContentCache();
    std::string log = LogText();
    EXPECT_EQ(Count(log, "LibraryDTO::FillContentCache zip:[" + bad + "] Open failed."), 2u);
    EXPECT_NE(log.find("[Error] [src/libraries/dto/LibraryDTO]"), std::string::npos);
}

TEST_F(LibraryDTOFiles, ZipReaderFillsTheLibrarysCaches) {
    std::string path = dir / "lib.kpg";
    MakeZip(path);
    LibraryDTO lib(path);
    lib.FillContentCache();
    ZipFile zip;
    ASSERT_TRUE(zip.Open(lib.GetLibPath()));
    // Starts at a value no entry has, so the 0 expected below must have been written by
    // GetFileSize; 0 is the index of the only entry.
    int index = -1;
    // GetFolderCache and GetFileCache hand out the library's own maps, which GetFileSize fills in
    // place, so the lock is held until the last look at them.
    HAutoLock lock(LibraryDTO::GetLock());
    EXPECT_EQ(zip.GetFileSize("pages/a.htm", index, lib.GetFolderCache(), lib.GetFileCache()), 7);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(lib.GetFolderCache().count("pages/"), 1u);
    // A file is keyed by the number of its folder and its bare name. The number is taken from the
    // folder cache, so the test does not depend on how folders are numbered.
    tagZipContentKey key{lib.GetFolderCache().at("pages/"), "a.htm"};
    EXPECT_EQ(lib.GetFileCache().at(key).nSize, 7u);
}

TEST_F(LibraryDTOFiles, SearchIndexPathPrefersTheOldIndexOnlyWhileIndexing) {
    std::string oldDir = dir / "old";
    std::filesystem::create_directories(oldDir);
    LibraryDTO lib;
    // The new path is not created on disk, yet it is returned below: only the old index has to
    // exist to be chosen.
    lib.SetIndexPath(dir / "new");
    lib.SetOldIndexPath(oldDir);
    EXPECT_EQ(lib.GetSearchIndexPath(true), oldDir);
    EXPECT_EQ(lib.GetSearchIndexPath(false), dir / "new");
    // With the flag still true, a directory that does not exist sends the search back to the new
    // index.
    lib.SetOldIndexPath(dir / "missing");
    EXPECT_EQ(lib.GetSearchIndexPath(true), dir / "new");
}

TEST_F(LibraryDTOFiles, ArchiveKeepsEveryArchivedFieldAndDropsSearchTypes) {
    // The id and the path both hold a character outside ASCII, one as UTF-16 and the other as
    // UTF-8, so both string kinds are checked for a lossless round trip.
    LibraryDTO lib = MakeLib(u"lib\x4E2D", u"1.0", u"2", "/libs/\xE4\xB8\xAD.kpg");
    lib.SetVisible(true);
    // Fields whose initial value is true, or 2004 for the compare state, are given another value,
    // as a field lost by the archive would otherwise look right in a fresh object.
    lib.SetLibDel(false);
    lib.SetSearchSuggestExist(true);
    lib.SetSearchSuggestFilePath("/w/suggest.txt");
    lib.SetCommandAndAlarmPath("/w/Info4tools.xml");
    // Larger than 32 bits can hold: cut to 32 bits, 5000000000 would come back as 705032704.
    lib.SetLibSize(5000000000ull);
    lib.SetLastVisitTime(1700000000);
    lib.SetIndexPathNames({"index", "spell"});
    lib.SetSearchSuggestWords({{u"c", u"d", u"w", 7}});
    lib.SetSearchRecommendList({{u"k", u"f.htm"}});
    tagCommandDTO cmd;
    cmd.cmdName = u"ADD";
    cmd.cmdLocation = u"t.htm";
    lib.SetCommandList({cmd});
    tagAlarmDTO alarm;
    alarm.alarmID = u"100";
    lib.SetAlarmList({alarm});
    lib.SetHomePage("index.htm");
    lib.SetTargetPriority(u"3");
    lib.SetNoVersionTargetNum(2);
    lib.SetExtList({u"e 1"});
    lib.SetPatchList({u"p 1", u"p 2"});
    lib.SetCompareState(2001);
    lib.SetDistinct(false);
    // Both lists are filled before writing, so finding them empty afterwards shows that the
    // archive dropped them.
    lib.AddSearchBigTypeKey(tagSearchType(u"en", u"field", u""));
    lib.AddSearchSmallTypeKey(tagSearchType(u"zh", u"infotype", u"alarm"));
    {
        // The block ends the lock before the archive is written; the caches are filled by hand,
        // with no package behind them.
        HAutoLock lock(LibraryDTO::GetLock());
        lib.GetFolderCache()["pages/"] = 3;
        lib.GetFileCache()[{3, "a.htm"}] = {9, 120};
    }

    std::string path = dir / "lib.bin";
    ASSERT_TRUE(WriteBinArchive(path, lib));
    LibraryDTO back;
    ASSERT_TRUE(ReadBinArchive(path, back));

    EXPECT_EQ(back.GetLibKey(), lib.GetLibKey());
    EXPECT_EQ(back.GetLibPath(), lib.GetLibPath());
    EXPECT_EQ(back.GetLibType(), u"2");
    EXPECT_TRUE(back.IsVisible());
    EXPECT_FALSE(back.IsLibDel());
    EXPECT_TRUE(back.IsSearchSuggestExist());
    EXPECT_EQ(back.GetSearchSuggestFilePath(), "/w/suggest.txt");
    EXPECT_EQ(back.CopyCommandAndAlarmPath(), "/w/Info4tools.xml");
    EXPECT_EQ(back.GetLibSize(), 5000000000ull);
    EXPECT_EQ(back.GetLastVisitTime(), 1700000000);
    // The outer parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(back.GetIndexPathNames(), (std::vector<std::string>{"index", "spell"}));
    ASSERT_EQ(back.GetSearchSuggestWords().size(), 1u);
    EXPECT_EQ(back.GetSearchSuggestWords()[0].nTimes, 7);
    ASSERT_EQ(back.GetSearchRecommendList().size(), 1u);
    EXPECT_EQ(back.GetSearchRecommendList()[0].strFilePath, u"f.htm");
    ASSERT_EQ(back.GetCommandList().size(), 1u);
    EXPECT_EQ(back.GetCommandList()[0].cmdLocation, u"t.htm");
    ASSERT_EQ(back.GetAlarmList().size(), 1u);
    EXPECT_EQ(back.GetAlarmList()[0].alarmID, u"100");
    EXPECT_EQ(back.GetHomePage(), "index.htm");
    EXPECT_EQ(back.GetTargetPriority(), u"3");
    EXPECT_EQ(back.GetNoVersionTargetNum(), 2);
    EXPECT_EQ(back.GetExtList(), std::vector<StdString>{u"e 1"});
    EXPECT_EQ(back.GetPatchList(), (std::vector<StdString>{u"p 1", u"p 2"}));
    EXPECT_EQ(back.GetCompareState(), 2001);
    EXPECT_FALSE(back.IsDistinct());
    {
        HAutoLock lock(LibraryDTO::GetLock());
        EXPECT_EQ(back.GetFolderCache().at("pages/"), 3u);
        EXPECT_EQ(back.GetFileCache().at({3, "a.htm"}).nSize, 120u);
    }
    // The search-type lists are not archived: they come back when the
    // profile is read again.
    EXPECT_TRUE(back.GetSearchBigTypeKeys().empty());
    EXPECT_TRUE(back.GetSearchSmallTypeKeys().empty());
}

TEST_F(LibraryDTOFiles, APackageReplacedOrRemovedIsNeverReadStale) {
    const std::string path = dir / "lib.kpg";
    WritePackage(path, {{"resources/a.html", "first"}, {"resources/b.html", "b"}});
    LibraryDTO lib(path);
    ASSERT_NE(lib.GetPackageEntry("resources/a.html"), nullptr);
    // Held by a reader while the package is replaced under its name.
    EntryCache::Bytes held = lib.GetPackageEntry("resources/a.html");
    // The reader shares ownership of these bytes, so whatever the cache lets go later, this text
    // must remain.
    EXPECT_EQ(*held, "first");
    WritePackage(path, {{"resources/a.html", "second, longer"}});
    EXPECT_EQ(*lib.GetPackageEntry("resources/a.html"), "second, longer");
    // The first package had this entry and the new one does not, so a result here would mean that
    // the old archive was still being read.
    EXPECT_EQ(lib.GetPackageEntry("resources/b.html"), nullptr);
    EXPECT_EQ(*held, "first");  // the reader's bytes stay whole
    std::string copy;
    EXPECT_TRUE(lib.ReadPackageEntry("resources/a.html", copy));
    EXPECT_EQ(copy, "second, longer");
    // Removed: nothing is read, from the cache or the package still open.
    std::remove(path.c_str());
    // The entry was served a moment ago through the same object, so this shows that the file is
    // looked for again before cached bytes are handed out.
    EXPECT_EQ(lib.GetPackageEntry("resources/a.html"), nullptr);
    EXPECT_FALSE(lib.ReadPackageEntry("resources/a.html", copy));
}

// Inside a request's scope the package is looked at once: a replacement
// in the middle of it is seen by the next request, and an open that the
// replacement overtook is not taken for the new file.
TEST_F(LibraryDTOFiles, ARequestScopeLooksAtThePackageOnce) {
    const std::string path = dir / "scoped.kpg";
    WritePackage(path, {{"resources/a.html", "first"}});
    LibraryDTO lib(path);
    {
        EntryCache::IdentityScope scope;
        // The first look inside the scope fixes the identity for this path; FileIdentity repeats
        // it until the scope ends, while FileIdentityNow asks the file system again.
        const std::string seen = EntryCache::FileIdentity(path);
        EXPECT_EQ(*lib.GetPackageEntry("resources/a.html"), "first");
        WritePackage(path, {{"resources/a.html", "second, longer"}});
        EXPECT_EQ(EntryCache::FileIdentity(path), seen);
        EXPECT_NE(EntryCache::FileIdentityNow(path), seen);
        {
            EntryCache::IdentityScope inner;  // keeps the outer look
            EXPECT_EQ(EntryCache::FileIdentity(path), seen);
        }
        // The end of a nested scope must not discard what the outer one remembers, or one request
        // could see two different files.
        EXPECT_EQ(EntryCache::FileIdentity(path), seen);
    }
    EXPECT_EQ(EntryCache::FileIdentity(path), EntryCache::FileIdentityNow(path));
    EXPECT_EQ(*lib.GetPackageEntry("resources/a.html"), "second, longer");
    {
        // Replaced after the request's look and opened after that: what the
        // open read is not filed under the old file, which comes back.
        const std::string other = dir / "other.kpg", aside = dir / "other.aside";
        WritePackage(other, {{"resources/c.html", "original"}});
        LibraryDTO fresh(other);
        EntryCache::IdentityScope scope;
        // Called only for its effect: the scope now remembers the identity of the original, before
        // another file takes its name.
        EntryCache::FileIdentity(other);
        ASSERT_EQ(std::rename(other.c_str(), aside.c_str()), 0);
        WritePackage(other, {{"resources/c.html", "replacement"}});
        EXPECT_EQ(*fresh.GetPackageEntry("resources/c.html"), "replacement");
        // Moves the original file itself back over the replacement, so its identity can match the
        // one the scope remembered. Bytes wrongly stored under that identity would surface in the
        // next block.
        ASSERT_EQ(std::rename(aside.c_str(), other.c_str()), 0);
    }
    {
        // A new object has no archive open, and the scope above has ended, so the answer depends
        // on the file and on what the cache holds for it.
        LibraryDTO again(dir / "other.kpg");
        EXPECT_EQ(*again.GetPackageEntry("resources/c.html"), "original");
    }
    EXPECT_TRUE(EntryCache::IsPackageFile(path));
    EXPECT_FALSE(EntryCache::IsPackageFile(dir.Path()));
    {
        // Removed before the request's first look: nothing is read.
        std::remove(path.c_str());
        EntryCache::IdentityScope scope;
        EXPECT_EQ(lib.GetPackageEntry("resources/a.html"), nullptr);
    }
}

TEST_F(LibraryDTOFiles, TheEntryCacheStaysWithinItsBound) {
    EntryCache& cache = EntryCache::GetInstance();
    // The cache is shared by the whole process, so its capacity is kept here and put back at the
    // end for the tests that follow.
    const size_t before = cache.GetCapacity();
    cache.Clear();
    // The bound is 1048576 bytes, while the sixty small entries alone hold 3000000, so they cannot
    // all stay. The big entry, 3145728 bytes, could not fit even in an empty cache and must still
    // be served.
    cache.SetCapacity(1 << 20);
    std::map<std::string, std::string> entries;
    for (int i = 0; i < 60; ++i)
        entries["resources/p" + std::to_string(i) + ".html"] = std::string(50000, char('a' + i % 26));
    entries["resources/big.html"] = std::string(3 << 20, 'z');  // a library larger than the bound
    const std::string path = dir / "lib.kpg";
    WritePackage(path, entries);
    LibraryDTO lib(path);
    // The second round asks again for entries that had to make room in the first, so they must be
    // read from the package anew with the same bytes.
    for (int round = 0; round < 2; ++round) {
        for (const auto& e : entries) {
            EntryCache::Bytes bytes = lib.GetPackageEntry(e.first);
            ASSERT_NE(bytes, nullptr) << e.first;
            EXPECT_EQ(*bytes, e.second) << e.first;  // served whole
            EXPECT_LE(cache.GetSize(), cache.GetCapacity());
        }
    }
    // A cache that stored nothing would pass every check in the loop; this one rules that out.
    EXPECT_GT(cache.GetSize(), 0u);
    cache.SetCapacity(before);
}

// What an entry's headers declare sizes nothing: six bytes declared as
// 60 MiB (within the bound of whole reads) fail when they end early and
// never cost their declared size; declared past the bound, they are not
// read; fewer declared than given fail too. Each failure names the entry.
TEST_F(LibraryDTOFiles, AnEntryIsReadIntoTheBytesItGivesNotTheSizeItDeclares) {
    const std::string six = "forged";
    // The checksum matches the six bytes, so the entries differ only in the size they declare:
    // 62914560, 4000000000, 3 and the true 6.
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(six.data()), 6));
    const std::string path = dir / "forged.kpg";
    ASSERT_TRUE(WriteForgedZip(path, {{"resources/early.html", 0, six, crc, uint64_t(60) << 20},
                                      {"resources/past.html", 0, six, crc, 4000000000u},
                                      {"resources/short.html", 0, six, crc, 3},
                                      {"resources/true.html", 0, six, crc, 6}}));
    EntryCache::GetInstance().Clear();
    LibraryDTO lib(path);
    // Opens the package before the peak is reset, so that the cost of opening is not counted
    // against the read measured below.
    lib.FillContentCache();
    ResetPeak(getpid());
    const size_t before = StatusKilobytes(getpid(), "VmHWM");
    // The flag starts as the opposite of what is expected, and the expected value changes from
    // call to call, so each call has to set it.
    bool tooLarge = true;
    EXPECT_EQ(lib.GetPackageEntry("resources/early.html", &tooLarge), nullptr);
    EXPECT_FALSE(tooLarge);
    // VmHWM is the peak resident memory in kilobytes, so the limit is 16384, or 16 MiB. Filling a
    // buffer of the declared 60 MiB would raise the peak by about 61440.
    EXPECT_LT(StatusKilobytes(getpid(), "VmHWM") - before, size_t(16) << 10);
    EXPECT_EQ(lib.GetPackageEntry("resources/past.html", &tooLarge), nullptr);
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(lib.GetPackageEntry("resources/short.html", &tooLarge), nullptr);
    EXPECT_FALSE(tooLarge);
    ASSERT_NE(lib.GetPackageEntry("resources/true.html"), nullptr);
    EXPECT_EQ(*lib.GetPackageEntry("resources/true.html"), six);
    const std::string log = LogText();
    // Only these two fail while being read; the entry declared past the bound is refused
    // beforehand and has a message of its own, checked below.
    for (const char* entry : {"early", "short"})
        EXPECT_NE(log.find(std::string("reading [resources/") + entry + ".html] of [" + path + "] failed: "),
                  std::string::npos)
            << entry << "\n" << log;
    EXPECT_NE(log.find("[resources/past.html] of [" + path + "] is more than the " +
                       std::to_string(ZipFile::kMaxMemoryEntry) + " bytes an entry read whole may hold"),
              std::string::npos)
        << log;
}
