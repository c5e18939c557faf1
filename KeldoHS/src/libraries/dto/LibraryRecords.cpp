/*
 * Ranks suggestion words by count before text, and compares search types through one joined,
 * lower-cased text.
 */
#include "libraries/dto/LibraryRecords.h"

bool IsSuggestWordBefore(const tagSearchSuggestWordTimesPair& a, const tagSearchSuggestWordTimesPair& b) {
    if (a.nTimes != b.nTimes) return a.nTimes > b.nTimes;
    return a.strWord < b.strWord;
}

StdString tagSearchType::CompareText() const {
    StdString s = language;
    // The line feeds mark the field borders: "ab" with "c" gives another text than "a" with "bc".
    s.Append(StdString(u"\n")).Append(bigType).Append(StdString(u"\n")).Append(smallType);
    s.ToLower();
    return s;
}

bool tagSearchType::operator<(const tagSearchType& o) const {
    return CompareText() < o.CompareText();
}

bool tagSearchType::operator==(const tagSearchType& o) const {
    return CompareText() == o.CompareText();
}
