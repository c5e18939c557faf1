// The package reader and its pending index jobs. Not built yet: the stand-in
// has no jobs to reset.
#pragma once

class LibDao {
public:
    static void Reset();
};
