/*
 * Builds a spell index in two passes joined by a file on disk. BuildSpellIndex derives its paths
 * from the index path, has WriteSpellTermList walk the index's terms into a word list, and has
 * IndexTermList read that list back into a side folder, which then takes the place of the old
 * spell folder. The order matters: the list must be committed before it is read, and the side
 * folder finished before the swap.
 */
#include "KeldoIndexProcessor/dao/SpellCheckerIndex.h"

#include <CLucene.h>

#include <cerrno>
#include <cwchar>

#include "KeldoIndexProcessor/dao/AnalysisFactoryNew.h"
#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "platform/AtomicFile.h"
#include "search-core/LuceneClose.h"
#include "search-core/LuceneText.h"
#include "search-core/SpellCorrect.h"
#include "search-core/SpellDictionary.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "dao/SpellCheckerIndex"

// The match is exact and case-sensitive. It is needed because the term walk runs through every
// field of the index.
bool IsSpellField(const wchar_t* field) {
    return std::wcscmp(field, L"title") == 0 || std::wcscmp(field, L"keyword") == 0 ||
           std::wcscmp(field, L"contents") == 0;
}

void RemoveFolder(const std::string& folder) {
    if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
}

// The spell index of the term list's words into the empty folder.
void IndexTermList(const std::string& termList, const std::string& folder) {
    lucene::analysis::Analyzer* analyzer = AnalysisFactoryNew::GetAnalyzer();
    // Declared before the spell object, so it is destroyed after it: the directory must outlive
    // its user.
    searchcore::LucenePtr<lucene::store::Directory> dir(lucene::store::FSDirectory::getDirectory(folder.c_str()));
    searchcore::SpellCorrect spell(dir.get());
    searchcore::PlainTextDictionary dictionary(termList);
    spell.IndexDictionary(dictionary, analyzer, folder);
}

}  // namespace

bool WriteSpellTermList(const std::string& indexPath, const std::string& termListPath) {
    AtomicFileWriter out;
    if (!out.Open(termListPath)) {
        IPLOG(Log::kError, "BuildSpellCheckerIndex, cannot write [%s], errno %d", termListPath.c_str(), errno);
        return false;
    }
    searchcore::LucenePtr<lucene::index::IndexReader> reader(lucene::index::IndexReader::open(indexPath.c_str()));
    if (!reader) return false;
    searchcore::LucenePtr<lucene::index::TermEnum> terms(reader->terms());
    if (!terms) return false;
    out.Write("\xEF\xBB\xBF");
    while (terms->next()) {
        // The argument false asks for the term without a reference of its own, so it is not
        // released here. The length counts UTF-16 units: "a" is dropped and "ab" kept, while a
        // single character outside the basic plane counts as two and passes.
        lucene::index::Term* term = terms->term(false);
        // One wchar_t per UTF-16 unit at the engine's boundary.
        if (!term || term->textLength() < 2 || !IsSpellField(term->field())) continue;
        // A word found in both "title" and "contents" is two terms to the engine, so it is written
        // twice.
        out.Write(WideToUtf8(searchcore::FromLuceneText(term->text())));
        out.Write("\r\n");
    }
    if (!out.Commit()) {
        IPLOG(Log::kError, "BuildSpellCheckerIndex, cannot write [%s], errno %d", termListPath.c_str(), errno);
        return false;
    }
    return true;
}

bool BuildSpellIndex(const std::string& indexPath, const std::string& rebuild) {
    std::string path = indexPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/data/lib/index/" has lost its last "/" by now, so the slash found is at 9 and the base is
    // "/data/lib". "index" (no slash) and "/index" (slash at 0) are refused.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        IPLOG(Log::kError, "BuildSpellCheckerIndex, no folder in index path [%s]", indexPath.c_str());
        return false;
    }
    const std::string base = path.substr(0, slash);
    const std::string termList = base + "/SpellTermList.txt";
    const std::string spellFolder = base + "/spellChecker";
    const std::string building = spellFolder + ".new";

    // An empty spell folder counts as a missing one, so the build goes on.
    if (rebuild != "true" && HFile::IsDirExist(spellFolder) && !HFile::IsDirEmpty(spellFolder)) return true;

    RemoveFolder(building);
    HFile::MakeDir(building);
    // Two handlers are needed because the engine's error class does not derive from
    // std::exception.
    try {
        if (!WriteSpellTermList(path, termList)) {
            IPLOG(Log::kError, "BuildSpellCheckerIndex, cannot read the terms of [%s]", path.c_str());
            RemoveFolder(building);
            return false;
        }
        IndexTermList(termList, building);
    } catch (CLuceneError& e) {
        IPLOG(Log::kError, "BuildSpellCheckerIndex, [%s] engine error: %s", path.c_str(), e.what());
        RemoveFolder(building);
        return false;
    } catch (std::exception& e) {
        IPLOG(Log::kError, "BuildSpellCheckerIndex, [%s] error: %s", path.c_str(), e.what());
        RemoveFolder(building);
        return false;
    }
    // IndexTermList has returned, so its directory and spell objects are gone before the folder is
    // moved.
    if (!ReplaceDirAtomic(building, spellFolder)) {
        IPLOG(Log::kError, "BuildSpellCheckerIndex, cannot put [%s] in place of [%s], errno %d", building.c_str(),
              spellFolder.c_str(), errno);
        RemoveFolder(building);
        return false;
    }
    return true;
}
