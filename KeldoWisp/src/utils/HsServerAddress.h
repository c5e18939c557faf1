// The address of KeldoHS the usage reports go to: empty host and port 0
// until the shell hands it over (code 1127). Set on the window's thread and
// read by the senders on any thread, always whole under its own lock.
#pragma once

#include <mutex>
#include <string>

// How long a send to KeldoHS waits at each step (connect, send, each read):
// the senders drop the reply, and a window's thread must not hang on a
// server that stopped answering.
constexpr int kHsReplyWaitMs = 10000;

class HsServerAddress {
public:
    static HsServerAddress* GetInstance();
    void Set(const std::string& host, int port);
    void Get(std::string& host, int& port) const;

private:
    mutable std::mutex m_lock;
    std::string m_host;
    int m_port = 0;
};
