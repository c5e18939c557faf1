#include "utils/HSocketReader.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

int HSocketReader::Wait(int timeoutMs) {
    // poll, not select: descriptors above FD_SETSIZE are common on a busy server.
    pollfd p{};
    p.fd = m_socket;
    p.events = POLLIN;
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r > 0) return 1;
        if (r == 0) return 0;
        if (errno == EINTR) continue;
        SetLastError(errno);
        return -1;
    }
}

int HSocketReader::Read(char* buffer, int maxBytes) {
    for (;;) {
        ssize_t n = recv(m_socket, buffer, static_cast<size_t>(maxBytes), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        SetLastError(errno);
        return -1;
    }
}
