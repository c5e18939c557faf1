// RegistryTest for tests of library families and package data: only the
// library lists of the registry are emptied around each test; the search
// classification stays, since the profile tests of the same program rely on
// its built-in labels.
#pragma once

#include <string>

#include "LibraryTestSupport.h"

class LibraryMapTest : public RegistryTest {
protected:
    void SetUp() override {
        Log::Init(dir.Slash() + "log/", "KeldoHS", "system.log");
        ClearLists();
    }
    void TearDown() override {
        ClearLists();
        Log::Init("", "", "");
    }
    static void ClearLists() {
        LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
        reg->SyncClearLibraryMap();
        reg->SyncClearBaseLibMap();
        reg->SyncClearDissociateExtlib();
        reg->SyncClearNoVersionExtlib();
    }
    // Registers a copy with that package path and returns the registered
    // object.
    static LibraryDTOPtr AddPackage(const StdString& id, const StdString& type, const std::string& package) {
        LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
        EXPECT_TRUE(reg->SyncInsertLibrary(MakeLib(id, u"1.0", type, package)));
        return reg->SyncGetLibraryDtoPtr(MakeLibKey(id, u"1.0"));
    }
};
