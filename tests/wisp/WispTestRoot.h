// The installation folder KeldoWisp's units run on: one per test program,
// made before the first GlobalResource (its texts from install/, the
// download engine beside them), with a registry, data and download folder
// of its own.
#pragma once

#include <filesystem>
#include <string>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace wisptest {

class TestRoot {
public:
    static TestRoot& Get() {
        static TestRoot* root = new TestRoot;
        return *root;
    }
    // The program folder with "/".
    std::string Root() const { return m_dir.Slash() + "root/"; }
    std::string Downloads() const { return m_dir.Slash() + "downloads/"; }
    std::string Home() const { return m_dir.Slash() + "home/"; }

private:
    TestRoot() {
        namespace fs = std::filesystem;
        fs::create_directories(Root() + "temp");
        fs::create_directories(Downloads());
        fs::create_directories(Home());
        fs::copy_file(std::string(KELDO_SOURCE_DIR) + "/install/keldowisp.properties", Root() + "keldowisp.properties");
        std::error_code ec;
        fs::create_symlink(std::string(KELDO_BIN_DIR) + "/libDownload.so", Root() + "libDownload.so", ec);
        // The skin: its layouts and the pictures the build drew.
        fs::create_directories(Root() + "keldowispskin");
        for (const auto& layout : fs::directory_iterator(std::string(KELDO_SOURCE_DIR) + "/install/keldowispskin"))
            if (layout.path().extension() == ".html")
                fs::copy_file(layout.path(), Root() + "keldowispskin/" + layout.path().filename().string(), ec);
        fs::create_symlink(std::string(KELDO_BIN_DIR) + "/../keldowispskin/img", Root() + "keldowispskin/img", ec);
        setenv("XDG_CONFIG_HOME", (m_dir.Slash() + "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir.Slash() + "data").c_str(), 1);
        setenv("HOME", Home().c_str(), 1);
        setenv("TMPDIR", (m_dir.Slash() + "tmp").c_str(), 1);
        fs::create_directories(m_dir.Slash() + "tmp");
        GlobalResource::UseProgramFolder(Root());
        GlobalResource::GetInstance()->SetDownloadDirectory(SysToWide(Downloads()));
    }
    TempDir m_dir;
};

}  // namespace wisptest
