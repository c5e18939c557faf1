// Prints the list part of the command and alarm reference for the browser
// test: installs one package into a fresh installation folder through the
// library manager and writes CommandAlarmDAO's HTML (UTF-8) to stdout.
//
// usage: test_cmdalarm_page ROOT PACKAGE LIBID VERSION ROWS PAGE ACTION KEYWORD FLAG
#include <cstdio>
#include <filesystem>
#include <string>

#include "httpd/Config.h"
#include "libraries/service/LibManage.h"
#include "navi/dao/CommandAlarmDAO.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

int main(int argc, char** argv) {
    if (argc != 10) {
        fprintf(stderr, "usage: %s ROOT PACKAGE LIBID VERSION ROWS PAGE ACTION KEYWORD FLAG\n", argv[0]);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    std::filesystem::create_directories(root + "appearance");
    Config* config = Config::GetInstance();
    config->SetRootPath(root);
    config->GetSysParam().SetLanguage("en_us");
    // Installed into ROOT, not the read-only area of the temporary folder.
    config->GetSysParam().SetReadOnly(false);
    config->SetParentHwnd(0);
    config->SetIndexing(false);
    config->GetSysParam().SetIsNewPage(true);
    config->GetSysParam().SetResourceBundle(
        new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
    StdString id, version;
    const int added = LibManage::AddLib(argv[2], true, nullptr, nullptr, false, id, version);
    if (added != LibManage::kAddDone) {
        fprintf(stderr, "the package was not added (%d)\n", added);
        return 1;
    }
    auto arg = [&](int i) { return SysToWide(argv[i]); };
    const StdString html =
        CommandAlarmDAO::GetCommandAlarmPageHtml(arg(5), arg(6), arg(7), arg(3), arg(4), arg(8), arg(9));
    const std::string out = WideToUtf8(html);
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
