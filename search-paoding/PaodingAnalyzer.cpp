#include "search-paoding/PaodingAnalyzer.h"

#include "search-paoding/PaodingMaker.h"
#include "search-paoding/PaodingTokenStream.h"

using lucene::analysis::TokenStream;

PaodingAnalyzer::PaodingAnalyzer()
    : m_dictionary(PaodingMaker::GetDictionary()), m_stopWords(std::make_shared<lucene::analysis::CLTCSetList>(true)) {
    // The stop words of CLucene's StandardAnalyzer, so that text without Han
    // characters gives exactly its terms.
    lucene::analysis::StopFilter::fillStopTable(m_stopWords.get(), lucene::analysis::StopAnalyzer::ENGLISH_STOP_WORDS);
}

// The streams kept per thread are deleted by the base class; they hold the
// dictionary and the stop words themselves.
PaodingAnalyzer::~PaodingAnalyzer() = default;

TokenStream* PaodingAnalyzer::tokenStream(const TCHAR* /*fieldName*/, lucene::util::Reader* reader) {
    auto* stream = new PaodingTokenStream(m_dictionary, m_stopWords);
    try {
        stream->SetInput(reader);
    } catch (...) {
        delete stream;
        throw;
    }
    return stream;
}

TokenStream* PaodingAnalyzer::reusableTokenStream(const TCHAR* /*fieldName*/, lucene::util::Reader* reader) {
    auto* stream = dynamic_cast<PaodingTokenStream*>(getPreviousTokenStream());
    if (!stream) {
        stream = new PaodingTokenStream(m_dictionary, m_stopWords);
        setPreviousTokenStream(stream);
    }
    stream->SetInput(reader);
    return stream;
}
