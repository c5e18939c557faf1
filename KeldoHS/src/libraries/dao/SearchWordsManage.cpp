#include "libraries/dao/SearchWordsManage.h"

SearchWordsManage* SearchWordsManage::GetInstance() {
    static SearchWordsManage instance;
    return &instance;
}
bool SearchWordsManage::Load() {
    return false;
}
