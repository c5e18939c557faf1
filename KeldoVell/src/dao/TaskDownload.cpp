/*
 * Drives one download through the engine's task list on the calling thread. Run fills the block,
 * adds and starts the task, then alternates QueryTask with the caller's pause until something ends
 * the loop. The block ties the calls together: the engine's state is read from it after each
 * query, and after a finish the caller still needs it to delete the task.
 */
#include "KeldoVell/src/dao/TaskDownload.h"

#include <chrono>
#include <thread>

#include "utils/DownloadUtils.h"
#include "utils/core/Log.h"

namespace {

const char kTaskSource[] = "src/dao/TaskDownload.cpp";
const size_t kMaxUrlChars = 1999;
const size_t kMaxNameChars = 259;

}  // namespace

TaskDownload::Pause TaskDownload::Sleeping() {
    return [](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    };
}

TaskDownload::Result TaskDownload::Run(DownloadTaskBlock& block, int moduleId, const std::string& url,
                                       const std::string& folder, const std::string& name, const char* owner,
                                       const Pause& pause, int64_t limitMs) {
    DownloadUtils::InitBlock(block, moduleId, 0);
    DownloadUtils::SetBlockText(block.szUrl, kMaxUrlChars + 1, url);
    DownloadUtils::SetBlockText(block.szFolder, kMaxNameChars + 1, folder);
    DownloadUtils::SetBlockText(block.szFileName, kMaxNameChars + 1, name);
    // Nothing has been listed yet, so this exit deletes no task, unlike the later failures.
    if (!DownloadUtils::AddTask(&block)) {
        Log::Write(Log::kWarning, kTaskSource, __LINE__, "%s Not found task sdi", owner);
        return kNotFound;
    }
    DownloadUtils::SetErrRetryTimes(&block, kRetries);
    DownloadUtils::StartTask(&block);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!DownloadUtils::QueryTask(&block)) {
            Log::Write(Log::kWarning, kTaskSource, __LINE__, "%s Not found task sdi", owner);
            DownloadUtils::DeleteTask(&block);
            return kNotFound;
        }
        // The state was refreshed by the query just above. 5 ends as a failure and 4 as a finish;
        // other values keep the loop waiting.
        if (block.nState == 5) {
            Log::Write(Log::kWarning, kTaskSource, __LINE__, "%s task sdi download failed", owner);
            DownloadUtils::DeleteTask(&block);
            return kFailed;
        }
        if (block.nState == 4) return kFinished;
        // The limit is looked at after the state, so a task found finished counts even when it is
        // late. steady_clock keeps a change of the system time from shortening or stretching the
        // wait.
        if (limitMs > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) {
            Log::Write(Log::kWarning, kTaskSource, __LINE__, "%s the task took longer than %lld ms, given up", owner,
                       static_cast<long long>(limitMs));
            DownloadUtils::DeleteTask(&block);
            return kTimedOut;
        }
        if (!pause(kPollMs)) {
            Log::Write(Log::kWarning, kTaskSource, __LINE__, "%s the shell is stopping, task given up", owner);
            DownloadUtils::DeleteTask(&block);
            return kStopped;
        }
    }
}
