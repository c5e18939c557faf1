#include "comparelibrary/dao/NaviMD5Task.h"

#include "utils/task/TaskListDao.h"

TaskListDao* NaviMD5Task::GetTaskList() {
    static TaskListDao list;
    return &list;
}
void NaviMD5Task::AddAllLibs(TaskListDao*) {}
