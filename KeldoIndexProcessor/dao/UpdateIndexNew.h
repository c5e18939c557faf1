// "UpdateIndex": carries a package's index (old package folder + "index")
// into a library's search folder (search folder + "index"), every live
// document analysed again as the searches of the installation analyse.
//
// The new index is built beside the old one, in search folder +
// "index.new", and swapped in whole once it is complete, so the search
// folder's "index" is always an index that opens: the one before or the
// new one. The marker "indexlock" in the search folder exists from the
// start and is removed only when the copy succeeded.
#pragma once

#include <cstdint>
#include <string>

namespace lucene {
namespace analysis {
class Analyzer;
}
}  // namespace lucene

class IndexDocumentWriter;

class UpdateIndexNew {
public:
    // Results of UpdateOldPkgIndex, the program's exit codes.
    static constexpr int kCopied = 0;
    static constexpr int kFailed = 1;
    static constexpr int kNoSpace = 2;

    // The analyzers the copy chooses between, shared with the searches:
    // the Chinese analyzer of rootPath's "paoding/" (null when it cannot be
    // made), and the standard one.
    static lucene::analysis::Analyzer* GetPaodingAnalyzer(const std::string& rootPath);
    static lucene::analysis::Analyzer* GetStandardAnalyzer();

    // The free-space rule: the copy needs twice the old index's bytes, and
    // 3 MB stay free besides. need receives the bytes needed.
    static bool HasRoomForCopy(uint64_t oldIndexBytes, uint64_t freeBytes, uint64_t& need);

    // Deletes the marker of the search folder (a failure is logged).
    static void RemoveIndexLock(const std::string& searchFolder);
};

// The three folders end with "/". Returns one of the results above.
int UpdateOldPkgIndex(const std::string& oldPkgFolder, const std::string& searchFolder, const std::string& rootFolder);
// Every live document of the source index added to the open writer; the
// engine's errors are let through.
void AddLiveDocuments(const std::string& sourceIndex, IndexDocumentWriter& writer);
