/*
 * Passes each request on to AnalysisFactory, adding the folder of the running program where an
 * analyzer is chosen by folder; the standard one needs none.
 */
#include "KeldoIndexProcessor/dao/AnalysisFactoryNew.h"

#include "platform/ProcessUtils.h"
#include "search/analyzer/AnalysisFactory.h"

lucene::analysis::Analyzer* AnalysisFactoryNew::GetPaodingAnalyzer() {
    return AnalysisFactory::GetPaodingAnalyzer(plat::GetProgramDir());
}

lucene::analysis::Analyzer* AnalysisFactoryNew::GetStandardAnalyzer() {
    return AnalysisFactory::GetStandardAnalyzer();
}

lucene::analysis::Analyzer* AnalysisFactoryNew::GetAnalyzer() {
    return AnalysisFactory::GetAnalyzer(plat::GetProgramDir());
}
