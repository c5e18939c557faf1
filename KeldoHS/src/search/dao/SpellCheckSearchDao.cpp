#include "search/dao/SpellCheckSearchDao.h"

#include <CLucene.h>

#include <memory>
#include <tuple>

#include "httpd/Config.h"
#include "platform/ZipFile.h"
#include "search-core/LuceneClose.h"
#include "search-core/LuceneText.h"
#include "search-core/SpellCorrect.h"
#include "search-core/SpellDictionary.h"
#include "search-core/SpellToChinese.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kSrc = "SpellCheckSearchDao";
#define SPELLLOG(level, ...) Log::Write((level), kSrc, __LINE__, __VA_ARGS__)

constexpr float kDictionaryAccuracy = 0.7f;

// The dictionary in memory, under the dictionary lock.
struct Dictionary {
    std::unique_ptr<lucene::store::RAMDirectory> directory;
    std::unique_ptr<searchcore::SpellCheck> check;
};

Dictionary& TheDictionary() {
    static Dictionary* dictionary = new Dictionary;  // used until the process ends
    return *dictionary;
}

void RemoveFolder(const std::string& folder) {
    if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
}

// Loads the dictionary; false (logged) when it cannot be had now.
bool LoadDictionary(Dictionary& d) {
    const std::string root = Config::GetInstance()->GetRootPath();
    const std::string zipPath = root + "appearance/SpellCheckIndex.zip";
    if (!HFile::IsFileExist(zipPath)) {
        SPELLLOG(3, "init Spell Check index failed, file 'appearance/SpellCheckIndex.zip' is not exist");
        return false;
    }
    const std::string folder = root + "resources/SpellCheckIndex";
    ZipFile zip;
    if (!zip.Open(zipPath)) {
        SPELLLOG(3, "GetSimilarWords, Can't open zip file [%s]", zipPath.c_str());
        return false;
    }
    RemoveFolder(folder);
    HFile::CreateDirs(folder);
    try {
        // Refused entries (leaving the folder) are skipped.
        zip.UnzipAll(folder);
    } catch (std::exception& e) {
        SPELLLOG(1, "GetSimilarWords, Unzip index from zip file:[%s] error=[%s]", zipPath.c_str(), e.what());
        zip.Close();
        RemoveFolder(folder);
        return false;
    }
    zip.Close();
    try {
        auto directory = std::make_unique<lucene::store::RAMDirectory>();
        auto check = std::make_unique<searchcore::SpellCheck>(directory.get());
        searchcore::LucenePtr<lucene::index::IndexReader> reader(lucene::index::IndexReader::open(folder.c_str()));
        check->ClearIndex();
        searchcore::LuceneDictionary words(reader.get(), StdString(u"spell"));
        lucene::analysis::standard::StandardAnalyzer analyzer;
        check->IndexDictionary(words, &analyzer, folder);
        check->SetAccuracy(kDictionaryAccuracy);
        reader.reset();
        d.check = std::move(check);
        d.directory = std::move(directory);
    } catch (CLuceneError& e) {
        SPELLLOG(1, "spell check error, message is '%s'", e.what());
        RemoveFolder(folder);
        return false;
    }
    RemoveFolder(folder);
    return true;
}

}  // namespace

bool operator<(const TextReplacement& a, const TextReplacement& b) {
    return std::tie(a.position, a.length, a.text) < std::tie(b.position, b.length, b.text);
}

HLock& SpellCheckSearchDao::GetSpellSearchLock() {
    static HLock lock;
    return lock;
}

HLock& SpellCheckSearchDao::GetDictionaryLock() {
    static HLock lock;
    return lock;
}

void SpellCheckSearchDao::ResetDictionaryForTest() {
    HAutoLock guard(GetDictionaryLock());
    Dictionary& d = TheDictionary();
    d.check.reset();
    d.directory.reset();
}

StdString SpellCheckSearchDao::GetSimilarWords(const StdString& word) {
    HAutoLock guard(GetDictionaryLock());
    Dictionary& d = TheDictionary();
    if (!d.check && !LoadDictionary(d)) return StdString();
    try {
        std::vector<StdString> similar = d.check->SuggestSimilar(word, 1);
        return similar.empty() ? StdString() : similar[0];
    } catch (CLuceneError& e) {
        SPELLLOG(1, "spell check error, message is '%s'", e.what());
    }
    return StdString();
}

bool SpellCheckSearchDao::IsAllChinese(const StdString& text) {
    return searchcore::SpellToChinese::IsAllChinese(text);
}

void SpellCheckSearchDao::GetEnglishTokens(const StdString& text, std::vector<TextReplacement>& tokens) {
    lucene::analysis::standard::StandardAnalyzer analyzer;
    const std::wstring wide = searchcore::ToLuceneText(text);
    lucene::util::StringReader reader(wide.c_str(), static_cast<int32_t>(wide.size()), false);
    searchcore::LucenePtr<lucene::analysis::TokenStream> stream(analyzer.tokenStream(L"", &reader));
    lucene::analysis::Token token;
    while (stream->next(&token) != nullptr) {
        const StdString t = searchcore::FromLuceneText(std::wstring(token.termBuffer(), token.termLength()));
        if (t == u"and" || t == u"or" || t == u"not" || !IsAsciiText(t)) continue;
        TextReplacement r;
        r.length = t.Length();
        r.position = token.endOffset() - r.length;
        r.text = t;
        tokens.push_back(r);
    }
}
