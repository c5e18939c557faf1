// Roles for the process tests:
//   exit N               ends with status N
//   monitor LOGFOLDER    logs to LOGFOLDER, runs the parent-exit monitor,
//                        prints "ready" and waits
//   middle PROGRAM ARGS  starts PROGRAM ARGS, prints its pid and waits
//   regwrite FILE        rewrites one large registry value for ever
//   mutex NAME           prints "ready", reads one byte from standard input
//                        (many helpers wait on one pipe, to start at once),
//                        creates the named mutex, prints "new" or "existing"
//                        and holds it until killed
//   rangelock FILE OFFSET LENGTH
//                        tries an exclusive lock on the range, prints
//                        "locked" or "refused" and waits until killed
//   sessionend           catches SIGTERM, SIGHUP and SIGINT, prints "ready"
//                        (" hup-ignored" after it when SIGHUP stays ignored),
//                        then "signal N watcher" (or "main") for each from
//                        the thread that handles it, and ends with 0 after
//                        SIGTERM
//   box FILE             starts a message box (the box program first in
//                        PATH, on the DISPLAY given), waits until the box
//                        program made FILE, prints "open" and returns from
//                        main with the box still open
//   logatexit LOGFOLDER  logs to LOGFOLDER and returns from main; one more
//                        line is written after the static objects are gone,
//                        where a thread may still log while a program exits
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/FileRangeLock.h"
#include "platform/NamedMutex.h"
#include "platform/RegistryStore.h"
#include "platform/SessionEndSignals.h"
#include "platform/SystemDesktopDialog.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

// Registered for no library in particular: the exit runs it once every
// library's static objects have gone (each library's go with it).
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* library);

namespace {
bool g_logAtExit = false;

void LogAfterTheStaticObjects(void*) {
    if (g_logAtExit) Log::Write(Log::kInfo, "test_proc_helper", __LINE__, "written at the very end");
}

// Registered before the libraries' static objects are made, so that it runs
// after them (exit handlers run in the reverse order of their registration).
void RegisterBeforeTheStaticObjects(int, char**, char**) {
    __cxa_atexit(LogAfterTheStaticObjects, nullptr, nullptr);
}
using PreinitFunction = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) const PreinitFunction g_registerFirst = RegisterBeforeTheStaticObjects;
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string role = argv[1];
    if (role == "exit" && argc == 3) return atoi(argv[2]);
    if (role == "monitor" && argc == 3) {
        Log::Init(std::string(argv[2]) + "/", "test_proc_helper", "system.log");
        HParentProcessExitMonitorThread::Init();
        printf("ready\n");
        fflush(stdout);
        for (;;) pause();
    }
    if (role == "middle" && argc >= 3) {
        plat::ChildProcess child;
        if (!child.Start(std::vector<std::string>(argv + 2, argv + argc))) return 3;
        printf("%d\n", static_cast<int>(child.Pid()));
        fflush(stdout);
        for (;;) pause();
    }
    if (role == "regwrite" && argc == 3) {
        plat::RegistryStore store(argv[2]);
        for (unsigned i = 1;; ++i) {
            std::u16string text;
            std::u16string piece = u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            for (int k = 0; k < 100000; ++k) text += piece;
            if (!store.SetString(plat::RegRoot::kCurrentUser, u"Software\\Test", u"big", StdString(text))) return 4;
            printf("%u\n", i);
            fflush(stdout);
        }
    }
    if (role == "mutex" && argc == 3) {
        printf("ready\n");
        fflush(stdout);
        char go = 0;
        if (read(0, &go, 1) != 1) return 3;
        plat::NamedMutex mutex;
        bool existed = false;
        if (!mutex.Create(argv[2], &existed)) return 4;
        printf("%s\n", existed ? "existing" : "new");
        fflush(stdout);
        for (;;) pause();
    }
    if (role == "rangelock" && argc == 5) {
        int fd = open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return 3;
        bool locked = plat::LockFileRange(fd, strtoull(argv[3], nullptr, 10), strtoull(argv[4], nullptr, 10),
                                          plat::RangeLock::kExclusive, false);
        printf("%s\n", locked ? "locked" : "refused");
        fflush(stdout);
        for (;;) pause();
    }
    if (role == "sessionend" && argc == 2) {
        const pthread_t mainThread = pthread_self();
        std::mutex lock;
        std::condition_variable cv;
        bool ended = false;
        plat::SessionEndWatcher watcher;
        if (!watcher.Start([&](int signal) {
                printf("signal %d %s\n", signal, pthread_equal(pthread_self(), mainThread) ? "main" : "watcher");
                fflush(stdout);
                std::lock_guard<std::mutex> g(lock);
                if (signal == SIGTERM) ended = true;
                cv.notify_all();
            }))
            return 3;
        struct sigaction hangup {};
        sigaction(SIGHUP, nullptr, &hangup);
        printf(hangup.sa_handler == SIG_IGN ? "ready hup-ignored\n" : "ready\n");
        fflush(stdout);
        std::unique_lock<std::mutex> l(lock);
        cv.wait(l, [&] { return ended; });
        l.unlock();
        watcher.Stop();
        return 0;
    }
    if (role == "logatexit" && argc == 3) {
        Log::Init(std::string(argv[2]) + "/", "test_proc_helper", "system.log");
        Log::Write(Log::kInfo, "test_proc_helper", __LINE__, "main returns");
        g_logAtExit = true;
        return 0;
    }
    if (role == "box" && argc == 3) {
        plat::SystemDesktopDialog dialog;
        std::shared_ptr<plat::PendingBox> box = dialog.StartMessage(u"Keldo Vell", u"Exit?", plat::kMbYesNo,
                                                                    plat::kInfinite);
        while (!box->IsDone() && access(argv[2], F_OK) != 0) usleep(10000);
        if (box->IsDone()) return 3;
        printf("open\n");
        fflush(stdout);
        return 0;
    }
    return 2;
}
