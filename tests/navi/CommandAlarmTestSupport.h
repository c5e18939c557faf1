// Shared pieces of the command and alarm reference tests: the libraries that
// cmdalarm_fixture.py builds with kpgbuild, installed once per test suite
// through the library manager, over an installation folder of their own with
// the English bundle; the log in a private folder and no record files left
// around each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibManage.h"
#include "navi/NaviTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

namespace cmdalarm_test {

inline const std::vector<std::string>& LibraryIds() {
    static const std::vector<std::string> ids = {"CA", "R25", "R120", "R130", "MML", "NOCMD"};
    return ids;
}

// The action names of the two lists.
inline const char16_t* const kCommands = u"getCommandList";
inline const char16_t* const kAlarms = u"getAlarmlist";

// How often part stands in text, counted without overlaps.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class CommandAlarmTest : public ::testing::Test {
public:
    static LibraryDTOPtr Lib(const std::string& id) {
        return LibraryDataDTO::GetInstance()->GetLibrary(SysToWide(id), u"V1");
    }
    // The folder of the library's unpacked command and alarm file, with "/".
    static std::string DataFolder(const std::string& id) {
        const std::string data = Lib(id)->CopyCommandAndAlarmPath();
        return data.substr(0, data.rfind('/') + 1);
    }
    static std::string Root() { return s_root->Slash(); }

protected:
    static void SetUpTestSuite() {
        s_root = new TempDir;
        s_scope = new ConfigScope(s_root->Slash());
        LoadTestSearchTypes();
        ClearRegistry();
        std::filesystem::create_directories(*s_root / "appearance");
        Config::GetInstance()->GetSysParam().SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
        // Copies of the packages the build made: the installation may keep
        // or change what it is given, and the build's stay as made.
        for (const std::string& id : LibraryIds()) {
            const std::string package = *s_root / (id + ".kpg");
            std::filesystem::copy_file(std::string(KELDO_CMDALARM_KPG) + "/" + id + ".kpg", package);
            StdString addedId, addedVersion;
            ASSERT_EQ(LibManage::AddLib(package, true, nullptr, nullptr, false, addedId, addedVersion),
                      LibManage::kAddDone)
                << id;
        }
    }
    static void TearDownTestSuite() {
        ClearRegistry();
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
        delete s_scope;
        s_scope = nullptr;
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override {
        for (const std::string& id : LibraryIds()) {
            LibraryDTOPtr lib = Lib(id);
            ASSERT_TRUE(lib) << id;
            const std::string data = lib->CopyCommandAndAlarmPath();
            if (data.empty()) continue;
            const std::string folder = data.substr(0, data.rfind('/') + 1);
            std::filesystem::remove(folder + "command_record.ini");
            std::filesystem::remove(folder + "alarm_record.ini");
        }
        Config::GetInstance()->GetSysParam().SetIsNewPage(true);
    }

    static void ClearRegistry() { ClearLibraryLists(); }
    LogCapture log;

private:
    static inline TempDir* s_root = nullptr;
    static inline ConfigScope* s_scope = nullptr;
};

}  // namespace cmdalarm_test
