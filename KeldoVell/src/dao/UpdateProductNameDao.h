// The download of the product names: not available yet, so it never
// succeeds.
#pragma once

class UpdateProductNameDao {
public:
    static bool Update() { return false; }
};
