// The user's recent search words. Not built yet: the stand-in loads nothing.
#pragma once

class SearchWordsManage {
public:
    static SearchWordsManage* GetInstance();
    bool Load();
};
