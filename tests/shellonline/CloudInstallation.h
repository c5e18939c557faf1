// What the cloud backup tests stand on: an installation of the test's own
// whose portal and cloud data service are the online double's (over HTTPS,
// the test CA in KELDO_CA_FILE, which the test sets), its real KeldoHS, the
// process's record of the shell over it, the real download engine and the
// portal login of the double's user alice.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "shell/ShellHarness.h"
#include "utils/DownloadUtils.h"
#include "utils/HConnectServer.h"
#include "utils/WinInetConnect.h"

namespace cloudtest {

// Points the installation's portal login, backup upload (uploadUrl), backup
// list and library query at the double, starts its KeldoHS, makes *fun over
// it (the registry its store), loads the download engine of the first
// installation prepared in the process and logs alice in at the portal.
// Fatal failures on the way (ASSERT_NO_FATAL_FAILURE around the call).
inline void PrepareCloudInstallation(shelltest::ShellSession& session, shelltest::Installation& in,
                                     const OnlineDouble& online, const std::string& uploadUrl,
                                     plat::RegistryStore& registry, std::unique_ptr<GlobalFun>* fun) {
    in.Write("appearance/support.ini", "loginVelgateUrl=" + online.Url("https", "/velgate/login.do") + "\n" +
                                           in.Read("appearance/support.ini"));
    in.Write("appearance/publicinterface.properties",
             in.Read("appearance/publicinterface.properties") + "\nkeldovell.cloudbackup.upload.url=" + uploadUrl +
                 "\nkeldovell.cloudbackup.backuplist.url=" + online.Url("https", "/cloud/backup/list") +
                 "\nkeldo.querylib.getBatchKpgInfo=" + online.Url("https", "/cloud/getBatchKpgInfo") + "\n");
    shelltest::Program& server = session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
    ASSERT_TRUE(in.WaitForLog("start http server successfully")) << server.Output() << in.Log();
    ASSERT_GT(in.ServerPort(), 0);
    *fun = std::make_unique<GlobalFun>(in.Path("KeldoVell"), registry);
    (*fun)->LoadVellSourceFile();
    (*fun)->SetHSPort(in.ServerPort());
    // The engine of the first installation stays the process's.
    ASSERT_TRUE(DownloadUtils::InitLibFromDLL(in.Root()));
    HConnectServer::SetProgramFolderForTest(in.Root());
    WinInetConnect::ClearSupportSettingsForTest();
    WinInetConnect login;
    login.SetProxy("alice", "s3cret", 0, "", 80, "", "");
    ASSERT_EQ(login.LoginVelgate(), WinInetConnect::kSuccess);
}

}  // namespace cloudtest
