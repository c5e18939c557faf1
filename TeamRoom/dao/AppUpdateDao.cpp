#include "TeamRoom/dao/AppUpdateDao.h"

#include <algorithm>

#include "TeamRoom/utils/PluginLife.h"
#include "TeamRoom/utils/TeamRoomLog.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

namespace {
// The worker list's entry for a task. The list deletes it once it is done
// with it, also when a stop gives the worker up in the middle of the run;
// until then it keeps the task alive, whatever the DAO dropped meanwhile.
class QueuedTask : public Runnable {
public:
    explicit QueuedTask(std::shared_ptr<AppUpdateTask> task) : m_task(std::move(task)) { SetAutoDelete(true); }
    void Run() override { m_task->Run(); }

private:
    std::shared_ptr<AppUpdateTask> m_task;
};
}  // namespace

AppUpdateDao* AppUpdateDao::GetInstance() {
    return Singleton<AppUpdateDao>::GetInstance();
}

static Singleton<AppUpdateDao>::ReleaseAtExit g_appUpdateDaoRelease;

AppUpdateDao::AppUpdateDao() {
    PluginLife::PrepareWorkerList(m_workers, "group update");
    m_workers.CreateEvents();
}

AppUpdateTask* AppUpdateDao::FindTask(const StdString& appId) {
    for (const auto& task : m_tasks)
        if (task->GetAppId() == appId) return task.get();
    return nullptr;
}

void AppUpdateDao::Refresh(const StdString& appId) {
    HAutoLock g(m_lock);
    AppUpdateTask* task = FindTask(appId);
    if (task && !task->IsFinished()) return;
    if (task) Delete(appId);
    auto created = std::make_shared<AppUpdateTask>(appId, m_lock);
    m_tasks.push_back(created);
    m_workers.AddTask(new QueuedTask(created));
}

StdString AppUpdateDao::GetState(const StdString& appId) {
    HAutoLock g(m_lock);
    const AppUpdateTask* task = FindTask(appId);
    if (!task) return StdString(AppUpdateTask::kNoNewData);
    if (!task->IsFinished()) return StdString(AppUpdateTask::kRefreshing);
    return task->GetState();
}

bool AppUpdateDao::Delete(const StdString& appId) {
    HAutoLock g(m_lock);
    auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                           [&](const std::shared_ptr<AppUpdateTask>& t) { return t->GetAppId() == appId; });
    if (it == m_tasks.end()) return false;
    if (!(*it)->IsFinished()) {
        TRLOG(Log::kWarning, "task has not finish,cannot be delete,strAppId:%s", SysText(appId).c_str());
        return false;
    }
    m_tasks.erase(it);
    return true;
}

void AppUpdateDao::StopWorker() {
    m_workers.Stop();
    m_workers.CreateEvents();
    HAutoLock g(m_lock);
    m_tasks.clear();
}
