// The Chinese analyzer's terms as plain records, and dictionary folders for
// its tests.
#pragma once

#include <CLucene.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "search-core/LuceneText.h"
#include "search-paoding/PaodingMaker.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

// Turns CLucene token streams into records that can be compared and printed, and sets up the
// dictionary that PaodingMaker reads. Text goes in through Wide, a stream is made over it, and
// Drain copies each token into a FullToken; AllTokens does this for a whole text and Terms keeps
// only text and offsets. TestDictionary changes static settings, so it must be made before the
// analyzer that is to use it.
struct Term {
    std::u16string text;
    int start;
    int end;
    bool operator==(const Term& o) const { return text == o.text && start == o.start && end == o.end; }
};

// Lets gtest print a failed comparison readably, such as 配置[3,5), with the open end shown by the
// round bracket.
inline std::ostream& operator<<(std::ostream& os, const Term& t) {
    return os << WStringToUtf8(t.text) << "[" << t.start << "," << t.end << ")";
}

// One wchar_t per UTF-16 unit, as the analyzer reads text.
inline std::wstring Wide(const std::u16string& s) {
    return searchcore::ToLuceneText(s);
}
inline std::u16string Narrow16(const wchar_t* s, size_t n) {
    return searchcore::FromLuceneText(std::wstring(s, n)).Str();
}

// Adds what Term leaves out, for tests that must match the standard chain exactly.
struct FullToken {
    Term term;
    std::wstring type;
    int increment;
    bool operator==(const FullToken& o) const { return term == o.term && type == o.type && increment == o.increment; }
};
inline std::ostream& operator<<(std::ostream& os, const FullToken& t) {
    return os << t.term << " " << WStringToUtf8(Narrow16(t.type.c_str(), t.type.size())) << " +" << t.increment;
}

// Every token of the stream, which is closed afterwards (not deleted).
inline std::vector<FullToken> Drain(lucene::analysis::TokenStream* stream) {
    std::vector<FullToken> out;
    // The same Token is refilled on each pass, so its text is copied out before the next call.
    lucene::analysis::Token token;
    while (stream->next(&token)) {
        out.push_back({{Narrow16(token.termBuffer(), token.termLength()), token.startOffset(), token.endOffset()},
                       token.type(),
                       token.getPositionIncrement()});
    }
    stream->close();
    return out;
}

inline std::vector<FullToken> AllTokens(lucene::analysis::Analyzer& analyzer, const std::u16string& text) {
    std::wstring wide = Wide(text);
    // The reader does not copy the text, so wide must live until the stream has been drained.
    lucene::util::StringReader reader(wide.c_str(), static_cast<int32_t>(wide.size()), false);
    lucene::analysis::TokenStream* stream = analyzer.tokenStream(L"title", &reader);
    std::vector<FullToken> out = Drain(stream);
    // tokenStream gives the caller a stream to delete, unlike reusableTokenStream, whose stream
    // stays with the analyzer.
    delete stream;
    return out;
}

inline std::vector<Term> Terms(lucene::analysis::Analyzer& analyzer, const std::u16string& text) {
    std::vector<Term> out;
    for (const FullToken& t : AllTokens(analyzer, text)) out.push_back(t.term);
    return out;
}

// The dictionary folder `make root` lays out, else the one it copies from.
inline std::string InstalledDicHome() {
    std::filesystem::path root = std::filesystem::path(KELDO_BIN_DIR).parent_path() / "root";
    // Tests for dict.txt itself, so a root folder laid out without a dictionary also falls through
    // to the second path.
    if (std::filesystem::exists(root / "paoding/dic/dict.txt")) return (root / "paoding/dic").string();
    return "/usr/lib/python3/dist-packages/jieba";
}

// A dictionary folder of its own with the given dict.txt.
class TestDictionary {
public:
    explicit TestDictionary(const std::string& dictText) {
        std::filesystem::create_directories(m_dir / "dic");
        WriteAll(m_dir / "dic/dict.txt", dictText);
        // These settings are not put back on destruction: the instance made last decides which
        // dictionary is read. The properties file is not written here, so the defaults apply until
        // a test writes one.
        PaodingMaker::SetDicHome(m_dir / "dic");
        PaodingMaker::SetPropertiesPath(m_dir / "properties");
    }
    std::string Dic() const { return m_dir / "dic"; }
    std::string Properties() const { return m_dir / "properties"; }

private:
    TempDir m_dir;
};
