// Prints how long the Chinese analyzer's dictionary takes to read (every
// index worker reads it at its start) and the analyzer's throughput on
// Chinese text, as a ratio to CLucene's standard analyzer on the same text.
#include <CLucene.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "search-core/LuceneText.h"
#include "search-paoding/PaodingAnalyzer.h"
#include "search-paoding/PaodingDictionary.h"
#include "search-paoding/PaodingMaker.h"

namespace {

const char kDicHome[] = "/usr/lib/python3/dist-packages/jieba";

double Millis(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

// The best of several rounds: the figure of an unloaded machine.
template <class F>
double BestMillis(int rounds, F f) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        auto t = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Millis(t));
    }
    return best;
}

size_t CountTerms(lucene::analysis::Analyzer& analyzer, const std::wstring& text) {
    lucene::util::StringReader reader(text.c_str(), static_cast<int32_t>(text.size()), false);
    lucene::analysis::TokenStream* stream = analyzer.reusableTokenStream(L"contents", &reader);
    stream->reset();
    lucene::analysis::Token token;
    size_t n = 0;
    while (stream->next(&token)) ++n;
    stream->close();
    return n;
}

}  // namespace

int main() {
    std::string dict = std::string(kDicHome) + "/dict.txt";
    size_t words = 0;
    double load = BestMillis(10, [&] { words = PaodingDictionary::Load({dict})->Size(); });
    printf("dictionary %-40s %zu words, read in %.1f ms (best of 10)\n", dict.c_str(), words, load);

    PaodingMaker::SetDicHome(kDicHome);
    PaodingMaker::SetPropertiesPath("");
    PaodingAnalyzer paoding;
    lucene::analysis::standard::StandardAnalyzer standard;
    std::u16string page;
    for (int i = 0; i < 4000; ++i)
        page +=
            u"路由器配置指南：在交换机上启用 OSPF 协议，检查端口状态与告警信息。中华人民共和国的网络设备维护手册。\n";
    std::wstring text = searchcore::ToLuceneText(page);
    double bytes = static_cast<double>(text.size() * 2);  // as UTF-16
    size_t terms = 0, standardTerms = 0;
    double ours = BestMillis(5, [&] { terms = CountTerms(paoding, text); });
    double peer = BestMillis(5, [&] { standardTerms = CountTerms(standard, text); });
    printf("paoding analyzer   %8.1f MB/s  %zu terms\n", bytes / ours / 1e3, terms);
    printf("standard analyzer  %8.1f MB/s  %zu terms\n", bytes / peer / 1e3, standardTerms);
    printf("ratio to standard  %8.2f\n", peer / ours);
    return 0;
}
