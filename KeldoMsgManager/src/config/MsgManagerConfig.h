// The message plug-in host's configuration: the libraries that plug-ins
// declare for the extension point "msgmanager.config",
//
//   <plugin name="mirvo">            (plugins/<folder>/PlugInConfig.xml)
//     <extension point="msgmanager.config"><import plugin="KeldoMirvo.dll"/></extension>
//   </plugin>
//
// found at the start ("plugins/" + name + "/" + plugin under the home
// folder, which the name and the library must not leave) and loaded on a
// thread of their own, each given InitResource with the home folder. The
// library table is keyed by the file name as written after the last "/"
// ("KeldoMirvo.dll"), the first library of a name keeping it; it is
// guarded by a lock, since the window's thread reads it while the load
// thread may still add to it. Libraries are freed only at Release.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "utils/core/StdString.h"
#include "utils/task/HThread.h"

class MsgManagerConfig {
public:
    // How long a message waits for the load thread, and the end for it.
    static constexpr int kLoadWaitMs = 10000;
    static constexpr int kReleaseWaitMs = 1000;

    static MsgManagerConfig* GetInstance();
    // A configuration of its own (tests).
    MsgManagerConfig() = default;
    ~MsgManagerConfig();
    MsgManagerConfig(const MsgManagerConfig&) = delete;
    MsgManagerConfig& operator=(const MsgManagerConfig&) = delete;

    // The home folder, brought into folder form ("/" separators, one
    // trailing "/").
    void SetHomeDir(const std::string& folder);
    const std::string& GetHomeDir() const { return m_strHomeDir; }

    // The log, the plug-ins, the download library, the load thread.
    void Init();
    void FindPlugins();
    void InitDownload();
    bool StartLoadThread();
    // True once the load thread has ended (or none was started), waiting at
    // most timeoutMs for it.
    bool WaitForLoadThread(int timeoutMs) const;
    unsigned int LoadThreadProc();
    void LoadPlugins();
    void LoadPlugin(const StdString& path);

    // The library loaded under the file name, null when none.
    const plat::Module* GetModule(const StdString& fileName) const;
    // "KeldoMirvo.dll" and "KeldoMyToDo.dll" once the load thread has
    // ended; null before and when they are not loaded.
    const plat::Module* GetMirvo() const;
    const plat::Module* GetMyToDo() const;
    bool IsUserSet() const { return m_bUserSet; }
    void SetUserSet() { m_bUserSet = true; }

    // OnResourceDestroy of every library in table order, then each freed.
    // A load thread still running after kReleaseWaitMs is left to the
    // process's end: the library it may be in is not told, and none is
    // freed under it.
    void Release();

    const std::vector<StdString>& GetPluginPaths() const { return m_vtPluginPath; }
    // The file names of the table, in its order.
    std::vector<StdString> GetLoadedNames() const;

private:
    // The path a plug-in's configuration names, when its folder name and
    // library stay inside plugins/<name>/; empty (logged) otherwise.
    std::string ConfinedLibraryPath(const std::string& name, const std::string& plugin) const;

    std::vector<StdString> m_vtPluginPath;
    std::map<StdString, std::unique_ptr<plat::Module>> m_mapPluginModule;
    std::string m_strHomeDir;
    HThread::Handle m_hLoadThread;
    std::atomic<bool> m_bUserSet{false};
    // The table, the two handles and the library being initialised.
    mutable std::mutex m_lock;
    const plat::Module* m_pMirvo = nullptr;
    const plat::Module* m_pMyToDo = nullptr;
    StdString m_strInitializing;
    // Libraries of a name the table holds already: loaded and initialised,
    // never told of the end nor freed.
    std::vector<std::unique_ptr<plat::Module>> m_vtShadowed;
};
