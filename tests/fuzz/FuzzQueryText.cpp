// libFuzzer target for query text building and query construction: what a
// user types, as UTF-16 units (lone surrogates, NUL and full-width forms
// included), becomes a query text, a CLucene query over the Chinese analyzer
// of a small dictionary, and a search of ten hits over a small in-memory
// index (a 200-letter term, more than 2048 terms), which rewrites it. Then the type count
// variant. The first byte picks the split-filters flag, a library with a
// product type, chosen types and a bsType text.
#include <CLucene.h>
#include <CLucene/store/RAMDirectory.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "search-core/LuceneText.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/dao/SearchQuery.h"
#include "search/dao/SearchQueryText.h"
#include "search/dto/SearchSortDTO.h"
#include "search/util/SearchFieldConfig.h"

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Setup {
    lucene::analysis::Analyzer* analyzer = nullptr;
    lucene::store::RAMDirectory directory;
    lucene::search::IndexSearcher* searcher = nullptr;
    std::vector<StdString> fields{u"contents", u"title"};

    Setup() {
        char pattern[] = "/tmp/fuzz-query-XXXXXX";
        std::string root = std::string(mkdtemp(pattern)) + "/";
        Write(root + "search_selector.xml",
              "<s><storefield keyword=\"title\"/><command keyword=\"ping\"/><alarm keyword=\"alm\"/>"
              "<event keyword=\"evt\"/><exactfield keyword=\"title\"/><exactfield keyword=\"contents\"/>"
              "<searchbigtype type=\"infotype\" field=\"infotype\" zh=\"i\" en=\"Information\"/>"
              "<searchbigtype type=\"operate\" field=\"operate\" zh=\"o\" en=\"Operation\"/></s>");
        SearchFieldConfig::GetInstance()->Load(root + "search_selector.xml");
        for (const SearchBigType& type : SearchFieldConfig::GetInstance()->GetSearchBigTypes())
            LibraryDataDTO::GetInstance()->AddConfiguredSearchType(type.field, type.zh, type.en);
        std::string mkdir = root + "paoding";
        std::system(("mkdir -p " + mkdir + "/dic").c_str());
        Write(root + "paoding/dic/dict.txt", "路由器 100 n\n交换机 100 n\n无线 50 n\n网络 80 n\n");
        Write(root + "paoding/properties", "");
        analyzer = AnalysisFactory::GetAnalyzer(root);

        lucene::index::IndexWriter writer(&directory, analyzer, true);
        std::wstring many;
        for (int i = 0; i < 2100; ++i) many += L"w" + std::to_wstring(i) + L" ";
        many += std::wstring(200, L'z');
        const std::wstring pages[][2] = {
            {L"router wifi", many}, {L"路由器", L"路由器和交换机 demo"}, {L"switch", L"ping host alm 0x1f ne040"}};
        for (const auto& page : pages) {
            lucene::document::Document doc;
            const int flags = lucene::document::Field::STORE_YES | lucene::document::Field::INDEX_TOKENIZED;
            doc.add(*new lucene::document::Field(L"title", page[0].c_str(), flags));
            doc.add(*new lucene::document::Field(L"contents", page[1].c_str(), flags));
            writer.addDocument(&doc);
        }
        writer.close();
        searcher = new lucene::search::IndexSearcher(&directory);
    }
};

Setup& Shared() {
    static Setup* setup = new Setup();
    return *setup;
}

// Builds the query and searches ten hits (the search rewrites it: wildcards
// expand against the index); CLucene's refusals are expected.
void Run(Setup& s, const StdString& text, bool sort) {
    try {
        std::unique_ptr<lucene::search::BooleanQuery> query(
            sort ? BuildSortQuery(text, s.analyzer, true, s.fields) : BuildQuery(text, s.analyzer, true, s.fields));
        lucene::search::TopDocs* top = s.searcher->_search(query.get(), nullptr, 10);
        _CLDELETE(top);
    } catch (CLuceneError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Setup& s = Shared();
    const uint8_t flags = data[0];
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (static_cast<unsigned>(data[i + 1]) << 8)));

    std::vector<LibraryDTOPtr> libraries;
    if (flags & 0x02) {
        auto library = std::make_shared<LibraryDTO>();
        library->SetProductType(u"Demo");
        libraries.push_back(library);
    }
    SearchSortDTO dto;
    if (flags & 0x04) dto.SetChosenTypes({{u"infotype", u"concept"}, {u"operate", u"planning"}});
    StdString text(units);
    BuildSearchQueryText(libraries, text, dto, (flags & 0x01) != 0);
    Run(s, dto.GetQuery(), false);

    SearchSortDTO sortDto;
    StdString sortText(units);
    BuildSortQueryText(sortDto, (flags & 0x08) ? StdString(u"infotype|concept$operate") : StdString(), libraries,
                       sortText);
    ResolveBigTypes(u"en_us", sortDto);
    Run(s, sortText, true);
    return 0;
}
