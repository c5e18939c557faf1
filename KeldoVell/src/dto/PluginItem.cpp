/*
 * Guards one plug-in record with a mutex and tells a window when a task state is set. Each call
 * locks for itself alone, so a sequence of calls is not one step: GetInfo, a change to the copy
 * and SetInfo would overwrite what a setter did in between.
 */
#include "KeldoVell/src/dto/PluginItem.h"

#include "platform/WindowMessage.h"

PluginItem::PluginItem(const PluginInfo& info, const std::atomic<plat::WindowHandle>* notifyWindow)
    : m_info(info), m_notifyWindow(notifyWindow) {}

PluginInfo PluginItem::GetInfo() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_info;
}

void PluginItem::SetInfo(const PluginInfo& info) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_info = info;
}

std::string PluginItem::GetId() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_info.id;
}

int PluginItem::GetTaskState() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_info.taskState;
}

void PluginItem::SetTaskState(int code) {
    std::string id;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        switch (code) {
            case 0: m_info.taskState = 0; break;
            // The one code stored under another number: after SetTaskState(3), GetTaskState
            // answers 6.
            case 3: m_info.taskState = 6; break;
            case 4: m_info.taskState = 4; break;
            case 5: m_info.taskState = 5; break;
            case 7: m_info.taskState = 7; break;
            case 8: m_info.taskState = 8; break;
            default: break;
        }
        // Copied under the lock, since SetInfo on another thread may replace the id once the block
        // ends.
        id = m_info.id;
    }
    // Loaded once, so that the test and the send use the same handle even if the window changes
    // meanwhile.
    const plat::WindowHandle window = m_notifyWindow ? m_notifyWindow->load() : 0;
    if (window) plat::SendCopyData(window, 0, kStatusNotifyCode, id);
}

void PluginItem::SetHidden(bool hidden) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_info.hide = hidden;
    // Also replaces "upgreade", so showing a plug-in ends its upgrade status.
    m_info.status = hidden ? "noadd" : "added";
}

void PluginItem::SetInstalled(const std::string& path) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_info.needdownload = false;
    m_info.path = path;
}

void PluginItem::SetErrorText(const std::string& text) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_info.errodescription = text;
}

void PluginItem::SetRestart(bool restart) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_info.restart = restart;
}

void PluginItem::SetVersion(const std::string& version) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_info.version = version;
}

std::string PluginItem::GetStatusText() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The running states go before the stored status: "added" in state 7 answers "doingtask".
    if (m_info.taskState == 0) return "downloading";
    if (m_info.taskState == 7) return "doingtask";
    return m_info.status;
}
