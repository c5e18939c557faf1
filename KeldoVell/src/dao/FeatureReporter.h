// The shell's usage events (which tool store, group space or tip entry the
// user opened): each goes to KeldoHS as "/postMessage.cgi?message=feature2"
// with the module and the function, and the server records it with its
// usage statistics. The server's address is handed over once the server
// has reported its port; events before that go nowhere.
#pragma once

#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class FeatureReporter {
public:
    static FeatureReporter* GetInstance();

    // An empty host keeps the one held; the port is always taken.
    void SetServer(const std::string& host, int port);
    // The texts go into the request as they are (the callers' plain ASCII
    // words); the reply is not looked at. Always true.
    bool Send(const StdString& module, const StdString& fun) const;

private:
    mutable std::mutex m_mutex;
    std::string m_strHost;
    int m_nPort = 0;
};
