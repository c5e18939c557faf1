#include "search-core/StoredFieldsFile.h"

#include <CLucene.h>
#include <CLucene/document/FieldSelector.h>
#include <dirent.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string_view>

#include "search-core/MappedFile.h"
#include "utils/StrUtils.h"

namespace searchcore {

namespace {

// The bits of a stored field (as the engine's fields writer sets them) and
// of a field's entry in the field table.
constexpr uint8_t kFieldTokenized = 0x1;
constexpr uint8_t kFieldBinary = 0x2;
constexpr uint8_t kFieldCompressed = 0x4;
constexpr uint8_t kInfoIndexed = 0x1;
constexpr uint8_t kInfoTermVector = 0x2;
constexpr uint8_t kInfoPositions = 0x4;
constexpr uint8_t kInfoOffsets = 0x8;
constexpr uint8_t kInfoOmitNorms = 0x10;

// Bounds beyond which a table is taken for a layout this reader does not
// know rather than read.
constexpr int32_t kMaxCompoundEntries = 4096;
constexpr int32_t kMaxFieldInfos = 65536;
constexpr int32_t kMaxNameUnits = 4096;

// Whether the sixteen bytes at from are characters of one byte each; if so
// they are written to out as wide characters (when out is given).
inline bool PlainSixteen(const uint8_t* from, wchar_t* out) {
#if defined(__SSE2__)
    static_assert(sizeof(wchar_t) == 4, "wide characters of four bytes");
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    if (_mm_movemask_epi8(bytes) != 0) return false;
    if (out) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        __m128i* to = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
    }
    return true;
#else
    uint64_t first, second;
    std::memcpy(&first, from, 8);
    std::memcpy(&second, from + 8, 8);
    if (((first | second) & 0x8080808080808080ULL) != 0) return false;
    if (out)
        for (int k = 0; k < 16; ++k) out[k] = static_cast<wchar_t>(from[k]);
    return true;
#endif
}

// Reads the engine's encodings from a span of memory; any read past its
// end sets failed and reads zeros.
class EncodedBytes {
public:
    EncodedBytes(const uint8_t* data, int64_t length) : m_at(data), m_end(data + std::max<int64_t>(0, length)) {}
    bool Failed() const { return m_failed; }
    int64_t Remaining() const { return m_end - m_at; }
    uint8_t Byte() {
        if (m_at >= m_end) {
            m_failed = true;
            return 0;
        }
        return *m_at++;
    }
    int32_t VInt() {
        uint32_t value = 0;
        for (int shift = 0; shift <= 28; shift += 7) {
            const uint8_t b = Byte();
            value |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return static_cast<int32_t>(value);
        }
        m_failed = true;
        return 0;
    }
    int64_t Long() {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | Byte();
        return static_cast<int64_t>(value);
    }
    // count characters as the engine decodes them (one to three bytes
    // each), into out when given, else skipped.
    void Chars(size_t count, wchar_t* out) {
        const uint8_t* at = m_at;
        const uint8_t* const end = m_end;
        size_t i = 0;
        while (i < count) {
            // Sixteen one-byte characters at a time where they come so:
            // page texts are mostly made of them.
            if (count - i >= 16 && end - at >= 16 && PlainSixteen(at, out ? out + i : nullptr)) {
                at += 16;
                i += 16;
                continue;
            }
            // Three bytes a character at most: no bound to test per byte.
            if (end - at < 3) {
                m_at = at;
                return CharsNearEnd(count - i, out ? out + i : nullptr);
            }
            wchar_t c = *at++;
            if ((c & 0x80) == 0) {
            } else if ((c & 0xE0) != 0xE0) {
                c = ((c & 0x1F) << 6) | (*at++ & 0x3F);
            } else {
                c = ((c & 0x0F) << 12) | ((at[0] & 0x3F) << 6) | (at[1] & 0x3F);
                at += 2;
            }
            if (out) out[i] = c;
            ++i;
        }
        m_at = at;
    }
    // A string of the field table: its length in characters, then them.
    bool String(std::wstring& text) {
        const int32_t length = VInt();
        if (Failed() || length < 0 || length > kMaxNameUnits) return false;
        text.assign(static_cast<size_t>(length), L'\0');
        Chars(static_cast<size_t>(length), &text[0]);
        return !Failed();
    }

private:
    void CharsNearEnd(size_t count, wchar_t* out) {
        for (size_t i = 0; i < count && !m_failed; ++i) {
            wchar_t c = Byte();
            if ((c & 0x80) == 0) {
            } else if ((c & 0xE0) != 0xE0) {
                c = ((c & 0x1F) << 6) | (Byte() & 0x3F);
            } else {
                c = ((c & 0x0F) << 12) | ((Byte() & 0x3F) << 6);
                c |= Byte() & 0x3F;
            }
            if (out) out[i] = c;
        }
    }
    const uint8_t* m_at;
    const uint8_t* m_end;
    bool m_failed = false;
};

// The folder's one compound file, unless a segment keeps files of its own
// beside one; alone tells whether it is all the folder holds beside its
// segments files.
bool SingleCompoundFile(const std::string& folder, std::string& name, bool& alone) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    int compound = 0;
    int others = 0;
    bool loose = false;
    while (dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (file == "." || file == ".." || file.compare(0, 8, "segments") == 0) continue;
        ++others;
        if (StrEndsWith(file, ".cfs")) {
            ++compound;
            name = file;
        } else if (StrEndsWith(file, ".fdt") || StrEndsWith(file, ".fdx") || StrEndsWith(file, ".cfx") ||
                   StrEndsWith(file, ".fnm")) {
            loose = true;
        }
    }
    ::closedir(dir);
    alone = others == 1;
    return compound == 1 && !loose;
}

int FieldConfig(uint8_t infoBits, uint8_t fieldBits) {
    int config = lucene::document::Field::STORE_YES;
    if ((infoBits & kInfoIndexed) == 0)
        config |= lucene::document::Field::INDEX_NO;
    else if ((fieldBits & kFieldTokenized) != 0)
        config |= lucene::document::Field::INDEX_TOKENIZED;
    else
        config |= lucene::document::Field::INDEX_UNTOKENIZED;
    if ((infoBits & kInfoTermVector) == 0) {
        config |= lucene::document::Field::TERMVECTOR_NO;
    } else if ((infoBits & kInfoOffsets) != 0) {
        config |= (infoBits & kInfoPositions) != 0 ? lucene::document::Field::TERMVECTOR_WITH_POSITIONS_OFFSETS
                                                   : lucene::document::Field::TERMVECTOR_WITH_OFFSETS;
    } else {
        config |= (infoBits & kInfoPositions) != 0 ? lucene::document::Field::TERMVECTOR_WITH_POSITIONS
                                                   : lucene::document::Field::TERMVECTOR_YES;
    }
    return config;
}

// Whether two documents hold the same fields in the same order with the
// same texts.
bool SameFields(const lucene::document::Document& a, const lucene::document::Document& b) {
    const auto& left = *a.getFields();
    const auto& right = *b.getFields();
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        const wchar_t* x = left[i]->stringValue();
        const wchar_t* y = right[i]->stringValue();
        if (std::wcscmp(left[i]->name(), right[i]->name()) != 0 || (x == nullptr) != (y == nullptr) ||
            (x != nullptr && std::wcscmp(x, y) != 0))
            return false;
    }
    return true;
}

}  // namespace

StoredFieldsFile::~StoredFieldsFile() = default;

std::string StoredFieldsFile::ContentStamp() const {
    if (!m_alone) return std::string();
    const std::string_view bytes(reinterpret_cast<const char*>(m_data), static_cast<size_t>(m_length));
    return m_compound + "/" + std::to_string(m_length) + "/" + std::to_string(std::hash<std::string_view>()(bytes));
}

std::unique_ptr<StoredFieldsFile> StoredFieldsFile::Open(const std::string& folder,
                                                         lucene::index::IndexReader& reader) {
    std::string compound;
    bool nothingElse = false;
    if (!SingleCompoundFile(folder, compound, nothingElse)) return nullptr;
    const std::string segment = compound.substr(0, compound.size() - 4);
    std::shared_ptr<MappedFile> mapping = MapWholeFile(folder + "/" + compound);
    if (!mapping) return nullptr;

    // The compound file's table: the count, then each file's offset and
    // name; a file ends where the next begins.
    EncodedBytes table(mapping->data, mapping->length);
    const int32_t count = table.VInt();
    if (table.Failed() || count <= 0 || count > kMaxCompoundEntries) return nullptr;
    std::vector<std::pair<int64_t, std::wstring>> entries(static_cast<size_t>(count));
    for (auto& entry : entries) {
        entry.first = table.Long();
        if (!table.String(entry.second)) return nullptr;
    }
    std::unique_ptr<StoredFieldsFile> file(new StoredFieldsFile);
    const uint8_t* infos = nullptr;
    int64_t infosLength = 0;
    const std::wstring wideSegment(segment.begin(), segment.end());
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t start = entries[i].first;
        const int64_t end = i + 1 < entries.size() ? entries[i + 1].first : mapping->length;
        if (start < 0 || end < start || end > mapping->length) return nullptr;
        const uint8_t* data = mapping->data + start;
        const std::wstring& name = entries[i].second;
        if (name == wideSegment + L".fdx") {
            file->m_index = data;
            file->m_indexLength = end - start;
        } else if (name == wideSegment + L".fdt") {
            file->m_fields = data;
            file->m_fieldsLength = end - start;
        } else if (name == wideSegment + L".fnm") {
            infos = data;
            infosLength = end - start;
        }
    }
    if (!file->m_index || !file->m_fields || !infos) return nullptr;

    // The field table: the count, then each field's name and bits.
    EncodedBytes fields(infos, infosLength);
    const int32_t size = fields.VInt();
    if (fields.Failed() || size < 0 || size > kMaxFieldInfos) return nullptr;
    file->m_infos.resize(static_cast<size_t>(size));
    for (FieldInfo& fieldInfo : file->m_infos) {
        if (!fields.String(fieldInfo.name)) return nullptr;
        fieldInfo.bits = fields.Byte();
    }
    if (fields.Failed()) return nullptr;

    // One position of eight bytes for each of the reader's documents.
    const int32_t documents = reader.maxDoc();
    if (documents <= 0 || file->m_indexLength != static_cast<int64_t>(documents) * 8) return nullptr;
    file->m_documents = documents;
    file->m_compound = compound;
    file->m_data = mapping->data;
    file->m_length = mapping->length;
    file->m_alone = nothingElse;
    file->m_mapping = std::move(mapping);

    // A few documents read both ways must agree.
    for (int32_t doc : {0, documents / 2, documents - 1}) {
        if (reader.isDeleted(doc)) continue;
        lucene::document::Document mine, theirs;
        if (!file->Document(doc, mine, nullptr) || !reader.document(doc, theirs, nullptr) || !SameFields(mine, theirs))
            return nullptr;
    }
    return file;
}

bool StoredFieldsFile::Texts(int32_t doc, StoredTexts& texts, const lucene::document::FieldSelector* selector,
                             const wchar_t* cutField, size_t cutUnits) const {
    using lucene::document::FieldSelector;
    texts.Clear();
    auto fail = [&texts]() {
        texts.Clear();
        return false;
    };
    if (doc < 0 || doc >= m_documents) return false;
    EncodedBytes position(m_index + static_cast<int64_t>(doc) * 8, 8);
    const int64_t start = position.Long();
    if (start < 0 || start >= m_fieldsLength) return false;
    EncodedBytes in(m_fields + start, m_fieldsLength - start);
    const int32_t count = in.VInt();
    if (in.Failed() || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = in.VInt();
        const uint8_t bits = in.Byte();
        if (in.Failed() || number < 0 || static_cast<size_t>(number) >= m_infos.size()) return fail();
        // Binary and compressed values are the engine's to read.
        if ((bits & (kFieldBinary | kFieldCompressed)) != 0) return fail();
        const FieldInfo& info = m_infos[static_cast<size_t>(number)];
        const FieldSelector::FieldSelectorResult accept =
            selector == nullptr ? FieldSelector::LOAD : selector->accept(info.name.c_str());
        const int32_t length = in.VInt();
        // A character takes a byte at least: a longer length is no text
        // of this file.
        if (in.Failed() || length < 0 || length > in.Remaining()) return fail();
        if (accept == FieldSelector::NO_LOAD) {
            in.Chars(static_cast<size_t>(length), nullptr);
            if (in.Failed()) return fail();
            continue;
        }
        if (accept != FieldSelector::LOAD && accept != FieldSelector::LOAD_AND_BREAK) return fail();
        size_t kept = static_cast<size_t>(length);
        if (cutField != nullptr && info.name == cutField) kept = std::min(kept, cutUnits);
        texts.m_texts.push_back(StoredTexts::Entry{info.name.c_str(), std::wstring(), std::wstring(), info.bits, bits});
        std::wstring& text = texts.m_texts.back().text;
        text.resize(kept);
        in.Chars(kept, &text[0]);
        // The rest of a cut text is passed only when more fields follow
        // (its length counts characters, not bytes).
        if (kept < static_cast<size_t>(length) && i + 1 < count && accept != FieldSelector::LOAD_AND_BREAK)
            in.Chars(static_cast<size_t>(length) - kept, nullptr);
        if (in.Failed()) return fail();
        if (accept == FieldSelector::LOAD_AND_BREAK) break;
    }
    return true;
}

bool StoredFieldsFile::Document(int32_t doc, lucene::document::Document& document,
                                const lucene::document::FieldSelector* selector, const wchar_t* cutField,
                                size_t cutUnits) const {
    using lucene::document::Field;
    StoredTexts texts;
    if (!Texts(doc, texts, selector, cutField, cutUnits)) return false;
    for (const StoredTexts::Entry& text : texts.m_texts) {
        Field* field = _CLNEW Field(text.Name(), text.text.c_str(), FieldConfig(text.infoBits, text.fieldBits));
        field->setOmitNorms((text.infoBits & kInfoOmitNorms) != 0);
        document.add(*field);
    }
    return true;
}

const wchar_t* StoredTexts::Get(const wchar_t* name) const {
    for (const Entry& text : m_texts)
        if (std::wcscmp(text.Name(), name) == 0) return text.text.c_str();
    return nullptr;
}

void StoredTexts::CopyOf(const lucene::document::Document& document) {
    m_texts.clear();
    for (lucene::document::Field* field : *document.getFields()) {
        const wchar_t* value = field->stringValue();
        if (value == nullptr) continue;
        m_texts.push_back(Entry{nullptr, field->name(), value, 0, 0});
    }
}

}  // namespace searchcore
