#include "collect/dao/CollectionFileList.h"

CollectionFileList* CollectionFileList::GetInstance() {
    static CollectionFileList instance;
    return &instance;
}
bool CollectionFileList::Load() {
    return false;
}
