/*
 * Hands every caller the same marker through the Singleton template.
 */
#include "KeldoVell/src/utils/MsgLoginMarker.h"

#include "utils/Singleton.h"

MsgLoginMarker* MsgLoginMarker::GetInstance() {
    return Singleton<MsgLoginMarker>::GetInstance();
}
