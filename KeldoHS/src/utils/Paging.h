// One page of a long list: the rows to show, the current, previous and
// next page, the page count and the window of at most ten page links
// around the current page.
#pragma once

#include <vector>

#include "utils/core/StdString.h"

class Paging {
public:
    // pageSize <= 0 keeps 15; the page text is the request's (may be empty
    // or not a number).
    Paging(int pageSize, const StdString& currentPage, int totalRows);

    void Calculate(int pageSize, const StdString& currentPage, int totalRows);

    int GetCurrentPage() const { return m_currentPage; }
    int GetPageCount() const { return m_pageCount; }
    int GetNextPage() const { return m_nextPage; }
    int GetPrevPage() const { return m_prevPage; }
    int GetPageSize() const { return m_pageSize; }
    int GetTotalRows() const { return m_totalRows; }
    // 1-based number of the first row of the current page; the page shows
    // rows first to first + page size - 1.
    int GetFirstRow() const { return m_firstRow; }
    // Ascending page numbers to link; empty with one page.
    const std::vector<int>& GetPageList() const { return m_pageList; }

    static constexpr int kLinkWindow = 10;
    static constexpr int kDefaultPageSize = 15;

private:
    void BuildPageList();

    std::vector<int> m_pageList;
    int m_currentPage = 1;
    int m_totalRows = 0;
    int m_pageCount = 1;
    int m_pageSize = kDefaultPageSize;
    int m_nextPage = 1;
    int m_prevPage = 1;
    int m_firstRow = 1;
};
