// The shell's usage events: they go nowhere yet. The server address is
// kept for when they do.
#pragma once

#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class FeatureReporter {
public:
    static FeatureReporter* GetInstance();

    void SetServer(const std::string& host, int port);
    void Send(const StdString& module, const StdString& fun) const;

private:
    mutable std::mutex m_mutex;
    std::string m_strHost;
    int m_nPort = 0;
};
