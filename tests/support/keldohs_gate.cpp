// test_keldohs_gate: laid into a fixture installation folder as
// <folder>KeldoHS in front of the real server, which waits beside it as
// <folder>KeldoHS.gated. Started by the shell, it waits until
// <folder>keldohs_gate.open exists, puts the real server in its own place
// and becomes it with the arguments it was given: the server then runs
// exactly as the shell started it, only later, so that a test sees what
// the shell shows before the server reports its start.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ProcessUtils.h"

int main(int, char** argv) {
    const std::string home = plat::GetProgramDir();
    const std::string server = home + "KeldoHS";
    while (access((home + "keldohs_gate.open").c_str(), F_OK) != 0) usleep(10000);
    if (rename((home + "KeldoHS.gated").c_str(), server.c_str()) != 0) {
        fprintf(stderr, "test_keldohs_gate: no %sKeldoHS.gated (%s)\n", home.c_str(), strerror(errno));
        return 126;
    }
    execv(server.c_str(), argv);
    fprintf(stderr, "test_keldohs_gate: %s cannot be started (%s)\n", server.c_str(), strerror(errno));
    return 127;
}
