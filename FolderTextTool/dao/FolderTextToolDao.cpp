/*
 * Indexes one file of a virtual folder in two separate steps that meet only on disk. Extraction
 * runs KeldoExtractText as a child process and leaves two result files behind; adding reads them
 * into a text map, deletes them and writes one document. Extraction must therefore come first,
 * with the same index folder and, for an archive, the same temporary folder. Look-up and deletion
 * find a document by its topic path key, and deletion only marks it. The rebuild copies the live
 * documents into a new index beside the old one and swaps the two folders.
 */
#include "FolderTextTool/dao/FolderTextToolDao.h"

#include <CLucene.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "KeldoExtractText/src/CallerCode.h"
#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "KeldoIndexProcessor/dao/UpdateIndexNew.h"
#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/PlatFile.h"
#include "platform/ToolRunner.h"
#include "platform/ZipFile.h"
#include "search-core/LuceneClose.h"
#include "search-core/LuceneText.h"
#include "search/dao/SearchDao.h"
#include "search/index/IndexDocumentWriter.h"
#include "search/index/IndexFields.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

using lucene::index::IndexReader;
using lucene::index::Term;

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "dao/FolderTextToolDao"
// Both names are used by the extraction that has the files written and by the reading that
// consumes them, so the two steps agree on them.
const char* const kTextResult = "ETText.txt";
const char* const kAttributeResult = "ETAttri.txt";
// The types an archive's members are indexed by.
const char16_t* const kIndexedTypes = u"pdf doc docx xls xlsx ppt pptx txt htm html zip";
constexpr int kDefaultToolTimeoutMs = 10 * 60 * 1000;

bool IsTrue(const std::string& flag) {
    return flag == "true";
}

// Decides which folder holds the result files, so extraction and adding must both ask it. Case is
// ignored: "A.ZIP" is an archive as much as "a.zip".
bool IsArchive(const std::string& path) {
    if (path.size() < 3) return false;
    return AsciiLower(path.substr(path.size() - 3)) == "zip";
}

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Stops at one character, so "/" stays "/" while "/a//" becomes "/a". Comparisons and sibling
// names such as "<folder>.broken" depend on this form.
std::string TrimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void RemoveResult(const std::string& path) {
    // A missing file counts as removed: the tool may have written no result at all.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) IPLOG(Log::kWarning, "remove file error:[%s]", path.c_str());
}

void DealWithContent(const std::string& path, TextMap& texts) {
    const int64_t size = HFile::GetFileSize(path);
    if (size < 0) {
        IPLOG(Log::kWarning, "get file info failed [%s]", path.c_str());
        return;
    }
    // The text is UTF-16, so a file of 0 or 1 bytes holds no whole unit: 1 / 2 is 0.
    if (size / 2 == 0) {
        IPLOG(Log::kInfo, "DealWithContent, content file:[%s] is null.", path.c_str());
        return;
    }
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        IPLOG(Log::kInfo, "DealWithContent, open content file:[%s] error:[%d].", path.c_str(), errno);
        return;
    }
    AddTextToMap(texts, FIELD_CONTENTS(), StdString(BytesToUtf16(bytes)));
}

// Splits at the first "=" of each line, so "a=b=c" gives the name "a" and the value "b=c". Lines
// without "=" or with nothing before it are skipped. A name that occurs twice, as with several
// members of one archive, has its values joined by AddTextToMap.
void DealWithAttributes(const std::string& path, TextMap& texts) {
    const int64_t size = HFile::GetFileSize(path);
    if (size < 0) {
        IPLOG(Log::kWarning, "get file state failed[%s]", path.c_str());
        return;
    }
    std::string bytes;
    if (size / 2 == 0 || !plat::ReadWholeFile(path, bytes)) return;
    const std::u16string text = BytesToUtf16(bytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        // A last line without a line break ends at the text's end; start then lands one past the
        // size and the loop stops.
        if (end == std::u16string::npos) end = text.size();
        const std::u16string line = text.substr(start, end - start);
        const size_t eq = line.find(u'=');
        if (eq != std::u16string::npos && eq > 0)
            AddTextToMap(texts, StdString(line.substr(0, eq)), StdString(line.substr(eq + 1)));
        start = end + 1;
    }
}

// The write lock a killed run left behind: one tool runs per index at a
// time, so a lock found here is never a live writer's.
void ClearStaleLock(const std::string& indexFolder) {
    if (IndexReader::indexExists(indexFolder.c_str()) && IndexReader::isLocked(indexFolder.c_str())) {
        IPLOG(Log::kWarning, "index[%s] write lock of an earlier run cleared", indexFolder.c_str());
        IndexReader::unlock(indexFolder.c_str());
    }
}

// The real test of an index: the engine has to open it. The reader is let go at once, and an
// exception simply means no.
bool IndexOpens(const std::string& indexFolder) {
    try {
        searchcore::LucenePtr<IndexReader> reader(IndexReader::open(indexFolder.c_str()));
        return true;
    } catch (CLuceneError&) {
    } catch (std::exception&) {
    }
    return false;
}

bool IsSameOrInside(const std::string& path, const std::string& folder) {
    const std::string p = TrimSlashes(path), f = TrimSlashes(folder);
    // The character after the prefix must be a slash, or "/v/70" would count as inside "/v/7". The
    // folder "/" already ends in its slash and needs no such test.
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (f == "/" || p[f.size()] == '/'));
}

}  // namespace

// The first piece of a name is stored whatever the total limit; later ones are appended without a
// separator. A piece that would bring the text to kMaxTextUnits is dropped whole, not shortened.
// With full pieces, 40 make 4096000 units and fit, while the 41st would make 4198400 and is left
// out.
void AddTextToMap(TextMap& texts, const StdString& name, const StdString& value) {
    const std::u16string& full = value.Str();
    const std::u16string piece = full.size() > kMaxPieceUnits ? full.substr(0, kMaxPieceUnits) : full;
    auto it = texts.find(name);
    if (it == texts.end()) {
        texts.emplace(name, StdString(piece));
        return;
    }
    if (it->second.Str().size() + piece.size() < kMaxTextUnits) it->second.Str() += piece;
}

void ReadExtractResults(const std::string& workFolder, TextMap& texts) {
    const std::string folder = WithSlash(workFolder);
    DealWithContent(folder + kTextResult, texts);
    DealWithAttributes(folder + kAttributeResult, texts);
    // Deleted only after both were read, and even if reading failed, so one file's text cannot end
    // up in the document of the next.
    RemoveResult(folder + kTextResult);
    RemoveResult(folder + kAttributeResult);
}

bool FolderTextToolDao::CheckSegmentGeneration(const std::string& indexFolder) {
    // The searches' check; its lock guards only this process's searches.
    return SearchDao::CheckSegmentGeneration(indexFolder);
}

// The result goes straight to the writer as its create flag, so false must mean a usable index is
// there: creating over it would lose its documents.
bool PrepareIndexFolder(const std::string& indexFolder) {
    HFile::CreateDirs(indexFolder);
    if (!IndexReader::indexExists(indexFolder.c_str())) return true;
    // The lock goes first, since the caller opens a writer next and a writer cannot get a lock
    // that is still held.
    ClearStaleLock(indexFolder);
    // Either check is enough to keep the index. The costlier opening is tried only when the
    // generation check fails, so a mismatch there does not by itself condemn an index.
    if (FolderTextToolDao::CheckSegmentGeneration(indexFolder) || IndexOpens(indexFolder)) return false;
    // Kept for inspection instead of wiped; a new index takes its place.
    const std::string broken = TrimSlashes(indexFolder) + ".broken";
    IPLOG(Log::kError, "index[%s] cannot be opened, kept as [%s], a new index started", indexFolder.c_str(),
          broken.c_str());
    if (!ReplaceDirAtomic(TrimSlashes(indexFolder), broken)) {
        IPLOG(Log::kError, "index[%s] cannot be moved aside, errno %d", indexFolder.c_str(), errno);
        // Thrown rather than returned, because true would start a new index over the broken one
        // and false would append to it. AddFieldToIndex catches it and reports that the document
        // was not added.
        _CLTHROWA(CL_ERR_IO, "a broken index cannot be moved aside");
    }
    // The move took the folder away, so the new index needs a fresh one.
    HFile::CreateDirs(indexFolder);
    return true;
}

bool AddFieldToIndex(const std::string& rootFolder, const std::string& indexFolder, const StdString& fileId,
                     const StdString& displayName, const StdString& folderId, const std::string& filePath,
                     const TextMap& texts) {
    try {
        const bool create = PrepareIndexFolder(indexFolder);
        IndexDocumentWriter writer;
        writer.Open(indexFolder, WithSlash(rootFolder), create, IndexDocumentWriter::kFolderMergeFactor);
        writer.AddFolderDocument(texts, fileId, displayName, folderId, filePath);
        // Closed inside the try, so that an error while the last data is written gives false
        // instead of a reported success.
        writer.Close();
        return true;
    } catch (CLuceneError& e) {
        IPLOG(Log::kInfo, "AddFieldToIndex, file[%s] index[%s] writer or doc exception[%s]", filePath.c_str(),
              indexFolder.c_str(), e.what());
    } catch (std::exception& e) {
        IPLOG(Log::kInfo, "AddFieldToIndex, file[%s] index[%s] writer or doc exception[%s]", filePath.c_str(),
              indexFolder.c_str(), e.what());
    }
    return false;
}

// Guards the recursive deletions in ExtractZipText and AddFileToIndex, so both paths ask it before
// they touch the folder. The tests compare path texts; the disk is not consulted.
bool IsSafeZipTempFolder(const std::string& zipTempFolder, const std::string& indexFolder, const std::string& filePath,
                         const std::string& rootFolder) {
    const std::string folder = TrimSlashes(zipTempFolder);
    // Paths with ".." or "." steps are refused because the comparisons below work on the text:
    // "/a/../b" would not be recognised as "/b".
    if (folder.empty() || folder[0] != '/' || folder == "/" || folder.find("/../") != std::string::npos ||
        folder.find("/./") != std::string::npos ||
        (folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/..") == 0))
        return false;
    const char* home = getenv("HOME");
    if ((home && *home && TrimSlashes(home) == folder) || folder == "/root") return false;
    // Only the root folder itself is refused; a temporary folder below it is allowed.
    if (!rootFolder.empty() && TrimSlashes(rootFolder) == folder) return false;
    // Checked in both directions. For the index "/v/7", the folders "/v" and "/v/7/tmp" are
    // refused, while "/v/7_zip" passes because "_" follows the common prefix.
    for (const std::string& other : {indexFolder, filePath})
        if (!other.empty() && (IsSameOrInside(other, folder) || IsSameOrInside(folder, other))) return false;
    return true;
}

// Needs an earlier ExtractFile for the same file. When no result files are found the map stays
// empty and the document is still added, just without extracted text. The results are gone after
// this call whether or not the adding succeeds, so a retry has to extract again.
bool FolderTextToolDao::AddFileToIndex(const std::string& filePath, const std::string& indexFolder,
                                       const StdString& fileId, const StdString& displayName, const StdString& folderId,
                                       const std::string& rootFolder, const std::string& zipTempFolder) {
    if (indexFolder.empty()) return false;
    TextMap texts;
    if (IsArchive(filePath)) {
        if (!IsSafeZipTempFolder(zipTempFolder, indexFolder, filePath, rootFolder)) {
            IPLOG(Log::kError, "AddIndex, zip temporary folder:[%s] refused", zipTempFolder.c_str());
            return false;
        }
        // Read before the folder is deleted, as the result files lie inside it next to the
        // unpacked members.
        ReadExtractResults(zipTempFolder, texts);
        if (HFile::IsDirExist(zipTempFolder)) HFile::DeleteDir(WithSlash(zipTempFolder));
    } else {
        ReadExtractResults(indexFolder, texts);
    }
    return AddFieldToIndex(rootFolder, indexFolder, fileId, displayName, folderId, filePath, texts);
}

// Fills no map itself: the outcome is the two files in the work folder, which ReadExtractResults
// picks up later. Failures are logged and not returned, so callers go on either way.
void ExtractTextToMap(const std::string& rootFolder, const std::string& source, const std::string& workFolder,
                      bool removeOldResults) {
    const std::string folder = WithSlash(workFolder);
    const std::string textResult = folder + kTextResult, attributeResult = folder + kAttributeResult;
    // A single file starts from nothing, so a failed run cannot leave the previous file's text to
    // be indexed. Archive members pass false, because their results gather in the same two files.
    if (removeOldResults) {
        RemoveResult(textResult);
        RemoveResult(attributeResult);
    }
    // The tool takes its arguments by position, so the order here must match what it expects.
    const std::vector<std::string> argv{WithSlash(rootFolder) + "KeldoExtractText",
                                        source,
                                        textResult,
                                        attributeResult,
                                        Log::GetLogPath(),
                                        keldo::kExtractCallerCode};
    plat::SpawnOptions options;
    options.idlePriority = true;
    // A session of its own gives the tool its own process group, so ending that group also reaches
    // programs it started and leaves this process alone.
    options.newSession = true;
    plat::ChildProcess child;
    if (!child.Start(argv, options)) {
        IPLOG(Log::kInfo, "ExtractTextToMap, extract file:[%s] failed.errno=[%d]", source.c_str(), errno);
        return;
    }
    unsigned int code = 0;
    if (child.Wait(plat::ToolTimeoutMs(kDefaultToolTimeoutMs)) != plat::WaitResult::kSignalled) {
        child.TerminateGroup();
        // The second wait collects the ended child, so none remains as a zombie. The code is set
        // by hand to 137, the shell's value for a process ended by signal 9, so that the time-out
        // is logged below as an error.
        child.Wait();
        code = 128 + 9;
    } else {
        child.GetExitCode(&code);
    }
    if (code != 0)
        IPLOG(Log::kInfo, "ExtractTextToMap, extract file:[%s] error:[%d]", source.c_str(), static_cast<int>(code));
}

void RecursionAddFiles(const std::string& systemFlag, const std::string& hiddenFlag, const std::string& folder,
                       std::vector<std::string>& paths) {
    // Links are not followed: an archive's member cannot lead out of it.
    for (const std::string& entry : HFile::ListDir(folder, IsTrue(systemFlag), IsTrue(hiddenFlag), StdString())) {
        if (!entry.empty() && entry.back() == '/') {
            // The slash is trimmed before the link test, because a path ending in a slash makes
            // the system look at the link's target instead of the link.
            if (!HFile::IsLink(TrimSlashes(entry))) RecursionAddFiles(systemFlag, hiddenFlag, entry, paths);
            continue;
        }
        // Tested before existence, so members of other types are passed over without a log line.
        if (!HFile::IsExtInList(entry, kIndexedTypes)) continue;
        if (HFile::IsFileExist(entry) && !HFile::IsLink(entry))
            paths.push_back(entry);
        else
            IPLOG(Log::kInfo, "RecursionAddFiles, strPath:[%s] isn't exist.", entry.c_str());
    }
}

namespace {

// False means only that the stop flag ended the run. An archive that cannot be opened, or is
// unpacked only in part, is logged and still gives true.
bool ExtractZipText(const std::string& archive, const std::string& zipTempFolder, const std::string& systemFlag,
                    const std::string& hiddenFlag, const std::string& stopFlag, const std::string& rootFolder) {
    ZipFile zip;
    if (!zip.Open(archive)) {
        IPLOG(Log::kError, "ExtractZipText, zip file:[%s] open failed.", archive.c_str());
        return true;
    }
    // Emptied first, or members left from an earlier archive would be indexed under this one.
    if (HFile::IsDirExist(zipTempFolder)) HFile::DeleteDir(WithSlash(zipTempFolder));
    HFile::CreateDirs(zipTempFolder);
    // Refused entries (outside the folder, links) are logged by the reader
    // and skipped; the rest is indexed.
    if (!zip.UnzipAll(zipTempFolder))
        IPLOG(Log::kError, "ExtractZipText, unzip file:[%s] failed, err:[%d %s]", archive.c_str(), 0,
              "entries refused or unreadable");
    zip.Close();
    std::vector<std::string> members;
    // The list must be complete before the first tool run: ETText.txt is written into this same
    // folder and, being a txt file, would otherwise be taken for a member.
    RecursionAddFiles(systemFlag, hiddenFlag, WithSlash(zipTempFolder), members);
    for (const std::string& member : members) {
        if (IsTrue(stopFlag)) return false;
        ExtractTextToMap(rootFolder, member, zipTempFolder, false);
        // Pauses one second after each member, so an archive of 60 members takes at least a minute
        // on top of the extraction itself.
        usleep(1000 * 1000);
    }
    return true;
}

}  // namespace

// True does not promise any text: a failed or timed-out tool run is only logged, and the file can
// still be added without contents.
bool FolderTextToolDao::ExtractFile(const std::string& filePath, const std::string& indexFolder,
                                    const std::string& systemFlag, const std::string& hiddenFlag,
                                    const std::string& stopFlag, const std::string& rootFolder,
                                    const std::string& zipTempFolder) {
    if (indexFolder.empty()) return false;
    if (!HFile::IsDirExist(indexFolder)) HFile::CreateDirs(indexFolder);
    if (IsArchive(filePath)) {
        if (!IsSafeZipTempFolder(zipTempFolder, indexFolder, filePath, rootFolder)) {
            IPLOG(Log::kError, "ExtractText, zip temporary folder:[%s] refused", zipTempFolder.c_str());
            return false;
        }
        return ExtractZipText(filePath, zipTempFolder, systemFlag, hiddenFlag, stopFlag, rootFolder);
    }
    ExtractTextToMap(rootFolder, filePath, indexFolder, true);
    return true;
}

// Matches the key as one exact term, so it must be built by MakeTopicPathKey. One hit is enough to
// fetch, as only the total is looked at.
bool IsFileInIndex(const std::string& indexFolder, const StdString& key) {
    try {
        const std::wstring field = searchcore::ToLuceneText(FIELD_TOPICPATH());
        const std::wstring value = searchcore::ToLuceneText(key);
        Term term(field.c_str(), value.c_str());
        lucene::search::TermQuery query(&term);
        lucene::search::IndexSearcher searcher(indexFolder.c_str());
        std::unique_ptr<lucene::search::TopDocs> top(searcher._search(&query, nullptr, 1));
        const bool found = top && top->totalHits > 0;
        searcher.close();
        return found;
    } catch (CLuceneError& e) {
        IPLOGW(Log::kInfo, u"IsFileInIndex, file[%s] search exception[%s]", key.CStr(),
               Utf8ToWString(e.what()).c_str());
    }
    return false;
}

bool FolderTextToolDao::QueryFile(const std::vector<std::string>& fields, const std::string& indexFolder) {
    if (indexFolder.empty() || !HFile::IsDirExist(indexFolder) || fields.empty()) return false;
    // Asked beforehand, so that a folder without an index is a plain no and not a logged engine
    // exception.
    if (!IndexReader::indexExists(indexFolder.c_str())) return false;
    return IsFileInIndex(indexFolder, MakeTopicPathKey(fields[0]));
}

bool DeleteFileFromIndex(const std::string& filePath, const std::string& indexFolder) {
    const StdString key = MakeTopicPathKey(filePath);
    if (!HFile::IsDirExist(indexFolder) || !IndexReader::indexExists(indexFolder.c_str())) return true;
    if (!IsFileInIndex(indexFolder, key)) return true;
    try {
        // Deleting through a reader takes the index's write lock, so a leftover lock would make
        // the deletion fail.
        ClearStaleLock(indexFolder);
        const std::wstring field = searchcore::ToLuceneText(FIELD_TOPICPATH());
        const std::wstring value = searchcore::ToLuceneText(key);
        searchcore::LucenePtr<IndexReader> reader(IndexReader::open(indexFolder.c_str()));
        Term term(field.c_str(), value.c_str());
        reader->deleteDocuments(&term);
        // Lucene writes a reader's deletions when it is closed, so the reader is let go before
        // success is returned.
        reader.reset();
        return true;
    } catch (CLuceneError& e) {
        IPLOG(Log::kInfo, "DeleteFileFromIndex, file[%s] index[%s] writer or doc exception[%s]", filePath.c_str(),
              indexFolder.c_str(), e.what());
    }
    return false;
}

bool HasRoomForOptimize(uint64_t indexBytes, uint64_t freeBytes, uint64_t& need) {
    // Set whatever the outcome, because the caller logs it on refusal. An index of 100000000 bytes
    // gives 180000000.
    need = static_cast<uint64_t>(1.8 * static_cast<double>(indexBytes));
    return HFile::IsEnoughFreeSpace(freeBytes, need);
}

namespace {

// Every live document of the copy into a new index in the optimize folder,
// merged into one segment. Throws on any failure, also in the final close.
void RebuildIndex(const std::string& copyFolder, const std::string& optimizeFolder, const std::string& rootFolder) {
    IndexDocumentWriter writer;
    writer.Open(optimizeFolder, WithSlash(rootFolder), true, IndexDocumentWriter::kFolderMergeFactor);
    // Only live documents are carried over; this is where documents marked by DeleteFileFromIndex
    // really disappear.
    AddLiveDocuments(copyFolder, writer);
    writer.Optimize();
    writer.Close();
}

}  // namespace

// Works on a copy, so the index in use stays untouched until the final swap, and each failure
// before it leaves the old index in place. For "/v/7" the work folders are "/v/new_index" and
// "/v/optimize". Indexes under one parent share these names, so their rebuilds must not run at the
// same time.
bool OptimizeIndex(const std::string& indexFolderGiven, const std::string& stopFlag, const std::string& rootFolder) {
    // A trailing separator would put the work folders inside the index.
    const std::string indexFolder = TrimSlashes(indexFolderGiven);
    if (IsTrue(stopFlag) || !HFile::IsDirExist(indexFolder)) return true;
    const std::string parent = HFile::GetDirPart(indexFolder);
    const std::string copyFolder = parent + "/new_index", optimizeFolder = parent + "/optimize";
    for (const std::string& folder : {copyFolder, optimizeFolder}) {
        // Remains of an earlier run are removed before the space check, so their bytes already
        // count as free.
        if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
        HFile::CreateDirs(folder);
    }
    uint64_t need = 0;
    if (!HasRoomForOptimize(HFile::GetDirSize(indexFolder), HFile::GetFreeBytes(indexFolder), need)) {
        IPLOG(Log::kInfo, "OptimizeIndex, Free space of disk:[%s] is not enough. We need space=[%llu]",
              (indexFolder + "/").c_str(), static_cast<unsigned long long>(need));
        return false;
    }
    if (!HFile::CopyDir(indexFolder + "/", copyFolder + "/")) {
        IPLOG(Log::kInfo, "OptimizeIndex, Copy folder:[%s] to folder:[%s] failed", indexFolder.c_str(),
              copyFolder.c_str());
        return false;
    }
    bool rebuilt = false;
    try {
        // A write lock file lying in the index folder is copied along with it.
        ClearStaleLock(copyFolder);
        RebuildIndex(copyFolder, optimizeFolder, rootFolder);
        rebuilt = true;
    } catch (CLuceneError& e) {
        IPLOG(Log::kInfo, "optimize index failed. source path=[%s], dest path=[%s]", copyFolder.c_str(),
              optimizeFolder.c_str());
        IPLOG(Log::kInfo, "OptimizeIndex, engine error: %s", e.what());
    } catch (std::exception& e) {
        IPLOG(Log::kInfo, "optimize index failed. source path=[%s], dest path=[%s]", copyFolder.c_str(),
              optimizeFolder.c_str());
        IPLOG(Log::kInfo, "OptimizeIndex, error: %s", e.what());
    }
    // The copy is not needed after either outcome. A failed rebuild leaves the optimize folder
    // behind until the next run clears it.
    HFile::DeleteDir(copyFolder + "/");
    if (!rebuilt) return false;
    // The rebuilt index replaces the old one in one step: the folder always
    // holds one of the two.
    if (!ReplaceDirAtomic(optimizeFolder, indexFolder)) {
        IPLOG(Log::kError, "OptimizeIndex, rename folder[%s] to folder[%s] failed, err=[%d]", optimizeFolder.c_str(),
              indexFolder.c_str(), errno);
        return false;
    }
    return true;
}
