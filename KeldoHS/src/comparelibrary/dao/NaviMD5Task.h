// The jobs that keep each library's navigation file with digests. Not built
// yet: the stand-in queues no job.
#pragma once

class TaskListDao;

class NaviMD5Task {
public:
    static TaskListDao* GetTaskList();
    static void AddAllLibs(TaskListDao* taskList);
};
