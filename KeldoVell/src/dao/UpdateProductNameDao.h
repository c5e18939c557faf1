// The two product-name lists KeldoHS's upgrade search reads
// (userdata/productname/libproductname_zh_cn.xml and _en_us.xml), fetched
// from the addresses of the message texts "kpg.time.updata.productname.zh"
// and ".en" through the download engine's task list, the Chinese one
// first. Runs on the calling thread: the login code's job thread, or the
// main window on its 2239 (which waits for it, so a file may take ten
// minutes at most).
#pragma once

#include <cstdint>
#include <string>

#include "KeldoVell/src/dao/TaskDownload.h"

class GlobalFun;

class CUpdateProductNameDao {
public:
    static constexpr uint64_t kNeededSpace = 20971520;
    static constexpr int64_t kTaskLimitMs = 10 * 60 * 1000;

    // pause: the waits between looks at a task, false when the shell stops
    // (a plain sleep when empty).
    explicit CUpdateProductNameDao(GlobalFun* global = nullptr, TaskDownload::Pause pause = nullptr);

    // True only when both files were downloaded.
    bool DownloadNewVersionFileEx();
    // One file into folder under the name; true once the engine finished
    // it (also when the move to the name failed).
    bool RequestServerData(const std::string& url, const std::string& folder, const std::string& name);

    // The limit of one file (tests shorten it).
    void SetTaskLimitMs(int64_t ms) { m_nTaskLimitMs = ms; }

private:
    bool HasEnoughDiskSpace() const;

    GlobalFun* m_pGlobal;
    TaskDownload::Pause m_pause;
    int64_t m_nTaskLimitMs = kTaskLimitMs;
};
