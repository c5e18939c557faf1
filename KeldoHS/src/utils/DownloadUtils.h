// The binding of the download engine "Download.dll" (libDownload.so) that
// the server's modules, its plug-ins, the shell and the download assistant
// share: one-shot transfers (a URL into memory, a post, the release of the
// engine's buffers), module numbers, the engine's set-up, and the module
// tasks driven through a DownloadTaskBlock. The server and its plug-ins take
// the engine the process has loaded already (Init, FindDownloadDll); the
// shell loads it from its program folder (InitLibFromDLL). Once the process
// holds the engine the holder keeps it to the end, never unloaded. Every
// entry is looked up by name at each call; the operations hold no lock of
// their own, and any thread may call them with a block of its own.
//
// A missing engine or entry gives the operation's default (false, -1,
// nothing) and, where the operation says so, one line: for the engine
// "Download dll is null, LastError is [%d]" (level Error; with two blanks
// before "is null" for AddModule, InitDownloadParam and SetUserConfig), for
// an entry "GetProcAddress [<entry>] failed, LastError is [%d]" (level Info).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct DownloadTaskBlock;
struct DownloadUserConfig;

class DownloadUtils {
public:
    // FindDownloadDll; always true.
    static bool Init();
    // Takes the engine the process has loaded already into the holder:
    // "LoadLibrary:Success, LastError is [Download.dll]" or
    // "LoadLibrary:failed, LastError is [%d]" (level Error both).
    static bool FindDownloadDll();
    // The shell's load of the engine from its program folder (ending in
    // "/"): false with "The Download Dll is not exist![folder]" when the
    // folder has no engine file (nothing is loaded), false with "The
    // download dll load fail![folder]" when it does not load (both
    // Warning); true with "InitLibFromDLL:Success, LastError is [folder]"
    // (Error, as the system has always logged it). An engine held already
    // stays the one used.
    static bool InitLibFromDLL(const std::string& folder);
    // "InitDownloadParam" with the three texts, an empty one as a null
    // pointer (both lines).
    static void InitDownloadParam(const std::string& a, const std::string& b, const std::string& c);
    // "Download_SetUserConfig" with the record (both lines; the entry's
    // named "SetUserConfig").
    static void SetUserConfig(const DownloadUserConfig& config);
    // "IsEngineer": whether the engine counts the configured user as an
    // engineer; false (both lines, the entry's "GetProcAddress IsEngineer
    // failed, LastError is [%d]").
    static bool IsEngineer();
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
    // "UrlDirectPostData": a post of length bytes of body into memory; the
    // reply's body (an engine buffer for DeleteBuff) and length, its head
    // text (the engine's) and its HTTP status. False without the engine or
    // the entry, with no line.
    static bool UrlDirectPostData(const std::string& url, const char* body, int length, char** reply,
                                  int* replyLength, const char** head, int* status);
    // The same, given up (false) within 100 ms once *abort turns true. An
    // engine without the entry "UrlDirectPostDataAbortable" posts as above.
    static bool UrlDirectPostData(const std::string& url, const char* body, int length, char** reply,
                                  int* replyLength, const char** head, int* status, const std::atomic<bool>* abort);
    // The URL and the seven further values go to the engine unchanged.
    static bool UrlDirectPostDataEx(const std::string& url, const char* body, int bodyLength, const char* headerText,
                                    char** reply, int* replyLength, int option, int* status);
    // Releases an engine buffer; the caller passes its pointer's address.
    static void DeleteBuff(char** buffer);
    // Registers a module name with the engine ("Download_AddModule"): its
    // number, the same for the same name; -1 for an empty name (no call) or
    // when the engine or the entry is missing (both lines).
    static int AddModule(const std::string& name);

    // --- module tasks (the block's fields: DownloadRecords.h) ---
    // The named entry of the engine called with the block; its result.
    // False with the one log line "GetProcAddress [DL_StartTask] failed"
    // (whatever the entry) when the engine or the entry is missing.
    static bool CallTaskEntry(const char* entry, DownloadTaskBlock* block);
    // The task operations below: the entry's result, false without the
    // engine or the entry (both lines).
    // "Download_AddTask": the engine writes the task id into the block.
    static bool AddTask(DownloadTaskBlock* block);
    // "Download_QueryTask": state, sizes, URLs, folder, file name, error text.
    static bool QueryTask(DownloadTaskBlock* block);
    static bool StartTask(DownloadTaskBlock* block);
    static bool PauseTask(DownloadTaskBlock* block);
    static bool CancelTask(DownloadTaskBlock* block);
    // The task and its file.
    static bool DeleteTask(DownloadTaskBlock* block);
    // The task; its finished file stays.
    static bool DeleteTaskExceptFile(DownloadTaskBlock* block);
    // "Download_SetErrRetryTimes".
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
