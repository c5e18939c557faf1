// The one record of a search request: what SearchParamsDTO holds plus what
// the result pages, the type filters, the type count search and the
// spelling step exchange with the searches. A servlet builds one per
// request on its stack and reads the results and paging figures back from
// it. No lock; copies are deep (the libraries of the search paths are
// shared registry objects and are shared by the copy).
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "search/dto/SearchParamsDTO.h"
#include "search/dto/SearchResultDTO.h"

class LibraryDTO;
typedef std::shared_ptr<LibraryDTO> LibraryDTOPtr;

class SearchSortDTO : public SearchParamsDTO {
public:
    SearchSortDTO();
    ~SearchSortDTO() override;
    SearchSortDTO(const SearchSortDTO&) = default;
    SearchSortDTO& operator=(const SearchSortDTO&) = default;

    // The type field of the last entry of the bsType text.
    StdString GetChosenTypeKey() const { return m_strChosenTypeKey; }
    void SetChosenTypeKey(const StdString& v) { m_strChosenTypeKey = v; }
    // 1-based numbers of the first and last hit of the shown page; the
    // first is the total when the page starts beyond it.
    int32_t GetFirstHit() const { return m_nFirstHit; }
    void SetFirstHit(int32_t v) { m_nFirstHit = v; }
    int32_t GetLastHit() const { return m_nLastHit; }
    void SetLastHit(int32_t v) { m_nLastHit = v; }
    // The user's text after the first stage of query text building.
    StdString GetNormalizedInput() const { return m_strNormalizedInput; }
    void SetNormalizedInput(const StdString& v) { m_strNormalizedInput = v; }
    // Type field to chosen value, parsed from the bsType text.
    std::map<StdString, StdString>& GetChosenTypes() { return m_mapChosenTypes; }
    const std::map<StdString, StdString>& GetChosenTypes() const { return m_mapChosenTypes; }
    void SetChosenTypes(const std::map<StdString, StdString>& v) { m_mapChosenTypes = v; }
    StdString GetTypeLinksHtml() const { return m_strTypeLinksHtml; }
    void SetTypeLinksHtml(const StdString& v) { m_strTypeLinksHtml = v; }
    // The hits of the shown page in score order.
    std::vector<SearchResultDTO>& GetResults() { return m_vtResults; }
    const std::vector<SearchResultDTO>& GetResults() const { return m_vtResults; }
    void SetResults(const std::vector<SearchResultDTO>& v) { m_vtResults = v; }
    void SetResults(std::vector<SearchResultDTO>&& v) { m_vtResults = std::move(v); }
    StdString GetUserInputCopy() const { return m_strUserInputCopy; }
    void SetUserInputCopy(const StdString& v) { m_strUserInputCopy = v; }
    // The request's "iq" value.
    StdString GetInQuery() const { return m_strInQuery; }
    void SetInQuery(const StdString& v) { m_strInQuery = v; }
    // As typed ("userInput", else the query).
    StdString GetUserInput() const { return m_strUserInput; }
    void SetUserInput(const StdString& v) { m_strUserInput = v; }
    // The type fields the bsType text names, in its order.
    std::vector<StdString>& GetChosenTypeKeys() { return m_vtChosenTypeKeys; }
    const std::vector<StdString>& GetChosenTypeKeys() const { return m_vtChosenTypeKeys; }
    void SetChosenTypeKeys(const std::vector<StdString>& v) { m_vtChosenTypeKeys = v; }
    StdString GetPackageXml() const { return m_strPackageXml; }
    void SetPackageXml(const StdString& v) { m_strPackageXml = v; }
    // Entries of a type field and a value joined by "|", the entries joined
    // by "$".
    StdString GetBsType() const { return m_strBsType; }
    void SetBsType(const StdString& v) { m_strBsType = v; }
    // The big type of a type count search; on the result pages the big
    // types of the language not chosen yet, each followed by "$".
    StdString GetBigType() const { return m_strBigType; }
    void SetBigType(const StdString& v) { m_strBigType = v; }
    // One field chosen by an advanced search; empty means all search fields.
    StdString GetSearchField() const { return m_strSearchField; }
    void SetSearchField(const StdString& v) { m_strSearchField = v; }
    StdString GetHitCount() const { return m_strHitCount; }
    void SetHitCount(const StdString& v) { m_strHitCount = v; }
    // The libraries the spelling step corrects against.
    std::vector<LibraryDTOPtr> GetSearchPaths() const { return m_vtSearchPaths; }
    void SetSearchPaths(const std::vector<LibraryDTOPtr>& v) { m_vtSearchPaths = v; }
    // Set once the spelling step of the scope resolution has run.
    bool IsSpellChecked() const { return m_bSpellChecked; }
    void SetSpellChecked() { m_bSpellChecked = true; }
    StdString GetSuggestWords() const { return m_strSuggestWords; }
    void SetSuggestWords(const StdString& v) { m_strSuggestWords = v; }
    // A corrected text that has hits.
    StdString GetCorrectedText() const { return m_strCorrectedText; }
    void SetCorrectedText(const StdString& v) { m_strCorrectedText = v; }

private:
    // The sort texts and the reserved fields are kept from the request
    // record's layout; nothing reads them.
    StdString m_strSortText1, m_strSortText2, m_strSortText3;
    StdString m_strChosenTypeKey;
    int32_t m_nReserved;
    int32_t m_nFirstHit;
    int32_t m_nLastHit;
    StdString m_strNormalizedInput;
    std::map<StdString, StdString> m_mapChosenTypes;
    StdString m_strTypeLinksHtml;
    std::vector<SearchResultDTO> m_vtResults;
    StdString m_strUserInputCopy;
    StdString m_strInQuery;
    StdString m_strUserInput;
    std::vector<StdString> m_vtReserved;
    std::vector<StdString> m_vtChosenTypeKeys;
    StdString m_strPackageXml;
    StdString m_strBsType;
    StdString m_strSortText4, m_strSortText5;
    StdString m_strBigType;
    StdString m_strSearchField;
    StdString m_strHitCount;
    StdString m_strSortText6, m_strSortText7;
    std::vector<LibraryDTOPtr> m_vtSearchPaths;
    bool m_bSpellChecked;
    StdString m_strSuggestWords;
    StdString m_strCorrectedText;
};
