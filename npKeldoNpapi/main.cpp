// npKeldoNpapi: the browsers' native messaging host of the download
// hand-over (the browser starts it over stdio for the extension), and with
// "--url keldowisp:..." the handler of keldowisp: addresses.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "npKeldoNpapi/NativeHost.h"

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && strcmp(argv[1], "--url") == 0) return NativeHost::RunUrl(argv[2]);
    // The browser names its caller in the arguments (Chromium the
    // extension's origin, Firefox the manifest and the extension's id); the
    // browser itself admits only the extension the manifest names.
    //
    // The message channel moves to descriptors of its own, and standard
    // input and output become /dev/null: nothing a library or a program
    // started from here writes can reach the browser as a message.
    int input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    int output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (input < 0 || output < 0) return 1;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    return NativeHost().Run(input, output);
}
