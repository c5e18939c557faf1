// The highlighter of the searches: the stock best fragments as a wide text,
// and the whole text of a page with every match marked.
#pragma once

#include <string>

#include <CLucene.h>
#include <CLucene/highlighter/Formatter.h>
#include <CLucene/highlighter/HighlightScorer.h>
#include <CLucene/highlighter/Highlighter.h>

namespace searchcore {

class Highlighter : public lucene::search::highlight::Highlighter {
public:
    // The caller keeps the formatter and the scorer alive and deletes them.
    Highlighter(lucene::search::highlight::Formatter* formatter, lucene::search::highlight::HighlightScorer* scorer);
    ~Highlighter() override;
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;

    using lucene::search::highlight::Highlighter::getBestFragments;

    // The stock best fragments joined by the separator; empty when none
    // scored. The stream is read to its end and closed; the caller deletes
    // it. tokenOwner (IsTokenOwner of the analyzer) needs nothing here: this
    // CLucene's streams fill the token the highlighter passes them.
    std::wstring getBestFragments(lucene::analysis::TokenStream* stream, const TCHAR* text, int32_t maxFragments,
                                  const TCHAR* separator, bool tokenOwner);

    // The whole text with every scoring word put through the formatter and
    // the text between words and after the last one kept as it is; empty
    // when no word scored. Unlike the stock fragments it
    // neither stops after the first 50 KB nor shortens long runs between
    // words. Stream and flag as for getBestFragments.
    std::wstring getAllHighlight(lucene::analysis::TokenStream* stream, const TCHAR* text, bool tokenOwner);

private:
    lucene::search::highlight::Formatter* m_formatter;
};

}  // namespace searchcore
