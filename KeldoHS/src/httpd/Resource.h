// What the server opens once after its configuration is loaded and closes
// once at shutdown: the log, the message bundle, the web root, jscss.zip,
// the notes database, the index-initialisation thread and the workers of
// the other modules.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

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
    // The converted-document folder below the home folder (whatever the
    // web root), with the folders of library and virtual folder documents
    // in it; GetOfficeTmpFolder is its path with "/".
    static constexpr const char* kOfficeTmp = "doc_root/officetmp";
    static std::string GetOfficeTmpFolder();
    // Deletes the converted-document folder.
    void RemoveOfficeTmp();

    DataBaseManage& GetDataBaseManage() { return m_dataBaseManage; }
    // Read only under GetJsCssLock(), which Exit also takes to close it; a
    // package that did not open finds no entry.
    ZipFile& GetJsCssZip() { return m_jsCssZip; }
    static HLock& GetJsCssLock();

    // Whether the library registries were loaded whole (only then are they
    // saved at exit).
    bool AreLibrariesLoaded() const { return m_bLibrariesLoaded; }
    // Blocks until the index thread has passed the library load of this
    // start (loaded, or skipped by a stop). A file opened from the desktop
    // is compared with the libraries only after that: before it, an
    // installed key or a package of a library folder is not yet known.
    void WaitLibraryLoadPassed();

private:
    Resource() = default;
    friend class Singleton<Resource>;

    ZipFile m_jsCssZip;
    DataBaseManage m_dataBaseManage;
    HThread::Handle m_indexThread;
    // Loads what searches need beside the start-up index work.
    HThread::Handle m_warmThread;
    std::atomic<bool> m_bLibrariesLoaded{false};
    std::mutex m_loadPassedMutex;
    std::condition_variable m_loadPassedCondition;
    bool m_bLoadPassed = false;
    void SetLibraryLoadPassed(bool passed);
};
