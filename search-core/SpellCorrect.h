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

#include <functional>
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

class SpellCorrect {
public:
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

    // Up to count suggestions for the word from the spell index (or
    // indexes) the searcher reads; lowerCase compares the word lower-cased.
    // Words less similar than the accuracy (1 - edits / longer length) are
    // left out. The engine's errors reach the caller.
    std::vector<StdString> SuggestSimilar(const StdString& word, int count, bool lowerCase,
                                          lucene::search::Searchable* searcher) const;
    // The same suggestions as over a searcher of copies indexes that each
    // hold exactly what the searcher's one index holds (copies >= 1), at
    // the cost of searching that one.
    std::vector<StdString> SuggestSimilar(const StdString& word, int count, bool lowerCase,
                                          lucene::search::Searchable* searcher, int copies) const;
    // The same over this object's own directory; opens its searcher at the
    // first call. Calls of many threads at once share it once it is open.
    std::vector<StdString> SuggestSimilar(const StdString& word, int count);
    // Opens the searcher of the own directory unless it is open.
    void OpenSearcher();

    void SetAccuracy(float accuracy) { m_accuracy = accuracy; }
    float GetAccuracy() const { return m_accuracy; }

    // Edits between two texts: insertions, deletions, substitutions and
    // swaps of neighbours, one each.
    static int EditDistance(const std::u16string& a, const std::u16string& b);
    // The same, but limit + 1 as soon as the edits are known to pass limit.
    static int EditDistance(const std::u16string& a, const std::u16string& b, int limit);

protected:
    lucene::store::Directory* Directory() const { return m_directory; }
    // Forgets the searcher of the own directory (its index changed).
    void CloseOwnSearcher();

private:
    lucene::store::Directory* m_directory;
    lucene::search::IndexSearcher* m_searcher = nullptr;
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
