#include "search-core/SpellCorrect.h"

#include <CLucene.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "search-core/LuceneText.h"
#include "search-core/SpellDictionary.h"
#include "search-core/SpellToChinese.h"
#include "search-core/StoredFieldsFile.h"

namespace searchcore {

namespace {

using lucene::document::Document;
using lucene::document::Field;
using lucene::search::BooleanClause;
using lucene::search::BooleanQuery;
using lucene::search::TopDocs;

const wchar_t kWordField[] = L"word";
const wchar_t kKeyField[] = L"key";
const wchar_t kGramField[] = L"gram";
const wchar_t kFreqField[] = L"freq";
// Longer words are only looked up whole: their n-grams would pass the
// query's clause limit and no word that long is a typo of another.
constexpr size_t kMaxGramWord = 64;
// Candidates read for each suggestion asked.
constexpr int kCandidatesPerSuggestion = 10;
constexpr int kMinCandidates = 100;

// A Chinese word is keyed by its pinyin, every other word by itself.
std::u16string KeyOf(const std::u16string& word) {
    if (SpellToChinese::IsAllChinese(StdString(word))) {
        StdString pinyin = SpellToChinese::PinyinOf(StdString(word));
        if (!pinyin.Str().empty()) return pinyin.Str();
    }
    return word;
}

// The 2- and 3-grams of the key with its start and end marked.
std::set<std::u16string> GramsOf(const std::u16string& key) {
    const std::u16string marked = u"^" + key + u"$";
    std::set<std::u16string> grams;
    for (size_t n = 2; n <= 3; ++n)
        for (size_t i = 0; i + n <= marked.size(); ++i) grams.insert(marked.substr(i, n));
    return grams;
}

void AddTermClause(BooleanQuery& query, const wchar_t* field, const std::u16string& text) {
    lucene::index::Term* term = _CLNEW lucene::index::Term(field, ToLuceneText(StdString(text)).c_str());
    query.add(_CLNEW lucene::search::TermQuery(term), true, BooleanClause::SHOULD);
    _CLDECDELETE(term);
}

struct Candidate {
    std::u16string word;
    float similarity;
    int freq;
};

bool Better(const Candidate& a, const Candidate& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    if (a.freq != b.freq) return a.freq > b.freq;
    return a.word < b.word;
}

// Of the best n hits over copies identical indexes, how many of the one
// index's best hits (ranked by score, then by document) are distinct: a
// searcher over several indexes searches each and keeps the best n of all,
// equal scores going to the lower document, so an index's documents of one
// score come before the next copy's of that score.
int32_t DistinctOfCopies(const TopDocs& top, int n, int copies) {
    if (copies <= 1) return top.scoreDocsLength;
    int64_t room = n;
    int32_t i = 0;
    while (i < top.scoreDocsLength && room > 0) {
        int32_t level = i;
        while (level < top.scoreDocsLength && top.scoreDocs[level].score == top.scoreDocs[i].score) ++level;
        const int64_t size = level - i;
        if (size * copies >= room) return i + static_cast<int32_t>(std::min(size, room));
        room -= size * copies;
        i = level;
    }
    return i;
}

// The frequency of a stored frequency text: its digits, the larger ones cut
// off where the number would pass the engine's texts.
int ParseFreq(const std::u16string& text) {
    int freq = 0;
    for (char16_t d : text)
        if (d >= u'0' && d <= u'9' && freq < 100000000) freq = freq * 10 + (d - u'0');
    return freq;
}

// The stored word, key and frequency of a document through the engine.
bool ReadDocument(lucene::search::Searchable* searcher, int32_t docNumber, std::u16string& word,
                  std::u16string& key, int32_t& freq) {
    Document doc;
    if (!searcher->doc(docNumber, &doc)) return false;
    word = FromLuceneText(doc.get(kWordField)).Str();
    freq = ParseFreq(FromLuceneText(doc.get(kFreqField)).Str());
    key = FromLuceneText(doc.get(kKeyField)).Str();
    return true;
}

// The stored word, key and frequency of each hit of the query (up to n),
// as over copies identical indexes (each hit once): from the reader where
// it answers, else from the engine's documents.
template <class Reader>
std::vector<Candidate> Search(lucene::search::Searchable* searcher, BooleanQuery& query, int n,
                              std::vector<std::u16string>* keys, int copies, const Reader& reader) {
    std::vector<Candidate> out;
    TopDocs* top = searcher->_search(&query, nullptr, n);
    if (!top) return out;
    try {
        const int32_t distinct = DistinctOfCopies(*top, n, copies);
        out.reserve(distinct);
        keys->reserve(distinct);
        for (int32_t i = 0; i < distinct; ++i) {
            const int32_t docNumber = top->scoreDocs[i].doc;
            Candidate c;
            c.similarity = 0;
            c.freq = 0;
            std::u16string key;
            if (!reader || !reader(docNumber, c.word, key, c.freq)) {
                if (!ReadDocument(searcher, docNumber, c.word, key, c.freq)) continue;
            }
            out.push_back(std::move(c));
            keys->push_back(std::move(key));
        }
    } catch (...) {
        _CLDELETE(top);
        throw;
    }
    _CLDELETE(top);
    return out;
}

}  // namespace

void SpellCorrect::CandidateOf(const StoredTexts& texts, std::u16string& word, std::u16string& key,
                               std::u16string& freq) {
    word = FromLuceneText(texts.Get(kWordField)).Str();
    key = FromLuceneText(texts.Get(kKeyField)).Str();
    freq = FromLuceneText(texts.Get(kFreqField)).Str();
}

SpellCorrect::SpellCorrect(lucene::store::Directory* directory) : m_directory(directory) {}

SpellCorrect::~SpellCorrect() {
    CloseOwnSearcher();
}

void SpellCorrect::CloseOwnSearcher() {
    m_table.reset();
    if (!m_searcher) return;
    m_searcher->close();
    _CLDELETE(m_searcher);
}

void SpellCorrect::StoredTable::Add(const std::u16string& word, const std::u16string& key, int32_t freq) {
    wordStarts.push_back(static_cast<uint32_t>(text.size()));
    text += word;
    keyStarts.push_back(static_cast<uint32_t>(text.size()));
    if (key != word) text += key;
    freqs.push_back(freq);
}

void SpellCorrect::StoredTable::Read(int32_t doc, std::u16string& word, std::u16string& key,
                                     int32_t& freq) const {
    const size_t i = static_cast<size_t>(doc);
    const size_t next = i + 1 < wordStarts.size() ? wordStarts[i + 1] : text.size();
    word.assign(text, wordStarts[i], keyStarts[i] - wordStarts[i]);
    if (next == keyStarts[i])
        key = word;
    else
        key.assign(text, keyStarts[i], next - keyStarts[i]);
    freq = freqs[i];
}

size_t SpellCorrect::StoredTable::Bytes() const {
    return sizeof(*this) + text.capacity() * sizeof(char16_t) + wordStarts.capacity() * sizeof(uint32_t) +
           keyStarts.capacity() * sizeof(uint32_t) + freqs.capacity() * sizeof(int32_t);
}

size_t SpellCorrect::StoredTableBytes() const {
    return m_table ? m_table->Bytes() : 0;
}

void SpellCorrect::CheckStoredTable() {
    if (!m_table || m_table->checked) return;
    try {
        const size_t size = m_table->Size();
        bool agree = m_searcher && static_cast<size_t>(m_searcher->maxDoc()) == size;
        // The first, the middle and the last document.
        for (size_t i : {size_t{0}, size / 2, size - 1}) {
            if (!agree || size == 0) break;
            const auto doc = static_cast<int32_t>(i);
            std::u16string word, key, tableWord, tableKey;
            int32_t freq = 0, tableFreq = 0;
            m_table->Read(doc, tableWord, tableKey, tableFreq);
            agree = ReadDocument(m_searcher, doc, word, key, freq) && word == tableWord && key == tableKey &&
                    freq == tableFreq;
        }
        if (!agree) {
            m_table.reset();
            return;
        }
    } catch (...) {
        m_table.reset();
        throw;
    }
    m_table->checked = true;
}

int SpellCorrect::EditDistance(const std::u16string& a, const std::u16string& b) {
    return EditDistance(a, b, static_cast<int>(std::max(a.size(), b.size())));
}

int SpellCorrect::EditDistance(const std::u16string& a, const std::u16string& b, int limit) {
    const size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > static_cast<size_t>(limit)) return limit + 1;
    // Optimal string alignment over three rows; a row depends on the two
    // before it, so once both lie above the limit every later one does.
    std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
    int beforeLeast = limit + 1;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<int>(i);
        int least = current[0];
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
            least = std::min(least, current[j]);
        }
        if (least > limit && beforeLeast > limit) return limit + 1;
        beforeLeast = least;
        before.swap(previous);
        previous.swap(current);
    }
    return std::min(previous[m], limit + 1);
}

namespace {

// Words between two looks at a stop.
constexpr size_t kStopCheckEvery = 512;

// Each word of the dictionary with how often it comes; false when stopped
// (if given) turned true meanwhile.
bool CountWords(SpellDictionary& dictionary, const std::function<bool()>& stopped,
                std::map<std::u16string, int>& counts) {
    StdString word;
    for (size_t n = 0; dictionary.Next(word); ++n) {
        if (stopped && n % kStopCheckEvery == 0 && stopped()) return false;
        if (!word.Str().empty()) ++counts[word.Str()];
    }
    return true;
}

}  // namespace

std::unique_ptr<SpellCorrect::StoredTable> SpellCorrect::TableOf(const std::map<std::u16string, int>& counts) {
    // Document i of the optimized index is the i-th word: one segment, no
    // deletions.
    auto table = std::make_unique<StoredTable>();
    table->text.reserve(counts.size() * 10);
    table->wordStarts.reserve(counts.size());
    table->keyStarts.reserve(counts.size());
    table->freqs.reserve(counts.size());
    for (const auto& entry : counts) {
        const std::u16string key = KeyOf(entry.first);
        // The engine's texts end at a NUL; one in a word is left to it.
        if (entry.first.find(u'\0') != std::u16string::npos || key.find(u'\0') != std::u16string::npos ||
            table->text.size() + entry.first.size() + key.size() >= UINT32_MAX)
            return nullptr;
        table->Add(entry.first, key, ParseFreq(FromLuceneText(std::to_wstring(entry.second)).Str()));
    }
    table->text.shrink_to_fit();
    return table;
}

bool SpellCorrect::IndexDictionary(SpellDictionary& dictionary, lucene::analysis::Analyzer* analyzer,
                                   const std::string& /*folderPath*/, const std::function<bool()>& stopped) {
    auto isStopped = [&](size_t n) { return stopped && n % kStopCheckEvery == 0 && stopped(); };
    std::map<std::u16string, int> counts;
    if (!CountWords(dictionary, stopped, counts)) return false;

    CloseOwnSearcher();
    std::unique_ptr<StoredTable> table = TableOf(counts);
    lucene::index::IndexWriter writer(m_directory, analyzer, true);
    bool whole = true;
    try {
        size_t n = 0;
        for (const auto& entry : counts) {
            if (isStopped(n++)) {
                whole = false;
                break;
            }
            Document doc;
            const std::u16string key = KeyOf(entry.first);
            const int stored = Field::STORE_YES | Field::INDEX_UNTOKENIZED;
            doc.add(*_CLNEW Field(kWordField, ToLuceneText(StdString(entry.first)).c_str(), stored));
            doc.add(*_CLNEW Field(kKeyField, ToLuceneText(StdString(key)).c_str(), stored));
            doc.add(
                *_CLNEW Field(kFreqField, std::to_wstring(entry.second).c_str(), Field::STORE_YES | Field::INDEX_NO));
            for (const std::u16string& gram : GramsOf(key))
                doc.add(*_CLNEW Field(kGramField, ToLuceneText(StdString(gram)).c_str(),
                                      Field::STORE_NO | Field::INDEX_UNTOKENIZED | Field::INDEX_NONORMS));
            writer.addDocument(&doc);
        }
        // The merge of a whole dictionary is the longest step: a stop asked
        // for meanwhile is not kept waiting for it.
        if (whole && stopped && stopped()) whole = false;
        if (whole) writer.optimize();
    } catch (...) {
        writer.close();
        throw;
    }
    writer.close();
    if (whole) m_table = std::move(table);
    return whole;
}

bool SpellCorrect::AdoptIndexOf(SpellDictionary& dictionary, const std::function<bool()>& stopped) {
    std::map<std::u16string, int> counts;
    if (!CountWords(dictionary, stopped, counts)) return false;
    CloseOwnSearcher();
    m_table = TableOf(counts);
    return true;
}

std::vector<StdString> SpellCorrect::SuggestSimilar(const StdString& word, int count, bool lowerCase,
                                                    lucene::search::Searchable* searcher) const {
    return SuggestSimilar(word, count, lowerCase, searcher, 1);
}

std::vector<StdString> SpellCorrect::SuggestSimilar(const StdString& word, int count, bool lowerCase,
                                                    lucene::search::Searchable* searcher, int copies,
                                                    const StoredReader& reader) const {
    if (!reader) return Suggest(word, count, lowerCase, searcher, copies, nullptr);
    return Suggest(word, count, lowerCase, searcher, copies,
                   [&reader](int32_t doc, std::u16string& w, std::u16string& key, int32_t& freq) {
                       std::u16string text;
                       if (!reader(doc, w, key, text)) return false;
                       freq = ParseFreq(text);
                       return true;
                   });
}

std::vector<StdString> SpellCorrect::Suggest(const StdString& word, int count, bool lowerCase,
                                             lucene::search::Searchable* searcher, int copies,
                                             const FieldsReader& reader) const {
    std::vector<StdString> result;
    if (count <= 0 || !searcher) return result;
    StdString asked = word;
    if (lowerCase) asked.ToLower();
    const std::u16string w = asked.Str();
    if (w.empty()) return result;
    // A Chinese word is compared by its pinyin, as the index keys it.
    const std::u16string k = KeyOf(w);
    std::set<std::u16string> taken;

    // The word itself, then the Chinese words of which it is the pinyin.
    {
        BooleanQuery exact;
        AddTermClause(exact, kWordField, w);
        AddTermClause(exact, kKeyField, k);
        std::vector<std::u16string> keys;
        std::vector<Candidate> found = Search(searcher, exact, std::max(count, kMinCandidates), &keys, copies, reader);
        for (Candidate& c : found) c.similarity = c.word == w ? 2.0f : 1.0f;
        std::sort(found.begin(), found.end(), Better);
        for (const Candidate& c : found) {
            if (static_cast<int>(result.size()) >= count) return result;
            if (taken.insert(c.word).second) result.push_back(StdString(c.word));
        }
    }
    if (static_cast<int>(result.size()) >= count || k.size() > kMaxGramWord) return result;

    BooleanQuery near;
    for (const std::u16string& gram : GramsOf(k)) AddTermClause(near, kGramField, gram);
    std::vector<std::u16string> keys;
    std::vector<Candidate> found =
        Search(searcher, near, std::max(count * kCandidatesPerSuggestion, kMinCandidates), &keys, copies, reader);
    std::vector<Candidate> kept;
    for (size_t i = 0; i < found.size(); ++i) {
        if (taken.count(found[i].word)) continue;
        const size_t longer = std::max(k.size(), keys[i].size());
        // More edits than this leave the word below the accuracy whatever
        // the rounding: its distance is not worked out to the end.
        const int limit =
            static_cast<int>(std::ceil((1.0f - m_accuracy) * static_cast<float>(longer))) + 1;
        const int edits = EditDistance(k, keys[i], limit);
        if (edits > limit) continue;
        const float similarity = 1.0f - static_cast<float>(edits) / static_cast<float>(longer ? longer : 1);
        if (similarity < m_accuracy) continue;
        found[i].similarity = similarity;
        kept.push_back(found[i]);
    }
    std::sort(kept.begin(), kept.end(), Better);
    for (const Candidate& c : kept) {
        if (static_cast<int>(result.size()) >= count) break;
        if (taken.insert(c.word).second) result.push_back(StdString(c.word));
    }
    return result;
}

void SpellCorrect::OpenSearcher() {
    if (m_searcher) return;
    m_searcher = _CLNEW lucene::search::IndexSearcher(m_directory);
    CheckStoredTable();
}

std::vector<StdString> SpellCorrect::SuggestSimilar(const StdString& word, int count) {
    OpenSearcher();
    const StoredTable* table = m_table.get();
    if (!table) return Suggest(word, count, false, m_searcher, 1, nullptr);
    return Suggest(word, count, false, m_searcher, 1,
                   [table](int32_t doc, std::u16string& w, std::u16string& key, int32_t& freq) {
                       if (doc < 0 || static_cast<size_t>(doc) >= table->Size()) return false;
                       table->Read(doc, w, key, freq);
                       return true;
                   });
}

void SpellCheck::ClearIndex() {
    CloseOwnSearcher();
    lucene::analysis::standard::StandardAnalyzer analyzer;
    lucene::index::IndexWriter writer(Directory(), &analyzer, true);
    writer.close();
}

}  // namespace searchcore
