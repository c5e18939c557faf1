#include "search/dto/SearchResultDTO.h"

// A hit the searches never filled still shows as a page with the lowest
// score.
SearchResultDTO::SearchResultDTO() : m_strFormat(u".html"), m_strScore(u"0.01%") {}
