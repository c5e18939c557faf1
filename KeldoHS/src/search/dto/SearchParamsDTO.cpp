/*
 * Gives a new request record its starting values; the query, library id and library version have
 * none here and are left to the setters.
 */
#include "search/dto/SearchParamsDTO.h"

#include "search/index/IndexFields.h"

SearchParamsDTO::SearchParamsDTO()
    : m_strPageNum(u"1"),
      m_strPageCount(u"0"),
      m_strPageSize(u"10"),
      m_strTotalCount(u"0"),
      m_strScoreText(u"0.01"),
      m_strOperator(u"AND"),
      m_strDefaultField(FIELD_CONTENTS()),
      m_vtSearchFields{FIELD_CONTENTS(), FIELD_TITLE(), FIELD_KEYWORD()},
      m_strLanguage(u"en_us") {}

SearchParamsDTO::~SearchParamsDTO() = default;
