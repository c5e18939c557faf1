// The splash bar's share of the library loading: KeldoHS tells how many
// libraries it loads (2030) and then how many it has just loaded (2029);
// those reports move the bar by 70 steps in all, in whole steps, the
// fractions carried from one report to the next. The fraction is kept as
// an exact remainder (in 1/total steps): a floating-point one can come out
// a hair short of a whole step and lose it (70 / 3 three times gave 69).
#pragma once

#include <cstdint>

class LibraryProgress {
public:
    struct Step {
        int advance = 0;
        bool nearlyDone = false;  // every library is loaded: the bar goes to nearly done first
    };

    // A new total starts the fraction again (it was in the old total's units).
    void SetTotal(int total);
    int GetTotal() const { return m_nLibTotal; }
    // Before any total only counts (advance 0).
    Step OnLoaded(int count);

private:
    int m_nLibTotal = 0;
    int64_t m_nRemainder = 0;  // the fraction of a step carried, times the total
    int m_nLibDone = 0;
    int m_nLibShare = 70;
};
