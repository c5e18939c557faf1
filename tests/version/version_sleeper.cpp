// A program of a fixture installation that runs until it is ended: the
// update program's tests copy it into the installation, into old_version/
// and in place of the update program, start the copies, and watch which of
// them the update ends.
#include <unistd.h>

int main() {
    for (;;) pause();
}
