// The binding of the download engine "Download.dll" (libDownload.so) that
// the server's modules, its plug-ins, the shell and the download assistant
// share: one-shot transfers (a URL into memory, a post, the release of the
// engine's buffers), module numbers, and the module tasks driven through a
// DownloadTaskBlock. It never loads the engine: it takes the one the process
// has loaded already (the server's download binding does at start-up).
// Every entry is looked up by name at each call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct DownloadTaskBlock;
struct DownloadUserConfig;

class DownloadUtils {
public:
    // Takes the loaded engine, when there is one; always true.
    static bool Init();
    // A program's own load of the engine from its program folder (the
    // folder with its trailing "/"): true once the process has it (logged
    // with the folder: missing, not loaded, or loaded).
    static bool InitLibFromDLL(const std::string& folder);
    // The engine's set-up for the shell. Not made yet: it does nothing.
    static void InitDownloadParam(const std::string& a, const std::string& b, const std::string& c);
    // The URL (under 2000 bytes) into *buffer, an engine buffer of *length
    // bytes; option goes to the engine as it stands.
    static bool UrlDirectDownload(const std::string& url, char** buffer, int* length, int option = -1);
    // The option the cloud and advertisement downloads pass.
    static constexpr int kCloudDownloadMode = 2;
    // The same, under the name the cloud and advertisement downloads use.
    static bool UrlDirectDownloadEx(const std::string& url, char** buffer, int* length, int option) {
        return UrlDirectDownload(url, buffer, length, option);
    }
    // The same, given up (false) within 100 ms once *abort turns true, for
    // a worker that must stop without waiting on the network. An engine
    // without the entry "UrlDirectDownloadAbortable" downloads as above.
    static bool UrlDirectDownloadEx(const std::string& url, char** buffer, int* length, int option,
                                    const std::atomic<bool>* abort);
    // The URL and the seven further values go to the engine unchanged.
    static bool UrlDirectPostDataEx(const std::string& url, const char* body, int bodyLength, const char* headerText,
                                    char** reply, int* replyLength, int option, int* status);
    // Releases an engine buffer; the caller passes its pointer's address.
    static void DeleteBuff(char** buffer);
    // Registers a module name with the engine ("Download_AddModule"): its
    // number, the same for the same name; -1 for an empty name or when the
    // engine or the entry is missing (logged).
    static int AddModule(const std::string& name);

    // --- module tasks (the block's fields: DownloadRecords.h) ---
    // The named entry of the engine called with the block; its result.
    // False with the one log line "GetProcAddress [DL_StartTask] failed"
    // (whatever the entry) when the engine or the entry is missing.
    static bool CallTaskEntry(const char* entry, DownloadTaskBlock* block);
    // "Download_AddTask": the engine writes the task id into the block.
    static bool AddTask(DownloadTaskBlock* block);
    // "Download_QueryTask": state, sizes, URLs, folder, file name, error text.
    static bool QueryTask(DownloadTaskBlock* block);
    static bool StartTask(DownloadTaskBlock* block);
    static bool DeleteTask(DownloadTaskBlock* block);
    // "Download_SetErrRetryTimes"; false (logged) without the engine or entry.
    static bool SetErrRetryTimes(DownloadTaskBlock* block, int count);
    // "Download_WaitTaskEx": true once the tasks have ended; false when the
    // stop descriptor (an HEvent's) or the time-out (-1: none) ended the
    // wait, or when the engine or the entry is missing (logged).
    static bool WaitTaskEx(int count, DownloadTaskBlock* blocks, int waitAll, int timeoutMs, int stopDescriptor);

    // --- the download assistant's module ---
    // "InitDownloadParamKeldoWisp": the program folder, the data folder that
    // keeps the module's tasks, the log folder (an empty text goes as null).
    static void InitDownloadParamKeldoWisp(const std::string& root, const std::string& dataFolder,
                                           const std::string& logFolder);
    // The entry (a module entry: "Download_AddModule", "Download_GetModuleId")
    // called with the module name: its result, a module id or -1. An id is
    // remembered for the name; -1 (logged) without the engine or the entry.
    static int CallModuleEntry(const char* entry, const std::string& module);
    // The remembered id of the module, else "Download_GetModuleId"; -1 for
    // an empty name.
    static int GetModuleId(const std::string& module);
    // "Download_SetModuleTaskLimitStart": switches the module's start-up
    // limit on or off; the engine's result.
    static bool SetModuleTaskLimitStart(bool on, const std::string& module);
    // "Download_SetUserConfig" with the record.
    static bool SetUserConfig(const DownloadUserConfig& config);
    // "Download_SetTaskCookies": the Cookie header of the task's requests.
    static bool SetTaskCookies(DownloadTaskBlock* block, const std::string& cookie);
    // "Download_SetMouduleMaxTasks": the most running tasks of the module.
    static bool SetMouduleMaxTasks(int moduleId, int maxTasks);
    // "Download_SetDlRate": the module's bytes a second together, -1 none.
    static bool SetDlRate(int moduleId, int64_t bytesPerSecond);

    // --- the block's fields ---
    // Zero-filled, with the module and the task id.
    static void InitBlock(DownloadTaskBlock& block, int moduleId, uint64_t taskId);
    // The text into a field of the block, cut to the field less one byte.
    static void SetBlockText(char* field, size_t size, const std::string& text);
    // A field's text up to its end (a field without one: all of it).
    static std::string BlockText(const char* field, size_t size);
    // The file a finished task saved: the folder ("/" added when missing)
    // and the file name.
    static std::string SavedPath(const DownloadTaskBlock& block);
};
