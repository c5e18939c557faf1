// Writes search index documents with the settings every builder of the
// system shares: the analyzer the searches use for the same installation
// folder, compound files, whole fields (no cut after the engine's default
// of 10,000 terms), and the caller's create flag and merge factor.
//
// The engine reports failures by throwing CLuceneError; every operation
// here lets it through for the caller to log. The writer is closed and its
// lock released when the object goes, also after an error.
#pragma once

#include <cstdint>
#include <string>

#include "search/index/FolderDocument.h"
#include "utils/core/StdString.h"

namespace lucene {
namespace document {
class Document;
}
namespace index {
class IndexWriter;
}
}  // namespace lucene

// One topic of a library package. Empty texts give no field.
struct LibraryTopicDocument {
    // Stored as one term each.
    StdString topicId;
    StdString url;  // the topic's url in navi.xml; stored as "resources/" + url
    StdString format;
    StdString size;
    StdString libId;
    StdString libVersion;
    StdString libName;
    StdString productType;
    StdString productVersion;
    StdString topicPath;  // the navigation ancestors and the title: "Book>Chapter>Title"
    // Stored and cut into terms.
    StdString title;
    StdString contents;
    StdString summary;
    StdString keyword;
    StdString originKeyword;
    StdString prodFeature;
    // The classification fields: a lower-case word or "all" (stored in
    // lower case whatever the case given).
    StdString infoType;
    StdString featureType;
    StdString operate;
    StdString prodName;
};

class IndexDocumentWriter {
public:
    // The merge factors of the builders.
    static constexpr int32_t kFolderMergeFactor = 40;
    static constexpr int32_t kPackageCopyMergeFactor = 100;

    IndexDocumentWriter();
    ~IndexDocumentWriter();
    IndexDocumentWriter(const IndexDocumentWriter&) = delete;
    IndexDocumentWriter& operator=(const IndexDocumentWriter&) = delete;

    // Opens the index in the folder; create makes a new, empty one in its
    // place. analyzerRoot is an installation folder ending in "/": its
    // "paoding/" analyzer when it has one, else the standard analyzer; no
    // folder (empty text): the standard analyzer.
    void Open(const std::string& indexFolder, const std::string& analyzerRoot, bool create, int32_t mergeFactor);
    bool IsOpen() const { return m_writer != nullptr; }

    void AddLibraryDocument(const LibraryTopicDocument& topic);
    // The document of one file of a virtual folder: the texts, the fixed
    // fields and the file type's boost.
    void AddFolderDocument(const TextMap& texts, const StdString& fileId, const StdString& displayName,
                           const StdString& folderId, const std::string& filePath);
    // Any document, such as one read from another index.
    void AddDocument(lucene::document::Document& doc);
    // Merges the index into one segment.
    void Optimize();
    // Closes (waiting for merges) and frees the writer; nothing when closed.
    void Close();

    // The library topic as a document, without writing it.
    static void MakeLibraryDocument(const LibraryTopicDocument& topic, lucene::document::Document& doc);

private:
    lucene::index::IndexWriter& Writer();

    lucene::index::IndexWriter* m_writer;
};
