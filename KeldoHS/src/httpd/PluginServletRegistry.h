// Create functions, use counts and states of the servlet classes that
// plug-ins add. Every request that runs a plug-in servlet holds a use count
// on its class, so a plug-in is unloaded only after its running requests
// have ended.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "httpd/ServletRegistry.h"
#include "utils/Singleton.h"
#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

class PluginServletRegistry {
public:
    enum RefResult { kRefTaken, kRefUnknown, kRefDisabled };
    enum State { kActive = 1, kDisabled = 2 };

    static PluginServletRegistry* GetInstance();

    // An exact duplicate (same name, same function) is not added twice, so
    // loading a plug-in again leaves no stale entry behind its unload.
    void RegisterCallback(ServletCreateFunc create, const StdString& className);
    // Removes the entries of the name; with a function, only those made by
    // it (another plug-in's class of the same name keeps its entry).
    void RemoveCallback(const StdString& className, ServletCreateFunc create = nullptr);
    // A new servlet from the first entry of the name; null when there is none.
    HttpServlet* Create(const StdString& className);

    // Adds the class to the plug-in's list and makes it active. A class
    // that is known already keeps its use count: requests still running in
    // it must stay counted.
    void AddServlet(const StdString& className, const StdString& plugin);
    // Raises the use count of an active class. The state is checked under
    // the same lock, so no request can start in a plug-in being unloaded.
    RefResult TryAddRef(const StdString& className);
    bool AddRef(const StdString& className) { return TryAddRef(className) == kRefTaken; }
    // Lowers the use count of a known class; never below 0.
    void Release(const StdString& className);
    bool IsDisabled(const StdString& className);
    bool DisablePlugin(const StdString& plugin);
    // Makes the plug-in's classes active again (an unload that gave up).
    void EnablePlugin(const StdString& plugin);
    // Waits until no class of the plug-in has a running request: at most
    // 240 checks 500 ms apart. False when requests still run at the end.
    bool WaitPluginIdle(const StdString& plugin);
    void ClearPluginServlets(const StdString& plugin);
    int GetUseCount(const StdString& className);
    std::vector<StdString> GetPluginServlets(const StdString& plugin);

    // Runs one plug-in servlet by class name on the request, counted like a
    // routed request. With a response the servlet writes into it (the
    // caller's reply); without one it writes into its own, which is dropped.
    void RunServlet(const StdString& className, HttpServletRequest& request, HttpServletResponse* response);

    // Shortens the idle wait (tests only).
    void SetIdleWaitForTest(int checks, int intervalMs);
    // Forgets every class and create entry (tests only).
    void ClearForTest();

private:
    PluginServletRegistry() = default;
    friend class Singleton<PluginServletRegistry>;

    struct ClassInfo {
        int m_nUseCount = 0;
        int m_nState = kActive;
    };
    struct CreateEntry {
        StdString m_strClassName;
        ServletCreateFunc m_pCreate;
    };

    std::map<StdString, std::vector<StdString>> m_mapPluginServlets;
    std::map<StdString, ClassInfo> m_mapClassInfo;
    std::vector<CreateEntry> m_vtCreateEntries;
    std::mutex m_servletLock;
    std::condition_variable m_released;
    std::mutex m_factoryLock;
    int m_nIdleChecks = 240;
    int m_nIdleIntervalMs = 500;
};
