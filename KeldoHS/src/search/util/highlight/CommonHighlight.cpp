#include "search/util/highlight/CommonHighlight.h"

#include <CLucene.h>
#include <CLucene/highlighter/SimpleFragmenter.h>

#include <atomic>
#include <memory>
#include <vector>

#include "httpd/Config.h"
#include "search-core/Highlighter.h"
#include "search-core/IsTokenOwner.h"
#include "search-core/LuceneText.h"
#include "search-core/QueryScorer.h"
#include "search-core/SimpleHTMLFormatter.h"
#include "search/dao/SearchQueryText.h"
#include "search/util/highlight/HighlightCache.h"
#include "utils/core/Log.h"

using searchcore::FromLuceneText;
using searchcore::ToLuceneText;

namespace {

// The summary operations cut fragments of this size whatever the start-up
// set for the best fragments.
const int kSummaryFragmentSize = 100;
// The first characters shown when no fragment scored.
const int kFallbackLength = 100;

struct HighlightResources {
    std::atomic<int> fragmentSize{100};
    searchcore::SimpleHTMLFormatter fragmentFormatter;
    searchcore::SimpleHTMLFormatter wholeTextFormatter{
        L"<span class=\"keldo_vell_highlight_result\" style=\"background:#ffff66;color:black\">", L"</span>"};
    std::atomic<bool> emptyFieldSetLogged{false};
};

HighlightResources& Resources() {
    static HighlightResources resources;
    return resources;
}

bool IsSummaryField(const StdString& field) {
    return field == u"summary" || field == u"contents";
}

// The classification fields as the scorer takes them: words of the type
// filter clauses must not be marked. An empty set (no search types known)
// is logged once and leaves no field out, so titles and summaries still
// show their matches.
class ExcludedFields {
public:
    ExcludedFields() {
        InitQueryTextTables();
        for (const StdString& field : GetClassificationFieldSet()) m_names.push_back(ToLuceneText(field));
        if (m_names.empty()) {
            if (!Resources().emptyFieldSetLogged.exchange(true)) KLOG(2, "setFieldSet size is 0");
            return;
        }
        for (const std::wstring& name : m_names) m_pointers.push_back(name.c_str());
        m_pointers.push_back(nullptr);
    }
    const TCHAR** Get() { return m_pointers.empty() ? nullptr : m_pointers.data(); }
    const std::vector<std::wstring>& Names() const { return m_names; }

private:
    std::vector<std::wstring> m_names;
    std::vector<const TCHAR*> m_pointers;
};

struct StreamDeleter {
    void operator()(lucene::analysis::TokenStream* stream) const { _CLDELETE(stream); }
};

}  // namespace

void InitHighlightResources() {
    InitHighlightResources(Config::GetInstance()->GetSysParam().GetLanguage());
}

void InitHighlightResources(const std::string& language) {
    HighlightResources& resources = Resources();
    resources.fragmentSize = 80;
    resources.fragmentFormatter.SetPreTag(language == "zh_cn" ? L"<span class=\"h_zh\">" : L"<span class=\"h_en\">");
    resources.fragmentFormatter.SetPostTag(L"</span>");
}

const StdString& HighlightEllipsis() {
    static const StdString ellipsis(u"&nbsp;<b>...</b>&nbsp;");
    return ellipsis;
}

void AppendEllipsis(StdString& text) {
    if (!text.EndsWith(u".") && !text.EndsWith(u"\u3002")) text.Append(HighlightEllipsis());
}

StdString FirstUnits(const StdString& text, int count) {
    if (count >= text.Length()) return text;
    if (count <= 0) return StdString();
    int cut = count;
    char16_t last = text.GetAt(cut - 1);
    if (last >= 0xD800 && last <= 0xDBFF) --cut;
    return StdString(text.Str().substr(0, static_cast<size_t>(cut)));
}

StdString EscapeAngleBrackets(const StdString& text) {
    StdString escaped(text);
    escaped.ReplaceAll(u"<", u"&lt;");
    escaped.ReplaceAll(u">", u"&gt;");
    return escaped;
}

namespace {

// The fragments as the highlighter makes them.
StdString MakeFragments(const StdString& field, const lucene::search::Query* query, const StdString& text,
                        lucene::analysis::Analyzer* analyzer, int fragmentSize, int maxFragments,
                        ExcludedFields& excluded) {
    const StdString escaped = EscapeAngleBrackets(text);
    searchcore::QueryScorer scorer(query, excluded.Get());
    searchcore::Highlighter highlighter(&Resources().fragmentFormatter, &scorer);
    lucene::search::highlight::SimpleFragmenter fragmenter(fragmentSize);
    highlighter.setTextFragmenter(&fragmenter);

    const std::wstring wideText = ToLuceneText(escaped);
    const std::wstring wideField = ToLuceneText(field);
    const std::wstring separator = ToLuceneText(HighlightEllipsis());
    lucene::util::StringReader reader(wideText.c_str());
    std::unique_ptr<lucene::analysis::TokenStream, StreamDeleter> stream(
        analyzer->tokenStream(wideField.c_str(), &reader));
    StdString result = FromLuceneText(highlighter.getBestFragments(
        stream.get(), wideText.c_str(), maxFragments, separator.c_str(), searchcore::IsTokenOwner(analyzer)));
    result.Trim();
    if (result.IsEmpty()) {
        result = FirstUnits(escaped, kFallbackLength);
        result.Trim();
    }
    if (IsSummaryField(field)) AppendEllipsis(result);
    return result;
}

// The cache key of one call: everything the fragments depend on.
std::string FragmentsKey(const StdString& field, const std::wstring& queryText, const StdString& text,
                         lucene::analysis::Analyzer* analyzer, int fragmentSize, int maxFragments,
                         const std::wstring& tags, const ExcludedFields& excluded) {
    HighlightCache::KeyBuilder key;
    key.Add(field.Str())
        .Add(queryText)
        .Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(analyzer)))
        .Add(static_cast<uint64_t>(fragmentSize))
        .Add(static_cast<uint64_t>(maxFragments))
        .Add(tags)
        .Add(static_cast<uint64_t>(excluded.Names().size()));
    for (const std::wstring& name : excluded.Names()) key.Add(name);
    key.Add(text.Str());
    return key.Finish();
}

}  // namespace

namespace {

std::wstring TextOfQuery(const lucene::search::Query* query) {
    std::unique_ptr<TCHAR[], void (*)(TCHAR*)> text(query->toString(), [](TCHAR* t) { _CLDELETE_CARRAY(t); });
    return text ? std::wstring(text.get()) : std::wstring();
}

}  // namespace

CommonHighlight::CommonHighlight(const lucene::search::Query* query)
    : m_query(query), m_queryText(query ? TextOfQuery(query) : std::wstring()) {}

std::wstring CommonHighlight::QueryText(const lucene::search::Query* query) const {
    return query == m_query ? m_queryText : TextOfQuery(query);
}

StdString CommonHighlight::Fragments(const StdString& field, const lucene::search::Query* query, const StdString& text,
                                     lucene::analysis::Analyzer* analyzer, int fragmentSize, int maxFragments) {
    if (text.IsEmpty() || query == nullptr || analyzer == nullptr) return StdString();
    ExcludedFields excluded;
    const std::wstring tags = Resources().fragmentFormatter.GetTags();
    const std::string key =
        FragmentsKey(field, QueryText(query), text, analyzer, fragmentSize, maxFragments, tags, excluded);
    StdString cached;
    if (HighlightCache::GetInstance().Find(key, cached)) return cached;
    StdString result = MakeFragments(field, query, text, analyzer, fragmentSize, maxFragments, excluded);
    // Marks changed by the start-up while this ran are not kept under the
    // old ones.
    if (Resources().fragmentFormatter.GetTags() == tags) HighlightCache::GetInstance().Put(key, result);
    return result;
}

StdString CommonHighlight::GetBestFragments(const StdString& field, const lucene::search::Query* query,
                                            const StdString& text, lucene::analysis::Analyzer* analyzer) {
    return Fragments(field, query, text, analyzer, Resources().fragmentSize.load(), 3);
}

StdString CommonHighlight::GetSummaryHighlight(const StdString& field, const lucene::search::Query* query,
                                               const StdString& text, lucene::analysis::Analyzer* analyzer,
                                               bool twoFragments) {
    return Fragments(field, query, text, analyzer, kSummaryFragmentSize, twoFragments ? 2 : 1);
}

StdString CommonHighlight::GetAllHighlight(const lucene::search::Query* query, const StdString& text,
                                           lucene::analysis::Analyzer* analyzer) {
    if (text.IsEmpty() || query == nullptr || analyzer == nullptr) return StdString();
    ExcludedFields excluded;
    searchcore::QueryScorer scorer(query, excluded.Get());
    searchcore::Highlighter highlighter(&Resources().wholeTextFormatter, &scorer);
    lucene::search::highlight::SimpleFragmenter fragmenter(Resources().fragmentSize.load());
    highlighter.setTextFragmenter(&fragmenter);

    const std::wstring wideText = ToLuceneText(text);
    lucene::util::StringReader reader(wideText.c_str());
    std::unique_ptr<lucene::analysis::TokenStream, StreamDeleter> stream(analyzer->tokenStream(L"", &reader));
    StdString result =
        FromLuceneText(highlighter.getAllHighlight(stream.get(), wideText.c_str(), searchcore::IsTokenOwner(analyzer)));
    return result.IsEmpty() ? text : result;
}
