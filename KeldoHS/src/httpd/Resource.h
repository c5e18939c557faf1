// What the server opens once after its configuration is loaded and closes
// once at shutdown: the log, the message bundle, the web root, jscss.zip,
// the notes database, the index-initialisation thread and the workers of
// the other modules.
#pragma once

#include <atomic>

#include "database/DataBaseManage.h"
#include "platform/ZipFile.h"
#include "utils/Singleton.h"
#include "utils/core/HLock.h"
#include "utils/task/HThread.h"

class Resource {
public:
    static Resource* GetInstance();

    void Init();
    // Body of the index-initialisation thread.
    void InitIndexThread();
    void Exit();
    // Deletes the converted-document folder doc_root/officetmp.
    void RemoveOfficeTmp();

    DataBaseManage& GetDataBaseManage() { return m_dataBaseManage; }
    // Read only under GetJsCssLock(), which Exit also takes to close it; a
    // package that did not open finds no entry.
    ZipFile& GetJsCssZip() { return m_jsCssZip; }
    static HLock& GetJsCssLock();

    // Whether the library registries were loaded whole (only then are they
    // saved at exit).
    bool AreLibrariesLoaded() const { return m_bLibrariesLoaded; }

private:
    Resource() = default;
    friend class Singleton<Resource>;

    ZipFile m_jsCssZip;
    DataBaseManage m_dataBaseManage;
    HThread::Handle m_indexThread;
    std::atomic<bool> m_bLibrariesLoaded{false};
};
