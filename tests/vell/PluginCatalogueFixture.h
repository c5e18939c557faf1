// What the tests of the catalogue refresh stand on: the plug-in store's
// program folder (PluginStoreFixture.h) in Chinese with a seed address at
// the online double's catalogue (online_plugins.py, its model written by
// the test, its files signed with the test's key), the real download
// engine over HTTPS with the test CA, and a main window of the test's own.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "online/OnlineDouble.h"
#include "support/DesktopDouble.h"
#include "support/PluginPackages.h"
#include "support/ScopedEnv.h"
#include "utils/DownloadUtils.h"
#include "vell/PluginStoreFixture.h"

namespace plugintest {

// The engine's transfers end before the process does: a transfer the
// store cancelled at its shut-down may still be on its way, and the exit
// takes the TLS library's state away under it. Once per program, after
// its last test (the engine stays stopped).
class DownloadEngineStop : public ::testing::Environment {
public:
    void TearDown() override {
        void* engine = dlopen(KELDO_BIN_DIR "/libDownload.so", RTLD_NOW | RTLD_NOLOAD);
        if (!engine) return;
        if (auto destroy = reinterpret_cast<void (*)()>(dlsym(engine, "DestroyDownload"))) destroy();
        dlclose(engine);
    }
};
inline ::testing::Environment* const kDownloadEngineStop =
    ::testing::AddGlobalTestEnvironment(new DownloadEngineStop);

class PluginCatalogueTest : public PluginStoreTest {
protected:
    void SetUp() override {
        PluginStoreTest::SetUp();
        ASSERT_TRUE(online.Ready());
        ASSERT_TRUE(plugintest::HoldDownloadEngine());
        std::filesystem::copy_file(KELDO_SOURCE_DIR "/install/tray_zh_cn.properties", Path("tray_zh_cn.properties"));
        SetLanguage("zh_cn");
        WriteUpgradeFile(SeedUrl(), "V1", "0");
        store = MakeStore();
    }
    void TearDown() override {
        if (store) store->Release();
        store.reset();
        PluginStoreTest::TearDown();
    }

    // The shell's language (config.xml), its texts with it.
    void SetLanguage(const std::string& language) {
        WriteAll(Path("config.xml"), "<config><language value=\"" + language + "\"/></config>");
        global = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
    }
    std::string SeedUrl(const std::string& listener = "https") const {
        return online.Url(listener, "/plugins/seed.xml");
    }
    void WriteUpgradeFile(const std::string& seed, const std::string& version, const std::string& status) {
        WriteAll(Path("appearance/upgrade.xml"), "<upgrade><software name=\"KeldoVell\" version=\"" + version +
                                                     "\"/><update status=\"" + status +
                                                     "\" exepath=\"\"/><seed_url value=\"" + seed +
                                                     "\"/></upgrade>");
    }
    // The catalogue the double serves (online_plugins.py's model).
    void Model(const std::string& json) { WriteAll(modelDir / "plugins.json", json); }
    // The store started, the seed address read.
    void Start() {
        ASSERT_TRUE(store->Init(main.Handle()));
        store->ReadUpgradeFile();
    }
    // Lets the double's answers held under the name go.
    void ReleaseHold(const std::string& name) {
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(DownloadUtils::UrlDirectDownload(online.Url("http", "/library/release?name=" + name), &buffer,
                                                     &length));
        DownloadUtils::DeleteBuff(&buffer);
    }
    // A catalogue item for the package, served by the double (the query
    // goes with the address: ?rate=N slows it down).
    PluginItem* Offer(PluginInfo info, const BuiltPackage& package, const std::string& query = "") {
        return PluginStoreTestEntry::AddCatalogueItem(
            *store, ServedAs(info, package, online.Url("https", "/plugins/files/" + package.name + query)));
    }
    // The requests the double saw for a path of the catalogue.
    size_t Requested(const std::string& path) const {
        return online.RequestsWith("\"target\":\"/plugins/" + path).size();
    }
    std::vector<std::string> Displayed() { return PluginStoreTestEntry::DisplayIds(*store); }
    PluginInfo CatalogueRecord(const std::string& id) {
        auto record = PluginStoreTestEntry::Catalogue(*store, id);
        return record ? *record : PluginInfo();
    }
    PluginInfo Local(const std::string& id) {
        auto local = PluginStoreTestEntry::Local(*store, id);
        return local ? *local : PluginInfo();
    }
    // A local list of these shortcut elements' attributes.
    void WriteLocalList(const std::string& shortcuts) {
        WriteAll(Path("userdata/pluginmanager.xml"), "<root>" + shortcuts + "</root>");
    }

    TempDir modelDir;
    OnlineDouble online{{"--plugins", modelDir / "plugins.json", "--sign-key", key.PrivatePath()}};
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
    PluginPackages packages{online.FilesDir(), key};
    RecordingWindow main{u"PLUGIN_CATALOGUE_MAIN", u"main"};
    std::unique_ptr<CPluginStatusDao> store;
};

// A seed of one software for the language with these lists: each
// {"list": NAME} or {"list": NAME, "download": true} and more.
inline std::string Seed(const std::string& language, const std::string& version, const std::string& lists) {
    return "\"seed\": [{\"language\": \"" + language + "\", \"version\": \"" + version + "\", \"lists\": [" + lists +
           "]}]";
}

}  // namespace plugintest
