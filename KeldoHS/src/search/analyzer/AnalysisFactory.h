// The analyzer every piece of the server that turns text into terms shares:
// query parsing, highlighting and the index writers. Not built yet: the
// stand-in always answers CLucene's standard analyzer (the Chinese analyzer
// comes with the search core).
#pragma once

namespace lucene {
namespace analysis {
class Analyzer;
}
}  // namespace lucene

class AnalysisFactory {
public:
    // The shared standard analyzer, made on first call; null when it cannot
    // be made.
    static lucene::analysis::Analyzer* GetStandardAnalyzer();
    // The shared Chinese analyzer, or null when it cannot be made.
    static lucene::analysis::Analyzer* GetPaodingAnalyzer();
    // The Chinese analyzer when there is one, else the standard one. The
    // caller does not free it.
    static lucene::analysis::Analyzer* GetAnalyzer();
    // Frees the standard analyzer at process exit.
    static void ReleaseStandardAnalyzer();
};
