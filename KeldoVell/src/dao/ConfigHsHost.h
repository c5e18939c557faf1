// What the system configuration store needs of the program it is built
// into: the program folder and the line to KeldoHS. The shell and the
// first-run guide each give their own; ProgramConfigHsHost is the running
// program's folder without a line to the server.
#pragma once

#include <string>

class ConfigHsHost {
public:
    virtual ~ConfigHsHost() = default;
    // The program folder, "/" at the end.
    virtual std::string GetExeDir() const = 0;
    // <program folder>KeldoHS runs.
    virtual bool IsHSRunning() const = 0;
    // Sends the whole request to KeldoHS and closes the connection without
    // reading a reply; false when it could not be sent.
    virtual bool PostRequestToHS(const std::string& request) const = 0;
};

class ProgramConfigHsHost : public ConfigHsHost {
public:
    std::string GetExeDir() const override;
    bool IsHSRunning() const override;
    // No address of the server is known here: nothing is sent.
    bool PostRequestToHS(const std::string& request) const override;
};
