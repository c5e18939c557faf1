/*
 * Answers the configuration store by forwarding to GlobalFun, and posts requests without reading
 * the reply.
 */
#include "KeldoVell/src/utils/ShellConfigHost.h"

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HSocket.h"

std::string ShellConfigHost::GetExeDir() const {
    return m_global.GetExeDir();
}

bool ShellConfigHost::IsHSRunning() const {
    return m_global.IsHSRunning();
}

bool ShellConfigHost::PostRequestToHS(const std::string& request) const {
    SocketHandle s = kInvalidSocket;
    // On failure the socket is already closed, so only success closes it below.
    if (!m_global.SendRequestToHS(s, request)) return false;
    HSocket::CloseSocket(s);
    return true;
}
