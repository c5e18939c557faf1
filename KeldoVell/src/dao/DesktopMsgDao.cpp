/*
 * Queues messages for the desktop window so that a TaskListDao worker can deliver them later. Both
 * AddOneMsg overloads go through Queue, which limits the backlog and builds the matching task.
 */
#include "KeldoVell/src/dao/DesktopMsgDao.h"

#include <cerrno>
#include <new>

#include "KeldoVell/src/dao/MessageDto.h"
#include "KeldoVell/src/dao/MessageDtoNoFile.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"

namespace {
const char kDesktopMsgSource[] = "src\\dao\\DesktopMsgDao";

template <typename Task, typename... Args>
Task* Queue(TaskListDao& tasks, Args&&... args) {
    // With 1024 waiting the message is still taken and becomes the 1025th; with 1025 it is refused
    // without a log line.
    if (tasks.GetTaskCount() > DesktopMsgDao::kMaxWaiting) return nullptr;
    // A failed allocation of the task object gives null, the same answer as for a full queue.
    Task* task = new (std::nothrow) Task(std::forward<Args>(args)...);
    if (!task) {
        Log::Write(Log::kWarning, kDesktopMsgSource, __LINE__, "AddOneMsg Failed,the Error code is [%d]", ENOMEM);
        return nullptr;
    }
    // This has to precede AddTask, since a running worker may take the task at once.
    task->SetAutoDelete(true);
    tasks.AddTask(task);
    return task;
}
}  // namespace

DesktopMsgDao::DesktopMsgDao() {
    // The events first, so that what is queued before the start is counted.
    m_tasks.CreateEvents();
}

DesktopMsgDao* DesktopMsgDao::GetInstance() {
    return Singleton<DesktopMsgDao>::GetInstance();
}

MessageDto* DesktopMsgDao::AddOneMsg(const std::string& filePath, int target) {
    return Queue<MessageDto>(m_tasks, filePath, target);
}

MessageDtoNoFile* DesktopMsgDao::AddOneMsg(uint64_t msgType, uint64_t code, const std::string& data) {
    return Queue<MessageDtoNoFile>(m_tasks, msgType, code, data);
}

void DesktopMsgDao::Start() {
    m_tasks.Start();
}

void DesktopMsgDao::Exit() {
    m_tasks.StopKeepingTasks();
}

int DesktopMsgDao::WaitingCount() {
    return m_tasks.GetTaskCount();
}

void DesktopMsgDao::Clear() {
    m_tasks.ClearTasks();
}
