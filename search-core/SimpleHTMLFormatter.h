// Wraps each matched word in a pre and a post tag. The tags can be set after
// construction (the start-up sets them from the interface language), also
// while other threads highlight with the same formatter.
#pragma once

#include <shared_mutex>
#include <string>

#include <CLucene.h>
#include <CLucene/highlighter/Formatter.h>

namespace searchcore {

class SimpleHTMLFormatter : public lucene::search::highlight::Formatter {
public:
    // "<B>" and "</B>", as the stock formatter.
    SimpleHTMLFormatter();
    SimpleHTMLFormatter(const std::wstring& preTag, const std::wstring& postTag);
    ~SimpleHTMLFormatter() override;
    SimpleHTMLFormatter(const SimpleHTMLFormatter&) = delete;
    SimpleHTMLFormatter& operator=(const SimpleHTMLFormatter&) = delete;

    void SetPreTag(const std::wstring& tag);
    void SetPostTag(const std::wstring& tag);
    // Both tags, the pre tag first, a NUL between them.
    std::wstring GetTags() const;

    // The text between the tags when the group scored, else the text alone;
    // a new array the highlighter frees.
    TCHAR* highlightTerm(const TCHAR* originalText, const lucene::search::highlight::TokenGroup* tokenGroup) override;

private:
    mutable std::shared_mutex m_lock;
    std::wstring m_preTag;
    std::wstring m_postTag;
};

}  // namespace searchcore
