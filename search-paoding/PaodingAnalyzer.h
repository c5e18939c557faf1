// The Chinese analyzer of the full-text index: CLucene's standard terms,
// with Han runs cut into dictionary words (see PaodingTokenStream). One
// analyzer serves every thread: the dictionary is shared read-only and each
// thread reuses a stream of its own.
#pragma once

#include <CLucene.h>

#include <memory>

class PaodingDictionary;

class PaodingAnalyzer : public lucene::analysis::Analyzer {
public:
    // Over the dictionary of PaodingMaker's settings (read on first demand).
    // Throws CLuceneError (CL_ERR_IO) when it cannot be read.
    PaodingAnalyzer();
    ~PaodingAnalyzer() override;

    // A new stream the caller deletes.
    lucene::analysis::TokenStream* tokenStream(const TCHAR* fieldName, lucene::util::Reader* reader) override;
    // The calling thread's stream, kept by the analyzer (the index writer
    // asks for it once per field and never deletes it).
    lucene::analysis::TokenStream* reusableTokenStream(const TCHAR* fieldName, lucene::util::Reader* reader) override;

private:
    std::shared_ptr<const PaodingDictionary> m_dictionary;
    std::shared_ptr<lucene::analysis::CLTCSetList> m_stopWords;  // StandardAnalyzer's
};
