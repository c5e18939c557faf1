// The shell as the system configuration store's host: its program folder
// and its line to KeldoHS through GlobalFun.
#pragma once

#include <string>

#include "KeldoVell/src/dao/ConfigHsHost.h"

class GlobalFun;

class ShellConfigHost : public ConfigHsHost {
public:
    explicit ShellConfigHost(const GlobalFun& global) : m_global(global) {}
    std::string GetExeDir() const override;
    bool IsHSRunning() const override;
    // GlobalFun::SendRequestToHS to the server's host and port; the socket
    // is closed at once.
    bool PostRequestToHS(const std::string& request) const override;

private:
    const GlobalFun& m_global;
};
