#include "KeldoWisp/src/dao/TipFramePositionStore.h"

TipFramePositionStore* TipFramePositionStore::GetInstance() {
    static TipFramePositionStore store;
    return &store;
}
