// The outside programs GlobalFun starts: the upgrade program and the
// registration program, each by its fixed path in the program folder.
#include <cerrno>

#include "KeldoVell/src/utils/CompanionCommandLine.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ChildProcess.h"
#include "platform/ShellExecutor.h"
#include "utils/core/Log.h"

namespace {
const char* const kCompanionsSource = "src/utils/GlobalFun.cpp";
}  // namespace

GlobalFun::ProcessHandle GlobalFun::StartUpgradeProcess(const StdString& arguments) const {
    if (IsExeDirReadOnly()) return nullptr;
    const CompanionCommandLine line = CompanionCommandLine::ForUpgrade(GetUpgradeExePath(), arguments, GetMainWindow());
    auto process = std::make_shared<plat::ChildProcess>();
    plat::SpawnOptions options;
    options.newSession = true;
    if (!process->Start(line.Argv(), options)) {
        Log::Write(Log::kError, kCompanionsSource, __LINE__, "Upgrade cannot be started: [%s], error %d",
                   GetUpgradeExePath().c_str(), errno);
        return nullptr;
    }
    return process;
}

bool GlobalFun::StartRegProcess() const {
    return plat::GetShellExecutor().StartProgram(m_strExeDir + "KeldoReg", {"-r"}, std::string()) > 32;
}
