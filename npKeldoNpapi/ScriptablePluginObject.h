// The script object of the npKeldoNpapi page interface: three methods
// (ClickLanunchExe, ClickLanunchExeForBatch, GetVersion), the set-only
// property jsCallbackFun and a default call. Values are JSON values, as the
// browser hands them over.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "npKeldoNpapi/BrowserHandover.h"

class ScriptablePluginObject {
public:
    // The label GetVersion compares the installed assistant's version with.
    static const char* const kReferenceVersion;
    // What the object answers when it is called itself.
    static const char* const kDefaultReturn;

    bool HasMethod(const std::string& name) const;
    bool HasProperty(const std::string& name) const;
    // False for a name outside the three methods (the script's call fails);
    // otherwise result holds the method's true or false.
    bool Invoke(const std::string& name, const nlohmann::json& args, nlohmann::json* result);
    bool InvokeDefault(const nlohmann::json& args, nlohmann::json* result);
    // jsCallbackFun takes an object and keeps the first; any other name or
    // value fails.
    bool SetProperty(const std::string& name, const nlohmann::json& value);
    // No property can be read back.
    bool GetProperty(const std::string& name, nlohmann::json* value) const;

    // The object kept for jsCallbackFun (null while none); it is never called.
    const nlohmann::json& CallbackObject() const { return m_callback; }

private:
    bool Launch(const HandoverMethod& method, const nlohmann::json& args);
    static bool GetVersion();

    nlohmann::json m_callback;
};
