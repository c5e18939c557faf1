// Shared pieces of the library manager tests: an installation folder with
// the configuration pointed at it, empty library lists in the registry, no
// virtual folders and no reload under way; libraries registered from a few
// fields, or installed from packages made by kpgbuild.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "libraries/service/LibManage.h"
#include "support/KpgFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

class LibManageTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTestSearchTypes();
        ClearRegistry();
        SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
        LibManage::ClearReloadKeys();
        Config::GetInstance()->SetLibReloading(false);
        std::filesystem::create_directories(root / "appearance");
    }
    void TearDown() override {
        ClearRegistry();
        SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
        LibManage::ClearReloadKeys();
        Config::GetInstance()->SetLibReloading(false);
    }
    // The library lists only: clearing everything would drop the built-in
    // classification labels for the rest of the process.
    static void ClearRegistry() { ClearLibraryLists(); }

    static LibraryDataDTO* Reg() { return LibraryDataDTO::GetInstance(); }
    static LibraryDTOPtr Find(const StdString& id, const StdString& version) {
        return Reg()->SyncGetLibraryDtoPtrByKey(MakeLibKey(id, version));
    }

    // A library record as the package reader leaves it (its package
    // nowhere unless one is given).
    static LibraryDTO Lib(const StdString& id, const StdString& version, const StdString& type,
                          const std::string& package = std::string()) {
        LibraryDTO lib(package.empty() ? "/nowhere/" + WideToUtf8(id) + "_" + WideToUtf8(version) + ".kpg" : package);
        lib.SetLibId(id);
        lib.SetLibVersion(version);
        lib.SetLibType(type);
        return lib;
    }
    // Registers a base library.
    static LibraryDTOPtr AddBase(const StdString& id, const StdString& version) {
        EXPECT_TRUE(Reg()->SyncInsertLibrary(Lib(id, version, u"0")));
        LibraryDTOPtr lib = Find(id, version);
        Reg()->SyncInsertBaseLib(lib);
        return lib;
    }
    // Adds a patch of (id, baseVersion) whose index needs no merge.
    static int AddPatch(const StdString& id, const StdString& version, const StdString& baseVersion) {
        LibraryDTO patch = Lib(id, version, u"1");
        patch.SetBaseLibVersion(baseVersion);
        return LibManage::AddPatchLib(patch);
    }
    // Adds an extension of target (targetVersion empty: no version).
    static int AddExt(const StdString& id, const StdString& version, const StdString& targetId,
                      const StdString& targetVersion) {
        LibraryDTO ext = Lib(id, version, u"2");
        ext.SetTargetId(targetId);
        ext.SetTargetVersion(targetVersion);
        if (targetVersion.IsEmpty()) ext.SetVersionAvailability(u"0");
        return LibManage::AddExtLib(ext, ext.GetLibKey());
    }

    static bool InUse(const StdString& id, const StdString& version) {
        return LibTreeProperty::GetInstance()->IsCurrentUsedPatchKey(MakeLibKey(id, version));
    }
    static std::vector<StdString> KeysOf(const std::vector<LibraryDTOPtr>& libs) {
        std::vector<StdString> keys;
        for (const auto& lib : libs) keys.push_back(lib ? lib->GetLibKey() : StdString(u"(null)"));
        return keys;
    }
    static std::vector<StdString> KeysOf(const LibraryDTOPtrMap& map) {
        std::vector<StdString> keys;
        for (const auto& e : map) keys.push_back(e.first + StdString(u" -> ") + e.second->GetLibKey());
        return keys;
    }

    // appearance/LibTree.xml with the given children of the root folder.
    void WriteTree(const std::string& children) const {
        WriteAll(root / "appearance/LibTree.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><folder name=\"root\">" + children + "</folder>");
    }
    std::string Tree() const { return ReadAll(root / "appearance/LibTree.xml"); }

    LogCapture log;
    TempDir root;
    ConfigScope scope{root.Slash()};
};

// The same with packages made by kpgbuild below the root.
class LibPackageTest : public LibManageTest {
protected:
    // The package built at root/relative with the fixture's index.
    std::string Package(const std::string& relative, const std::string& id, const std::string& version,
                        std::vector<std::string> extra = {}) {
        std::string out = root / relative;
        EXPECT_EQ(kpg.BuildIndexed(out, id, version, extra), 0) << relative;
        return out;
    }

    KpgFixture kpg;
};

// A StdString printed by GoogleTest as UTF-8.
inline void PrintTo(const StdString& s, std::ostream* os) {
    *os << '"' << WideToUtf8(s) << '"';
}
