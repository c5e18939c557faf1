// The fixture of the advanced search form tests: English texts from the
// install folder, an empty virtual folder table for the test, and helpers
// that put base libraries and virtual folders in place.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "httpd/Config.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "pages/PagesTestSupport.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "virtualfolder/service/VtlFldrService.h"

class AdvSearchTest : public NaviTest {
protected:
    void SetUp() override {
        NaviTest::SetUp();
        UseInstallFolder(root);
        Config::GetInstance()->GetSysParam().SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
        Config::GetInstance()->GetSysParam().SetLanguage("en_us");
        m_saved = GetVirtualFolderTable();
        SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
    }
    void TearDown() override {
        SetVirtualFolderTable(m_saved);
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
        Config::GetInstance()->ResetForTest();
        NaviTest::TearDown();
    }

    // A library of the advanced lists (a base library of the registry).
    static void AddBase(const StdString& id, const StdString& version, const StdString& name) {
        LibraryDTO lib = MakeLib(id, version, u"0");
        lib.SetLibName(name);
        lib.SetProductVersion(u"R1");
        LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
        ASSERT_TRUE(reg->SyncInsertLibrary(lib));
        ASSERT_TRUE(reg->SyncInsertBaseLib(reg->SyncGetLibraryDtoPtr(MakeLibKey(id, version))));
    }
    static void PutFolder(const std::string& id, const std::string& name, int state = 0,
                          const std::string& index = std::string()) {
        VirtualFolderInfo f;
        f.tmId = id;
        f.name = name;
        f.indexState = state;
        f.indexPath = index;
        GetVirtualFolderTable()->PutFolder(f);
    }

    TempDir root;
    std::shared_ptr<VirtualFolderTable> m_saved;
};
