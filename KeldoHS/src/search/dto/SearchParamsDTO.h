// What the query building and the searches need of one search request:
// paging, the fields the query parser searches, the query text, the
// library and the language. Numbers that pages print are decimal texts.
// Built per request on its thread; no lock. Copies are deep.
#pragma once

#include <vector>

#include "utils/core/StdString.h"

class SearchParamsDTO {
public:
    // Page 1 of 10 hits over "contents", "title" and "keyword", language
    // "en_us", counts "0".
    SearchParamsDTO();
    virtual ~SearchParamsDTO();
    SearchParamsDTO(const SearchParamsDTO&) = default;
    SearchParamsDTO& operator=(const SearchParamsDTO&) = default;

    StdString GetPageNum() const { return m_strPageNum; }
    void SetPageNum(const StdString& v) { m_strPageNum = v; }
    StdString GetPageCount() const { return m_strPageCount; }
    void SetPageCount(const StdString& v) { m_strPageCount = v; }
    StdString GetPageSize() const { return m_strPageSize; }
    void SetPageSize(const StdString& v) { m_strPageSize = v; }
    StdString GetTotalCount() const { return m_strTotalCount; }
    void SetTotalCount(const StdString& v) { m_strTotalCount = v; }
    // The index fields the query parser searches; a one-field list
    // restricts it to that field.
    std::vector<StdString>& GetSearchFields() { return m_vtSearchFields; }
    const std::vector<StdString>& GetSearchFields() const { return m_vtSearchFields; }
    void SetSearchFields(const std::vector<StdString>& v) { m_vtSearchFields = v; }
    StdString GetQuery() const { return m_strQuery; }
    void SetQuery(const StdString& v) { m_strQuery = v; }
    // The request's library ("lib"); it also names the library whose
    // navigation topics restrict a search.
    StdString GetLibId() const { return m_strLibId; }
    void SetLibId(const StdString& v) { m_strLibId = v; }
    StdString GetLibVersion() const { return m_strLibVersion; }
    void SetLibVersion(const StdString& v) { m_strLibVersion = v; }
    // Its first two letters select the language of the search types.
    StdString GetLanguage() const { return m_strLanguage; }
    void SetLanguage(const StdString& v) { m_strLanguage = v; }

private:
    StdString m_strPageNum;
    StdString m_strPageCount;
    StdString m_strPageSize;
    StdString m_strTotalCount;
    // Kept from the request record's layout; nothing reads them.
    StdString m_strScoreText;
    StdString m_strOperator;
    StdString m_strDefaultField;
    std::vector<StdString> m_vtSearchFields;
    StdString m_strQuery;
    StdString m_strLibId;
    StdString m_strLibVersion;
    StdString m_strLanguage;
};
