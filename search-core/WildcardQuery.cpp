#include "search-core/WildcardQuery.h"

#include <cwchar>
#include <string>

namespace searchcore {

namespace {

constexpr wchar_t kAnyRun = L'*';
constexpr wchar_t kAnyUnit = L'?';

// The terms of the pattern's field that begin with its fixed prefix (the
// text before the first wildcard) and match the rest. Terms are sorted, so
// the walk ends at the first term past the prefix.
class WildcardTermEnum : public lucene::search::FilteredTermEnum {
public:
    WildcardTermEnum(lucene::index::IndexReader* reader, lucene::index::Term* pattern)
        : m_pattern(_CL_POINTER(pattern)), m_text(pattern->text()) {
        m_prefixLength = m_text.find_first_of(L"*?");
        if (m_prefixLength == std::wstring::npos) m_prefixLength = m_text.size();
        const std::wstring prefix = m_text.substr(0, m_prefixLength);
        lucene::index::Term* start = _CLNEW lucene::index::Term(pattern, prefix.c_str());
        setEnum(reader->terms(start));
        _CLDECDELETE(start);
    }
    ~WildcardTermEnum() override { close(); }
    WildcardTermEnum(const WildcardTermEnum&) = delete;
    WildcardTermEnum& operator=(const WildcardTermEnum&) = delete;

    float_t difference() override { return 1.0f; }

    void close() override {
        if (m_pattern == nullptr) return;
        lucene::search::FilteredTermEnum::close();
        _CLDECDELETE(m_pattern);
        m_pattern = nullptr;
    }

    const char* getObjectName() const override { return "searchcore::WildcardTermEnum"; }

protected:
    bool termCompare(lucene::index::Term* candidate) override {
        if (candidate != nullptr && std::wcscmp(candidate->field(), m_pattern->field()) == 0) {
            const wchar_t* text = candidate->text();
            const auto length = static_cast<size_t>(candidate->textLength());
            if (length >= m_prefixLength && m_text.compare(0, m_prefixLength, text, m_prefixLength) == 0) {
                return WildcardMatches(m_text.data() + m_prefixLength, m_text.size() - m_prefixLength,
                                       text + m_prefixLength, length - m_prefixLength);
            }
        }
        m_end = true;
        return false;
    }
    bool endEnum() override { return m_end; }

private:
    lucene::index::Term* m_pattern;
    std::wstring m_text;
    size_t m_prefixLength = 0;
    bool m_end = false;
};

}  // namespace

bool WildcardMatches(const wchar_t* pattern, size_t patternLength, const wchar_t* text, size_t textLength) {
    // One pass with a single resume point, the last "*" seen: a later "*"
    // can absorb whatever an earlier one would, so older choices never need
    // trying again and each unit of text is revisited at most once per "*".
    size_t p = 0, t = 0;
    size_t starAt = patternLength, resumeAt = 0;
    while (t < textLength) {
        if (p < patternLength && pattern[p] == kAnyRun) {
            starAt = p++;
            resumeAt = t;
        } else if (p < patternLength && (pattern[p] == kAnyUnit || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starAt != patternLength) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == kAnyRun) ++p;
    return p == patternLength;
}

WildcardQuery::WildcardQuery(lucene::index::Term* pattern) : lucene::search::WildcardQuery(pattern) {}

WildcardQuery::WildcardQuery(const WildcardQuery& other) : lucene::search::WildcardQuery(other) {}

WildcardQuery::~WildcardQuery() = default;

lucene::search::Query* WildcardQuery::clone() const {
    return _CLNEW WildcardQuery(*this);
}

lucene::search::FilteredTermEnum* WildcardQuery::getEnum(lucene::index::IndexReader* reader) {
    return _CLNEW WildcardTermEnum(reader, getTerm(false));
}

}  // namespace searchcore
