// The update engine in a program of its own, for the kill test:
//
//   version_engine_child run PROGRAM_PATH
//       starts as the update program at that path would: a journal left
//       behind is undone first, then the backup phase and the update phase
//       run; prints "update" when the update phase starts and "step" after
//       each step of it (stdout, each line flushed). Exit 0 when the update
//       went through, 1 otherwise.
//   version_engine_child recover PROGRAM_PATH
//       only the start: a journal left behind is undone (exit 0) or cannot
//       be (exit 1).
#include <cstdio>
#include <string>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/UpdateJournal.h"
#include "utils/core/Log.h"

namespace {

class PrintingWindow : public DlgMain {
public:
    void AddProgress(int count, bool add) override {
        DlgMain::AddProgress(count, add);
        if (add && m_updating) {
            printf("step\n");
            fflush(stdout);
        }
    }
    bool m_updating = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: version_engine_child run|recover PROGRAM_PATH\n");
        return 2;
    }
    const std::string verb = argv[1];
    GlobalFun::ResetForProgram(argv[2]);
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    Log::Init(install + "log/", "KeldoVersion", "system.log");
    if (!UpdateJournal::RecoverLeftOver(install)) return 1;
    if (verb == "recover") return 0;
    PrintingWindow window;
    if (!window.BackupPhase()) return 1;
    window.m_updating = true;
    printf("update\n");
    fflush(stdout);
    return window.UpdatePhase() ? 0 : 1;
}
