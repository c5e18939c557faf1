// The splash bar's share of the library loading: KeldoHS tells how many
// libraries it loads (2030) and then how many it has just loaded (2029);
// those reports move the bar by 70 steps in all, in whole steps, the
// fractions carried from one report to the next.
#pragma once

class LibraryProgress {
public:
    struct Step {
        int advance = 0;
        bool nearlyDone = false;  // every library is loaded: the bar goes to nearly done first
    };

    void SetTotal(int total) { m_nLibTotal = total; }
    int GetTotal() const { return m_nLibTotal; }
    // Before any total only counts (advance 0).
    Step OnLoaded(int count);

private:
    int m_nLibTotal = 0;
    double m_dProgress = 0;
    int m_nLibDone = 0;
    int m_nLibShare = 70;
};
