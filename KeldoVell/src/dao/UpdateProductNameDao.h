// The download of the product names: not available yet, so it says so in
// the log and never succeeds.
#pragma once

class UpdateProductNameDao {
public:
    static bool Update();
};
