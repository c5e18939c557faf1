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

// One document's stored texts in their stored order, found by field name:
// what a search reads of a hit without the engine's documents, whose every
// field takes a process-wide lock twice (its name is interned when it is
// made and released when it goes).
class StoredTexts {
public:
    // The first text of the field named name; null when there is none.
    const wchar_t* Get(const wchar_t* name) const;
    size_t Size() const { return m_texts.size(); }
    const wchar_t* Name(size_t i) const { return m_texts[i].Name(); }
    const std::wstring& Text(size_t i) const { return m_texts[i].text; }
    void Clear() { m_texts.clear(); }
    // The texts of a document the engine read (fields without a text left
    // out), in place of what this held.
    void CopyOf(const lucene::document::Document& document);

private:
    friend class StoredFieldsFile;
    struct Entry {
        const wchar_t* name;  // the reader's, or null for ownName
        std::wstring ownName;
        std::wstring text;
        uint8_t infoBits;
        uint8_t fieldBits;
        const wchar_t* Name() const { return name ? name : ownName.c_str(); }
    };
    std::vector<Entry> m_texts;
};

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

    // Document doc's stored texts, in place of what texts held, as the
    // engine's reader reads those the selector admits (all when it is
    // null), but the field named cutField (if given) holds at most its
    // first cutUnits units. False, with texts cleared, when doc is no
    // document here or its fields are of a kind or a selector answer this
    // reader leaves to the engine. Calls of many threads may run at once
    // (the texts name their fields by this reader's names: they are read
    // while it lives).
    bool Texts(int32_t doc, StoredTexts& texts, const lucene::document::FieldSelector* selector,
               const wchar_t* cutField = nullptr, size_t cutUnits = 0) const;
    // The same texts added to document as the engine's fields.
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
