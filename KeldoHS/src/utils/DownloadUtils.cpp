#include "utils/DownloadUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Module.h"
#include "utils/DownloadRecords.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"

namespace {

using DownloadExEntry = bool (*)(DownloadTaskRecord*, char**, int*, int, int, int);
using AbortableEntry = bool (*)(DownloadTaskRecord*, char**, int*, int, const std::atomic<bool>*);
using PostEntry = bool (*)(const char*, const char*, int, const char*, char**, int*, int, int*);
using DeleteEntry = void (*)(char**);
using AddModuleEntry = int (*)(const char*);
using TaskEntry = bool (*)(DownloadTaskBlock*);
using RetryEntry = bool (*)(DownloadTaskBlock*, int);
using WaitEntry = bool (*)(int, DownloadTaskBlock*, int, int, int);

const char kEngine[] = "Download.dll";

// The process's one handle of the engine. Once found it is never changed
// again: the server, the group space and the advertisement worker each bind
// it from their own threads, and taking it anew would leave it empty for a
// moment under a transfer of another thread ("Download dll is null").
struct EngineHolder {
    std::mutex lock;
    plat::Module module;
    std::atomic<bool> found{false};
};

EngineHolder& Holder() {
    static EngineHolder holder;
    return holder;
}

// The engine, or null while it has not been found.
const plat::Module* Engine() {
    EngineHolder& holder = Holder();
    return holder.found.load(std::memory_order_acquire) ? &holder.module : nullptr;
}

// An entry of the engine as the given function type; null while the engine
// has not been found or when it lacks the entry.
template <class F>
F Entry(const char* name) {
    const plat::Module* engine = Engine();
    return engine && name ? engine->Get<F>(name) : nullptr;
}

}  // namespace

bool DownloadUtils::InitLibFromDLL(const std::string& folder) {
    EngineHolder& holder = Holder();
    std::lock_guard<std::mutex> lock(holder.lock);
    if (holder.found.load(std::memory_order_relaxed)) return true;
    if (!HFile::IsFileExist(folder + plat::Module::FileNameOf(kEngine))) {
        Log::Write(Log::kWarning, __FILE__, __LINE__, "The Download Dll is not exist![%s]", folder.c_str());
        return false;
    }
    if (!holder.module.Load(folder, kEngine)) {
        Log::Write(Log::kWarning, __FILE__, __LINE__, "The download dll load fail![%s]", folder.c_str());
        return false;
    }
    holder.found.store(true, std::memory_order_release);
    Log::Write(Log::kError, __FILE__, __LINE__, "InitLibFromDLL:Success, LastError is [%s]", folder.c_str());
    return true;
}

void DownloadUtils::InitDownloadParam(const std::string&, const std::string&, const std::string&) {}

bool DownloadUtils::Init() {
    EngineHolder& holder = Holder();
    std::lock_guard<std::mutex> lock(holder.lock);
    bool found = holder.found.load(std::memory_order_relaxed);
    // The loader keeps no error number: the line says 0, the loader's
    // reason follows on its own line.
    if (!found) {
        found = holder.module.Attach("", kEngine, [](int) {
            Log::Write(Log::kError, __FILE__, __LINE__, "LoadLibrary:failed, LastError is [%d]", 0);
        });
        holder.found.store(found, std::memory_order_release);
    }
    if (found) Log::Write(Log::kError, __FILE__, __LINE__, "LoadLibrary:Success, LastError is [%s]", kEngine);
    return true;
}

bool DownloadUtils::UrlDirectDownload(const std::string& url, char** buffer, int* length, int option) {
    return UrlDirectDownloadEx(url, buffer, length, option, nullptr);
}

bool DownloadUtils::UrlDirectDownloadEx(const std::string& url, char** buffer, int* length, int option,
                                        const std::atomic<bool>* abort) {
    const plat::Module* engine = Engine();
    if (!engine) {
        KLOGW(Log::kError, u"Download dll is null, LastError is [%d]", errno);
        return false;
    }
    DownloadExEntry download = engine->Get<DownloadExEntry>("UrlDirectDownloadEx");
    if (!download) {
        KLOGW(Log::kInfo, u"GetProcAddress UrlDirectDownload failed, LastError is [%d]", errno);
        return false;
    }
    DownloadTaskRecord record;
    if (url.size() >= sizeof record.szUrl) return false;
    memset(&record, 0, sizeof record);
    memcpy(record.szUrl, url.data(), url.size());
    AbortableEntry abortable = abort ? engine->Get<AbortableEntry>("UrlDirectDownloadAbortable") : nullptr;
    if (abortable) return abortable(&record, buffer, length, option, abort);
    return download(&record, buffer, length, 0, 0, option);
}

bool DownloadUtils::UrlDirectPostDataEx(const std::string& url, const char* body, int bodyLength,
                                        const char* headerText, char** reply, int* replyLength, int option,
                                        int* status) {
    const plat::Module* engine = Engine();
    if (!engine) {
        KLOGW(Log::kError, u"Download dll is null, LastError is [%d]", errno);
        return false;
    }
    PostEntry post = engine->Get<PostEntry>("UrlDirectPostDataEx");
    if (!post) {
        KLOGW(Log::kInfo, u"GetProcAddress [UrlDirectPostDataEx] failed, LastError is [%d]", errno);
        return false;
    }
    return post(url.c_str(), body, bodyLength, headerText, reply, replyLength, option, status);
}

void DownloadUtils::DeleteBuff(char** buffer) {
    const plat::Module* engine = Engine();
    if (!engine) {
        KLOGW(Log::kError, u"Download dll is null, LastError is [%d]", errno);
        return;
    }
    DeleteEntry release = engine->Get<DeleteEntry>("Download_DeleteBuff");
    if (!release) {
        KLOGW(Log::kInfo, u"GetProcAddress [Download_DeleteBuff] failed, LastError is [%d]", errno);
        return;
    }
    release(buffer);
}

int DownloadUtils::AddModule(const std::string& name) {
    if (name.empty()) return -1;
    AddModuleEntry add = Entry<AddModuleEntry>("Download_AddModule");
    if (!add) {
        KLOGW(Log::kError, u"GetProcAddress [Download_AddModule] failed, LastError is [%d]", errno);
        return -1;
    }
    return add(name.c_str());
}

bool DownloadUtils::CallTaskEntry(const char* entry, DownloadTaskBlock* block) {
    TaskEntry call = Entry<TaskEntry>(entry);
    if (!call) {
        KLOGW(Log::kError, u"GetProcAddress [DL_StartTask] failed, LastError is [%d]", errno);
        return false;
    }
    return call(block);
}

bool DownloadUtils::AddTask(DownloadTaskBlock* block) {
    return CallTaskEntry("Download_AddTask", block);
}

bool DownloadUtils::QueryTask(DownloadTaskBlock* block) {
    return CallTaskEntry("Download_QueryTask", block);
}

bool DownloadUtils::StartTask(DownloadTaskBlock* block) {
    return CallTaskEntry("Download_StartTask", block);
}

bool DownloadUtils::DeleteTask(DownloadTaskBlock* block) {
    return CallTaskEntry("Download_DeleteTask", block);
}

bool DownloadUtils::SetErrRetryTimes(DownloadTaskBlock* block, int count) {
    RetryEntry call = Entry<RetryEntry>("Download_SetErrRetryTimes");
    if (!call) {
        KLOGW(Log::kError, u"GetProcAddress [Download_SetErrRetryTimes] failed, LastError is [%d]", errno);
        return false;
    }
    return call(block, count);
}

bool DownloadUtils::WaitTaskEx(int count, DownloadTaskBlock* blocks, int waitAll, int timeoutMs, int stopDescriptor) {
    WaitEntry call = Entry<WaitEntry>("Download_WaitTaskEx");
    if (!call) {
        KLOGW(Log::kError, u"GetProcAddress [Download_WaitTaskEx] failed, LastError is [%d]", errno);
        return false;
    }
    return call(count, blocks, waitAll, timeoutMs, stopDescriptor);
}

namespace {

using ModuleEntry = int (*)(const char*);
using LimitEntry = bool (*)(const uint8_t*, const char*);
using ConfigEntry = void (*)(const DownloadUserConfig*);
using CookieEntry = bool (*)(DownloadTaskBlock*, const char*);
using MaxTasksEntry = bool (*)(const int32_t*, const int32_t*);
using RateEntry = bool (*)(const int32_t*, const int64_t*);
using ParamEntry = void (*)(const char*, const char*, const char*);

// The module ids the engine gave, by module name.
std::mutex g_moduleIdLock;
std::map<std::string, int> g_moduleIds;

// The entry, or null with the log line of its kind: the engine missing
// (noEngine, level 1), the entry missing (noEntry, level 3).
template <class F>
F EntryOrLog(const char* name, const char16_t* noEngine, const char16_t* noEntry) {
    if (!Engine()) {
        Log::WriteW(Log::kError, __FILE__, __LINE__, noEngine, errno);
        return nullptr;
    }
    F f = Entry<F>(name);
    if (!f) Log::WriteW(Log::kInfo, __FILE__, __LINE__, noEntry, errno);
    return f;
}

const char16_t kNoEngine[] = u"Download dll is null, LastError is [%d]";
// The start-up calls' own form of the line, with two blanks.
const char16_t kNoEngineAtStart[] = u"Download dll  is null, LastError is [%d]";

const char* OrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

void DownloadUtils::InitDownloadParamKeldoWisp(const std::string& root, const std::string& dataFolder,
                                               const std::string& logFolder) {
    auto call = EntryOrLog<ParamEntry>("InitDownloadParamKeldoWisp", kNoEngineAtStart,
                                       u"GetProcAddress [InitDownloadParam] failed, LastError is [%d]");
    if (call) call(OrNull(root), OrNull(dataFolder), OrNull(logFolder));
}

int DownloadUtils::CallModuleEntry(const char* entry, const std::string& module) {
    auto call = EntryOrLog<ModuleEntry>(entry, kNoEngineAtStart,
                                        u"GetProcAddress [Download_GetModuleId] failed, LastError is [%d]");
    if (!call) return -1;
    const int id = call(module.c_str());
    if (id != -1) {
        std::lock_guard<std::mutex> g(g_moduleIdLock);
        g_moduleIds[module] = id;
    }
    return id;
}

int DownloadUtils::GetModuleId(const std::string& module) {
    if (module.empty()) return -1;
    {
        std::lock_guard<std::mutex> g(g_moduleIdLock);
        auto it = g_moduleIds.find(module);
        if (it != g_moduleIds.end()) return it->second;
    }
    return CallModuleEntry("Download_GetModuleId", module);
}

bool DownloadUtils::SetModuleTaskLimitStart(bool on, const std::string& module) {
    auto call = EntryOrLog<LimitEntry>("Download_SetModuleTaskLimitStart", kNoEngineAtStart,
                                       u"GetProcAddress Download_SetModuleTaskLimitStart failed, LastError is [%d]");
    const uint8_t flag = on ? 1 : 0;
    return call && call(&flag, module.c_str());
}

bool DownloadUtils::SetUserConfig(const DownloadUserConfig& config) {
    auto call = EntryOrLog<ConfigEntry>("Download_SetUserConfig", kNoEngineAtStart,
                                        u"GetProcAddress [SetUserConfig] failed, LastError is [%d]");
    if (!call) return false;
    call(&config);
    return true;
}

bool DownloadUtils::SetTaskCookies(DownloadTaskBlock* block, const std::string& cookie) {
    auto call = EntryOrLog<CookieEntry>("Download_SetTaskCookies", kNoEngine,
                                        u"GetProcAddress Download_SetTaskCookies failed, LastError is [%d]");
    return call && call(block, cookie.c_str());
}

bool DownloadUtils::SetMouduleMaxTasks(int moduleId, int maxTasks) {
    auto call = EntryOrLog<MaxTasksEntry>("Download_SetMouduleMaxTasks", kNoEngine,
                                          u"GetProcAddress Download_SetMouduleMaxTasks failed, LastError is [%d]");
    const int32_t id = moduleId, most = maxTasks;
    return call && call(&id, &most);
}

bool DownloadUtils::SetDlRate(int moduleId, int64_t bytesPerSecond) {
    auto call = EntryOrLog<RateEntry>("Download_SetDlRate", kNoEngine,
                                      u"GetProcAddress Download_SetDlRate failed, LastError is [%d]");
    const int32_t id = moduleId;
    return call && call(&id, &bytesPerSecond);
}

void DownloadUtils::InitBlock(DownloadTaskBlock& block, int moduleId, uint64_t taskId) {
    memset(&block, 0, sizeof block);
    block.nModuleId = moduleId;
    block.llTaskId = static_cast<int64_t>(taskId);
}

void DownloadUtils::SetBlockText(char* field, size_t size, const std::string& text) {
    if (!field || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string DownloadUtils::BlockText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

std::string DownloadUtils::SavedPath(const DownloadTaskBlock& block) {
    std::string folder = BlockText(block.szFolder, sizeof block.szFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + BlockText(block.szFileName, sizeof block.szFileName);
}
