// What the plug-in status store's tests stand on: a program folder of the
// test's own with the shell's texts and the installation's signing key, the
// user's folders inside the test's, a program record over them, stores made
// over it, windows that record what the store sends them, and the shell's
// message boxes scripted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/MessageWindow.h"
#include "platform/WindowMessage.h"
#include "platform/ScriptedDesktopDialog.h"
#include "shell/ShellTestFolders.h"
#include "support/Eventually.h"
#include "support/RecordingWindow.h"
#include "support/LogCapture.h"
#include "support/PluginPackages.h"
#include "support/SigningKey.h"
#include "utils/DownloadUtils.h"
#include "utils/core/StringConvert.h"
#include "vell/PluginStoreTestEntry.h"

namespace plugintest {

using ::RecordingWindow;

// The build's download engine: the process keeps the first one it holds.
inline bool HoldDownloadEngine() {
    static const bool engine = [] {
        const bool loaded = DownloadUtils::InitLibFromDLL(KELDO_BIN_DIR "/");
        DownloadUtils::InitDownloadParam(KELDO_BIN_DIR "/", "", "");
        return loaded;
    }();
    return engine;
}

class PluginStoreTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        plat::SetDesktopDialog(&dialog);
        std::filesystem::create_directories(dir / "appearance");
        std::filesystem::create_directories(dir / "userdata");
        for (const char* file : {"tray_en_us.properties", "appearance/publicinterface.properties"})
            std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR "/install/") + file, dir.Slash() + file);
        ASSERT_TRUE(key.Ok());
        key.InstallInto(dir.Slash());
        global = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
    }
    void TearDown() override { plat::SetDesktopDialog(nullptr); }

    std::string Root() const { return dir.Slash(); }
    std::string Path(const std::string& relative) const { return dir.Slash() + relative; }
    // A file under the program folder, its folders made.
    void Put(const std::string& relative, const std::string& data) const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        WriteAll(Path(relative), data);
    }
    std::unique_ptr<CPluginStatusDao> MakeStore() { return std::make_unique<CPluginStatusDao>(*global); }
    // The installation's text of a key, as the store puts it into records.
    std::string TextOf(const char16_t* textKey) const { return SysText(global->GetText(textKey)); }

    LogCapture log;
    plat::ScriptedDesktopDialog dialog;
    SigningKey key;
    std::unique_ptr<GlobalFun> global;
};

// A catalogue record with the fields the tests look at.
inline PluginInfo Plugin(const std::string& id, const std::string& md5 = "md5-", const std::string& status = "noadd") {
    PluginInfo info;
    info.id = id;
    info.name = "Plug-in " + id;
    info.md5 = md5 == "md5-" ? md5 + id : md5;
    info.version = "1.0";
    info.status = status;
    info.hide = status != "added";
    info.itemtabid = "2";
    return info;
}

// The record with the package as its download from the address.
inline PluginInfo ServedAs(PluginInfo info, const BuiltPackage& package, const std::string& url) {
    info.url = url;
    info.length = package.length;
    info.md5 = package.md5;
    info.signature = package.signature;
    return info;
}

}  // namespace plugintest
