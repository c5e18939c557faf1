// "UpdateIndex": a package index carried into a search folder by the
// installed worker, read back with the engine.
#include <gtest/gtest.h>

#include <CLucene.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "KeldoIndexProcessor/dao/UpdateIndexNew.h"
#include "indexprocessor/WorkerFixture.h"
#include "support/TopicIndexFixture.h"
#include "utils/HFile.h"

namespace fs = std::filesystem;

namespace {

// Builds package indexes, lets the worker copy them into a search folder and reads the outcome
// with the engine. Topics and Ids supply the documents and the ids expected back, in the same
// order; Library holds the folder pair and reports the two traces of a run, the indexlock marker
// and the index.new folder. A good run leaves neither trace, while a failed one keeps the marker
// and the previous index. The last test kills the worker at spread moments to show that the index
// in place stays readable.
std::vector<LibraryTopicDocument> Topics(const std::string& prefix, int count) {
    std::vector<LibraryTopicDocument> topics;
    for (int i = 0; i < count; ++i) {
        std::string id = prefix + std::to_string(i);
        topics.push_back(Topic(id, "Title " + id, "router text of " + id + " with some words"));
    }
    return topics;
}

std::vector<std::string> Ids(const std::vector<LibraryTopicDocument>& topics) {
    std::vector<std::string> ids;
    for (const auto& t : topics) ids.push_back(WStringToUtf8(t.topicId.Str()));
    return ids;
}

// The stored fields of the live documents, name=value, in order.
std::vector<std::string> StoredFields(const std::string& folder) {
    std::vector<std::string> out;
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open(folder.c_str());
    // Document numbers run up to maxDoc and include deleted ones, so the loop must go that far and
    // skip them; asking for a deleted document is an error.
    for (int32_t i = 0; i < reader->maxDoc(); ++i) {
        if (reader->isDeleted(i)) continue;
        lucene::document::Document doc;
        reader->document(i, doc);
        const lucene::document::Document::FieldsType* fields = doc.getFields();
        for (lucene::document::Field* f : *fields)
            out.push_back(WStringToUtf8(searchcore::FromLuceneText(f->name()).Str()) + "=" +
                          WStringToUtf8(searchcore::FromLuceneText(f->stringValue()).Str()));
    }
    // The reader was handed over by open, so it is closed and then freed here.
    reader->close();
    delete reader;
    return out;
}

// A library folder pair as the server passes it: package and search
// folders, both ending in "/".
struct Library {
    // First on purpose: both folder paths are built from it.
    WorkerRoot root;
    std::string old = root / "pkg/resources/";
    std::string search = root / "lib/resources/";
    // The folders are read at each call, so a test can point old somewhere else after
    // construction.
    unsigned int Update() const { return root.Run({"UpdateIndex", old, search, root.Slash()}); }
    bool Marked() const { return fs::exists(search + "indexlock"); }
    bool Building() const { return fs::exists(search + "index.new"); }
};

}  // namespace

TEST(UpdateIndexTest, ChineseAnalyzerOfTheRootCutsTheCopiedTexts) {
    Library lib;
    // The dictionary has to be in place before the worker starts, as it decides how the Chinese
    // texts are cut into terms.
    lib.root.AddPaoding("路由器 100 n\n配置 100 v\n");
    std::string longPage;
    // 10050 words come before "farword", which puts it past the engine's default limit of 10000
    // terms per field. The term is found later only if the worker raises that limit.
    for (int i = 0; i < 10050; ++i) longPage += "filler ";
    longPage += "farword";
    auto topics = Topics("t", 3);
    topics.push_back(Topic("cn", "配置路由器", "如何配置路由器"));
    topics.push_back(Topic("long", "Long page", longPage));
    WritePackageIndex(lib.old + "index", topics);
    // Taken before the run, to show that new terms are made while the stored texts stay as they
    // were.
    const std::vector<std::string> before = StoredFields(lib.old + "index");

    ASSERT_EQ(lib.Update(), 0u);
    EXPECT_EQ(StoredFields(lib.search + "index"), before);
    EXPECT_EQ(CountIndexedTerm(lib.search + "index", L"contents", u"路由器"), 1);
    // The title "配置路由器" has no blank, so finding "配置" as a term of its own proves the dictionary
    // cut it.
    EXPECT_EQ(CountIndexedTerm(lib.search + "index", L"title", u"配置"), 1);
    EXPECT_EQ(CountIndexedTerm(lib.search + "index", L"contents", u"farword"), 1);
    EXPECT_FALSE(lib.Marked());
    EXPECT_FALSE(lib.Building());
    EXPECT_NE(lib.root.Log().find("init PaodingAnalyzer successfully"), std::string::npos);
    // The same analyzer finds the words through the worker's own choice.
    lucene::analysis::Analyzer* analyzer = UpdateIndexNew::GetPaodingAnalyzer(lib.root.Slash());
    ASSERT_NE(analyzer, nullptr);
    lucene::search::IndexSearcher searcher((lib.search + "index").c_str());
    lucene::search::Query* query =
        lucene::queryParser::QueryParser::parse(L"contents:路由器 OR contents:farword", L"contents", analyzer);
    lucene::search::Hits* hits = searcher.search(query);
    // One hit is the Chinese topic, the other the long page.
    EXPECT_EQ(hits->length(), 2u);
    // Hits reads through the searcher and the query, so it is freed before both.
    _CLDELETE(hits);
    _CLDELETE(query);
    searcher.close();
}

TEST(UpdateIndexTest, WithoutPaodingTheStandardAnalyzerIsUsed) {
    Library lib;
    WritePackageIndex(lib.old + "index", {Topic("cn", "路由器", "如何配置路由器 router")});
    ASSERT_EQ(lib.Update(), 0u);
    // Without the dictionary "路由器" is not cut out of the sentence as a term, while the Latin word
    // is still found. The update succeeds all the same.
    EXPECT_EQ(CountIndexedTerm(lib.search + "index", L"contents", u"路由器"), 0);
    EXPECT_EQ(CountIndexedTerm(lib.search + "index", L"contents", u"router"), 1);
    EXPECT_NE(lib.root.Log().find("init PaodingAnalyzer failed, folder 'paoding/' is not exist"), std::string::npos);
    // A null analyzer is how the missing folder is reported; the standard one is then there to
    // take over.
    EXPECT_EQ(UpdateIndexNew::GetPaodingAnalyzer(lib.root.Slash()), nullptr);
    EXPECT_NE(UpdateIndexNew::GetStandardAnalyzer(), nullptr);
}

TEST(UpdateIndexTest, ExistingIndexIsReplacedAndDeletedDocumentsAreSkipped) {
    Library lib;
    WritePackageIndex(lib.search + "index", Topics("old", 4));
    auto topics = Topics("b", 6);
    WritePackageIndex(lib.old + "index", topics);
    // Deletions at the lowest numbers: the live count is below the highest.
    DeleteIndexedTopic(lib.old + "index", u"resources/b0.html");
    DeleteIndexedTopic(lib.old + "index", u"resources/b1.html");
    ASSERT_EQ(lib.Update(), 0u);
    // Of six documents four are live, but the highest number is 5. A copy loop that stopped at the
    // live count would end at number 3 and lose b4 and b5. No id of the former search index may
    // remain either.
    EXPECT_EQ(ReadTopicIds(lib.search + "index"), (std::vector<std::string>{"b2", "b3", "b4", "b5"}));
    EXPECT_FALSE(fs::exists(lib.search + "index.old"));
}

TEST(UpdateIndexTest, SameFolderForPackageAndSearch) {
    Library lib;
    // Source and target are now one folder, so the index has to be read to the end before its
    // replacement takes its place.
    lib.old = lib.search;
    WritePackageIndex(lib.search + "index", Topics("s", 5));
    ASSERT_EQ(lib.Update(), 0u);
    EXPECT_EQ(ReadTopicIds(lib.search + "index"), Ids(Topics("s", 5)));
    EXPECT_FALSE(lib.Building());
    EXPECT_FALSE(lib.Marked());
}

TEST(UpdateIndexTest, MissingOrEmptyOldIndexFailsAndKeepsTheMarker) {
    Library lib;
    EXPECT_EQ(lib.Update(), 1u);
    EXPECT_TRUE(lib.Marked());
    // A folder without index files must fail just like a missing one, and must not produce an
    // empty search index.
    fs::create_directories(lib.old + "index");
    EXPECT_EQ(lib.Update(), 1u);
    EXPECT_TRUE(lib.Marked());
    EXPECT_FALSE(fs::exists(lib.search + "index"));
    EXPECT_NE(lib.root.Log().find("UpdateOldPkgIndex, Old:[" + lib.old + "], search:[" + lib.search + "] error"),
              std::string::npos);
}

TEST(UpdateIndexTest, CorruptOldIndexLeavesThePreviousIndex) {
    Library lib;
    WritePackageIndex(lib.search + "index", Topics("a", 3));
    // 200 documents give the compound file enough content for the cut below to hit.
    WritePackageIndex(lib.old + "index", Topics("b", 200));
    bool cut = false;
    for (const auto& entry : fs::directory_iterator(lib.old + "index")) {
        if (entry.path().extension() == ".cfs") {
            // Half the file remains, so the index folder looks present but its data ends too
            // early.
            fs::resize_file(entry.path(), fs::file_size(entry.path()) / 2);
            cut = true;
        }
    }
    // Without this check a package index stored in another file form would go into the run
    // undamaged.
    ASSERT_TRUE(cut);
    EXPECT_EQ(lib.Update(), 1u);
    EXPECT_EQ(ReadTopicIds(lib.search + "index"), Ids(Topics("a", 3)));
    // The unfinished copy is removed, but the marker stays to show that the update did not
    // succeed.
    EXPECT_FALSE(lib.Building());
    EXPECT_TRUE(lib.Marked());
    EXPECT_NE(lib.root.Log().find("update index error, old path is [" + lib.old + "index], new path id [" + lib.search +
                                  "index]"),
              std::string::npos);
    // Nothing the failed run left blocks the next one.
    WritePackageIndex(lib.old + "index", Topics("c", 2));
    EXPECT_EQ(lib.Update(), 0u);
    EXPECT_EQ(ReadTopicIds(lib.search + "index"), Ids(Topics("c", 2)));
}

TEST(UpdateIndexTest, FreeSpaceRule) {
    // The rows describe a reserve of 3 MB: free space must exceed it, and what lies beyond must
    // cover twice the old size. With 10 MB old and 23 MB free, 23 - 3 = 20 is just enough; one
    // byte less is not. With 1 byte old, 2 are needed and 1 is left.
    constexpr uint64_t MB = 1024 * 1024;
    struct Case {
        uint64_t oldBytes, freeBytes;
        bool room;
    } cases[] = {
        {10 * MB, 20 * MB, false},                          // needs 20 MB, only 17 MB beyond the reserve
        {10 * MB, 23 * MB, true},                           // exactly the need beyond the reserve
        {10 * MB, 23 * MB - 1, false}, {0, 3 * MB, false},  // nothing beyond the reserve
        {0, 3 * MB + 1, true},         {1, 3 * MB + 1, false},
    };
    for (const auto& c : cases) {
        uint64_t need = 0;
        EXPECT_EQ(UpdateIndexNew::HasRoomForCopy(c.oldBytes, c.freeBytes, need), c.room)
            << c.oldBytes << " " << c.freeBytes;
        // The need is reported for refusals as well.
        EXPECT_EQ(need, 2 * c.oldBytes);
    }
}

TEST(UpdateIndexTest, GetDirSizeCountsTheFilesDirectlyInTheFolder) {
    TempDir dir;
    WriteAll(dir / "a", std::string(1000, 'a'));
    WriteAll(dir / "b", std::string(24, 'b'));
    fs::create_directories(dir / "sub");
    WriteAll(dir / "sub/c", std::string(5000, 'c'));
    // 1000 + 24 bytes; the 5000 in sub/ are left out. The trailing "/" makes no difference, and a
    // missing folder counts as 0.
    EXPECT_EQ(HFile::GetDirSize(dir.Slash()), 1024u);
    EXPECT_EQ(HFile::GetDirSize(dir.Path()), 1024u);
    EXPECT_EQ(HFile::GetDirSize(dir / "missing"), 0u);
}

// Killed at moments spread over its whole run, the worker leaves the search
// folder's index complete: the one before or the new one.
TEST(UpdateIndexKillTest, IndexIsAlwaysTheOldOrTheNewOne) {
    Library lib;
    // The id prefixes differ, so the lists cannot be confused. 3000 new topics make the run long
    // enough to be interrupted at different stages.
    const auto a = Topics("a", 40);
    const auto b = Topics("b", 3000);
    WritePackageIndex(lib.old + "index", b);
    WritePackageIndex(lib.search + "index", a);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lib.Update(), 0u);
    // A full run over the same two indexes, measured to scale the kill times to the machine.
    const auto whole = std::chrono::steady_clock::now() - start;
    constexpr int kKills = 12;
    int sawOld = 0, sawNew = 0;
    for (int k = 0; k < kKills; ++k) {
        // An earlier round may have finished its swap, so the old index is put back each time.
        WritePackageIndex(lib.search + "index", a);
        plat::ChildProcess worker;
        ASSERT_TRUE(lib.root.Start({"UpdateIndex", lib.old, lib.search, lib.root.Slash()}, worker));
        // Round 0 kills at once, round 6 after half the measured time, round 11 after eleven
        // twelfths.
        std::this_thread::sleep_for(whole * k / kKills);
        worker.Terminate();
        // Waits until the process is gone, so that nothing changes the folder while it is read.
        worker.Wait();
        std::vector<std::string> ids;
        ASSERT_NO_THROW(ids = ReadTopicIds(lib.search + "index")) << "kill " << k;
        if (ids == Ids(a))
            ++sawOld;
        else if (ids == Ids(b))
            ++sawNew;
        else
            ADD_FAILURE() << "kill " << k << ": " << ids.size() << " documents";
    }
    // Just the sum is checked: how many kills fall before or after the swap depends on the
    // machine.
    EXPECT_EQ(sawOld + sawNew, kKills);
    // An undisturbed run must cope with whatever the killed ones left behind and clear it away.
    ASSERT_EQ(lib.Update(), 0u);
    EXPECT_EQ(ReadTopicIds(lib.search + "index"), Ids(b));
    EXPECT_FALSE(lib.Marked());
    EXPECT_FALSE(lib.Building());
}
