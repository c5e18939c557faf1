#include "search-core/KeptSpellIndex.h"

#include <CLucene.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileDigest.h"
#include "platform/PlatFile.h"
#include "search-core/LuceneClose.h"
#include "search-core/SpellCorrect.h"
#include "search-core/SpellDictionary.h"
#include "utils/HFile.h"

namespace searchcore {

namespace {

// Changed whenever SpellCorrect::IndexDictionary writes another index of
// the same words.
const char kBuiltWay[] = "spell n-grams 2-3 of the key; word, key, freq stored\n";
const char kStampFile[] = "keldo-built-of";

void RemoveFolder(const std::string& folder) {
    if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
}

// The kept copy when it is of stamp and its documents are the words.
bool TakeKept(const std::string& keptFolder, const std::string& stamp, lucene::index::IndexReader& words,
              const std::function<bool()>& stopped, LoadedSpellIndex& loaded, bool& wasStopped) {
    std::string kept;
    if (stamp.empty() || !plat::ReadWholeFile(keptFolder + "/" + kStampFile, kept) || kept != stamp) return false;
    try {
        auto directory = std::make_unique<lucene::store::RAMDirectory>(keptFolder.c_str());
        auto check = std::make_unique<SpellCheck>(directory.get());
        LuceneDictionary dictionary(&words, StdString(u"spell"));
        if (!check->AdoptIndexOf(dictionary, stopped)) {
            wasStopped = true;
            return false;
        }
        // Its table survives the opening only where the documents agree.
        check->OpenSearcher();
        if (check->StoredTableBytes() == 0) return false;
        loaded.directory = std::move(directory);
        loaded.check = std::move(check);
        loaded.taken = true;
        return true;
    } catch (CLuceneError&) {
        // A copy the engine cannot read is built anew.
    }
    return false;
}

bool Keep(lucene::store::Directory& index, const std::string& keptFolder, const std::string& stamp,
          std::string& error) {
    // A folder of this process's own beside the kept one: two servers of
    // one installation may keep a copy at once.
    const std::string fresh = keptFolder + ".new-" + std::to_string(::getpid());
    RemoveFolder(fresh);
    HFile::CreateDirs(fresh);
    bool written = true;
    try {
        std::vector<std::string> names;
        index.list(&names);
        for (const std::string& name : names) {
            LucenePtr<lucene::store::IndexInput> in(index.openInput(name.c_str()));
            std::string bytes(static_cast<size_t>(in->length()), '\0');
            if (!bytes.empty())
                in->readBytes(reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int32_t>(bytes.size()));
            if (!WriteFileAtomic(fresh + "/" + name, bytes)) {
                error = "cannot write " + fresh + "/" + name;
                written = false;
                break;
            }
        }
    } catch (CLuceneError& e) {
        error = e.what();
        written = false;
    }
    // The stamp goes last: a copy is taken only once all of it is written.
    if (written && !WriteFileAtomic(fresh + "/" + kStampFile, stamp)) {
        error = "cannot write " + fresh + "/" + kStampFile;
        written = false;
    }
    if (written && !ReplaceDirAtomic(fresh, keptFolder)) {
        error = "cannot put the copy in place of " + keptFolder;
        written = false;
    }
    if (!written) RemoveFolder(fresh);
    return written;
}

}  // namespace

std::string KeptSpellIndexStamp(const std::string& dictionaryFile) {
    std::string digest;
    if (!plat::DigestFile(dictionaryFile, "SHA256", digest)) return std::string();
    return kBuiltWay + digest;
}

bool LoadSpellIndex(const std::string& wordsFolder, const std::string& keptFolder, const std::string& stamp,
                    bool keep, const std::function<bool()>& stopped, LoadedSpellIndex& loaded,
                    std::string* keepError) {
    // The check's searcher reads its directory until it is closed: the
    // check goes first (an assignment would free the directory first).
    loaded.check.reset();
    loaded.directory.reset();
    loaded.taken = false;
    LucenePtr<lucene::index::IndexReader> words(lucene::index::IndexReader::open(wordsFolder.c_str()));
    bool wasStopped = false;
    if (TakeKept(keptFolder, stamp, *words, stopped, loaded, wasStopped)) return true;
    if (wasStopped) return false;
    auto directory = std::make_unique<lucene::store::RAMDirectory>();
    auto check = std::make_unique<SpellCheck>(directory.get());
    check->ClearIndex();
    LuceneDictionary dictionary(words.get(), StdString(u"spell"));
    lucene::analysis::standard::StandardAnalyzer analyzer;
    if (!check->IndexDictionary(dictionary, &analyzer, wordsFolder, stopped)) return false;
    check->OpenSearcher();
    std::string error;
    if (keep && !stamp.empty() && !Keep(*directory, keptFolder, stamp, error) && keepError) *keepError = error;
    loaded.directory = std::move(directory);
    loaded.check = std::move(check);
    return true;
}

}  // namespace searchcore
