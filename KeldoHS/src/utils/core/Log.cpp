#include "utils/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>
#include <sys/syscall.h>
#include <unistd.h>

#include "utils/core/PlatFormat.h"
#include "utils/core/HLock.h"
#include "utils/core/StringConvert.h"

namespace {
// Created before main, never destroyed: threads may log during exit.
HLock& LogLock() {
    static HLock* lock = new HLock;
    return *lock;
}
HLock& g_initLock = LogLock();
// The program's module name and log file, under the log lock. Kept to the
// end as well: a thread that writes a line while the exit destroys the
// static objects (the parent-exit monitor of a program whose main has
// just returned) would read them freed.
struct LogTarget {
    std::string module;
    std::string path;
};
LogTarget& Target() {
    static auto* target = new LogTarget;
    return *target;
}
// Module name -> its own file ("" drops its lines); under the log lock.
std::map<std::string, std::string>& ModuleRoutes() {
    static auto* routes = new std::map<std::string, std::string>;
    return *routes;
}
thread_local const char* t_threadModule = nullptr;
}  // namespace

void Log::RouteModule(const std::string& module, const std::string& path) {
    HAutoLock guard(LogLock());
    if (!path.empty()) {
        std::error_code ec;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) std::filesystem::create_directories(path.substr(0, slash), ec);
    }
    ModuleRoutes()[module] = path;
}

void Log::UnrouteModule(const std::string& module) {
    HAutoLock guard(LogLock());
    ModuleRoutes().erase(module);
}

Log::ThreadModule::ThreadModule(const char* module) : m_previous(t_threadModule) {
    t_threadModule = module;
}

Log::ThreadModule::~ThreadModule() {
    t_threadModule = m_previous;
}

void Log::Init(const std::string& folder, const std::string& module, const std::string& fileName) {
    HAutoLock guard(LogLock());
    Target().module = module;
    std::error_code ec;  // a folder that cannot be made shows as no log lines
    std::filesystem::create_directories(folder, ec);
    Target().path = folder + fileName;
}

HLock& Log::GetLock() {
    return LogLock();
}

void Log::EndProcess(int code) {
    // Not fflush(nullptr): a console loop may hold the lock of stdin.
    fflush(stdout);
    fflush(stderr);
    LogLock().Lock();
    _exit(code);
}

std::string Log::GetLogPath() {
    HAutoLock guard(LogLock());
    return Target().path;
}

std::string Log::GetModule() {
    HAutoLock guard(LogLock());
    return Target().module;
}

void Log::Write(int level, const char* file, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // 1024-byte buffer declared as 1023 with truncation: 1022 bytes remain.
    std::string msg = plat::FormatAV(fmt, ap, 1022);
    va_end(ap);
    WriteLine(level, file, line, msg);
}

void Log::WriteW(int level, const char* file, int line, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::u16string msg = plat::FormatWV(fmt, ap, 1023);
    va_end(ap);
    // The log file is narrow system text (UTF-8 on Linux).
    WriteLine(level, file, line, WStringToUtf8(msg));
}

void Log::WriteAs(const char* module, int level, const char* file, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string msg = plat::FormatAV(fmt, ap, 1022);
    va_end(ap);
    WriteLineAs(module, level, file, line, msg);
}

void Log::WriteAsW(const char* module, int level, const char* file, int line, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::u16string msg = plat::FormatWV(fmt, ap, 1023);
    va_end(ap);
    WriteLineAs(module, level, file, line, WStringToUtf8(msg));
}

bool Log::GetTimeText(std::string& out) {
    time_t now = time(nullptr);
    struct tm t {};
    if (!localtime_r(&now, &t)) {
        out.clear();
        return false;
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    out = buf;
    return true;
}

const char* Log::GetLevelName(int level) {
    switch (level) {
        case 0: return "Fatal";
        case 1: return "Error";
        case 2: return "Warning";
        case 3: return "Info";
        case 4: return "Debug";
        default: return "Unknown";
    }
}

namespace {
// Text-mode writing as the log format expects: every line feed is CR LF.
void AppendCrLf(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
}

void WriteOne(const char* module, int level, const char* file, int line, const std::string& message,
              bool& timeFailed) {
    if (!module) module = t_threadModule;
    const std::string* path = &Target().path;
    if (module) {
        auto route = ModuleRoutes().find(module);
        if (route != ModuleRoutes().end()) path = &route->second;
    }
    if (path->empty()) return;
    FILE* f = fopen(path->c_str(), "ab");
    if (!f) return;
    std::string timeText;
    timeFailed = !Log::GetTimeText(timeText);
    char prefix[1024];
    snprintf(prefix, sizeof prefix, "%s [%s] [%s] [%d] [%s] {%d} ", timeText.c_str(), Log::GetLevelName(level),
             file ? file : "", line, module ? module : Target().module.c_str(), static_cast<int>(syscall(SYS_gettid)));
    std::string out;
    AppendCrLf(out, prefix);
    AppendCrLf(out, message);
    out += "\r\n";
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
}
}  // namespace

void Log::WriteLine(int level, const char* file, int line, const std::string& message) {
    WriteLineAs(nullptr, level, file, line, message);
}

void Log::WriteLineAs(const char* module, int level, const char* file, int line, const std::string& message) {
    HAutoLock guard(LogLock());
    bool timeFailed = false;
    WriteOne(module, level, file, line, message, timeFailed);
    if (timeFailed) {
        // Reported once, without retrying the failing time lookup.
        bool ignored = false;
        WriteOne(module, kInfo, "src/utils/Log", 90, "get localtime failed", ignored);
    }
}
