// The index worker: the server (and the team companion) start it for one
// job, named by the first argument, and read only its exit code, the log
// lines and the files the job writes. Exit codes are 8 bits: -1 reads 255,
// 2005 reads 213 and 2003 reads 211.
#include <string>
#include <vector>

#include "KeldoIndexProcessor/dao/DangerFunDao.h"
#include "KeldoIndexProcessor/dao/LibNaviXmlDao.h"
#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "KeldoIndexProcessor/dao/SpellCheckerIndex.h"
#include "KeldoIndexProcessor/dao/UpdateIndexNew.h"
#include "platform/ProcessUtils.h"
#include "utils/HParentProcessExitMonitorThread.h"

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "KeldoIndexProcessor"
// The worker ends with the program that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

class KeldoIndexProcessor {
public:
    using Items = std::vector<std::string>;

    static constexpr int kNaviWritten = 2005;
    static constexpr int kNaviFailed = 2003;

    static int Dispatch(const Items& items);

private:
    static int OnUpdateIndex(const Items& items);
    static int OnBuildSpellCheckerIndex(const Items& items);
    static int OnCreateNewNavi(const Items& items);
    static int OnChangeJsonToXml(const Items& items);
};

namespace {
// The server passes its folders with a trailing "/"; the job appends names.
std::string FolderItem(const std::string& item) {
    return !item.empty() && item.back() == '/' ? item : item + "/";
}
}  // namespace

int KeldoIndexProcessor::OnUpdateIndex(const Items& items) {
    if (items.size() < 4) return 0;
    return UpdateOldPkgIndex(FolderItem(items[1]), FolderItem(items[2]), FolderItem(items[3]));
}

int KeldoIndexProcessor::OnBuildSpellCheckerIndex(const Items& items) {
    if (items.size() < 3) return 0;
    return BuildSpellIndex(items[1], items[2]) ? 1 : 0;
}

int KeldoIndexProcessor::OnCreateNewNavi(const Items& items) {
    if (items.size() < 3) return kNaviFailed;
    IPLOG(Log::kInfo, "begin create navi md5,indexPath:[%s],NaviPath:[%s]", items[1].c_str(), items[2].c_str());
    return CreateNewNaviFile(items[1], items[2]) ? kNaviWritten : kNaviFailed;
}

int KeldoIndexProcessor::OnChangeJsonToXml(const Items& items) {
    if (items.size() < 3) return -1;
    return DangerFunDao::ChangeJsonToXml(items[1], items[2]) ? 0 : -1;
}

int KeldoIndexProcessor::Dispatch(const Items& items) {
    if (items.empty()) {
        IPLOGW(Log::kWarning, u"not enough param: %s", u"");
        return -1;
    }
    // Exact, case-sensitive verbs.
    const std::string& verb = items[0];
    if (verb == "UpdateIndex") return OnUpdateIndex(items);
    if (verb == "BuildSpellCheckerIndex") return OnBuildSpellCheckerIndex(items);
    if (verb == "createnewnavi") return OnCreateNewNavi(items);
    if (verb == "changejson2xml") return OnChangeJsonToXml(items);
    return -1;
}

int main(int argc, char** argv) {
    Log::Init(plat::GetProgramDir() + "log/", "KeldoIndexProcessor", "system.log");
    // One argument per item, as the callers pass them: never a text to split.
    KeldoIndexProcessor::Items items(argv + 1, argv + argc);
    // The parent monitor's thread still runs: no static destructors.
    Log::EndProcess(KeldoIndexProcessor::Dispatch(items));
}
