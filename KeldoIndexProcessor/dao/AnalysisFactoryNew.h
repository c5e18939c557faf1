// The worker's analyzers: the server's shared choice (AnalysisFactory) over
// the installation the worker runs from, the folder of its program file.
#pragma once

#include <string>

namespace lucene {
namespace analysis {
class Analyzer;
}
}  // namespace lucene

class AnalysisFactoryNew {
public:
    // The Chinese analyzer of the program folder's "paoding/", or null.
    static lucene::analysis::Analyzer* GetPaodingAnalyzer();
    static lucene::analysis::Analyzer* GetStandardAnalyzer();
    // The Chinese analyzer when there is one, else the standard one.
    static lucene::analysis::Analyzer* GetAnalyzer();
};
