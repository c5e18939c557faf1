// A program that starts a cloud backup as the shell does and ends while its
// upload is held by the online double: its exit must stop the backup's
// thread cleanly. Arguments: the installation folder (with "/"), the
// upload address and the double's request log. It logs in to the portal
// of the installation's appearance/support.ini first, and returns 0 once
// the double has the upload (3 when it never came, 2 for wrong usage).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/RegistryStore.h"
#include "utils/DownloadUtils.h"
#include "utils/HConnectServer.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

namespace {

bool LogHas(const std::string& path, const std::string& text) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str().find(text) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string root = argv[1], url = argv[2], log = argv[3];
    HConnectServer::SetProgramFolderForTest(root);
    if (!DownloadUtils::InitLibFromDLL(root)) return 2;
    WinInetConnect login;
    login.SetProxy("alice", "s3cret", 0, "", 80, "", "");
    if (login.LoginVelgate() != WinInetConnect::kSuccess) return 2;
    // The record lives to the end, as the shell's does.
    static plat::RegistryStore registry(root + "exit-helper-registry");
    static GlobalFun global(root + "KeldoVell", registry);
    CloudBackupManager* manager = CloudBackupManager::GetInstance();
    manager->Init(0, &global);
    manager->DoAction(u"backupFromeModule", {{u"url", StdString(Utf8ToWString(url))},
                                             {u"hwnd", u"0"},
                                             {u"vellHwnd", u"1"},
                                             {u"backupname", u"held.zip"},
                                             {u"strHome", u"0"},
                                             {u"strCollect", u"0"},
                                             {u"strConfig", u"0"},
                                             {u"strDesktop", u"0"}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!LogHas(log, "\"cloud_backup\":\"upload\"")) {
        if (std::chrono::steady_clock::now() > end) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("upload held, exiting\n");
    std::fflush(stdout);
    return 0;
}
