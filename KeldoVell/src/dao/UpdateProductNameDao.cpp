/*
 * Fetches two product-name lists one after the other into userdata/productname/ under fixed names.
 * DownloadNewVersionFileEx checks the disk space and makes the folder, then calls
 * RequestServerData for the Chinese and the English list, stopping at the first failure.
 * RequestServerData lets TaskDownload::Run do the transfer, moves the result to the wanted name
 * and takes the task off the engine's list. The call blocks until this is done; the pause given at
 * construction is the way to end it early.
 */
#include "KeldoVell/src/dao/UpdateProductNameDao.h"

#include <cerrno>
#include <cstdio>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kProductNameSource[] = "src/dao/UpdateProductNameDao.cpp";
const char kOwner[] = "CUpdateProductNameDao::RequestServerData";
// The engine keeps every task under a module of its own name.
const char kDownloadModule[] = "productname";

}  // namespace

CUpdateProductNameDao::CUpdateProductNameDao(GlobalFun* global, TaskDownload::Pause pause)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()), m_pause(std::move(pause)) {
    // Run calls the pause without testing it, and calling an empty std::function throws
    // std::bad_function_call.
    if (!m_pause) m_pause = TaskDownload::Sleeping();
}

bool CUpdateProductNameDao::HasEnoughDiskSpace() const {
    // The 20971520 bytes (20 MiB) are asked for once, before the first file, and have to do for
    // both. The program's folder is measured because the lists are saved below it.
    if (HFile::HasFreeSpace(m_pGlobal->GetExeDir(), kNeededSpace)) return true;
    Log::Write(Log::kError, kProductNameSource, __LINE__, "productname: have not enough disk space to download");
    return false;
}

bool CUpdateProductNameDao::DownloadNewVersionFileEx() {
    // 1.
    if (!HasEnoughDiskSpace()) {
        Log::Write(Log::kError, kProductNameSource, __LINE__, "productname: have not enough disk space to download");
        return false;
    }
    // 2.
    const std::string folder = m_pGlobal->GetExeDir() + "userdata/productname/";
    if (!HFile::CreateDirs(folder)) {
        Log::Write(Log::kError, kProductNameSource, __LINE__, "DownloadNewVersionFileEx:: cannot create dir '%s'",
                   folder.c_str());
        return false;
    }
    // 3.
    const std::string zh = SysText(m_pGlobal->GetText(u"kpg.time.updata.productname.zh"));
    const std::string en = SysText(m_pGlobal->GetText(u"kpg.time.updata.productname.en"));
    // 4.
    if (!RequestServerData(zh, folder, "libproductname_zh_cn.xml")) {
        Log::Write(Log::kError, kProductNameSource, __LINE__, "DownloadNewVersionFileEx:: DownloadZHFile Url_ZH failed");
        return false;
    }
    // 5.
    if (!RequestServerData(en, folder, "libproductname_en_us.xml")) return false;
    Log::Write(Log::kError, kProductNameSource, __LINE__, "DownloadNewVersionFileEx:: DownloadENFile Url_EN successed");
    return true;
}

bool CUpdateProductNameDao::RequestServerData(const std::string& url, const std::string& folder,
                                              const std::string& name) {
    DownloadTaskBlock block;
    Log::Write(Log::kInfo, kProductNameSource, __LINE__, "begin download url[%s] path [%s] [%s]", url.c_str(),
               folder.c_str(), name.c_str());
    const int module = DownloadUtils::AddModule(kDownloadModule);
    // Run has already deleted the task at any result but kFinished, so there is nothing to tidy up
    // on this exit.
    if (TaskDownload::Run(block, module, url, folder, name, kOwner, m_pause, m_nTaskLimitMs) != TaskDownload::kFinished)
        return false;
    // The engine keeps an existing file and saves beside it under a new name.
    const std::string wanted = HFile::ToSlashPath(folder + name);
    // Both paths are brought to the same slash form first; otherwise a mere difference in
    // separators would look like another name, and the file just downloaded would be deleted as
    // the old one.
    const std::string saved = HFile::ToSlashPath(DownloadUtils::SavedPath(block));
    if (wanted != saved) {
        // The old list has to go first: whether std::rename replaces an existing file depends on
        // the platform, and on Windows it fails.
        HFileEx::DeletePath(wanted);
        const int result = std::rename(saved.c_str(), wanted.c_str());
        if (result != 0)
            Log::Write(Log::kError, kProductNameSource, __LINE__, "%s, rename failed:[%d], reason:[%d]", kOwner, result,
                       errno);
    }
    // Last, because SavedPath above reads the block of the listed task. The variant that keeps the
    // file is needed, as a plain DeleteTask would remove the download as well.
    DownloadUtils::DeleteTaskExceptFile(&block);
    return true;
}
