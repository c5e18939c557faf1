/*
 * Both word sources are pulled one word at a time: Next fills the caller's string until it returns
 * false. One reads a file byte by byte, the other walks an index's term enumeration. Each keeps
 * its place between calls and has no rewind, so counting the words again takes a new object.
 */
#include "search-core/SpellDictionary.h"

#include <CLucene.h>

#include "search-core/LuceneText.h"
#include "utils/core/StringConvert.h"

namespace searchcore {

PlainTextDictionary::PlainTextDictionary(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}

PlainTextDictionary::~PlainTextDictionary() {
    if (m_file) std::fclose(m_file);
}

bool PlainTextDictionary::Next(StdString& word) {
    if (!m_file) return false;
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = std::fgetc(m_file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        // A last line without a line feed still counts: "a\nb" gives a, then b, then false.
        if (c == EOF && line.empty()) return false;
        if (m_first) {
            m_first = false;
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        }
        // Stripped before the empty test, so a line holding just CR LF is skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        word = StdString(Utf8ToWString(line));
        return true;
    }
}

LuceneDictionary::LuceneDictionary(lucene::index::IndexReader* reader, const StdString& field)
    : m_reader(reader), m_field(ToLuceneText(field)) {}

LuceneDictionary::~LuceneDictionary() {
    if (m_terms) {
        m_terms->close();
        _CLDELETE(m_terms);
    }
}

bool LuceneDictionary::Next(StdString& word) {
    if (!m_reader) return false;
    // The first call must not advance, or the field's first term would be lost.
    if (!m_started) {
        m_started = true;
        lucene::index::Term* start = _CLNEW lucene::index::Term(m_field.c_str(), L"");
        m_terms = m_reader->terms(start);
        _CLDECDELETE(start);
        // terms(t) is positioned on the first term at or after t.
        if (!m_terms || !m_terms->term(false)) return false;
    } else if (!m_terms || !m_terms->next()) {
        return false;
    }
    lucene::index::Term* term = m_terms->term(false);
    // Terms are sorted by field first, so another field's term ends the walk.
    if (!term || m_field != term->field()) return false;
    word = FromLuceneText(term->text());
    return true;
}

}  // namespace searchcore
