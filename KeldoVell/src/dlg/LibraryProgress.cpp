/*
 * Turns counts of loaded libraries into whole steps of the bar.
 */
#include "KeldoVell/src/dlg/LibraryProgress.h"

void LibraryProgress::SetTotal(int total) {
    if (total != m_nLibTotal) m_nRemainder = 0;
    m_nLibTotal = total;
}

LibraryProgress::Step LibraryProgress::OnLoaded(int count) {
    Step step;
    m_nLibDone += count;
    step.nearlyDone = m_nLibDone == m_nLibTotal;
    if (m_nLibTotal != 0) {
        // With a total of 3, three reports of one library advance 23, 23 and 24, leaving
        // remainders 1, 2 and 0.
        m_nRemainder += static_cast<int64_t>(m_nLibShare) * count;
        // Truncated towards zero, as the bar's steps are whole.
        const int64_t whole = m_nRemainder / m_nLibTotal;
        m_nRemainder -= whole * m_nLibTotal;
        step.advance = static_cast<int>(whole);
    }
    return step;
}
