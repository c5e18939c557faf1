// The account-data stamp that ties KeldoWisp's stored account data to the
// user's registry. A stand-in: no stamp is kept yet, so nothing is ever
// found stale.
#pragma once

class ComparionStampDAO {
public:
    // True when the stamps differ and the account data was dropped.
    bool CheckAndRenew() { return false; }
};
