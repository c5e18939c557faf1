// The settings library as its hosts load it: libKeldoHSDll.so of the build
// through plat::Module, its exports looked up by name with the shell's
// types, and a home folder of the test's own (appearance/, libraries/ and
// the installation's plugins/keldohsdll/keldohsdll.properties).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/ConfigLibraryEntries.h"
#include "platform/Module.h"
#include "support/TempDir.h"

namespace hsdlltest {

inline const std::string kLibraryFolder = KELDO_HSDLL_DIR;
inline const std::string kProperties = std::string(KELDO_SOURCE_DIR) + "/install/plugins/keldohsdll/keldohsdll.properties";

// A home folder with the library's texts (unless told otherwise).
class Home {
public:
    explicit Home(bool withTexts = true) {
        std::filesystem::create_directories(m_dir / "appearance");
        std::filesystem::create_directories(m_dir / "libraries");
        std::filesystem::create_directories(m_dir / "plugins/keldohsdll");
        if (withTexts) std::filesystem::copy_file(kProperties, m_dir / "plugins/keldohsdll/keldohsdll.properties");
    }
    const std::string& Path() const { return m_dir.Path(); }
    std::string Slash() const { return m_dir.Slash(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }
    std::string LibPath() const { return m_dir / "appearance/LibPath.xml"; }
    std::string UserFile() const { return m_dir / "appearance/DownloadUserConfigFile.xml"; }
    std::string Log() const { return m_dir / "system.log"; }
    // A folder below the home folder, made; its path with a final "/".
    std::string Folder(const std::string& name) const {
        std::filesystem::create_directories(m_dir / name);
        return m_dir / name + "/";
    }

private:
    TempDir m_dir;
};

// The library loaded from a folder (the build's by default) and its exports.
struct Library {
    explicit Library(const std::string& folder = kLibraryFolder) {
        EXPECT_TRUE(module.Load(folder, "KeldoHSDll.dll")) << folder;
        InitResource = module.Get<InitResourceFunc>("InitResource");
        GetInterfaceList = module.Get<GetInterfaceListFunc>("GetInterfaceList");
        ShowDlg = module.Get<ShowDlgFunc>("ShowDlg");
        HideDlg = module.Get<HideDlgFunc>("HideDlg");
        SetWindowDestory = module.Get<SetWindowDestoryFunc>("SetWindowDestory");
        OnDlgDestroy = module.Get<OnDlgDestroyFunc>("OnDlgDestroy");
        RefreshData = module.Get<RefreshDataFunc>("RefreshData");
        SaveConfig = module.Get<SaveConfigFunc>("SaveConfig");
        IsNeedRestart = module.Get<IsNeedRestartFunc>("IsNeedRestart");
        GetInfor = module.Get<GetInforFunc>("GetInfor");
        SaveUpgradeAndPushTime = module.Get<SaveUpgradeAndPushTimeFunc>("SaveUpgradeAndPushTime");
        SetPathData = module.Get<SetPathDataFunc>("SetPathData");
        SaveClearDocConfig = module.Get<SaveClearDocConfigFunc>("SaveClearDocConfig");
        SaveClearOvertimeDocConfig = module.Get<SaveClearDocConfigFunc>("_Z26SaveClearOvertimeDocConfigb");
    }
    bool HasAll() const {
        return InitResource && GetInterfaceList && ShowDlg && HideDlg && SetWindowDestory && OnDlgDestroy &&
               RefreshData && SaveConfig && IsNeedRestart && GetInfor && SaveUpgradeAndPushTime && SetPathData &&
               SaveClearDocConfig && SaveClearOvertimeDocConfig;
    }
    // The page names, the list deleted as the shell deletes it.
    std::vector<std::string> PageNames() const {
        std::unique_ptr<std::vector<std::string>> names(GetInterfaceList());
        return names ? *names : std::vector<std::string>{};
    }
    // The information text as the server takes it.
    std::string Infor(int size = 4096) const {
        std::vector<char> buffer(static_cast<size_t>(size), '\0');
        int n = GetInfor(buffer.data(), size);
        return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
    }

    plat::Module module;
    InitResourceFunc InitResource = nullptr;
    GetInterfaceListFunc GetInterfaceList = nullptr;
    ShowDlgFunc ShowDlg = nullptr;
    HideDlgFunc HideDlg = nullptr;
    SetWindowDestoryFunc SetWindowDestory = nullptr;
    OnDlgDestroyFunc OnDlgDestroy = nullptr;
    RefreshDataFunc RefreshData = nullptr;
    SaveConfigFunc SaveConfig = nullptr;
    IsNeedRestartFunc IsNeedRestart = nullptr;
    GetInforFunc GetInfor = nullptr;
    SaveUpgradeAndPushTimeFunc SaveUpgradeAndPushTime = nullptr;
    SetPathDataFunc SetPathData = nullptr;
    SaveClearDocConfigFunc SaveClearDocConfig = nullptr;
    SaveClearDocConfigFunc SaveClearOvertimeDocConfig = nullptr;
};

inline std::string UserXml(const std::string& attributes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config " + attributes + "><support/></config>";
}

// The page's name: the text of keldohsdll.statictext.keldohsproducttype.
inline const std::string kPageName = "\xCE\xC4\xB5\xB5\xC4\xBF\xC2\xBC";  // 文档目录 in GBK

}  // namespace hsdlltest
