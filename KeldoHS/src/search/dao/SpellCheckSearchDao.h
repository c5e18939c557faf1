// The spelling operations of the search pages: the shipped spelling
// dictionary (appearance/SpellCheckIndex.zip, loaded into memory once per
// process), the English tokens of a text, and the correction of a text over
// the spell indexes of a search scope, and the hit count of a candidate
// text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "utils/core/HLock.h"
#include "virtualfolder/service/VtlFldrService.h"
#include "utils/core/StdString.h"

// A span of the user's text, in UTF-16 units, and its text.
struct TextReplacement {
    int position = 0;
    int length = 0;
    StdString text;
};
bool operator<(const TextReplacement& a, const TextReplacement& b);

class SpellCheckSearchDao {
public:
    // The most similar dictionary word (the word itself when the dictionary
    // holds it), or empty. The first successful call loads the dictionary:
    // the zip is unpacked through ZipFile (entries that would leave the
    // folder are refused) into an emptied resources/SpellCheckIndex, which
    // is deleted after loading. A missing or unreadable zip logs one line
    // per call and answers empty.
    static StdString GetSimilarWords(const StdString& word);
    // Loads the dictionary ahead of the first search that needs it, when
    // the installation ships one (nothing is logged when it does not);
    // false when it is not loaded, also when stopped (if given) turned
    // true while it was loaded (the next look-up loads it then).
    static bool LoadShippedDictionary(const std::function<bool()>& stopped = nullptr);

    // The ASCII tokens of the text other than "and", "or" and "not", with
    // their spans.
    static void GetEnglishTokens(const StdString& text, std::vector<TextReplacement>& tokens);

    // The analyzer's terms of the text: userTerms as they stand, correctTerms
    // the terms to correct. A run of single Chinese characters becomes one
    // user term (the characters joined) and one term to correct (their
    // pinyin joined); every other term is the same in both lists.
    static void SplitCorrectTerms(const StdString& text, std::vector<StdString>& userTerms,
                                  std::vector<StdString>& correctTerms);
    // The text with each user term replaced by the first suggestion of the
    // spell folders of the map for its term to correct, Escape()d; "or" and
    // "and" between other terms and field names of the query syntax are
    // never corrected. Empty when nothing can be corrected (no spell
    // folder, an engine error, lists of different lengths).
    static StdString GetCorrectWords(const SearchPathMap& spellPaths, const StdString& text,
                                     const std::vector<StdString>& userTerms,
                                     const std::vector<StdString>& correctTerms);
    // Whether the lower-cased term followed by ":" starts a field prefix the
    // user may type or a classification field.
    static bool IsFieldPrefix(const StdString& key);

    // The hits of the text over the folders of the map, only among the
    // topics under the navigation positions naviHids of lib and v when that
    // is not empty; -1 on an engine error.
    static int CountHits(const SearchPathMap& paths, const StdString& text, const StdString& lib, const StdString& v,
                         const StdString& naviHids);
    // Typographic quotes as ASCII ones, U+00D7 as "*", then Escape()d.
    static StdString NormalizeSearchText(const StdString& text);

    // True when every unit lies in U+4E00..U+9FA5 (an empty text too).
    static bool IsAllChinese(const StdString& text);

    // Lock order: the search-index lock, then the dictionary lock. The
    // dictionary lock is held while the dictionary is loaded; look-ups of
    // the loaded dictionary run side by side, as hit counts do.
    static HLock& GetDictionaryLock();

    // Tests: forgets the loaded dictionary.
    static void ResetDictionaryForTest();
};
