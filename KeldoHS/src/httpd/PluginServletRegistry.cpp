/*
 * Keeps the create functions of plug-in servlet classes and, apart from them, which plug-in owns
 * which class, its state and how many requests run in it. RunServlet joins the two halves: it
 * takes a count, creates the servlet, runs it, deletes it and gives the count back. An unload
 * depends on the order DisablePlugin, WaitPluginIdle, then clearing, because disabling stops new
 * counts while the wait lets the old ones drain. m_factoryLock guards the create entries and
 * m_servletLock the rest; no method holds both at once, so they need no lock order.
 */
#include "httpd/PluginServletRegistry.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "httpd/HttpServlet.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"

PluginServletRegistry* PluginServletRegistry::GetInstance() {
    // Never released: connection threads may still release counts at exit.
    return Singleton<PluginServletRegistry>::GetInstance();
}

void PluginServletRegistry::RegisterCallback(ServletCreateFunc create, const StdString& className) {
    if (!create) return;
    std::lock_guard<std::mutex> g(m_factoryLock);
    for (const auto& e : m_vtCreateEntries)
        if (e.m_pCreate == create && e.m_strClassName == className) return;
    m_vtCreateEntries.push_back(CreateEntry{className, create});
}

void PluginServletRegistry::RemoveCallback(const StdString& className, ServletCreateFunc create) {
    std::lock_guard<std::mutex> g(m_factoryLock);
    m_vtCreateEntries.erase(
        std::remove_if(
            m_vtCreateEntries.begin(), m_vtCreateEntries.end(),
            [&](const CreateEntry& e) { return e.m_strClassName == className && (!create || e.m_pCreate == create); }),
        m_vtCreateEntries.end());
}

HttpServlet* PluginServletRegistry::Create(const StdString& className) {
    std::lock_guard<std::mutex> g(m_factoryLock);
    // The create function runs while m_factoryLock is held, so RemoveCallback cannot drop an entry
    // in the middle of a call. A create function must therefore not call back into
    // RegisterCallback, RemoveCallback or Create: the mutex is not recursive.
    for (const auto& e : m_vtCreateEntries)
        if (e.m_strClassName == className) return e.m_pCreate();
    return nullptr;
}

void PluginServletRegistry::AddServlet(const StdString& className, const StdString& plugin) {
    if (className.IsEmpty() || plugin.IsEmpty()) return;
    std::lock_guard<std::mutex> g(m_servletLock);
    auto& list = m_mapPluginServlets[plugin];
    if (std::find(list.begin(), list.end(), className) == list.end()) list.push_back(className);
    // A new class starts with count 0 here; for a known one only the state changes, which also
    // lifts a kDisabled left by an earlier unload.
    m_mapClassInfo[className].m_nState = kActive;
}

PluginServletRegistry::RefResult PluginServletRegistry::TryAddRef(const StdString& className) {
    if (className.IsEmpty()) return kRefUnknown;
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapClassInfo.find(className);
    if (it == m_mapClassInfo.end()) return kRefUnknown;
    if (it->second.m_nState == kDisabled) return kRefDisabled;
    ++it->second.m_nUseCount;
    return kRefTaken;
}

void PluginServletRegistry::Release(const StdString& className) {
    if (className.IsEmpty()) return;
    {
        std::lock_guard<std::mutex> g(m_servletLock);
        auto it = m_mapClassInfo.find(className);
        if (it == m_mapClassInfo.end() || it->second.m_nUseCount <= 0) return;
        --it->second.m_nUseCount;
    }
    // Notified after the lock is dropped, so a woken WaitPluginIdle can take it at once. All are
    // woken because waits for different plug-ins share this one condition.
    m_released.notify_all();
}

bool PluginServletRegistry::IsDisabled(const StdString& className) {
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapClassInfo.find(className);
    return it != m_mapClassInfo.end() && it->second.m_nState == kDisabled;
}

bool PluginServletRegistry::DisablePlugin(const StdString& plugin) {
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapPluginServlets.find(plugin);
    if (it == m_mapPluginServlets.end()) return false;
    for (const auto& name : it->second) m_mapClassInfo[name].m_nState = kDisabled;
    return true;
}

void PluginServletRegistry::EnablePlugin(const StdString& plugin) {
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapPluginServlets.find(plugin);
    if (it == m_mapPluginServlets.end()) return;
    for (const auto& name : it->second) m_mapClassInfo[name].m_nState = kActive;
}

bool PluginServletRegistry::WaitPluginIdle(const StdString& plugin) {
    std::unique_lock<std::mutex> g(m_servletLock);
    auto idle = [&] {
        auto it = m_mapPluginServlets.find(plugin);
        if (it == m_mapPluginServlets.end()) return true;
        for (const auto& name : it->second) {
            auto info = m_mapClassInfo.find(name);
            if (info != m_mapClassInfo.end() && info->second.m_nUseCount > 0) return false;
        }
        return true;
    };
    // wait_for gives up the lock while it sleeps, which lets Release lower the counts. A wake by a
    // release uses up a check just as a timeout does, so 240 checks of 500 ms make about 120
    // seconds at most.
    for (int i = 0; i < m_nIdleChecks; ++i) {
        if (idle()) return true;
        // Woken early by each release, so an unload does not wait a whole
        // interval after the last request has ended.
        m_released.wait_for(g, std::chrono::milliseconds(m_nIdleIntervalMs));
    }
    return idle();
}

void PluginServletRegistry::ClearPluginServlets(const StdString& plugin) {
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapPluginServlets.find(plugin);
    // Only the list is emptied: the class entries keep state and count, so a disabled class still
    // answers kRefDisabled and a late Release still finds its count. With an empty list
    // WaitPluginIdle returns true at once, so the wait has to come first.
    if (it != m_mapPluginServlets.end()) it->second.clear();
}

int PluginServletRegistry::GetUseCount(const StdString& className) {
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapClassInfo.find(className);
    return it == m_mapClassInfo.end() ? 0 : it->second.m_nUseCount;
}

std::vector<StdString> PluginServletRegistry::GetPluginServlets(const StdString& plugin) {
    std::lock_guard<std::mutex> g(m_servletLock);
    auto it = m_mapPluginServlets.find(plugin);
    return it == m_mapPluginServlets.end() ? std::vector<StdString>() : it->second;
}

void PluginServletRegistry::RunServlet(const StdString& className, HttpServletRequest& request,
                                       HttpServletResponse* response) {
    // kRefDisabled matches neither branch below: the method returns without a log line and leaves
    // the response as it was.
    RefResult ref = TryAddRef(className);
    if (ref == kRefUnknown) {
        KLOGW(Log::kError, u"PluginManagerServlet, This servlet is not exist[%s]", className.CStr());
        return;
    }
    if (ref == kRefTaken) {
        std::unique_ptr<HttpServlet> servlet(Create(className));
        if (!servlet) {
            KLOGW(Log::kWarning, u"Servlet doesn't Exist %s", className.CStr());
        } else {
            servlet->Init();
            servlet->Service(request);
            // Copied before Destroy and the deletion below; it replaces whatever the caller's
            // response held.
            if (response) *response = servlet->GetResponse();
            servlet->Destroy();
        }
        // Deleted before the count is given back: the destructor may be the plug-in's code, which
        // an unload may remove once the count reaches 0.
        servlet.reset();
        Release(className);
    }
}

void PluginServletRegistry::SetIdleWaitForTest(int checks, int intervalMs) {
    std::lock_guard<std::mutex> g(m_servletLock);
    m_nIdleChecks = checks;
    m_nIdleIntervalMs = intervalMs;
}

void PluginServletRegistry::ClearForTest() {
    {
        std::lock_guard<std::mutex> g(m_servletLock);
        m_mapPluginServlets.clear();
        m_mapClassInfo.clear();
        m_nIdleChecks = 240;
        m_nIdleIntervalMs = 500;
    }
    std::lock_guard<std::mutex> g(m_factoryLock);
    m_vtCreateEntries.clear();
}
