// The one log of every program: each call appends one whole line to the
// program's log file under one re-entrant process-wide lock. No level
// filter, no buffering, no rotation.
#pragma once

#include <string>

#include "utils/core/PlatFormat.h"

class HLock;

class Log {
public:
    enum Level { kFatal = 0, kError = 1, kWarning = 2, kInfo = 3, kDebug = 4 };

    // folder ends with "/"; the path is folder + file name.
    static void Init(const std::string& folder, const std::string& module, const std::string& fileName);
    // Narrow printf-style message; at most 1022 bytes are kept.
    static void Write(int level, const char* file, int line, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    // Wide message ("%s" takes a UTF-16 text); at most 1023 units are kept.
    static void WriteW(int level, const char* file, int line, const char16_t* fmt, ...);
    // Refuse an argument the formatter cannot take (see plat::IsFormatArg).
    template <class... A, plat::IfFormatArgRefused<A...> = 0>
    static void Write(int, const char*, int, const char*, const A&...) {
        plat::RefuseFormatArgs<A...>();
    }
    template <class... A, plat::IfFormatArgRefused<A...> = 0>
    static void WriteW(int, const char*, int, const char16_t*, const A&...) {
        plat::RefuseFormatArgs<A...>();
    }
    // As Write and WriteW, the line labelled with the given module in place
    // of the program's: a plug-in writes the program's log under its own name
    // without setting the log up again.
    static void WriteAs(const char* module, int level, const char* file, int line, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    static void WriteAsW(const char* module, int level, const char* file, int line, const char16_t* fmt, ...);
    template <class... A, plat::IfFormatArgRefused<A...> = 0>
    static void WriteAs(const char*, int, const char*, int, const char*, const A&...) {
        plat::RefuseFormatArgs<A...>();
    }
    template <class... A, plat::IfFormatArgRefused<A...> = 0>
    static void WriteAsW(const char*, int, const char*, int, const char16_t*, const A&...) {
        plat::RefuseFormatArgs<A...>();
    }
    // A module whose lines go to a file of their own instead of the
    // program's log: a library a program loads keeps its lines apart
    // without re-pointing its host's log (Init). The folder is made as
    // Init makes it; an empty path drops the module's lines; Unroute ends
    // the route, and the lines go to the program's log again.
    static void RouteModule(const std::string& module, const std::string& path);
    static void UnrouteModule(const std::string& module);
    // While one lives, the lines its thread writes as the program's (Write,
    // WriteW, and so the shared code a library calls) are written as the
    // module's, and go where that module's route goes. A null module
    // speaks for the program again (a library calling back into its host).
    // Scopes nest; module must outlive the scope.
    class ThreadModule {
    public:
        explicit ThreadModule(const char* module);
        ~ThreadModule();
        ThreadModule(const ThreadModule&) = delete;
        ThreadModule& operator=(const ThreadModule&) = delete;

    private:
        const char* m_previous;
    };
    static std::string GetLogPath();
    static std::string GetModule();

    static bool GetTimeText(std::string& out);
    static const char* GetLevelName(int level);
    static void WriteLine(int level, const char* file, int line, const std::string& message);
    // module null: the program's own.
    static void WriteLineAs(const char* module, int level, const char* file, int line, const std::string& message);
    // The log lock; a thread holding it may still log (it re-enters).
    static HLock& GetLock();
    // Ends the process at once with the code, without running static
    // destructors beside other threads: output streams are flushed and the
    // log lock is held, so no line is cut half-way.
    [[noreturn]] static void EndProcess(int code);
};

// Shorthands that label the line with the caller's file and line.
#define KLOG(level, ...) Log::Write((level), __FILE__, __LINE__, __VA_ARGS__)
#define KLOGW(level, ...) Log::WriteW((level), __FILE__, __LINE__, __VA_ARGS__)
#define LOG_ERROR(...) KLOG(Log::kError, __VA_ARGS__)
#define LOG_WARN(...) KLOG(Log::kWarning, __VA_ARGS__)
#define LOG_INFO(...) KLOG(Log::kInfo, __VA_ARGS__)
#define LOG_DEBUG(...) KLOG(Log::kDebug, __VA_ARGS__)
