#include "httpd/KeldoHSMain.h"
#include "httpd/Server.h"
#include "utils/HParentProcessExitMonitorThread.h"

namespace {
// The program ends with the shell that started it; the only thread started
// before main.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main(int argc, char** argv) {
    int code = KeldoHSMain(argc, argv);
    if (code != 0) return code;
    // Threads of the server may still run: no static destructors.
    Server::EndProcess();
}
