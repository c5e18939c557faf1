// The spelling operations of the search pages. This part: the shipped
// spelling dictionary (appearance/SpellCheckIndex.zip, loaded into memory
// once per process) and the English tokens of a text. The corrections over
// the libraries' spell indexes and the hit counts come with the search
// execution they use.
#pragma once

#include <string>
#include <vector>

#include "utils/core/HLock.h"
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

    // The ASCII tokens of the text other than "and", "or" and "not", with
    // their spans.
    static void GetEnglishTokens(const StdString& text, std::vector<TextReplacement>& tokens);

    // True when every unit lies in U+4E00..U+9FA5 (an empty text too).
    static bool IsAllChinese(const StdString& text);

    // Lock order: the search-index lock, then the spell-search lock, then
    // the dictionary lock.
    static HLock& GetSpellSearchLock();
    static HLock& GetDictionaryLock();

    // Tests: forgets the loaded dictionary.
    static void ResetDictionaryForTest();
};
