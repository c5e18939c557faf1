// The libraries the user collected for a later download. Not built yet: the
// stand-in loads nothing.
#pragma once

class CollectionFileList {
public:
    static CollectionFileList* GetInstance();
    bool Load();
};
