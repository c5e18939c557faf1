// The receiving side of one connection: waiting for data and taking bytes.
// The server's reads of heads, bodies and uploads go through this class, so
// that tests and the fuzz target can feed bytes without a real socket by
// overriding the two virtual operations.
#pragma once

#include "utils/HSocket.h"

class HSocketReader {
public:
    explicit HSocketReader(SocketHandle socket) : m_socket(socket) {}
    virtual ~HSocketReader() = default;
    HSocketReader(const HSocketReader&) = delete;
    HSocketReader& operator=(const HSocketReader&) = delete;

    // 1 when data (or the peer's close) is there, 0 on time-out, -1 on error.
    virtual int Wait(int timeoutMs);
    // Takes at most maxBytes: their number, 0 when the peer closed, -1 on error.
    virtual int Read(char* buffer, int maxBytes);
    // The system error of the last failed call (errno).
    int GetLastError() const { return m_nLastError; }
    SocketHandle GetSocket() const { return m_socket; }

protected:
    void SetLastError(int error) { m_nLastError = error; }

private:
    SocketHandle m_socket;
    int m_nLastError = 0;
};
