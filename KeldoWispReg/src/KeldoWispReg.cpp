#include "KeldoWispReg/src/KeldoWispReg.h"

#include <cstring>

#include "KeldoWispReg/src/RegCorrelateDao.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessUtils.h"
#include "utils/HFileEx.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

namespace {
const char* const kKeldoWispRegSource = "src/KeldoWispReg";
const char* const kMutexName = "KLDOWISP_REG_PROGRAM_SINGLE_INSTANCE_MUTEX";

constexpr int kNoArgument = -1;
constexpr int kAlreadyRunning = -2;
constexpr int kTooManyArguments = -3;
}  // namespace

KeldoWispReg* KeldoWispReg::GetInstance() {
    return Singleton<KeldoWispReg>::GetInstance();
}

KeldoWispReg::KeldoWispReg() : m_rootPath(plat::GetProgramDir()) {
    Log::Init(m_rootPath + "log/", "KeldoWispReg", "system.log");
}

void KeldoWispReg::LoadTexts() {
    m_texts = LoadProperties(m_rootPath + "keldowisp.properties");
    MergeProperties(HFileEx::NormalizeDirPath(m_rootPath) + "appearance/publicinterface.properties", m_texts);
}

StdString KeldoWispReg::GetText(const StdString& key) const {
    auto it = m_texts.find(key);
    return it == m_texts.end() ? StdString() : it->second;
}

int main(int argc, char** argv) {
    // Without a verb nothing is touched: no log, no lock.
    if (argc < 2) return kNoArgument;
    // The log is there before the lock is asked for, so that a second
    // instance's line reaches it.
    KeldoWispReg* resource = KeldoWispReg::GetInstance();
    HParentProcessExitMonitorThread::Init();
    Log::Write(Log::kInfo, kKeldoWispRegSource, __LINE__, "HParentProcessExitMonitorThread::Init finished");

    // Held for the whole run. When no lock can be had at all (logged), the
    // run goes on as the only one it can know of.
    plat::NamedMutex mutex;
    bool existed = false;
    if (mutex.Create(kMutexName, &existed) && existed) {
        Log::Write(Log::kInfo, kKeldoWispRegSource, __LINE__, "The KeldoWispReg.exe has existed.");
        mutex.Close();
        return kAlreadyRunning;
    }
    if (argc != 2) {
        mutex.Close();
        return kTooManyArguments;
    }
    resource->LoadTexts();

    RegCorrelateDao dao(*resource);
    if (strcmp(argv[1], "ActivexRegister") == 0)
        dao.ActivexRegister();
    else if (strcmp(argv[1], "ShortCutRepair") == 0)
        dao.ShortCutRepair();
    mutex.Close();
    return 0;
}
