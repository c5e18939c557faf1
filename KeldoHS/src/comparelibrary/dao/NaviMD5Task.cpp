#include "comparelibrary/dao/NaviMD5Task.h"

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/task/TaskListDao.h"

TaskListDao* NaviMD5Task::GetTaskList() {
    static TaskListDao list;
    return &list;
}
void NaviMD5Task::AddAllLibs(TaskListDao*) {}
void NaviMD5Task::AddTask(const StdString& libId, const StdString& libVersion) {
    LOG_INFO("navigation digest job of [%s %s] not queued: the digest jobs are not built yet",
             WideToUtf8(libId).c_str(), WideToUtf8(libVersion).c_str());
}
