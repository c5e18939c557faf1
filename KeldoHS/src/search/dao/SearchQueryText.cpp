#include "search/dao/SearchQueryText.h"

#include <algorithm>
#include <mutex>

#include "httpd/BundleText.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "search/dto/FieldPrefixMap.h"
#include "search/dto/SearchSortDTO.h"
#include "search/util/SearchFieldConfig.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

typedef std::u16string Text;

struct QueryTextTables {
    std::once_flag once;
    std::map<StdString, StdString> connectors;
    std::set<StdString> classificationFields;
};

QueryTextTables& Tables() {
    static QueryTextTables tables;
    return tables;
}

// Digits and lower-case ASCII letters: the characters joined words are made of.
bool IsPlain(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Every occurrence of from, left to right, replaced in one pass (the text's
// own ReplaceAll moves the tail once per occurrence).
void ReplaceEvery(Text& text, const Text& from, const Text& to) {
    size_t pos = text.find(from);
    if (from.empty() || pos == Text::npos) return;
    Text out;
    out.reserve(text.size());
    size_t done = 0;
    for (; pos != Text::npos; pos = text.find(from, done)) {
        out.append(text, done, pos - done).append(to);
        done = pos + from.size();
    }
    out.append(text, done, Text::npos);
    text.swap(out);
}

void RemoveChars(Text& text, const Text& chars) {
    text.erase(std::remove_if(text.begin(), text.end(), [&](char16_t c) { return chars.find(c) != Text::npos; }),
               text.end());
}

Text Trimmed(const Text& text) {
    StdString s(text);
    s.Trim();
    return s.Str();
}

Text Lowered(const Text& text) {
    Text out(text);
    for (char16_t& c : out) c = textrule::ToLowerUnit(c);
    return out;
}

// The field prefix a user typed narrows the search fields; a colon that
// names neither a prefix nor a classification field is not query syntax.
void ApplyFieldPrefix(Text& text, SearchParamsDTO& dto) {
    InitQueryTextTables();
    bool prefixFound = false;
    for (const auto& entry : GetFieldPrefixMap()) {
        size_t pos = text.find(entry.first.Str());
        if (pos == 0) dto.SetSearchFields({entry.second});
        if (pos != Text::npos) {
            prefixFound = true;
            break;
        }
    }
    if (text.find(u':') == Text::npos) return;
    for (const StdString& field : GetClassificationFieldSet())
        if (!field.IsEmpty() && text.find(field.Str() + u":") != Text::npos) return;
    if (prefixFound) return;
    std::replace(text.begin(), text.end(), u':', u' ');
}

// " (left) OR  (right)" at the first operator, unless the text is quoted or
// bracketed at either end; plus signs are dropped either way.
Text SplitAlternatives(const Text& text, const Text& op) {
    if (text.empty() || text.front() == u'"' || text.back() == u'"' || text.front() == u'(' || text.back() == u')')
        return text;
    Text t(text);
    RemoveChars(t, u"+");
    size_t pos = t.find(op);
    if (pos == Text::npos) return t;
    return u" (" + Trimmed(t.substr(0, pos)) + u")" + u" " + op + u" " + u" (" + Trimmed(t.substr(pos + op.size())) +
           u")";
}

// Words joined by the joiner ("wi-fi") are put in brackets, so that the
// parser keeps their parts together. The words are found as plain runs on
// both sides of a joiner; their occurrences are then wrapped in one pass,
// each at the start of a plain run, the shortest word first.
struct WordTrie {
    struct Node {
        std::map<char16_t, size_t> next;
        bool end = false;
    };
    std::vector<Node> nodes{Node()};

    void Add(const Text& word) {
        size_t n = 0;
        for (char16_t c : word) {
            auto it = nodes[n].next.find(c);
            if (it == nodes[n].next.end()) {
                nodes.emplace_back();
                it = nodes[n].next.emplace(c, nodes.size() - 1).first;
            }
            n = it->second;
        }
        nodes[n].end = true;
    }
    // The end of the shortest word that text holds at pos, or 0.
    size_t Match(const Text& text, size_t pos) const {
        size_t n = 0;
        for (size_t i = pos; i < text.size(); ++i) {
            auto it = nodes[n].next.find(text[i]);
            if (it == nodes[n].next.end()) return 0;
            n = it->second;
            if (nodes[n].end) return i + 1;
        }
        return 0;
    }
};

Text GroupJoinedWords(const Text& text, char16_t joiner) {
    WordTrie words;
    bool any = false;
    size_t from = 0;
    for (size_t p; (p = text.find(joiner, from)) != Text::npos && p != 0;) {
        size_t start = p, end = p + 1;
        while (start > 0 && IsPlain(text[start - 1])) --start;
        while (end < text.size() && IsPlain(text[end])) ++end;
        if (start < p && end > p + 1) {
            words.Add(text.substr(start, end - start));
            any = true;
            from = end;
        } else {
            from = p + 1;
        }
    }
    if (!any) return text;
    Text out;
    out.reserve(text.size() + 16);
    bool runStart = true;
    for (size_t i = 0; i < text.size();) {
        size_t end = runStart && IsPlain(text[i]) ? words.Match(text, i) : 0;
        if (end != 0) {
            out.append(u"(").append(text, i, end - i).append(u")");
            i = end;
            runStart = true;
        } else {
            runStart = !IsPlain(text[i]);
            out.push_back(text[i++]);
        }
    }
    return out;
}

// A joiner, with the joiners right after it, becomes one space; one after a
// space is a prohibit sign ("router -wifi") and stays.
Text ReplaceJoiner(const Text& text, char16_t joiner) {
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == joiner && !(i > 0 && text[i - 1] == u' ')) {
            for (++i; i < text.size() && (text[i] == u'-' || text[i] == u'_');) ++i;
            out.push_back(u' ');
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

Text JoinedWordsRewritten(const Text& text) {
    Text t = GroupJoinedWords(GroupJoinedWords(text, u'_'), u'-');
    return ReplaceJoiner(ReplaceJoiner(t, u'-'), u'_');
}

// The part before the first operator (or the whole text) rewritten as a
// command, event or alarm look-up when it is one.
void RewriteCommandPart(Text& text) {
    size_t pos = Text::npos;
    for (const char16_t* op : {u"AND", u"not", u"OR"}) pos = std::min(pos, text.find(op));
    bool split = pos != Text::npos && pos > 0 && text[pos - 1] == u' ';
    Text part = split ? text.substr(0, pos) : text;
    RemoveChars(part, u"()+\"");
    StdString rewritten(part);
    if (!RewriteCommandQuery(rewritten)) return;
    text = split ? rewritten.Str() + u" " + text.substr(pos) : rewritten.Str();
}

// A library's product type that the text names as a word is bracketed and,
// when the bundle gives a positive decimal boost, boosted: "(demo)^2".
void BoostProductType(Text& text, const std::vector<LibraryDTOPtr>& libraries) {
    if (libraries.empty()) return;
    Text boost = GetBundleText("searchresult.query.value").Str();
    Text suffix = IsPositiveDecimal(boost) ? u")^" + boost : Text(u")");
    Text lower = Lowered(text);
    for (const LibraryDTOPtr& library : libraries) {
        if (!library) continue;
        Text type = Lowered(library->GetProductType().Str());
        // An empty type would give "()", which the parser refuses.
        if (type.empty() || !IsWholeWord(lower, type)) continue;
        size_t pos = lower.find(type);
        text.insert(pos, u"(");
        text.insert(pos + type.size() + 1, suffix);
        return;
    }
}

Text TypeClause(const Text& field, const Text& value) {
    return u" (" + field + u":" + u"\"" + value + u"\"" + u" OR " + field + u":" + u"all" + u")";
}

// "ne040" also finds "ne40".
void ExpandLeadingZeros(Text& text) {
    size_t pos = text.find(u'0');
    if (pos == Text::npos || pos == 0) return;
    Text left = text.substr(0, pos), right = text.substr(pos);
    size_t digit = right.find_first_not_of(u'0');
    if (digit == Text::npos || !IsLettersOnly(left) || !IsNumberText(right)) return;
    text += u" OR " + left + right.substr(digit);
}

Text NormalisedInput(const Text& typed, SearchParamsDTO& dto) {
    Text t = FullWidthToHalfWidth(UnEscape(StdString(typed)).Str());
    ApplyFieldPrefix(t, dto);
    t = Lowered(t);
    ReplaceEvery(t, u"++", u"+");
    ReplaceEvery(t, u"&amp;", u"&");
    ReplaceEvery(t, u"&lt;", u"<");
    ReplaceEvery(t, u"&gt;", u">");
    t = Trimmed(t);
    for (const auto& connector : GetConnectorMap()) ReplaceEvery(t, connector.first.Str(), connector.second.Str());
    size_t pos = t.find(u"OR");
    if (pos != Text::npos && pos > 0) t = SplitAlternatives(t, u"OR");
    pos = t.find(u"||");
    if (pos != Text::npos && pos > 0) t = SplitAlternatives(t, u"||");
    return t;
}

}  // namespace

void InitQueryTextTables() {
    QueryTextTables& tables = Tables();
    std::call_once(tables.once, [&tables]() {
        tables.connectors.emplace(u" and ", u" AND ");
        tables.connectors.emplace(u" or ", u" OR ");
        for (const tagSearchType& type : LibraryDataDTO::GetInstance()->GetSearchTypes())
            tables.classificationFields.insert(type.bigType);
    });
}

const std::map<StdString, StdString>& GetConnectorMap() {
    InitQueryTextTables();
    return Tables().connectors;
}

const std::set<StdString>& GetClassificationFieldSet() {
    InitQueryTextTables();
    return Tables().classificationFields;
}

void BuildSearchQueryText(const std::vector<LibraryDTOPtr>& libraries, StdString& text, SearchSortDTO& dto,
                          bool splitFilters) {
    Text t = NormalisedInput(text.Str(), dto);
    text = StdString(t);
    dto.SetNormalizedInput(text);

    // Filter clauses a page appended are kept as they are.
    size_t filterAt = Text::npos;
    if (splitFilters)
        for (const char16_t* filter : {u"+(featuretype", u"+(infotype", u"+(operate", u"+(prodname"})
            filterAt = std::min(filterAt, t.find(filter));
    if (filterAt == Text::npos || filterAt == 0) filterAt = t.size();
    t = JoinedWordsRewritten(t.substr(0, filterAt)) + t.substr(filterAt);

    RewriteCommandPart(t);
    BoostProductType(t, libraries);
    const std::map<StdString, StdString>& chosen = dto.GetChosenTypes();
    if (!chosen.empty()) {
        t = u" (" + t + u")";
        for (const auto& type : chosen)
            if (!type.first.IsEmpty() && !type.second.IsEmpty()) t += TypeClause(type.first.Str(), type.second.Str());
    }
    ExpandLeadingZeros(t);
    dto.SetQuery(StdString(t));
}

void BuildSortQueryText(SearchSortDTO& dto, const StdString& bsType, const std::vector<LibraryDTOPtr>& libraries,
                        StdString& text) {
    Text t = UnEscape(UnEscape(text)).Str();
    ApplyFieldPrefix(t, dto);
    t = JoinedWordsRewritten(t);
    RewriteCommandPart(t);
    if (!bsType.IsEmpty()) {
        t = u" (" + t + u")";
        std::vector<StdString> keys;
        for (const StdString& entry : SplitString(bsType, u"$")) {
            std::vector<StdString> pieces = SplitString(entry, u"|");
            if (pieces.size() < 2) continue;
            t += TypeClause(pieces[0].Str(), pieces[1].Str());
            keys.push_back(pieces[0]);
        }
        dto.SetChosenTypeKeys(keys);
    }
    BoostProductType(t, libraries);
    text = StdString(t);
}

void ResolveBigTypes(const StdString& language, SearchSortDTO& dto) {
    StdString lang = language.Length() > 2 ? language.SubString(0, 2) : language;
    const std::vector<StdString>& chosen = dto.GetChosenTypeKeys();
    Text out;
    for (const tagSearchType& type : LibraryDataDTO::GetInstance()->GetSearchTypes()) {
        if (type.language != lang) continue;
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), type.bigType) == chosen.end())
            out += type.bigType.Str() + u"$";
    }
    dto.SetBigType(StdString(out));
}

bool IsWholeWord(const StdString& text, const StdString& word) {
    const Text& t = text.Str();
    size_t pos = t.find(word.Str());
    if (pos == Text::npos) return false;
    size_t end = pos + word.Str().size();
    char16_t before = pos == 0 ? u' ' : t[pos - 1];
    char16_t after = end >= t.size() ? u' ' : t[end];
    return before == u' ' && after == u' ';
}

// A character GBK encodes in two bytes is neither a letter nor holds a digit
// byte, and one it lacks becomes "?": on UTF-16 units both tests come out the
// same as on the GBK bytes.
bool IsLettersOnly(const StdString& text) {
    return std::all_of(text.Str().begin(), text.Str().end(),
                       [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

bool IsNumberText(const StdString& text) {
    return text.IsHexNumber() ||
           std::all_of(text.Str().begin(), text.Str().end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool RewriteCommandQuery(StdString& text) {
    text.Trim();
    int space = text.Find(u' ');
    if (space < 0) return false;
    StdString first = text.SubString(0, space), rest = text.SubString(space + 1);
    rest.Trim();
    SearchFieldConfig* config = SearchFieldConfig::GetInstance();
    bool rewrite = (config->GetCommandWords().count(first) != 0 && IsLettersOnly(rest)) ||
                   (config->GetAlarmWords().count(first) != 0 && IsNumberText(rest)) ||
                   (config->GetEventWords().count(first) != 0 && IsNumberText(rest));
    if (!rewrite) return false;
    text = first + u" " + u"*" + rest + u"*";
    return true;
}

bool IsPositiveDecimal(const std::u16string& text) {
    size_t i = 0, digits = 0;
    bool nonZero = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) nonZero |= text[i] != u'0';
    if (digits == 0) return false;
    if (i < text.size() && text[i] == u'.') {
        size_t fraction = 0;
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++fraction) nonZero |= text[i] != u'0';
        if (fraction == 0) return false;
    }
    return i == text.size() && nonZero;
}
