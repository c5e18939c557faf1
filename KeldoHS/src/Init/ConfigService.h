// Reading and writing config.xml and appearance/LibPath.xml, the free-port
// probe, and the port and restart requests of the restart path.
#pragma once

#include <functional>
#include <string>

#include "utils/core/StdString.h"

class SysParam;

namespace ConfigService {

// The whole read of config.xml (and first the library path list).
bool Load(const std::string& configPath, SysParam& param, const std::string& libPathFile);
void LoadLibPathFile(const std::string& path, SysParam& param);
bool IsFolderReadOnly(const std::string& configPath);
int FindFreePort(int port);
bool SaveServerPort(int port);
bool SaveIsNewPage(const std::string& configPath, bool value);
bool isneedtip(const std::string& configPath, bool value);
bool oldconfigpath(const std::string& configPath, const std::string& value);
bool IncreasePort();
void ResetWinSock();
[[noreturn]] void RequestRestart();
StdString GetHelpTopicLinks(const std::string& language, int index);

// The port used whenever config.xml never gave one.
constexpr int kDefaultPort = 7890;

// Test seams. The write test decides read-only mode; tests replace it so
// both modes can be shown even as root. The restart hook replaces the
// process exit of RequestRestart.
using WriteTest = std::function<bool(const std::string& folder)>;  // true: writable
void SetWriteTestForTest(WriteTest test);
void SetRestartHookForTest(std::function<void()> hook);

}  // namespace ConfigService
