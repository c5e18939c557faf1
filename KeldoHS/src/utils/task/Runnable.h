// A task for a TaskListDao. When the auto-delete flag is set, the worker
// deletes the task after running it; otherwise its creator keeps it.
#pragma once

class Runnable {
public:
    Runnable() = default;
    virtual ~Runnable() = default;
    virtual void Run() = 0;

    bool IsAutoDelete() const { return m_autoDelete; }
    void SetAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

protected:
    bool m_autoDelete = false;
};
