#include "search/dao/SpellCheckSearchDao.h"

#include <CLucene.h>

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "httpd/Config.h"
#include "platform/ZipFile.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/dao/SearchQuery.h"
#include "search/dao/SearchQueryText.h"
#include "search/dao/SearcherSet.h"
#include "search/dao/TopicIdFilter.h"
#include "search/dto/SearchSortDTO.h"
#include "search-core/CachingTypeFilter.h"
#include "search/dto/FieldPrefixMap.h"
#include "search-core/KeptSpellIndex.h"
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
// What the answers of recent look-ups may hold, each kind apart.
constexpr size_t kRecentAnswerBytes = 1024 * 1024;
// Suggestions asked of the spell folders for each term. A correction
// takes the first alone, which is the same however many are asked (the
// term itself when the folders hold it, else the nearest of the same
// candidates): asked for one, a term the folders hold ends the look-up
// before the near words are searched.
constexpr int kCorrectionCount = 1;

// The dictionary in memory. It is loaded and dropped under the dictionary
// lock held alone; look-ups share it, as the searches share a folder's
// searcher.
struct Dictionary {
    std::shared_mutex use;
    std::unique_ptr<lucene::store::RAMDirectory> directory;
    std::unique_ptr<searchcore::SpellCheck> check;
};

Dictionary& TheDictionary() {
    static Dictionary* dictionary = new Dictionary;  // used until the process ends
    return *dictionary;
}

// The answers of recent look-ups, by what was asked, within a budget of
// bytes (the entries used longest ago go first): a misspelt word comes
// back with every page of its search and with the page's own request for
// other words.
class RecentAnswers {
public:
    explicit RecentAnswers(size_t budget) : m_budget(budget) {}
    bool Find(const std::u16string& key, std::vector<StdString>& answer) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_index.find(key);
        if (it == m_index.end()) return false;
        m_order.splice(m_order.begin(), m_order, it->second);
        answer = it->second->answer;
        return true;
    }
    void Put(const std::u16string& key, const std::vector<StdString>& answer) {
        size_t cost = 96 + key.size() * sizeof(char16_t);
        for (const StdString& word : answer) cost += 32 + word.Str().size() * sizeof(char16_t);
        if (cost > m_budget) return;
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_index.find(key);
        if (found != m_index.end()) Erase(found->second);
        m_order.push_front(Entry{key, answer, cost});
        m_index.emplace(key, m_order.begin());
        m_bytes += cost;
        while (m_bytes > m_budget) Erase(std::prev(m_order.end()));
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_index.clear();
        m_order.clear();
        m_bytes = 0;
    }

private:
    struct Entry {
        std::u16string key;
        std::vector<StdString> answer;
        size_t cost;
    };
    void Erase(std::list<Entry>::iterator entry) {
        m_bytes -= entry->cost;
        m_index.erase(entry->key);
        m_order.erase(entry);
    }
    const size_t m_budget;
    std::mutex m_lock;
    size_t m_bytes = 0;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<std::u16string, std::list<Entry>::iterator> m_index;
};

// The dictionary's answers (it never changes once loaded).
RecentAnswers& SimilarAnswers() {
    static RecentAnswers* answers = new RecentAnswers(kRecentAnswerBytes);
    return *answers;
}

// The spell folders' answers, by the folders' openings: a replaced folder
// is opened anew, and its old answers are never found again.
RecentAnswers& CorrectionAnswers() {
    static RecentAnswers* answers = new RecentAnswers(kRecentAnswerBytes);
    return *answers;
}

std::u16string CorrectionKey(const std::vector<uint64_t>& folders, const StdString& term) {
    std::u16string key;
    for (uint64_t serial : folders) {
        for (int shift = 0; shift < 64; shift += 16) key.push_back(static_cast<char16_t>((serial >> shift) & 0xFFFF));
    }
    key.push_back(u'\0');
    return key + term.Str();
}

void RemoveFolder(const std::string& folder) {
    if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
}

// Where the spell index of the shipped dictionary is kept between starts.
const char kKeptFolder[] = "resources/SpellCheckIndex.built";

// Loads the dictionary; false (logged) when it cannot be had now or
// stopped (if given) turned true meanwhile.
bool LoadDictionary(Dictionary& d, const std::function<bool()>& stopped) {
    const std::string root = Config::GetInstance()->GetRootPath();
    const std::string zipPath = root + "appearance/SpellCheckIndex.zip";
    if (!HFile::IsFileExist(zipPath)) {
        SPELLLOG(3, "init Spell Check index failed, file 'appearance/SpellCheckIndex.zip' is not exist");
        return false;
    }
    const std::string folder = root + "resources/SpellCheckIndex";
    const auto started = std::chrono::steady_clock::now();
    const std::string stamp = searchcore::KeptSpellIndexStamp(zipPath);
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
    bool taken = false;
    try {
        searchcore::LoadedSpellIndex loaded;
        std::string keepError;
        if (!searchcore::LoadSpellIndex(folder, root + kKeptFolder, stamp,
                                        !Config::GetInstance()->GetSysParam().IsReadOnly(), stopped, loaded,
                                        &keepError)) {
            SPELLLOG(3, "spell check index not loaded: its loading was stopped");
            RemoveFolder(folder);
            return false;
        }
        if (!keepError.empty()) SPELLLOG(2, "spell check index not kept: %s", keepError.c_str());
        taken = loaded.taken;
        loaded.check->SetAccuracy(kDictionaryAccuracy);
        d.check = std::move(loaded.check);
        d.directory = std::move(loaded.directory);
    } catch (CLuceneError& e) {
        SPELLLOG(1, "spell check error, message is '%s'", e.what());
        RemoveFolder(folder);
        return false;
    }
    RemoveFolder(folder);
    SPELLLOG(Log::kInfo, "spell check dictionary loaded in %lld ms (%s)",
             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()),
             taken ? "its index kept from before" : "its index built");
    return true;
}

}  // namespace

bool operator<(const TextReplacement& a, const TextReplacement& b) {
    return std::tie(a.position, a.length, a.text) < std::tie(b.position, b.length, b.text);
}

HLock& SpellCheckSearchDao::GetDictionaryLock() {
    static HLock lock;
    return lock;
}

void SpellCheckSearchDao::ResetDictionaryForTest() {
    HAutoLock guard(GetDictionaryLock());
    Dictionary& d = TheDictionary();
    std::unique_lock<std::shared_mutex> alone(d.use);
    d.check.reset();
    d.directory.reset();
    SimilarAnswers().Clear();
    CorrectionAnswers().Clear();
}

namespace {

// Loads the dictionary unless it is there; false (logged) when it cannot
// be had now or stopped (if given) turned true meanwhile. The dictionary
// lock is held.
bool EnsureDictionaryLocked(Dictionary& d, const std::function<bool()>& stopped = nullptr) {
    {
        std::shared_lock<std::shared_mutex> shared(d.use);
        if (d.check) return true;
    }
    std::unique_lock<std::shared_mutex> alone(d.use);
    if (!d.check && !LoadDictionary(d, stopped)) return false;
    // The searcher of the dictionary is opened here, once: the look-ups
    // that share it afterwards only read.
    d.check->OpenSearcher();
    return true;
}

}  // namespace

bool SpellCheckSearchDao::LoadShippedDictionary(const std::function<bool()>& stopped) {
    if (!HFile::IsFileExist(Config::GetInstance()->GetRootPath() + "appearance/SpellCheckIndex.zip")) return false;
    HAutoLock guard(GetDictionaryLock());
    try {
        return EnsureDictionaryLocked(TheDictionary(), stopped);
    } catch (CLuceneError& e) {
        SPELLLOG(1, "spell check error, message is '%s'", e.what());
    }
    return false;
}

StdString SpellCheckSearchDao::GetSimilarWords(const StdString& word) {
    std::vector<StdString> similar;
    if (SimilarAnswers().Find(word.Str(), similar)) return similar.empty() ? StdString() : similar[0];
    Dictionary& d = TheDictionary();
    try {
        {
            // Held only while the dictionary may have to be loaded.
            HAutoLock guard(GetDictionaryLock());
            if (!EnsureDictionaryLocked(d)) return StdString();
        }
        std::shared_lock<std::shared_mutex> shared(d.use);
        if (!d.check) return StdString();
        similar = d.check->SuggestSimilar(word, 1);
        SimilarAnswers().Put(word.Str(), similar);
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

void SpellCheckSearchDao::SplitCorrectTerms(const StdString& text, std::vector<StdString>& userTerms,
                                            std::vector<StdString>& correctTerms) {
    std::vector<StdString> terms;
    if (!text.IsEmpty()) {
        try {
            lucene::analysis::Analyzer* analyzer = AnalysisFactory::GetAnalyzer();
            const std::wstring wide = searchcore::ToLuceneText(text);
            lucene::util::StringReader reader(wide.c_str(), static_cast<int32_t>(wide.size()), false);
            searchcore::LucenePtr<lucene::analysis::TokenStream> stream(analyzer->tokenStream(L"", &reader));
            lucene::analysis::Token token;
            while (stream->next(&token) != nullptr)
                terms.push_back(searchcore::FromLuceneText(std::wstring(token.termBuffer(), token.termLength())));
        } catch (...) {
            SPELLLOG(2, "unexpected error");
        }
    }
    const std::u16string& t = text.Str();
    auto singleChinese = [](const StdString& term) { return term.Length() == 1 && IsAllChinese(term); };
    for (size_t i = 0; i < terms.size(); ++i) {
        if (!singleChinese(terms[i])) {
            userTerms.push_back(terms[i]);
            correctTerms.push_back(terms[i]);
            continue;
        }
        std::u16string user = terms[i].Str();
        std::string pinyin = searchcore::SpellToChinese::ChangtoPinyin(terms[i].Str()[0]);
        for (;;) {
            const size_t at = t.find(terms[i].Str());
            const size_t after = at == std::u16string::npos ? t.size() : at + terms[i].Str().size();
            if (after >= t.size() || !IsAllChinese(StdString(t.substr(after, 1))) || i + 1 >= terms.size() ||
                terms[i + 1].Length() != 1)
                break;
            ++i;
            user += terms[i].Str();
            pinyin += searchcore::SpellToChinese::ChangtoPinyin(terms[i].Str()[0]);
        }
        userTerms.push_back(StdString(user));
        correctTerms.push_back(StdString(Utf8ToWString(pinyin)));
    }
}

bool SpellCheckSearchDao::IsFieldPrefix(const StdString& key) {
    InitFieldPrefixMap();
    for (const auto& prefix : GetFieldPrefixMap())
        if (!prefix.first.IsEmpty() && key.Str().compare(0, prefix.first.Str().size(), prefix.first.Str()) == 0)
            return true;
    if (key.Find(u':') < 0) return false;
    for (const StdString& field : GetClassificationFieldSet()) {
        const std::u16string named = field.Str() + u":";
        if (key.Str().compare(0, named.size(), named) == 0) return true;
    }
    return false;
}

StdString SpellCheckSearchDao::GetCorrectWords(const SearchPathMap& spellPaths, const StdString& text,
                                               const std::vector<StdString>& userTerms,
                                               const std::vector<StdString>& correctTerms) {
    std::vector<StdString> results;
    SearchPathMap folders;
    for (const auto& entry : spellPaths)
        if (HFile::IsDirExist(entry.second)) folders.insert(entry);
    try {
        if (!folders.empty()) {
            // The process's searchers of the spell folders, as every search
            // takes them: opening a folder by its name goes through the
            // engine's shared table of open folders, whose closes free a
            // folder another thread is still opening.
            SearcherSet searchers;
            searchers.Open(folders);
            const std::vector<uint64_t> openings = searchers.Serials();
            searchcore::SpellCorrect spell(nullptr);
            // Libraries of one manual hold the same spell index: one of them
            // is searched, with the answers a search of them all gives.
            int copies = 1;
            lucene::search::Searchable* one = searchers.FirstOfCopies(copies);
            // Candidates are read straight from the folders' stored fields
            // where they can be: the first folder's documents are numbered
            // alike alone and in the whole set.
            const searchcore::SpellCorrect::StoredReader read =
                [&searchers](int32_t doc, std::u16string& word, std::u16string& key, std::u16string& freq) {
                    searchcore::StoredTexts texts;
                    if (!searchers.ReadStored(doc, texts, nullptr)) return false;
                    searchcore::SpellCorrect::CandidateOf(texts, word, key, freq);
                    return true;
                };
            const size_t n = correctTerms.size();
            for (size_t i = 0; i < n; ++i) {
                const std::u16string asked = CorrectionKey(openings, correctTerms[i]);
                std::vector<StdString> similar;
                if (!CorrectionAnswers().Find(asked, similar)) {
                    similar = one ? spell.SuggestSimilar(correctTerms[i], kCorrectionCount, true, one, copies, read)
                                  : spell.SuggestSimilar(correctTerms[i], kCorrectionCount, true, &searchers.Multi(),
                                                         1, read);
                    CorrectionAnswers().Put(asked, similar);
                }
                StdString lower = correctTerms[i];
                lower.ToLower();
                const StdString key(lower.Str() + u":");
                if (i != 0 && i + 1 != n && (lower == u"or" || lower == u"and")) similar.clear();
                if (text.Find(key) >= 0 && IsFieldPrefix(key)) similar.clear();
                const StdString user = i < userTerms.size() ? userTerms[i] : StdString();
                results.push_back(similar.empty() ? user : similar[0]);
            }
        }
    } catch (CLuceneError& e) {
        SPELLLOG(1, "Get correctwords error!");
        results.clear();
    }
    if (results.empty() || userTerms.size() != correctTerms.size()) return StdString();
    std::u16string corrected = text.Str();
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] == userTerms[i] || userTerms[i].IsEmpty()) continue;
        const size_t at = corrected.find(userTerms[i].Str());
        if (at != std::u16string::npos) corrected.replace(at, userTerms[i].Str().size(), results[i].Str());
    }
    return Escape(StdString(corrected));
}

StdString SpellCheckSearchDao::NormalizeSearchText(const StdString& text) {
    return Escape(PlainQuotesText(text));
}

int SpellCheckSearchDao::CountHits(const SearchPathMap& paths, const StdString& text, const StdString& lib,
                                   const StdString& v, const StdString& naviHids) {
    try {
        SearchSortDTO dto;
        dto.SetLibId(lib);
        dto.SetLibVersion(v);
        StdString normalized = NormalizeSearchText(text);
        BuildSearchQueryText({}, normalized, dto, false);
        lucene::analysis::Analyzer* analyzer = AnalysisFactory::GetAnalyzer();
        std::unique_ptr<lucene::search::Query> query(BuildQuery(dto.GetQuery(), analyzer, true, dto.GetSearchFields()));
        // The pool's searchers are shared by every search: hit counts of many
        // searches without hits run side by side.
        // The filters outlive the searchers of the search that use them.
        std::unique_ptr<TopicIdFilter> topicFilter;
        std::unique_ptr<searchcore::CachingTypeFilter> filter;
        SearcherSet searchers;
        searchers.Open(paths);
        lucene::search::Query* rewritten = searchers.Multi().rewrite(query.get());
        std::unique_ptr<lucene::search::Query> ownRewritten(rewritten != query.get() ? rewritten : nullptr);
        if (!naviHids.IsEmpty()) MakeTopicFilter(dto, naviHids, topicFilter, filter);
        std::unique_ptr<lucene::search::TopDocs> top(searchers.Multi()._search(rewritten, filter.get(), 1));
        return top ? static_cast<int>(top->totalHits) : 0;
    } catch (CLuceneError& e) {
        KLOGW(1, u"search error, message is '%s'", searchcore::FromLuceneText(e.twhat()).CStr());
    } catch (std::exception& e) {
        KLOGW(1, u"search error, message is '%s'", StdString(Utf8ToWString(e.what())).CStr());
    }
    return -1;
}
