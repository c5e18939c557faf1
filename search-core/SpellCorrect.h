// Spelling suggestions over spell indexes: a spell index holds one document
// per distinct word of a dictionary, keyed by the word itself or, for a
// Chinese word, by its pinyin, with the character n-grams of the key, so
// that a mistyped word finds the words a few edits away.
//
// A word of the index is its own first suggestion, so correct words never
// change; a word one or two edits away gets the nearest words first (most
// similar, then most frequent, then in text order); the pinyin of a Chinese
// word suggests that word.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

namespace lucene {
namespace analysis {
class Analyzer;
}
namespace search {
class Searchable;
class IndexSearcher;
}  // namespace search
namespace store {
class Directory;
}
}  // namespace lucene

namespace searchcore {

class SpellDictionary;
class StoredTexts;

class SpellCorrect {
public:
    // Reads the stored word, key and frequency text of a hit, by the
    // document number the searcher searched gives it, without the engine's
    // documents; false leaves that hit to the searcher.
    using StoredReader =
        std::function<bool(int32_t doc, std::u16string& word, std::u16string& key, std::u16string& freq)>;

    // The word, key and frequency text of a spell index's document whose
    // stored texts are read (StoredFieldsFile::Texts), as the engine's
    // document of it gives them; a StoredReader's answer.
    static void CandidateOf(const StoredTexts& texts, std::u16string& word, std::u16string& key,
                            std::u16string& freq);

    // The index lives in the directory, which stays the caller's.
    explicit SpellCorrect(lucene::store::Directory* directory);
    virtual ~SpellCorrect();
    SpellCorrect(const SpellCorrect&) = delete;
    SpellCorrect& operator=(const SpellCorrect&) = delete;

    // Writes the spell index of the dictionary's words into the directory,
    // replacing what it held. The analyzer is the writer's (the fields are
    // whole words). The engine's errors reach the caller. False when
    // stopped (if given) turned true before the index was whole: what the
    // directory holds then is no spell index to search.
    bool IndexDictionary(SpellDictionary& dictionary, lucene::analysis::Analyzer* analyzer,
                         const std::string& folderPath, const std::function<bool()>& stopped = nullptr);

    // Takes what the directory holds for the spell index IndexDictionary
    // writes of the dictionary's words (a copy kept of one it wrote): reads
    // the words, for the table its own searcher reads, and writes nothing.
    // The table is dropped at the searcher's opening where the index's
    // documents do not agree with it. False when stopped (if given) turned
    // true before the words were read.
    bool AdoptIndexOf(SpellDictionary& dictionary, const std::function<bool()>& stopped = nullptr);

    // Up to count suggestions for the word from the spell index (or
    // indexes) the searcher reads; lowerCase compares the word lower-cased.
    // Words less similar than the accuracy (1 - edits / longer length) are
    // left out. The engine's errors reach the caller.
    std::vector<StdString> SuggestSimilar(const StdString& word, int count, bool lowerCase,
                                          lucene::search::Searchable* searcher) const;
    // The same suggestions as over a searcher of copies indexes that each
    // hold exactly what the searcher's one index holds (copies >= 1), at
    // the cost of searching that one. The reader, if given, is asked first
    // for each hit's stored fields; the engine's document is read for the
    // hits it declines.
    std::vector<StdString> SuggestSimilar(const StdString& word, int count, bool lowerCase,
                                          lucene::search::Searchable* searcher, int copies,
                                          const StoredReader& reader = nullptr) const;
    // The same over this object's own directory; opens its searcher at the
    // first call. Calls of many threads at once share it once it is open.
    std::vector<StdString> SuggestSimilar(const StdString& word, int count);
    // Opens the searcher of the own directory unless it is open.
    void OpenSearcher();
    // Bytes of the table of stored fields kept of the index this object
    // wrote, which its own searcher reads in place of the engine's
    // documents; 0 when there is none.
    size_t StoredTableBytes() const;

    void SetAccuracy(float accuracy) { m_accuracy = accuracy; }
    float GetAccuracy() const { return m_accuracy; }

    // Edits between two texts: insertions, deletions, substitutions and
    // swaps of neighbours, one each.
    static int EditDistance(const std::u16string& a, const std::u16string& b);
    // The same, but limit + 1 as soon as the edits are known to pass limit.
    static int EditDistance(const std::u16string& a, const std::u16string& b, int limit);

protected:
    lucene::store::Directory* Directory() const { return m_directory; }
    // Forgets the searcher of the own directory and the table of the index
    // (its index changed).
    void CloseOwnSearcher();

private:
    // Fills a hit's word, key and frequency; false leaves it to the engine.
    using FieldsReader =
        std::function<bool(int32_t doc, std::u16string& word, std::u16string& key, int32_t& freq)>;
    std::vector<StdString> Suggest(const StdString& word, int count, bool lowerCase,
                                   lucene::search::Searchable* searcher, int copies,
                                   const FieldsReader& reader) const;

    // The word, key and frequency of each document of the index written
    // here, by document number: the words one after another in one buffer,
    // each followed by its key where the key differs.
    struct StoredTable {
        std::u16string text;
        // Per document: where its word starts, where its key starts (equal
        // to the next document's start when the key is the word), its
        // frequency; the buffer's end closes the last.
        std::vector<uint32_t> wordStarts;
        std::vector<uint32_t> keyStarts;
        std::vector<int32_t> freqs;
        bool checked = false;
        size_t Size() const { return freqs.size(); }
        void Add(const std::u16string& word, const std::u16string& key, int32_t freq);
        void Read(int32_t doc, std::u16string& word, std::u16string& key, int32_t& freq) const;
        size_t Bytes() const;
    };
    // The table of the index IndexDictionary writes of these words and
    // counts; null when a word cannot be kept in it.
    static std::unique_ptr<StoredTable> TableOf(const std::map<std::u16string, int>& counts);
    // Keeps the table only where the own searcher's documents agree with it.
    void CheckStoredTable();

    lucene::store::Directory* m_directory;
    lucene::search::IndexSearcher* m_searcher = nullptr;
    std::unique_ptr<StoredTable> m_table;
    float m_accuracy = 0.5f;
};

// The same over an index in memory, which it can empty.
class SpellCheck : public SpellCorrect {
public:
    using SpellCorrect::SpellCorrect;
    // Leaves an empty spell index in the directory.
    void ClearIndex();
};

}  // namespace searchcore
