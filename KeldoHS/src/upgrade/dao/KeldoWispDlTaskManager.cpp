#include "upgrade/dao/KeldoWispDlTaskManager.h"

#include "utils/task/TaskListDao.h"

TaskListDao* KeldoWispDlTaskManager::GetTaskList() {
    static TaskListDao list;
    return &list;
}
