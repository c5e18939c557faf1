#include "npKeldoNpapi/ScriptablePluginObject.h"

#include "utils/core/StringConvert.h"

const char* const ScriptablePluginObject::kReferenceVersion = "1.0.0.0";
const char* const ScriptablePluginObject::kDefaultReturn = "default method return val";

namespace {
const char* const kClick = "ClickLanunchExe";
const char* const kClickForBatch = "ClickLanunchExeForBatch";
const char* const kGetVersion = "GetVersion";
const char* const kCallback = "jsCallbackFun";
}  // namespace

bool ScriptablePluginObject::HasMethod(const std::string& name) const {
    return name == kClick || name == kClickForBatch || name == kGetVersion;
}

bool ScriptablePluginObject::HasProperty(const std::string& name) const {
    return name == kCallback;
}

bool ScriptablePluginObject::Invoke(const std::string& name, const nlohmann::json& args, nlohmann::json* result) {
    if (name == kClick) {
        *result = Launch(kNpapiClickMethod, args);
    } else if (name == kClickForBatch) {
        *result = Launch(kNpapiBatchMethod, args);
    } else if (name == kGetVersion) {
        *result = GetVersion();
    } else {
        return false;
    }
    return true;
}

bool ScriptablePluginObject::InvokeDefault(const nlohmann::json&, nlohmann::json* result) {
    *result = kDefaultReturn;
    return true;
}

bool ScriptablePluginObject::SetProperty(const std::string& name, const nlohmann::json& value) {
    if (name != kCallback || !value.is_object()) return false;
    if (m_callback.is_null()) m_callback = value;
    return true;
}

bool ScriptablePluginObject::GetProperty(const std::string&, nlohmann::json*) const {
    return false;
}

bool ScriptablePluginObject::Launch(const HandoverMethod& method, const nlohmann::json& args) {
    // Any other number of arguments does nothing and answers true.
    if (!args.is_array() || args.size() != 1) return true;
    // A request must be a text: anything else is refused without a start.
    if (!args[0].is_string()) return false;
    return HandOverToAssistant(method, Utf8ToWString(args[0].get_ref<const std::string&>()));
}

bool ScriptablePluginObject::GetVersion() {
    // Byte by byte as unsigned characters, a proper prefix being the
    // smaller (std::string compares so); a missing value is empty.
    const std::string version = ReadRegistryString(kKeldoVellKey, kKeldoWispVersionValue);
    return version.compare(kReferenceVersion) > 0;
}
