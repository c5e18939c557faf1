#include "KeldoVell/src/dao/MessageDtoNoFile.h"

#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "platform/WindowMessage.h"

void MessageDtoNoFile::Run() {
    // No desktop (or a stale handle): the send fails, and the task goes all the same.
    plat::SendCopyData(DesktopWindowInfo::GetInstance()->GetHandle(), m_nMsgType, m_nCode, m_strData);
}
