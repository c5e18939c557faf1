// The messages for the desktop window that arrive while none is known: a
// queue with its own worker that delivers them, first in, first out, once
// it is started for a registered desktop window (DesktopWindowInfo). Tasks
// may be queued at any time; Exit stops the worker and keeps what still
// waits for the next Start.
#pragma once

#include <cstdint>
#include <string>

#include "utils/task/TaskListDao.h"

class MessageDto;
class MessageDtoNoFile;

class DesktopMsgDao {
public:
    // With more than this many waiting a new message is dropped (so one
    // more than this may wait).
    static constexpr int kMaxWaiting = 1024;

    DesktopMsgDao();
    static DesktopMsgDao* GetInstance();

    // A file for the desktop (target 2 or 3); null when it was not queued.
    MessageDto* AddOneMsg(const std::string& filePath, int target);
    // A received copy-data record (message type, code, its whole block);
    // null when it was not queued.
    MessageDtoNoFile* AddOneMsg(uint64_t msgType, uint64_t code, const std::string& data);
    // Starts the worker unless it runs.
    void Start();
    // Signals the worker and waits 500 ms for it (a Warning when it is still
    // in a send); what waits stays queued.
    void Exit();
    // The tasks waiting (the running one with them).
    int WaitingCount();
    // Tests: drops every waiting task.
    void Clear();

private:
    TaskListDao m_tasks;
};
