// What the query building tests share: a field configuration with command,
// alarm and event words, the four configured search types registered before
// the first query text is built, a Chinese analyzer over a small dictionary
// and small indexes written with the server's own index writer.
#pragma once

#include <CLucene.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libraries/dto/LibraryDataDTO.h"
#include "search-core/LuceneText.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/index/IndexDocumentWriter.h"
#include "search/util/SearchFieldConfig.h"
#include "support/TempDir.h"

// The file the tests configure the searches with.
inline const char* TestSelectorXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s>\n"
           "<storefield keyword=\"title\"/><storefield keyword=\"contents\"/><storefield keyword=\"topicid\"/>\n"
           "<command keyword=\"ping\"/><alarm keyword=\"alm\"/><event keyword=\"evt\"/>\n"
           "<exactfield keyword=\"title\"/><exactfield keyword=\"contents\"/>\n"
           "<searchbigtype type=\"infotype\" field=\"infotype\" zh=\"i\" en=\"Information\"/>\n"
           "<searchbigtype type=\"featuretype\" field=\"featuretype\" zh=\"f\" en=\"Feature\"/>\n"
           "<searchbigtype type=\"operate\" field=\"operate\" zh=\"o\" en=\"Operation\"/>\n"
           "<searchbigtype type=\"prodname\" field=\"prodname\" zh=\"p\" en=\"Product\"/>\n"
           "</s>\n";
}

// An installation folder holding only the Chinese analyzer's files.
class AnalyzerRoot {
public:
    AnalyzerRoot() {
        std::filesystem::create_directories(m_dir.Slash() + "paoding/dic");
        WriteAll(m_dir.Slash() + "paoding/dic/dict.txt",
                 "路由器 100 n\n交换机 100 n\n无线 50 n\n网络 80 n\n配置 60 v\n");
        WriteAll(m_dir.Slash() + "paoding/properties", "");
    }
    std::string Root() const { return m_dir.Slash(); }
    lucene::analysis::Analyzer* Analyzer() const { return AnalysisFactory::GetAnalyzer(Root()); }

private:
    TempDir m_dir;
};

// Configures the process once, before any test builds a query text (each
// test runs in a process of its own).
class QueryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        WriteAll(m_dir.Slash() + "search_selector.xml", TestSelectorXml());
        SearchFieldConfig::GetInstance()->Load(m_dir.Slash() + "search_selector.xml");
        for (const SearchBigType& type : SearchFieldConfig::GetInstance()->GetSearchBigTypes())
            LibraryDataDTO::GetInstance()->AddConfiguredSearchType(type.field, type.zh, type.en);
    }

private:
    TempDir m_dir;
};

// One shared analyzer root for the whole process.
inline const AnalyzerRoot& SharedAnalyzerRoot() {
    static AnalyzerRoot root;
    return root;
}

struct TestPage {
    const char16_t* id;
    const char16_t* title;
    const char16_t* contents;
};

// A library index of the pages, cut by the shared Chinese analyzer.
inline void WritePages(const std::string& folder, const std::vector<TestPage>& pages) {
    IndexDocumentWriter writer;
    writer.Open(folder, SharedAnalyzerRoot().Root(), true, IndexDocumentWriter::kFolderMergeFactor);
    for (const TestPage& page : pages) {
        LibraryTopicDocument doc;
        doc.topicId = page.id;
        doc.url = StdString(page.id) + u".html";
        doc.title = page.title;
        doc.contents = page.contents;
        doc.libId = u"lib";
        doc.libVersion = u"v1";
        writer.AddLibraryDocument(doc);
    }
    writer.Close();
}
