// Kill tests: a child repeats a writing step until it is SIGKILLed after a
// given delay; the caller then checks what the child left on disk.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs body() in a forked child over and over and kills the child after
// delayUs microseconds. The child never returns into the test.
template <class Fn>
void KillLoopAfter(int delayUs, Fn body) {
    pid_t pid = fork();
    if (pid == 0) {
        for (;;) body();
    }
    usleep(static_cast<useconds_t>(delayUs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}
