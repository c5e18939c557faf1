// The analyzer every piece of the server that turns text into terms shares:
// query parsing, highlighting, hit counting and the index writers. The
// Chinese analyzer when the installation has its "paoding/" folder, else
// CLucene's standard one; each is made once and shared by every thread for
// the life of the process. The index writers and workers make the same
// choice for the installation folder they are given, so indexes are cut as
// they are searched.
#pragma once

#include <functional>
#include <string>

namespace lucene {
namespace analysis {
class Analyzer;
}
}  // namespace lucene

class AnalysisFactory {
public:
    // The shared standard analyzer, made on first call.
    static lucene::analysis::Analyzer* GetStandardAnalyzer();
    // The Chinese analyzer of the server's root folder, or null when it
    // cannot be made (logged on every call).
    static lucene::analysis::Analyzer* GetPaodingAnalyzer();
    // The same for the installation folder rootPath (a "/" is added when it
    // has none): the dictionaries of its "paoding/dic", the settings in
    // its "paoding/properties".
    // Made once per folder; a missing folder is checked again on each call.
    static lucene::analysis::Analyzer* GetPaodingAnalyzer(const std::string& rootPath);
    // The Chinese analyzer when there is one, else the standard one. The
    // caller does not free it.
    static lucene::analysis::Analyzer* GetAnalyzer();
    // The choice the index writers and workers share: the Chinese analyzer
    // of rootPath when it can be made, else the standard one.
    static lucene::analysis::Analyzer* GetAnalyzer(const std::string& rootPath);
    // Makes the analyzer GetAnalyzer() gives before anything asks for it,
    // reading the Chinese analyzer's dictionary unless stopped turns true
    // first (then nothing is made, and the first use reads it).
    static void LoadAnalyzer(const std::function<bool()>& stopped);
    // Frees the standard analyzer at process exit; the Chinese analyzers
    // stay (threads may still use them).
    static void ReleaseStandardAnalyzer();

private:
    static lucene::analysis::Analyzer* MakePaodingAnalyzer(const std::string& rootPath,
                                                           const std::function<bool()>& stopped);
};
