#include "KeldoVell/src/dlg/LibraryProgress.h"

LibraryProgress::Step LibraryProgress::OnLoaded(int count) {
    Step step;
    m_nLibDone += count;
    step.nearlyDone = m_nLibDone == m_nLibTotal;
    if (m_nLibTotal != 0) m_dProgress += static_cast<double>(m_nLibShare) * count / m_nLibTotal;
    step.advance = static_cast<int>(m_dProgress);
    m_dProgress -= step.advance;
    return step;
}
