#include "search/dao/SearchQuery.h"

#include <CLucene.h>

#include <memory>

#include "search-core/LuceneText.h"
#include "search-core/MultiFieldQueryParser.h"
#include "search-core/SearchBoostConfig.h"
#include "search/util/SearchFieldConfig.h"

using lucene::search::BooleanClause;
using lucene::search::BooleanQuery;

namespace {

typedef std::u16string Text;

// The query clause limit: it bounds wildcard and range expansion. A process
// setting of CLucene, set again on every build.
const size_t kMaxClauseCount = 2048;

struct StreamCloser {
    void operator()(lucene::analysis::TokenStream* stream) const {
        stream->close();
        delete stream;
    }
};

std::vector<StdString> AnalyzedTerms(lucene::analysis::Analyzer* analyzer, const StdString& text, bool filter) {
    std::vector<StdString> terms;
    std::wstring wide = searchcore::ToLuceneText(text);
    lucene::util::StringReader reader(wide.c_str(), static_cast<int32_t>(wide.size()), false);
    std::unique_ptr<lucene::analysis::TokenStream, StreamCloser> stream(analyzer->tokenStream(L"", &reader));
    lucene::analysis::Token token;
    while (stream->next(&token) != nullptr) {
        StdString term = searchcore::FromLuceneText(std::wstring(token.termBuffer(), token.termLength()));
        if (filter && (term.IsEmpty() || term == u"and" || term == u"or")) continue;
        terms.push_back(term);
    }
    return terms;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Whether a decimal number ("2", "1.5") starts at pos and is followed by a
// blank, a closing bracket or the end: the boost of a bracketed product
// type, which stays a boost when a type filter brackets the whole text.
bool IsBoostAt(const Text& text, size_t pos) {
    size_t i = pos;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == pos) return false;
    if (i < text.size() && text[i] == u'.') {
        size_t fraction = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == fraction) return false;
    }
    return i == text.size() || text[i] == u' ' || text[i] == u')';
}

// Backslashes doubled; every "^" but a product type's boost, a double
// ellipsis and a NUL (which would end the parser's text) become a blank.
Text EscapeForParser(const Text& text) {
    Text out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\\') {
            out.append(u"\\\\");
        } else if (c == u'^') {
            bool boost = i > 0 && text[i - 1] == u')' && IsBoostAt(text, i + 1);
            out.push_back(boost ? c : u' ');
        } else if (c == 0x2026 && i + 1 < text.size() && text[i + 1] == 0x2026) {
            out.push_back(u' ');
            ++i;
        } else {
            out.push_back(c == 0 ? u' ' : c);
        }
    }
    return out;
}

// Runs of two or more characters above U+0080 become a bracketed group of
// the analyzer's words, which the default AND then requires together.
Text GroupWideRuns(const Text& piece, lucene::analysis::Analyzer* analyzer) {
    Text out;
    out.reserve(piece.size() + 8);
    for (size_t i = 0; i < piece.size();) {
        if (piece[i] <= 128) {
            out.push_back(piece[i++]);
            continue;
        }
        size_t end = i;
        while (end < piece.size() && piece[end] > 128) ++end;
        Text run = piece.substr(i, end - i);
        i = end;
        StdString words;
        if (run.size() >= 2)
            for (const StdString& term : AnalyzedTerms(analyzer, StdString(run), false))
                words.Append(term).Append(u" ");
        words.Trim();
        // A run of one character, or one the analyzer makes no word of (an
        // empty group is a parse error), stays as it is.
        if (words.IsEmpty())
            out += run;
        else
            out += u"(" + words.Str() + u")";
    }
    return out;
}

BooleanQuery* Build(const StdString& text, lucene::analysis::Analyzer* analyzer, bool flag,
                    const std::vector<StdString>& fields, bool exactPart) {
    std::unique_ptr<BooleanQuery> top(new BooleanQuery());
    BooleanQuery::setMaxClauseCount(kMaxClauseCount);
    std::vector<std::wstring> wideFields;
    for (const StdString& field : fields) wideFields.push_back(searchcore::ToLuceneText(field));
    std::vector<const TCHAR*> names;
    for (const std::wstring& field : wideFields) names.push_back(field.c_str());
    names.push_back(nullptr);
    searchcore::MultiFieldQueryParser parser(names.data(), analyzer);
    parser.setDefaultOperator(lucene::queryParser::QueryParser::AND_OPERATOR);
    parser.setAllowLeadingWildcard(true);

    // A phrase, or a prohibited word, already says how the words go together.
    bool phrase = exactPart;
    StdString trimmed(text);
    trimmed.Trim();
    int dash = trimmed.Find(u'-');
    if (dash > 0 && dash != trimmed.Length() - 1 && trimmed.GetAt(dash - 1) == u' ') phrase = false;
    if (text.Find(u'"') >= 0) phrase = false;
    std::set<StdString> exactFields;
    std::vector<StdString> terms;
    if (exactPart) {
        exactFields = SearchFieldConfig::GetInstance()->GetExactFields();
        if (!exactFields.empty()) terms = QueryTerms(analyzer, text);
    }

    StdString prepared = PrepareQueryText(StdString(EscapeForParser(text.Str())), analyzer);
    std::wstring wide = searchcore::ToLuceneText(prepared);
    lucene::search::Query* parsed = parser.parse(wide.c_str(), flag);
    // Nothing to search for (only stop words, say) parses to no query.
    if (parsed != nullptr) top->add(parsed, true, BooleanClause::SHOULD);
    if (!exactPart) return top.release();

    SearchBoostConfig* boosts = SearchBoostConfig::GetInstance();
    boosts->addExactField(u"statsExactFreq", u"1.0");
    if (terms.size() >= 2 && phrase) {
        std::unique_ptr<BooleanQuery> outer(new BooleanQuery()), inner(new BooleanQuery());
        for (const StdString& field : exactFields) {
            boosts->addExactField(u"statsExactFreq", u"0.0");
            std::wstring wideField = searchcore::ToLuceneText(field);
            std::unique_ptr<lucene::search::PhraseQuery> words(new lucene::search::PhraseQuery());
            for (const StdString& term : terms) {
                std::wstring wideTerm = searchcore::ToLuceneText(term);
                lucene::index::Term* t = _CLNEW lucene::index::Term(wideField.c_str(), wideTerm.c_str());
                words->add(t);
                _CLDECDELETE(t);
            }
            inner->add(words.release(), true, BooleanClause::SHOULD);
        }
        outer->add(inner.release(), true, BooleanClause::MUST);
        top->add(outer.release(), true, BooleanClause::SHOULD);
    }
    return top.release();
}

}  // namespace

BooleanQuery* BuildQuery(const StdString& text, lucene::analysis::Analyzer* analyzer, bool flag,
                         const std::vector<StdString>& fields) {
    return Build(text, analyzer, flag, fields, true);
}

BooleanQuery* BuildSortQuery(const StdString& text, lucene::analysis::Analyzer* analyzer, bool flag,
                             const std::vector<StdString>& fields) {
    return Build(text, analyzer, flag, fields, false);
}

StdString PrepareQueryText(const StdString& text, lucene::analysis::Analyzer* analyzer) {
    // Range and set brackets become blanks; a "~" is kept apart from what
    // follows it.
    Text t;
    t.reserve(text.Str().size() + 8);
    const Text& in = text.Str();
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        switch (c) {
            case u'<':
            case u'>':
            case u'[':
            case u']':
            case u'{':
            case u'}': c = u' '; break;
            default: break;
        }
        t.push_back(c);
        if (c == u'~' && (i + 1 == in.size() || in[i + 1] != u' ')) t.push_back(u' ');
    }
    // Unmatched brackets get their partner at the start or at the end.
    size_t open = 0, unopened = 0;
    for (char16_t c : t) {
        if (c == u'(') {
            ++open;
        } else if (c == u')') {
            if (open > 0)
                --open;
            else
                ++unopened;
        }
    }
    if (open > 0 || unopened > 0) t = Text(unopened, u'(') + t + Text(open, u')');
    // Runs of two dashes or more become one blank (on the UTF-16 text: a
    // round trip through GBK would turn every character GBK lacks into
    // "?", a wildcard to the parser).
    Text undashed;
    undashed.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        size_t run = 0;
        while (i + run < t.size() && t[i + run] == u'-') ++run;
        if (run >= 2) {
            undashed.push_back(u' ');
            i += run;
        } else {
            undashed.push_back(t[i++]);
        }
    }
    t.swap(undashed);

    // Pieces outside double quotes get their Chinese runs grouped; quoted
    // pieces are copied as they are. A last, unmatched quote quotes the rest.
    Text out;
    out.reserve(t.size() + 16);
    size_t start = 0, index = 0;
    for (;; ++index) {
        size_t quote = t.find(u'"', start);
        Text piece = t.substr(start, quote == Text::npos ? Text::npos : quote - start);
        bool last = quote == Text::npos;
        if (index % 2 == 0) {
            out += GroupWideRuns(piece, analyzer);
        } else if (last) {
            out += u"\"" + GroupWideRuns(piece, analyzer);
        } else {
            out += u"\"" + piece + u"\"";
        }
        if (last) break;
        start = quote + 1;
    }
    return StdString(out);
}

std::vector<StdString> QueryTerms(lucene::analysis::Analyzer* analyzer, const StdString& text) {
    return AnalyzedTerms(analyzer, text, true);
}
