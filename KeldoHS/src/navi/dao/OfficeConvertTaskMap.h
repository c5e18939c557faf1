// The running Office-to-HTML conversions, one worker thread per document
// key (the path of the document converted), and the keys whose last
// conversion left nothing. A conversion is judged only by the files it
// leaves: the view, or the image folder of a presentation.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "utils/core/StdString.h"

class OfficeConvertTaskMap {
public:
    static OfficeConvertTaskMap* GetInstance();

    // Starts one conversion of the key unless one is entered already; an
    // entered one that has ended is taken out (and marked failed when it
    // left nothing) and nothing new starts.
    void Start(const StdString& key, const StdString& viewPath, const StdString& outputType, const StdString& ext);
    // True while the key's conversion runs (waiting up to 200 ms for it);
    // an ended one is taken out and marked failed when it left nothing.
    bool Poll(const StdString& key, const StdString& viewPath, const StdString& imageFolder);
    bool IsFailed(const StdString& key);
    void ClearFailed(const StdString& key);
    // Ends every conversion (the converters' groups killed), waits a bounded
    // time for the workers and empties the map.
    void TerminateAll();

    struct Task;

private:
    OfficeConvertTaskMap() = default;
    // Waits for the task; when it has ended, takes it out and checks its
    // files. True while it still runs.
    bool CheckTask(const StdString& key, const std::shared_ptr<Task>& task, const StdString& viewPath,
                   const StdString& imageFolder);

    std::mutex m_lock;
    std::map<StdString, std::shared_ptr<Task>> m_tasks;
    std::set<StdString> m_failed;
};
