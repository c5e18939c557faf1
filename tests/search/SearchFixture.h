// The libraries the search execution tests search: "big" with more than
// 100 pages sharing a word, more than 2048 distinct terms, a PDF document,
// type fields and a deleted document; "small" with a few pages; and a
// folder that holds no index. Written once per test program with the
// server's own index writer and the analyzer the searches use.
#pragma once

#include <filesystem>
#include <string>

#include "httpd/Config.h"
#include "search/dao/SearchDao.h"
#include "search/index/IndexDocumentWriter.h"
#include "utils/core/StringConvert.h"
#include "support/TopicIndexFixture.h"
#include "QueryTestSupport.h"

// Pages of "big": the topics p000 .. p129 all hold "router"; every page
// holds 20 words of its own; p007 is deleted after writing; p129 is the
// last document of the index.
constexpr int kBigPages = 130;
constexpr int kBigLive = kBigPages - 1;

inline StdString PageId(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "p%03d", i);
    return StdString(Utf8ToWString(text));
}

class SearchLibraries {
public:
    SearchLibraries() {
        // The searches and the writers share the Chinese analyzer of the
        // installation folder.
        Config::GetInstance()->SetRootPath(SharedAnalyzerRoot().Root());
        // The installed field configuration: every stored field is loaded.
        SearchFieldConfig::GetInstance()->Load(std::string(KELDO_SOURCE_DIR) + "/install/search_selector.xml");
        std::filesystem::create_directories(Big());
        std::filesystem::create_directories(Small());
        std::filesystem::create_directories(NotIndex());
        WriteAll(NotIndex() + "/readme.txt", "not an index");
        WriteBig();
        WriteSmall();
    }
    std::string Big() const { return m_dir.Slash() + "big"; }
    std::string Small() const { return m_dir.Slash() + "small"; }
    std::string NotIndex() const { return m_dir.Slash() + "plain"; }

    SearchPathMap Both() const { return {{u"big 1.0", Big()}, {u"small 1.0", Small()}}; }
    SearchPathMap BigOnly() const { return {{u"big 1.0", Big()}}; }

private:
    static LibraryTopicDocument Page(const StdString& libId, const StdString& id) {
        LibraryTopicDocument doc;
        doc.topicId = id;
        doc.url = id + u".html";
        doc.format = u".html";
        doc.libId = libId;
        doc.libVersion = u"1.0";
        doc.libName = libId + u" name";
        doc.productType = u"prod";
        doc.productVersion = u"v1";
        doc.size = u"1234";
        return doc;
    }
    void WriteBig() {
        IndexDocumentWriter writer;
        writer.Open(Big(), SharedAnalyzerRoot().Root(), true, IndexDocumentWriter::kFolderMergeFactor);
        for (int i = 0; i < kBigPages; ++i) {
            LibraryTopicDocument doc = Page(u"big", PageId(i));
            doc.title = u"Router guide " + PageId(i);
            StdString contents(u"The router forwards packets.");
            for (int w = 0; w < 20; ++w) {
                char word[32];
                std::snprintf(word, sizeof word, " t%05d", i * 20 + w);
                contents.Append(StdString(Utf8ToWString(word)));
            }
            if (i % 2 == 0) contents.Append(u" switch");
            doc.contents = contents;
            doc.summary = i % 3 == 0 ? StdString() : StdString(u"About the router of page ") + PageId(i);
            doc.infoType = i % 2 == 0 ? u"concept" : u"task";
            doc.operate = i % 5 == 0 ? u"install" : u"";
            doc.keyword = u"routing";
            doc.originKeyword = u"router keyword";
            doc.topicPath = u"Book>Router guide";
            if (i == 10) {
                // A user's PDF whose text holds markup.
                doc.format = u".pdf";
                doc.url = PageId(i) + u".pdf";
                doc.summary = u"";
                doc.contents =
                    u"<script>alert(1)</script> router pdf text that runs on and on well beyond one "
                    u"hundred characters so that it is cut before the end";
            }
            writer.AddLibraryDocument(doc);
        }
        writer.Close();
        DeleteIndexedTopic(Big(), u"resources/" + PageId(7).Str() + u".html");
    }
    void WriteSmall() {
        IndexDocumentWriter writer;
        writer.Open(Small(), SharedAnalyzerRoot().Root(), true, IndexDocumentWriter::kFolderMergeFactor);
        const char16_t* titles[] = {u"Router basics", u"Switch basics", u"无线路由器 配置"};
        for (int i = 0; i < 3; ++i) {
            LibraryTopicDocument doc = Page(u"small", StdString(u"s") + StdString(Utf8ToWString(std::to_string(i))));
            doc.title = titles[i];
            doc.contents = StdString(titles[i]) + u" contents.";
            doc.infoType = u"concept";
            writer.AddLibraryDocument(doc);
        }
        writer.Close();
    }

    TempDir m_dir;
};

inline const SearchLibraries& Libraries() {
    static SearchLibraries libraries;
    return libraries;
}

// A StdString printed by GoogleTest as UTF-8.
inline void PrintTo(const StdString& s, std::ostream* os) {
    *os << '"' << WideToUtf8(s) << '"';
}

// A request record for a query text, a page and a size.
inline SearchSortDTO Request(const StdString& query, const StdString& pageNum = u"1",
                             const StdString& pageSize = u"10") {
    SearchSortDTO dto;
    dto.SetQuery(query);
    dto.SetPageNum(pageNum);
    dto.SetPageSize(pageSize);
    return dto;
}
