/*
 * Copies the live documents of one index into a newly built one and reports the outcome as an exit
 * code. UpdateOldPkgIndex drives the run: it sets the marker, checks the source and the free
 * space, builds in a side folder, swaps that in, and then removes either the marker or the side
 * folder. AddLiveDocuments is the copying loop, usable with any open writer. Errors travel up from
 * it as exceptions and are turned into a result only in UpdateOldPkgIndex.
 */
#include "KeldoIndexProcessor/dao/UpdateIndexNew.h"

#include <CLucene.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "platform/AtomicFile.h"
#include "search-core/LuceneClose.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/index/IndexDocumentWriter.h"
#include "utils/HFile.h"

using lucene::document::Document;
using lucene::index::IndexReader;

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "dao/UpdateIndexNew"

void CreateMarker(const std::string& marker) {
    // An empty file; a failure leaves the copy to run unmarked, as before.
    if (FILE* f = fopen(marker.c_str(), "wb")) fclose(f);
}

// The folder the new index is built in, emptied of whatever a killed run
// left (the engine keeps its write lock inside the folder).
void PrepareBuildFolder(const std::string& folder) {
    if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
    HFile::MakeDir(folder);
}

void CopyDocuments(const std::string& oldIndex, const std::string& newIndex, const std::string& rootFolder) {
    IndexDocumentWriter writer;
    writer.Open(newIndex, rootFolder, true, IndexDocumentWriter::kPackageCopyMergeFactor);
    AddLiveDocuments(oldIndex, writer);
    // Closed here so that a failure to finish the index is a failed copy;
    // on an error above the writer closes itself and releases its lock.
    writer.Close();
}

}  // namespace

void AddLiveDocuments(const std::string& sourceIndex, IndexDocumentWriter& writer) {
    searchcore::LucenePtr<IndexReader> reader(IndexReader::open(sourceIndex.c_str()));
    // Numbers up to the highest are walked so that an index with deletions
    // loses no live document.
    const int32_t count = reader->maxDoc();
    // With five documents of which number 1 is deleted, maxDoc is 5 and numbers 0, 2, 3 and 4 are
    // copied. A loop up to the count of live documents, 4, would miss number 4.
    for (int32_t i = 0; i < count; ++i) {
        // The test comes before the fetch because the engine raises an error when a deleted
        // document is asked for.
        if (reader->isDeleted(i)) continue;
        // A new Document for each number, so that no field of the one before is carried over.
        Document doc;
        if (reader->document(i, doc)) writer.AddDocument(doc);
    }
}

lucene::analysis::Analyzer* UpdateIndexNew::GetPaodingAnalyzer(const std::string& rootPath) {
    return AnalysisFactory::GetPaodingAnalyzer(rootPath);
}

lucene::analysis::Analyzer* UpdateIndexNew::GetStandardAnalyzer() {
    return AnalysisFactory::GetStandardAnalyzer();
}

bool UpdateIndexNew::HasRoomForCopy(uint64_t oldIndexBytes, uint64_t freeBytes, uint64_t& need) {
    // Set before the test, so the caller can log it after a refusal. An old index of 1,000,000
    // bytes gives 2,000,000; the reserve that stays free is not part of this figure.
    need = 2 * oldIndexBytes;
    return HFile::IsEnoughFreeSpace(freeBytes, need);
}

void UpdateIndexNew::RemoveIndexLock(const std::string& searchFolder) {
    // The name is simply appended, so the folder must end with "/": "/lib/" gives
    // "/lib/indexlock", but "/lib" would give "/libindexlock".
    const std::string marker = searchFolder + "indexlock";
    HFile::SetWritable(marker);
    // A marker that is already gone counts as removed. Other errors are only logged, so they do
    // not change the result of a copy that succeeded.
    if (unlink(marker.c_str()) != 0 && errno != ENOENT) IPLOG(Log::kWarning, "remove index:[%s] error", marker.c_str());
}

int UpdateOldPkgIndex(const std::string& oldPkgFolder, const std::string& searchFolder, const std::string& rootFolder) {
    IPLOG(Log::kError, "UpdateOldPkgIndex, Old:[%s], search:[%s] begin", oldPkgFolder.c_str(), searchFolder.c_str());
    HFile::CreateDirs(searchFolder);
    // Set before the first check, so the early returns below leave the marker standing as well.
    CreateMarker(searchFolder + "indexlock");

    const std::string oldIndex = oldPkgFolder + "index";
    if (!HFile::IsDirExist(oldIndex) || HFile::IsDirEmpty(oldIndex)) {
        IPLOG(Log::kError, "UpdateOldPkgIndex, Old:[%s], search:[%s] error", oldPkgFolder.c_str(),
              searchFolder.c_str());
        return UpdateIndexNew::kFailed;
    }
    uint64_t need = 0;
    if (!UpdateIndexNew::HasRoomForCopy(HFile::GetDirSize(oldIndex), HFile::GetFreeBytes(oldIndex), need)) {
        IPLOG(Log::kInfo, "UpdateOldPkgIndex, path:[%s] is not enough, need space:[%llu]", oldIndex.c_str(),
              static_cast<unsigned long long>(need));
        // Nothing has been built yet at this point, so there is no side folder to clear away.
        return UpdateIndexNew::kNoSpace;
    }

    const std::string newIndex = searchFolder + "index";
    const std::string building = searchFolder + "index.new";
    // Failure is the starting value: an exception from any step, or a refused swap, then ends in
    // the clean-up branch without setting it again.
    int result = UpdateIndexNew::kFailed;
    try {
        PrepareBuildFolder(building);
        CopyDocuments(oldIndex, building, rootFolder);
        // CopyDocuments has closed the writer by now, so the engine no longer holds its lock in
        // the folder being moved.
        if (ReplaceDirAtomic(building, newIndex))
            result = UpdateIndexNew::kCopied;
        else
            IPLOG(Log::kError, "UpdateOldPkgIndex, cannot put [%s] in place of [%s], errno %d", building.c_str(),
                  newIndex.c_str(), errno);
    } catch (CLuceneError& e) {
        IPLOG(Log::kError, "update index error, old path is [%s], new path id [%s]", oldIndex.c_str(),
              newIndex.c_str());
        IPLOG(Log::kError, "UpdateOldPkgIndex, engine error: %s", e.what());
    } catch (std::exception& e) {
        IPLOG(Log::kError, "update index error, old path is [%s], new path id [%s]", oldIndex.c_str(),
              newIndex.c_str());
        IPLOG(Log::kError, "UpdateOldPkgIndex, error: %s", e.what());
    }
    // The marker goes only after the swap. Otherwise it stays and the unfinished folder is
    // deleted, if the failure came late enough for it to exist.
    if (result == UpdateIndexNew::kCopied)
        UpdateIndexNew::RemoveIndexLock(searchFolder);
    else if (HFile::IsDirExist(building))
        HFile::DeleteDir(building + "/");
    IPLOG(Log::kError, "UpdateOldPkgIndex, Old:[%s], search:[%s] end", oldPkgFolder.c_str(), searchFolder.c_str());
    return result;
}
