// /spellCheck.cgi: other words to search for when a result page found
// nothing, and the spell step the result servlets run after a search
// without hits. The answer is plain text (it carries the user's text back).
#pragma once

#include <map>
#include <vector>

#include "httpd/HttpServlet.h"
#include "search/dao/SpellCheckSearchDao.h"
#include "utils/core/StdString.h"

class SearchSortDTO;

class SpellCheckServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Up to five texts that find something in the scope, joined by "\n".
    StdString GetSuggestionWords(const StdString& text, const StdString& hasResult, const StdString& lib,
                                 const StdString& v, const StdString& naviHids);
    // The text corrected over the scope's spell indexes, Escape()d, or empty.
    StdString GetCorrectedText(const StdString& text, const StdString& lib, const StdString& v);
    // After a search without hits: either alternative words into the record
    // (result empty) or a corrected text whose query is left in the record
    // for the search to run again (result that text). Empty scope: nothing
    // changes.
    StdString CheckSearchSpelling(SearchSortDTO& dto, const StdString& lib, const StdString& v,
                                  const StdString& naviHids);

    // The non-overlapping occurrences in text of the keys whose value does
    // not contain the key, in position order (the shorter key wins at one
    // position).
    static std::vector<TextReplacement> FindReplaceableWords(const StdString& text,
                                                             const std::map<StdString, StdString>& map);
    // The texts with each occurrence replaced by one of its ";" pieces,
    // appended to candidates; stops expanding once five are there.
    static void ExpandAlternatives(const std::vector<TextReplacement>& occurrences, const StdString& text,
                                   std::vector<StdString>& candidates);
    static StdString ApplyReplacements(const std::vector<TextReplacement>& occurrences, StdString text);

private:
    void KeepCandidatesWithHits(std::vector<StdString>& candidates, const SearchPathMap& paths, const StdString& lib,
                                const StdString& v, const StdString& naviHids);
    static StdString ApplySimilarWords(const std::vector<TextReplacement>& tokens, StdString text);
    static void Expand(const std::vector<TextReplacement>& occurrences, size_t index, const StdString& text,
                       std::vector<StdString>& candidates, int& counter);
};
