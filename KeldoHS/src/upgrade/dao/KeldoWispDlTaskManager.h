// The task list that imports what KeldoWisp has downloaded. Not built yet:
// the stand-in's list gets no tasks.
#pragma once

class TaskListDao;

class KeldoWispDlTaskManager {
public:
    static TaskListDao* GetTaskList();
};
