// One file through the download engine's task list, as the shell's
// after-login jobs fetch them: the task is added, allowed three retries,
// started and looked at until the engine ends it, the shell stops or it
// takes longer than its limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "utils/DownloadRecords.h"

class TaskDownload {
public:
    enum Result { kFinished, kNotFound, kFailed, kStopped, kTimedOut };
    // Waits ms between two looks; false when the shell is stopping.
    using Pause = std::function<bool(int ms)>;
    static constexpr int kPollMs = 300;
    static constexpr int kRetries = 3;
    // A plain sleep, for callers that cannot be stopped meanwhile.
    static Pause Sleeping();

    // At kFinished the block holds the folder and name the engine saved to
    // and the task is still listed (the caller deletes it, keeping the
    // file); any other result has deleted the task with its file and is
    // logged under the owner's name ("CUpdateProductNameDao::RequestServerData").
    // limitMs 0: no limit.
    static Result Run(DownloadTaskBlock& block, int moduleId, const std::string& url, const std::string& folder,
                      const std::string& name, const char* owner, const Pause& pause, int64_t limitMs);
};
