// The process's open searchers: with more libraries installed than the
// floor of the bound holds folders of, searches over all of them and their
// spelling corrections over all their spell folders, in turn, find every
// folder still open.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "libraries/dto/LibraryDataDTO.h"
#include "search/dao/SearcherPool.h"
#include "search/dao/SearcherSet.h"
#include "support/TempDir.h"
#include "support/TopicIndexFixture.h"
#include "utils/core/StringConvert.h"

namespace {

// The opening of each folder of the set, in map order (each index holds
// one document): a folder opened again has another.
std::vector<uint64_t> Openings(const SearchPathMap& paths) {
    SearcherSet set;
    set.Open(paths);
    std::vector<uint64_t> openings;
    for (int32_t n = 0; n < static_cast<int32_t>(paths.size()); ++n) {
        uint64_t folder = 0;
        int32_t doc = 0;
        EXPECT_TRUE(set.Source(n, folder, doc));
        openings.push_back(folder);
    }
    return openings;
}

TEST(SearcherPoolTest, EveryLibrarysFoldersStayOpenAcrossSearchesAndCorrections) {
    const size_t libraries = SearcherPool::kMinFolders / 2 + 8;
    TempDir dir;
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    registry->SyncClearLibraryMap();
    SearchPathMap index, spell;
    for (size_t i = 0; i < libraries; ++i) {
        const std::string name = "lib" + std::to_string(i);
        LibraryDTO lib(dir / (name + ".kpg"));
        lib.SetLibId(SysToWide(name));
        lib.SetLibVersion(u"1.0");
        lib.SetLibType(LibraryDTO::kBaseType);
        ASSERT_TRUE(registry->SyncInsertLibrary(lib));
        const StdString key = MakeLibKey(lib.GetLibId(), lib.GetLibVersion());
        for (auto* paths : {&index, &spell}) {
            const std::string folder = dir / ((paths == &index ? "index/" : "spell/") + name);
            std::filesystem::create_directories(folder);
            WriteTopicIndex(folder, {{u"resources/a.html", u"a", u"router"}});
            (*paths)[key] = folder;
        }
    }
    SearcherPool::GetInstance().Clear();
    const std::vector<uint64_t> searched = Openings(index), corrected = Openings(spell);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Openings(index), searched) << "round " << round;
        EXPECT_EQ(Openings(spell), corrected) << "round " << round;
    }
    EXPECT_EQ(SearcherPool::GetInstance().GetCount(), 2 * libraries);
    SearcherPool::GetInstance().Clear();
    registry->SyncClearLibraryMap();
}

}  // namespace
