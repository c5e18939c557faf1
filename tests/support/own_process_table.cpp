// test_own_process_table PROGRAM ARGS...: the first process of a process
// table of a test program's own (started by `unshare --pid --fork
// --mount-proc`): runs the program, reaps every process of the table that
// ends (the ones whose parents went before them come to it), and ends with
// the program's status once the program ends, which ends every process
// left in the table. A signal that ended the program reads as 128 + it.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {
pid_t g_program = -1;
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: test_own_process_table PROGRAM ARGS...\n");
        return 2;
    }
    const pid_t program = fork();
    if (program < 0) return 127;
    g_program = program;
    if (program == 0) {
        execv(argv[1], argv + 1);
        fprintf(stderr, "test_own_process_table: %s cannot be started (error %d)\n", argv[1], errno);
        _exit(127);
    }
    // The first process of a table ignores the signals it has no handler
    // for; these reach the program instead.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, [](int s) { kill(g_program, s); });
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) return 127;
        if (ended != program) continue;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}
