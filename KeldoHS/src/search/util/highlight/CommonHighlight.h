// Highlighting of search hits and topic texts over the search core's
// highlighter. The two formatters are process-wide and safe to share; the
// fragmenters keep state between calls, so every call makes its own (at the
// size the start-up configured). The fragments are made by the search
// core's FragmentMaker from the analysed words of the text; the words of a
// text read from an index are kept in the process-wide AnalyzedTextCache,
// so a text shown again is not analysed again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "search-core/AnalyzedText.h"
#include "search/util/highlight/IHighlight.h"

namespace searchcore {
class FragmentMaker;
}

// A stored text read from an index: its stored field.
struct StoredTextSource {
    const wchar_t* storedField;
};

class CommonHighlight : public IHighlight {
public:
    CommonHighlight();
    // For the calls of one search with query, which stays alive and
    // unchanged while this highlighter is used: its terms are then taken
    // out once.
    explicit CommonHighlight(const lucene::search::Query* query);
    ~CommonHighlight() override;
    CommonHighlight(const CommonHighlight&) = delete;
    CommonHighlight& operator=(const CommonHighlight&) = delete;

    StdString GetBestFragments(const StdString& field, const lucene::search::Query* query, const StdString& text,
                               lucene::analysis::Analyzer* analyzer) override;
    StdString GetAllHighlight(const lucene::search::Query* query, const StdString& text,
                              lucene::analysis::Analyzer* analyzer) override;
    StdString GetSummaryHighlight(const StdString& field, const lucene::search::Query* query, const StdString& text,
                                  lucene::analysis::Analyzer* analyzer, bool twoFragments) override;

    // The units of a stored text that the fragments of its summaries can
    // come from: the words are cut from its first
    // AnalyzedText::kMaxAnalyzedChars units, a last group of words and its
    // gap reach a little further, and no fragment goes past its words. The
    // rest of a long page is neither read nor looked at.
    static constexpr size_t kStoredTextUnits = searchcore::AnalyzedText::kMaxAnalyzedChars + 16384;

    // The same for a stored text (NUL-terminated, as read from the index)
    // whose source is known: its analysed words are kept and found again.
    // Only its first kStoredTextUnits units are read.
    StdString GetBestFragments(const StdString& field, const lucene::search::Query* query, const wchar_t* text,
                               const StoredTextSource& source, lucene::analysis::Analyzer* analyzer);
    StdString GetSummaryHighlight(const StdString& field, const lucene::search::Query* query, const wchar_t* text,
                                  const StoredTextSource& source, lucene::analysis::Analyzer* analyzer,
                                  bool twoFragments);

private:
    StdString Fragments(const StdString& field, const lucene::search::Query* query, std::wstring_view escaped,
                        const StoredTextSource* source, lucene::analysis::Analyzer* analyzer, int fragmentSize,
                        int maxFragments);

    const lucene::search::Query* m_query = nullptr;
    // For m_query, made at first use (the hits of one page are highlighted
    // side by side).
    std::once_flag m_makerOnce;
    std::unique_ptr<searchcore::FragmentMaker> m_maker;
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
