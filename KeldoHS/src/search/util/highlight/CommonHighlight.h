// Highlighting of search hits and topic texts over the search core's
// highlighter. The two formatters are process-wide and safe to share; the
// fragmenters keep state between calls, so every call makes its own (at the
// size the start-up configured). Fragments made once are found again in the
// process-wide HighlightCache.
#pragma once

#include <string>

#include "search/util/highlight/IHighlight.h"

class CommonHighlight : public IHighlight {
public:
    CommonHighlight() = default;
    // For the calls of one search with query, which stays alive and
    // unchanged while this highlighter is used: its text, part of every
    // cache key, is then made once.
    explicit CommonHighlight(const lucene::search::Query* query);

    StdString GetBestFragments(const StdString& field, const lucene::search::Query* query, const StdString& text,
                               lucene::analysis::Analyzer* analyzer) override;
    StdString GetAllHighlight(const lucene::search::Query* query, const StdString& text,
                              lucene::analysis::Analyzer* analyzer) override;
    StdString GetSummaryHighlight(const StdString& field, const lucene::search::Query* query, const StdString& text,
                                  lucene::analysis::Analyzer* analyzer, bool twoFragments) override;

private:
    std::wstring QueryText(const lucene::search::Query* query) const;
    StdString Fragments(const StdString& field, const lucene::search::Query* query, const StdString& text,
                        lucene::analysis::Analyzer* analyzer, int fragmentSize, int maxFragments);

    const lucene::search::Query* m_query = nullptr;
    std::wstring m_queryText;
};

// The fragment size of the best fragments and the marks of the configured
// interface language; once, after the configuration is loaded.
void InitHighlightResources();
// The same for a language name ("zh_cn" gives the Chinese mark).
void InitHighlightResources(const std::string& language);

// "&nbsp;<b>...</b>&nbsp;": between fragments and after a cut text.
const StdString& HighlightEllipsis();
// Appends the ellipsis text unless the text ends with "." or the
// ideographic full stop.
void AppendEllipsis(StdString& text);
// The first count units of the text, one fewer when the cut would split a
// surrogate pair.
StdString FirstUnits(const StdString& text, int count);
// Every "<" as "&lt;" and every ">" as "&gt;", as the fragments show text.
StdString EscapeAngleBrackets(const StdString& text);
