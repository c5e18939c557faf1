// The upgrade program's package through KeldoHS's download engine: a task
// of the module "upgrade" into a folder under old_version/, followed in
// the server's task list until it ends.
#pragma once

#include <string>

#include "KeldoVell/src/dao/TaskDownload.h"

class GlobalFun;

class Upgrade {
public:
    using Pause = TaskDownload::Pause;
    static constexpr int kPollMs = TaskDownload::kPollMs;

    // Downloads url into folder (absolute, under the program folder's
    // old_version/); true when the task finished (state 4).
    static bool DownloadFile(const GlobalFun& global, const std::string& folder, const std::string& url,
                             const Pause& pause);
    // The state and error text of the task id of the module "upgrade" in
    // the server's task list (UTF-8 XML); false, logged, when it is not
    // there or the list does not parse.
    static bool GetTaskState(const std::string& text, const std::string& taskId, std::string& state,
                             std::string& error);
};
