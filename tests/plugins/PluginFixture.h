// Test plug-ins installed into a fixture home folder, and requests built
// from memory for servlets run directly.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/PluginServletRegistry.h"
#include "support/LogCapture.h"
#include "support/MemoryReader.h"
#include "support/TempDir.h"
#include "utils/HSocket.h"

// A library the tests built ("libdemo.so").
inline std::string TestPluginLibrary(const std::string& file) {
    return std::string(KELDO_TEST_PLUGIN_DIR) + "/" + file;
}

// PlugInConfig.xml: the root's attributes, then one extension per
// (point, plugin) pair.
inline std::string PluginConfigXml(const std::string& name, const std::string& manager, const std::string& id,
                                   const std::vector<std::pair<std::string, std::string>>& imports) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"" + id + "\" manager=\"" + manager +
                      "\" name=\"" + name + "\">\n";
    for (const auto& i : imports)
        xml += "  <extension point=\"" + i.first + "\"><import plugin=\"" + i.second + "\"/></extension>\n";
    return xml + "</plugin>\n";
}

// plugins/<folder>/ with its PlugInConfig.xml and copies of the libraries.
inline void InstallPlugin(const std::string& home, const std::string& folder, const std::string& xml,
                          const std::vector<std::string>& libraries) {
    std::string dir = home + "plugins/" + folder + "/";
    std::filesystem::create_directories(dir);
    WriteAll(dir + "PlugInConfig.xml", xml);
    for (const auto& lib : libraries)
        std::filesystem::copy_file(TestPluginLibrary(lib), dir + lib,
                                   std::filesystem::copy_options::overwrite_existing);
}

// The demonstration plug-in under plugins/<folder>/ as "demo.dll".
inline void InstallDemo(const std::string& home, const std::string& folder = "demo") {
    InstallPlugin(home, folder, PluginConfigXml(folder, "false", folder, {{"hs.config", "demo.dll"}}), {"libdemo.so"});
}

// A request read from raw bytes the way the server reads it.
class MemoryRequest {
public:
    explicit MemoryRequest(const std::string& uri, const std::string& method = "GET")
        : m_reader(method + " " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") {
        StdString head;
        HSocket::RecvHead(m_reader, head, m_body, true);
        m_request = std::make_unique<HttpServletRequest>(head, m_body.data(), static_cast<int>(m_body.size()), m_reader,
                                                         StdString(u"127.0.0.1"), 1234);
    }
    HttpServletRequest& operator*() { return *m_request; }
    HttpServletRequest* operator->() { return m_request.get(); }

private:
    MemoryReader m_reader;
    std::string m_body;
    std::unique_ptr<HttpServletRequest> m_request;
};

// A fresh Config on a fixture home folder (writable, language zh_cn, port
// 7999, loader done) and an empty plug-in registry; every plug-in loaded is
// freed afterwards.
class PluginHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::GetInstance()->ResetForTest();
        reg->ClearForTest();
        cfg = Config::GetInstance();
        cfg->SetRootPath(home.Slash());
        cfg->GetSysParam().SetLanguage("zh_cn");
        cfg->GetSysParam().SetServerPort(7999);
        cfg->GetSysParam().SetReadOnly(false);
        cfg->SetPluginLoaderDone();
    }
    void TearDown() override {
        cfg->UnloadPlugins();
        Config::GetInstance()->ResetForTest();
        reg->ClearForTest();
    }
    // What the demonstration plug-ins wrote about their loads and requests.
    std::string Events() const { return ReadAll(home / "demo_events.log"); }

    TempDir home;
    LogCapture log;
    Config* cfg = nullptr;
    PluginServletRegistry* reg = PluginServletRegistry::GetInstance();
};
