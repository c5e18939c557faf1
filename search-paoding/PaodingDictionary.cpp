/*
 * Builds a set of Han words from word list files and answers lookups on it. Load reads each file
 * and AddText appends its words to one shared arena; Index then drops duplicates and builds the
 * hash table and the longest-word table that Contains and MaxLengthFrom read. Index has to run
 * after the last AddText, because it frees the per-word character counts. A stop request during
 * any of these steps makes Load return null.
 */
#include "search-paoding/PaodingDictionary.h"

#include <algorithm>

#include "search-core/LuceneText.h"
#include "search-paoding/HanText.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// The length in characters of a word whose every character is Han; 0 for
// any other word.
size_t HanWordLength(const wchar_t* word, size_t units) {
    size_t chars = 0;
    for (size_t i = 0; i < units;) {
        size_t n = 0;
        if (!paoding::IsHan(paoding::CodePointAt(word, units, i, n))) return 0;
        i += n;
        ++chars;
    }
    return chars;
}

// Lines or words between two looks at a stop.
constexpr size_t kStopCheckEvery = 4096;

bool Stopped(const std::function<bool()>& stopped) {
    return stopped && stopped();
}

}  // namespace

std::shared_ptr<const PaodingDictionary> PaodingDictionary::Load(const std::vector<std::string>& files,
                                                                 const std::function<bool()>& stopped) {
    std::shared_ptr<PaodingDictionary> dic(new PaodingDictionary());
    bool anyRead = false;
    for (const std::string& path : files) {
        if (Stopped(stopped)) return nullptr;
        int64_t size = HFile::GetFileSize(path);
        std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        // An unreadable file is skipped with a warning; the load fails for that reason only when
        // no file could be read.
        if (size < 0 || !HFile::IsFileExist(path) ||
            HFile::ReadToBuffer(path, text.data(), text.size()) != text.size()) {
            LOG_WARN("dictionary file [%s] cannot be read", path.c_str());
            continue;
        }
        anyRead = true;
        if (!dic->AddText(text, stopped)) return nullptr;
    }
    if (!anyRead || !dic->Index(stopped)) return nullptr;
    return dic;
}

bool PaodingDictionary::AddText(const std::string& utf8, const std::function<bool()>& stopped) {
    // One decode of the whole file, not one per word.
    std::wstring text = searchcore::ToLuceneText(StdString(Utf8ToWString(utf8)));
    m_arena.reserve(m_arena.size() + text.size() / 2);
    m_words.reserve(m_words.size() + text.size() / 8);
    m_wordChars.reserve(m_wordChars.size() + text.size() / 8);
    size_t pos = 0;
    // A byte order mark left in place would make the first word non-Han and lose it.
    if (!text.empty() && text[0] == L'\uFEFF') pos = 1;
    for (size_t line = 0; pos < text.size(); ++line) {
        if (line % kStopCheckEvery == 0 && Stopped(stopped)) return false;
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) end = text.size();
        // The word ends at the first space, tab or carriage return, so whatever follows it on the
        // line is ignored.
        size_t wordEnd = pos;
        while (wordEnd < end && text[wordEnd] != L' ' && text[wordEnd] != L'\t' && text[wordEnd] != L'\r') ++wordEnd;
        size_t chars = HanWordLength(text.data() + pos, wordEnd - pos);
        // Zero also covers an empty word, so Index can rely on word[0].
        if (chars > 0) {
            // Kept as offset and length, since the arena may move as it grows.
            m_words.push_back({static_cast<uint32_t>(m_arena.size()), static_cast<uint32_t>(wordEnd - pos)});
            m_wordChars.push_back(static_cast<uint8_t>(std::min<size_t>(chars, 255)));
            m_arena.append(text, pos, wordEnd - pos);
        }
        pos = end + 1;
    }
    return true;
}

uint32_t PaodingDictionary::Hash(std::wstring_view word) {
    uint32_t h = 2166136261u;  // FNV-1a over the units
    for (wchar_t c : word) h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
    return h;
}

bool PaodingDictionary::Index(const std::function<bool()>& stopped) {
    // A power of two, so a mask replaces the modulo, and at least twice the words, so every probe
    // meets an empty slot: 10 words give 32 slots.
    size_t capacity = 16;
    while (capacity < m_words.size() * 2) capacity *= 2;
    m_slots.assign(capacity, Slot{0, 0});
    m_maxLength.assign(0x10000, 0);
    size_t mask = capacity - 1;
    std::vector<Word> unique;
    unique.reserve(m_words.size());
    for (size_t i = 0; i < m_words.size(); ++i) {
        if (i % kStopCheckEvery == 0 && Stopped(stopped)) return false;
        std::wstring_view word = View(m_words[i]);
        uint32_t h = Hash(word);
        size_t at = h & mask;
        bool known = false;
        // Slots hold a word's number in unique plus one; zero marks a free slot and ends the
        // probe.
        for (; m_slots[at].word != 0; at = (at + 1) & mask) {
            const Slot& s = m_slots[at];
            if (s.hash == h && View(unique[s.word - 1]) == word) {
                known = true;
                break;
            }
        }
        if (known) continue;
        unique.push_back(m_words[i]);
        m_slots[at] = Slot{h, static_cast<uint32_t>(unique.size())};
        // Keyed by the first unit but counted in characters, so words whose first surrogate is the
        // same share one maximum.
        uint8_t& longest = m_maxLength[static_cast<uint16_t>(word[0])];
        longest = std::max(longest, m_wordChars[i]);
    }
    // The slot numbers refer to unique, so it must replace m_words before any lookup.
    m_words.swap(unique);
    std::vector<uint8_t>().swap(m_wordChars);
    return true;
}

bool PaodingDictionary::Contains(std::wstring_view word) const {
    if (m_slots.empty()) return false;
    size_t mask = m_slots.size() - 1;
    uint32_t h = Hash(word);
    for (size_t at = h & mask; m_slots[at].word != 0; at = (at + 1) & mask) {
        const Slot& s = m_slots[at];
        if (s.hash == h && View(m_words[s.word - 1]) == word) return true;
    }
    return false;
}

size_t PaodingDictionary::MaxLengthFrom(wchar_t first) const {
    uint32_t unit = static_cast<uint32_t>(first);
    return unit < m_maxLength.size() ? m_maxLength[unit] : 0;
}
