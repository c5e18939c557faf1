// Shared pieces of the navigation tests: navi.xml files and packages in a
// private folder, libraries put into an emptied registry, segments parsed
// back as XML.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "httpd/Config.h"
#include "libraries/LibraryTestSupport.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "platform/ZipFile.h"
#include "support/TempDir.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

inline std::string U8(const StdString& text) {
    return WideToUtf8(text);
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// A segment (or any XML text) parsed back; ASSERT on the result's Error().
inline std::unique_ptr<TiXmlDocument> ParseXml(const StdString& text) {
    auto doc = std::make_unique<TiXmlDocument>();
    doc->Parse(U8(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    return doc;
}

// The registries emptied and the log in a private folder around each test.
class NaviTest : public RegistryTest {
protected:
    // An installation folder of the test's own (mime types, bundles,
    // settings) laid out in root and read into the configuration, and the log
    // in the test folder.
    void UseInstallFolder(const TempDir& root) {
        std::filesystem::copy(std::string(KELDO_SOURCE_DIR) + "/install", root.Path(),
                              std::filesystem::copy_options::recursive);
        Config::GetInstance()->ResetForTest();
        Config::GetInstance()->SetRootPath(root.Slash());
        Config::GetInstance()->Init();
        Log::Init(dir.Slash() + "log/", "KeldoHS", "system.log");
    }

    // A file of the test folder with the text; its path.
    std::string File(const std::string& name, const std::string& text) const {
        std::string path = dir / name;
        WriteText(path, text);
        return path;
    }

    // A package holding the entries (name -> bytes); its path.
    std::string Package(const std::string& name, const std::map<std::string, std::string>& entries) const {
        std::string path = dir / name;
        ZipFile zip;
        EXPECT_TRUE(zip.Create(path));
        for (const auto& e : entries) EXPECT_TRUE(zip.AddData(e.first, e.second));
        EXPECT_TRUE(zip.Close());
        return path;
    }

    // Registers a library and returns the registered object.
    static LibraryDTOPtr AddLib(const StdString& id, const StdString& version, const StdString& type,
                                const std::string& packagePath, const std::string& naviPath,
                                const StdString& baseVersion = StdString()) {
        LibraryDTO lib(packagePath);
        lib.SetLibId(id);
        lib.SetLibVersion(version);
        lib.SetLibType(type);
        lib.SetNaviPath(naviPath);
        lib.SetBaseLibVersion(baseVersion);
        lib.SetLastModifyTime(u"LM");
        LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
        EXPECT_TRUE(reg->SyncInsertLibrary(lib));
        return reg->SyncGetLibraryDtoPtr(MakeLibKey(id, version));
    }
};
