// The jobs that keep each library's navigation file with digests. Not built
// yet: the stand-in queues no job.
#pragma once

#include "utils/core/StdString.h"

class TaskListDao;

class NaviMD5Task {
public:
    static TaskListDao* GetTaskList();
    static void AddAllLibs(TaskListDao* taskList);
    // Queues the digest job of one library (stand-in: logs only).
    static void AddTask(const StdString& libId, const StdString& libVersion);
};
