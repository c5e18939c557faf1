/*
 * Gives a record no item texts, whatever its origin.
 */
#include "KeldoVell/src/dlg/DlgMsgManager.h"

std::vector<std::string> DlgMsgManager::BuildItemTexts(const MsgRecord&, bool) const {
    return {};
}
