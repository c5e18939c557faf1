// The words the Chinese analyzer knows: Han-only words as UTF-16 units (one
// wchar_t each, as CLucene's terms hold them), read once and then shared
// read-only by every analyzer and thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PaodingDictionary {
public:
    // Reads dictionary files of "word frequency tag" lines (UTF-8; only the
    // first field counts, a byte-order mark is skipped). Words holding any
    // character outside the Han script are left out. An unreadable file is
    // logged and skipped; null when no file can be read, or when stopped
    // (if given) turns true while they are read: a stop need not wait for
    // a large dictionary.
    static std::shared_ptr<const PaodingDictionary> Load(const std::vector<std::string>& files,
                                                         const std::function<bool()>& stopped = nullptr);

    bool Contains(std::wstring_view word) const;
    // The longest word, in characters (a surrogate pair is one), of those
    // whose first unit is `first`; 0 when none starts with it.
    size_t MaxLengthFrom(wchar_t first) const;
    size_t Size() const { return m_words.size(); }

private:
    struct Word {
        uint32_t start;  // in m_arena
        uint32_t units;
    };
    // An open-addressed table of word numbers: the dictionary is read at
    // every index worker's start, and a node per word costs more than the
    // rest of the reading.
    struct Slot {
        uint32_t hash;
        uint32_t word;  // number + 1; 0 for an empty slot
    };

    PaodingDictionary() = default;
    // false when stopped turned true first.
    bool AddText(const std::string& utf8, const std::function<bool()>& stopped);
    bool Index(const std::function<bool()>& stopped);
    static uint32_t Hash(std::wstring_view word);
    std::wstring_view View(const Word& w) const { return std::wstring_view(m_arena.data() + w.start, w.units); }

    std::wstring m_arena;  // every word back to back
    std::vector<Word> m_words;
    std::vector<uint8_t> m_wordChars;  // per word, until Index() has used them
    std::vector<Slot> m_slots;         // a power of two, at most half full
    std::vector<uint8_t> m_maxLength;  // per first unit, capped at 255
};
