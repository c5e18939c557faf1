// The server's binding to the download engine "Download.dll" (the file
// libDownload.so beside KeldoHS): loaded and bound by name once at start,
// given the user's account and proxy settings once, and every task
// operation wrapped so that a missing entry is logged instead of called.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Module.h"
#include "utils/DownloadRecords.h"

class DownloadServer {
public:
    static DownloadServer* GetInstance();

    // Loads and binds the engine and initialises it with the root folder.
    bool Init();
    // The account and proxy settings to the engine, once.
    void RefreshUserData();
    void HSDestroyDownload();

    // Fails without a call when a text is empty or does not fit its field
    // (2000, 260, 40 bytes with the terminator).
    bool HSAddTask(const std::string& url, const std::string& path, const std::string& module, int64_t& taskId);
    bool HSQueryTaskProgress(DownloadTaskRecord& record);
    // A record of task 0 fails with 101 without a call.
    bool HSPauseTask(DownloadTaskRecord& record);
    bool HSRestartTask(DownloadTaskRecord& record);
    bool HSDelTask(DownloadTaskRecord& record);
    // The module's task list (the engine's text, copied).
    bool HSGetAllTask(const std::string& module, std::string& text);
    // The URL's content and the engine's header text (or error text), both
    // engine buffers to release with HSDeleteBuff.
    bool HSGetResource(const std::string& url, const std::string& module, char** content, int* contentLength,
                       char** header, int* headerLength);
    void HSDeleteBuff(char** buffer);

    bool IsLoaded() const { return m_module.IsLoaded(); }

private:
    using InitEntry = bool (*)(const char*);
    using SetUserConfigEntry = void (*)(const DownloadUserConfig*);
    using DestroyEntry = void (*)();
    using TaskEntry = bool (*)(DownloadTaskRecord*);
    using GetAllTaskEntry = bool (*)(const char*, char**, int*);
    using DirectDownloadEntry = bool (*)(DownloadTaskRecord*, char**, int*, char**, int*);
    using DeleteBuffEntry = void (*)(char**);

    void Bind();

    InitEntry m_funHSInitDownload = nullptr;
    SetUserConfigEntry m_funHSSetUserConfig = nullptr;
    DestroyEntry m_funHSDestroyDownload = nullptr;
    TaskEntry m_funHSAddTask = nullptr;
    TaskEntry m_funHSQueryTaskProgress = nullptr;
    TaskEntry m_funHSPauseTask = nullptr;
    TaskEntry m_funHSRestartTask = nullptr;
    TaskEntry m_funHSDelTask = nullptr;
    GetAllTaskEntry m_funHSGetAllTask = nullptr;
    DirectDownloadEntry m_funHSDirectDownload = nullptr;
    DeleteBuffEntry m_funHSDeleteBuff = nullptr;
    plat::Module m_module;
    bool m_bUserConfigSet = false;
    std::mutex m_lock;
};
