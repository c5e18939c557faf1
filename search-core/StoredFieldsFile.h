// The stored fields of an index folder that holds one compound segment,
// read straight from the mapped compound file. The engine's reader decodes
// every loaded text whole, a virtual call per byte, into a new array: a
// hit's page text of half a megabyte cost a millisecond where the result
// page uses its first few ten thousand characters. This reader decodes a
// chosen field only as far as asked, and every other field as the engine
// does. It knows the one layout an optimized index has (a single segment,
// its stored fields inside its compound file, strings only) and opens on
// no other: the engine reads those folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lucene {
namespace document {
class Document;
class FieldSelector;
}  // namespace document
namespace index {
class IndexReader;
}
}  // namespace lucene

namespace searchcore {

class StoredFieldsFile {
public:
    // The stored fields of the index in folder, which reader reads; null
    // when the folder is not one compound segment of the reader's documents
    // in the layout this reader knows, or when a few documents read here
    // differ from what the engine reads of them.
    static std::unique_ptr<StoredFieldsFile> Open(const std::string& folder, lucene::index::IndexReader& reader);
    // What tells this index from another: its compound file's name, length
    // and a hash of its bytes, where the folder held that file alone beside
    // its segments files when it was opened (no deletions, no norms apart);
    // empty otherwise. Two indexes of one stamp hold the same documents and
    // terms. Reads the whole file.
    std::string ContentStamp() const;

    ~StoredFieldsFile();
    StoredFieldsFile(const StoredFieldsFile&) = delete;
    StoredFieldsFile& operator=(const StoredFieldsFile&) = delete;

    // Adds document doc's stored fields to document as the engine's reader
    // adds those the selector admits (all when it is null), but the field
    // named cutField (if given) holds at most its first cutUnits units.
    // False, with document unchanged, when doc is no document here or its
    // fields are of a kind or a selector answer this reader leaves to the
    // engine. Calls of many threads may run at once.
    bool Document(int32_t doc, lucene::document::Document& document, const lucene::document::FieldSelector* selector,
                  const wchar_t* cutField = nullptr, size_t cutUnits = 0) const;

private:
    struct FieldInfo {
        std::wstring name;
        uint8_t bits;
    };
    StoredFieldsFile() = default;

    std::shared_ptr<const void> m_mapping;  // keeps the compound file mapped
    std::string m_compound;                 // its name
    const uint8_t* m_data = nullptr;
    int64_t m_length = 0;
    bool m_alone = false;                   // the folder held nothing else
    // The stored fields' files within the mapping.
    const uint8_t* m_index = nullptr;
    int64_t m_indexLength = 0;
    const uint8_t* m_fields = nullptr;
    int64_t m_fieldsLength = 0;
    std::vector<FieldInfo> m_infos;
    int32_t m_documents = 0;
};

}  // namespace searchcore
