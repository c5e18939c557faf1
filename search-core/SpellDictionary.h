// Word sources of the spell component: a plain word list, or the terms of
// one field of an index.
#pragma once

#include <cstdio>
#include <string>

#include "utils/core/StdString.h"

namespace lucene {
namespace index {
class IndexReader;
class TermEnum;
}  // namespace index
}  // namespace lucene

namespace searchcore {

class SpellDictionary {
public:
    virtual ~SpellDictionary() = default;
    // The next word; false after the last.
    virtual bool Next(StdString& word) = 0;
};

// One word per line, UTF-8 (a byte-order mark skipped), lines ending in LF
// or CR LF; empty lines are skipped. A file that does not open has no words.
class PlainTextDictionary : public SpellDictionary {
public:
    explicit PlainTextDictionary(const std::string& path);
    ~PlainTextDictionary() override;
    PlainTextDictionary(const PlainTextDictionary&) = delete;
    PlainTextDictionary& operator=(const PlainTextDictionary&) = delete;
    bool Next(StdString& word) override;

private:
    FILE* m_file = nullptr;
    bool m_first = true;
};

// The terms of one field, in term order; the reader stays the caller's. The
// engine's errors while reading reach the caller.
class LuceneDictionary : public SpellDictionary {
public:
    LuceneDictionary(lucene::index::IndexReader* reader, const StdString& field);
    ~LuceneDictionary() override;
    LuceneDictionary(const LuceneDictionary&) = delete;
    LuceneDictionary& operator=(const LuceneDictionary&) = delete;
    bool Next(StdString& word) override;

private:
    lucene::index::IndexReader* m_reader;
    std::wstring m_field;
    lucene::index::TermEnum* m_terms = nullptr;
    bool m_started = false;
};

}  // namespace searchcore
