// The loader of the configuration-page plug-in libraries and the settings
// window's table of their pages, with the two test libraries of the build
// (configlib/: one with every entry, one without LoadConfig and
// InitServerIpAndPort) copied into plug-in folders of a program folder of
// the test's own; each library writes its calls to calls.txt beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/InitConfigDao.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "platform/Module.h"
#include "platform/ScriptedDesktopDialog.h"
#include "utils/Properties.h"
#include "utils/ShellMessages.h"
#include "vell/PluginStoreFixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kLibraries = KELDO_TEST_CONFIG_LIBRARY_DIR;
const char kFull[] = "libTestConfig.so";
const char kLite[] = "libTestConfigLite.so";

// A file that is not there gives no lines rather than an error, so an empty result means the
// library wrote no call, whether it was left unloaded or loaded and not used.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ConfigLibrariesTest : public plugintest::PluginStoreTest {
protected:
    // The base comes first because MakeStore() and global rest on what it sets up. Then the order
    // follows the pointers: the loader is handed the raw store, the settings table the raw loader,
    // so neither pointer may outlive its target.
    void SetUp() override {
        PluginStoreTest::SetUp();
        store = MakeStore();
        loader = std::make_unique<InitPluginsDao>(global.get(), store.get());
        config = std::make_unique<InitConfigDao>(loader.get(), global.get());
    }
    // Taken down in reverse: the settings table goes before the loader it points to, and the
    // modules are released before the base's own TearDown runs. The check on loader covers a SetUp
    // that stopped before making it.
    void TearDown() override {
        config.reset();
        if (loader) loader->ReleaseAllPlugins();
        PluginStoreTest::TearDown();
    }

    // plugins/<name>/ with the libraries (file name as installed, from the
    // build's library) and its PlugInConfig.xml naming them (libraryNames as
    // the file writes them, which may differ from what is copied).
    std::string Plugin(const std::string& name, const std::vector<std::pair<std::string, std::string>>& copies,
                       const std::vector<std::string>& libraryNames, const std::string& rootAttributes = "",
                       const std::string& pages = "") {
        // The path keeps its trailing "/", which the copies below rely on when they append the
        // file name. The same string is returned, so the log texts expected further down hold two
        // slashes where the loader adds its own.
        const std::string folder = Path("plugins/" + name + "/");
        fs::create_directories(folder);
        // The installed name is the one the loader looks for on this platform: the tests copy
        // libSecond.so and name Second.dll in the XML, and that pair loads.
        for (const auto& [installed, built] : copies)
            fs::copy_file(kLibraries + "/" + built, folder + installed, fs::copy_options::overwrite_existing);
        // The import of Other.dll under a different extension point is a decoy. The loader has to
        // take its libraries from vell.dlg.configDlg.config alone, or the library counts and the
        // lookup of Other.dll in the tests would come out differently.
        std::string xml = "<plugin id='" + name + "' name='" + name + "' version='1.0' " + rootAttributes +
                          "><extension point='hs.config'><import plugin='Other.dll'/></extension>"
                          "<extension point='vell.dlg.configDlg.config'>";
        for (const std::string& library : libraryNames) xml += "<import plugin='" + library + "'/>";
        xml += "</extension></plugin>";
        Put("plugins/" + name + "/PlugInConfig.xml", xml);
        // Pages are separated by "|", so "Shared|Only A" makes two. The file lies beside the
        // library copy, which lets two plug-ins use the same built library and still offer
        // different pages.
        if (!pages.empty()) Put("plugins/" + name + "/settings.ini", "pages=" + pages + "\n");
        return folder;
    }
    std::vector<std::string> Calls(const std::string& plugin) const {
        return Lines(Path("plugins/" + plugin + "/calls.txt"));
    }
    // Lines are matched by their beginning, so "HideDlg" counts the call for whichever page while
    // "HideDlg Shared" counts it for one. A line shorter than the prefix does not match.
    size_t CallCount(const std::string& plugin, const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& line : Calls(plugin)) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // The order of these three matters for destruction too: members go in reverse, so the table is
    // gone before the loader and the loader before the store.
    std::unique_ptr<CPluginStatusDao> store;
    std::unique_ptr<InitPluginsDao> loader;
    std::unique_ptr<InitConfigDao> config;
};

std::vector<std::string> Names(const std::vector<StdString>& pages) {
    std::vector<std::string> names;
    for (const StdString& page : pages) names.push_back(WideToUtf8(page));
    return names;
}

}  // namespace

// Hidden in the store and manager='true' together hold a plug-in back at start. Its record is
// still kept, with no libraries, so that the plug-in manager can find it by key and load it later
// with the force flag.
TEST_F(ConfigLibrariesTest, AHiddenManagedPluginLoadsNothingAtStartButDoesWhenAdded) {
    Put("userdata/pluginmanager.xml", "<root><shortcut id='managed' hide='true'/></root>");
    // SetUp has already made the store, so the file just written has to be read explicitly before
    // the loader asks which plug-ins are hidden.
    store->LoadFile();
    ASSERT_TRUE(store->IsPluginHidden("managed"));
    const std::string folder = Plugin("managed", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "manager='true'");
    Plugin("plain", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "manager='false'");
    loader->LoadAllPlugins();
    PluginModuleInfo info;
    ASSERT_TRUE(loader->GetPlugin(InitPluginsDao::KeyOf(folder), info));
    EXPECT_TRUE(info.libraries.empty());
    EXPECT_TRUE(Calls("managed").empty());
    // The plain one is loaded and initialised in order.
    EXPECT_EQ(Calls("plain"), (std::vector<std::string>{"InitResource " + Root(), "InitOutline"}));

    // Added through the plug-in manager: forced.
    loader->LoadSinglePlugin(folder, true);
    // LoadAllPlugins initialises what it loads, as the calls of "plain" show. After a single load
    // the two steps are made by hand, resources before outline, to reach the same two lines in the
    // same order.
    loader->InitPluginResource(InitPluginsDao::KeyOf(folder));
    loader->InitPluginOutline(InitPluginsDao::KeyOf(folder));
    // Fetched again because info was filled while the record still had no libraries.
    ASSERT_TRUE(loader->GetPlugin(InitPluginsDao::KeyOf(folder), info));
    ASSERT_EQ(info.libraries.size(), 1u);
    EXPECT_EQ(WideToUtf8(info.id), "managed");
    EXPECT_EQ(WideToUtf8(info.version), "1.0");
    EXPECT_EQ(Calls("managed"), (std::vector<std::string>{"InitResource " + Root(), "InitOutline"}));
}

// Four ways to fail: no file, XML that breaks off, a root without an id, and nesting that is too
// deep. Each is passed over without stopping the load of the others, and none leaves a record
// behind.
TEST_F(ConfigLibrariesTest, FoldersWithoutAUsableConfigurationGiveNoRecord) {
    fs::create_directories(Path("plugins/empty"));
    Put("plugins/broken/PlugInConfig.xml", "<plugin id='broken'");
    Put("plugins/noid/PlugInConfig.xml", "<plugin name='noid'/>");
    // Deeper than any bound: refused before it is parsed.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    Put("plugins/deep/PlugInConfig.xml", "<plugin id='deep'>" + deep);
    loader->LoadAllPlugins();
    EXPECT_TRUE(loader->GetPlugins().empty());
    EXPECT_EQ(log.Count("LoadSinglePlugin, config file:[" + Path("plugins/empty/PlugInConfig.xml") + "] isn't exist."),
              1u);
    EXPECT_EQ(log.Count("ReadPluginsConfigFile, config file:[" + Path("plugins/broken/PlugInConfig.xml") +
                        "] Load Failed."),
              1u);
    EXPECT_EQ(log.Count("ReadPluginsConfigFile, config file:[" + Path("plugins/deep/PlugInConfig.xml") +
                        "] Load Failed."),
              1u);
}

// A library that fails to load adds no entry to the record, so the second name of the XML ends up
// at index 0. The failure is logged and the plug-in goes on to be initialised.
TEST_F(ConfigLibrariesTest, AMissingFirstLibraryLeavesTheSecondLoadedAndInitialised) {
    const std::string folder =
        Plugin("two", {{"libSecond.so", kFull}}, {"Missing.dll", "Second.dll"}, "", "Second page");
    loader->LoadAllPlugins();
    PluginModuleInfo info;
    ASSERT_TRUE(loader->GetPlugin(InitPluginsDao::KeyOf(folder), info));
    ASSERT_EQ(info.libraries.size(), 1u);
    EXPECT_EQ(info.libraries[0].name, "Second.dll");
    EXPECT_TRUE(log.Contains("LoadLibrary:[" + folder + "/Missing.dll] failed, LastError is ["));
    // The program folder with its trailing "/".
    ASSERT_FALSE(Calls("two").empty());
    EXPECT_EQ(Calls("two")[0], "InitResource " + Root());
    EXPECT_EQ(Root().back(), '/');
    // Compared by address: the lookup by name must return the very module the record holds. The
    // next line shows that the name is matched with its case.
    EXPECT_EQ(loader->GetModuleByName("Second.dll"), info.libraries[0].module.get());
    EXPECT_EQ(loader->GetModuleByName("second.dll"), nullptr);
}

// Four names are tried: up through "..", an absolute path, the same climb with backslashes, and an
// empty one. The target is a real library that would load, so the empty list comes from refusing
// the names and not from a bad file.
TEST_F(ConfigLibrariesTest, LibraryNamesThatLeaveThePluginFolderLoadNothing) {
    // A library beside the plug-in folder, which the names below reach.
    fs::create_directories(Path("plugins/other"));
    fs::copy_file(kLibraries + "/" + kFull, Path("plugins/other/libX.so"));
    const std::string absolute = Path("plugins/other/libX.so");
    const std::string folder = Plugin("escape", {}, {"../other/libX.so", absolute, "..\\other\\libX.so", ""});
    loader->LoadSinglePlugin(folder, false);
    PluginModuleInfo info;
    // The plug-in itself is accepted; it is its libraries that are turned down, so a record exists
    // with an empty list.
    ASSERT_TRUE(loader->GetPlugin(InitPluginsDao::KeyOf(folder), info));
    EXPECT_TRUE(info.libraries.empty());
    EXPECT_EQ(log.Count("LoadLibrary:[" + folder + "/../other/libX.so] failed"), 1u);
    // The absolute name is appended to the folder as text, which is why the log shows both paths
    // in one.
    EXPECT_EQ(log.Count("LoadLibrary:[" + folder + "/" + absolute + "] failed"), 1u);
    // Had libX.so been loaded, this would call its InitResource and leave a calls.txt beside it.
    // Its absence is the proof that the library was not reached.
    loader->InitAllPluginResources();
    EXPECT_FALSE(fs::exists(Path("plugins/other/calls.txt")));
}

// Records are kept by the folder's normalised key, so three loads of two folders give two records.
// Both plug-ins use the name TestConfig.dll, which makes the lookup by name depend on key order.
TEST_F(ConfigLibrariesTest, LoadingAFolderTwiceKeepsOneRecordAndReleaseAllLeavesNoModule) {
    const std::string folder = Plugin("twice", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"});
    Plugin("later", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"});
    loader->LoadSinglePlugin(folder, false);
    // The same folder written another way is the same key.
    loader->LoadSinglePlugin(Path("plugins//twice/"), false);
    loader->LoadSinglePlugin(Path("plugins/later/"), false);
    EXPECT_EQ(loader->GetPlugins().size(), 2u);
    PluginModuleInfo later;
    ASSERT_TRUE(loader->GetPlugin(InitPluginsDao::KeyOf(Path("plugins/later/")), later));
    // The last plug-in in key order wins ("twice" after "later").
    PluginModuleInfo twice;
    ASSERT_TRUE(loader->GetPlugin(InitPluginsDao::KeyOf(folder), twice));
    EXPECT_EQ(loader->GetModuleByName("TestConfig.dll"), twice.libraries[0].module.get());

    loader->ReleaseAllPlugins();
    // Releasing everything empties the records of their modules but keeps the records, unlike
    // ReleaseSinglePlugin, which removes the record as well.
    EXPECT_EQ(loader->GetPlugins().size(), 2u);
    EXPECT_EQ(loader->GetModuleByName("TestConfig.dll"), nullptr);
    EXPECT_EQ(loader->GetModuleByName("Other.dll"), nullptr);
    // Nothing is called on release.
    EXPECT_EQ(CallCount("twice", "OnDlgDestroy"), 0u);
}

// The library is told through OnDlgDestroy before its record goes. A second release of the same
// key finds nothing, writes one log line and makes no call.
TEST_F(ConfigLibrariesTest, ReleasingOnePluginCallsOnDlgDestroyAndForgetsIt) {
    const std::string folder = Plugin("gone", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"});
    loader->LoadSinglePlugin(folder, false);
    const std::string plugin = InitPluginsDao::KeyOf(folder);
    loader->ReleaseSinglePlugin(plugin);
    EXPECT_EQ(CallCount("gone", "OnDlgDestroy"), 1u);
    EXPECT_TRUE(loader->GetPlugins().empty());
    loader->ReleaseSinglePlugin(plugin);
    EXPECT_EQ(log.Count("ReleaseSinglePlugin, The Plugins:[" + plugin + "] isn't find."), 1u);
}

// An entry the library does not export costs a log line and nothing more: its pages are registered
// all the same.
TEST_F(ConfigLibrariesTest, TheSettingsLibraryLikeOneLogsItsMissingEntriesAndStillShowsItsPages) {
    Plugin("lite", {{"libTestConfigLite.so", kLite}}, {"TestConfigLite.dll"}, "", "Maintenance");
    loader->LoadAllPlugins();
    config->LoadAll();
    EXPECT_EQ(log.Count("GetProcAddress [LoadConfig] failed, LastError is ["), 1u);
    // The missing entry is looked up again on a second LoadAll, hence a second line. The page list
    // still names the page once.
    config->LoadAll();
    EXPECT_EQ(log.Count("GetProcAddress [LoadConfig] failed, LastError is ["), 2u);
    EXPECT_EQ(Names(config->GetPageNames()), (std::vector<std::string>{"Maintenance"}));
    config->InitServerIpAndPort(u"Maintenance", "localhost", 8123);
    // The exported name looked up in the library differs from the method's own name, and it is
    // matched letter for letter, spelling included.
    EXPECT_EQ(log.Count("GetProcAddress [TransmitServerIPandPortoMaintenace] failed, LastError is ["), 1u);
    // A page of no library: nothing, not even a line.
    config->InitServerIpAndPort(u"Nobody's", "localhost", 8123);
    EXPECT_EQ(log.Count("GetProcAddress [TransmitServerIPandPortoMaintenace]"), 1u);
}

TEST_F(ConfigLibrariesTest, AFullLibraryGetsItsOwnModuleAndTheServerAddress) {
    Plugin("full", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "", "Maintenance");
    loader->LoadAllPlugins();
    config->LoadAll();
    EXPECT_EQ(CallCount("full", "LoadConfig module"), 1u);
    config->InitServerIpAndPort(u"Maintenance", "localhost", 8123);
    EXPECT_EQ(CallCount("full", "InitServerIpAndPort localhost 8123"), 1u);
}

// Two libraries offer "Shared". The first in key order, a, receives the calls for it, and the
// names come back sorted with the shared one listed once.
TEST_F(ConfigLibrariesTest, AShownPageNameBelongsToTheFirstLibraryAndGoesWithEither) {
    Plugin("a", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "", "Shared|Only A");
    Plugin("b", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "", "Shared|Only B");
    loader->LoadAllPlugins();
    config->LoadAll();
    EXPECT_EQ(Names(config->GetPageNames()), (std::vector<std::string>{"Only A", "Only B", "Shared"}));
    config->SaveConfig(u"Shared");
    EXPECT_EQ(CallCount("a", "SaveConfig"), 1u);
    EXPECT_EQ(CallCount("b", "SaveConfig"), 0u);
    config->HideDlg(u"Shared");
    EXPECT_EQ(CallCount("a", "HideDlg Shared"), 1u);
    EXPECT_EQ(CallCount("b", "HideDlg"), 0u);

    // Unregistering b takes "Shared" away though a owns it.
    config->UnloadPlugin(InitPluginsDao::KeyOf(Path("plugins/b/")));
    // b's two names are removed by text, "Only B" and "Shared", without a look at who owns them,
    // so of a's two pages one is left.
    EXPECT_EQ(Names(config->GetPageNames()), (std::vector<std::string>{"Only A"}));
    config->UnloadPlugin(InitPluginsDao::KeyOf(Path("plugins/a/")));
    EXPECT_TRUE(config->GetPageNames().empty());
    // A key of no plug-in does nothing.
    config->LoadPlugin(InitPluginsDao::KeyOf(Path("plugins/none/")));
    EXPECT_TRUE(config->GetPageNames().empty());
}

// A refresh is not sent to the page's owner alone: three pages times two libraries make six calls,
// three in each file. That b hears of "One", a page of a, shows it.
TEST_F(ConfigLibrariesTest, RefreshingEachOfThreePagesReachesEveryLibrary) {
    Plugin("a", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "", "One|Two");
    Plugin("b", {{"libTestConfigLite.so", kLite}}, {"TestConfigLite.dll"}, "", "Three");
    loader->LoadAllPlugins();
    config->LoadAll();
    const std::vector<StdString> pages = config->GetPageNames();
    ASSERT_EQ(pages.size(), 3u);
    for (const StdString& page : pages) config->RefreshData(page);
    EXPECT_EQ(CallCount("a", "RefreshData"), 3u);
    EXPECT_EQ(CallCount("b", "RefreshData"), 3u);
    EXPECT_EQ(CallCount("b", "RefreshData One"), 1u);
}

TEST_F(ConfigLibrariesTest, TheRestartQuestionFollowsALibraryThatAsksAndComesBackAfterCancel) {
    Plugin("r", {{"libTestConfig.so", kFull}}, {"TestConfig.dll"}, "", "Restarting");
    // Replaces the file that Plugin wrote, adding restart=1. It has to be in place before the
    // library is loaded and asked to save.
    Put("plugins/r/settings.ini", "pages=Restarting\nrestart=1\n");
    loader->LoadAllPlugins();
    config->LoadAll();
    RecordingWindow main(u"ConfigLibrariesTestMain", u"");
    // The restart message is posted to the main window, so a window that records its messages
    // stands in for it.
    global->SetMainWindow(main.Handle());
    std::vector<std::string> asked;
    int answer = plat::kIdCancel;
    // Captures by reference, so changing answer below changes what the next question returns, and
    // asked counts the questions put.
    auto box = [&](const StdString& text, const StdString& caption, unsigned int style) {
        asked.push_back(WideToUtf8(caption) + "|" + WideToUtf8(text) + "|" + std::to_string(style));
        return answer;
    };
    // As long as no library has asked for a restart, the result is false and the box is not shown
    // at all.
    EXPECT_FALSE(config->AskRestart(box));
    EXPECT_TRUE(asked.empty());
    config->SaveConfig(u"Restarting");
    EXPECT_TRUE(config->IsNeedRestart());
    // Cancel gives false but leaves the request standing, which is why the later call asks a
    // second time instead of passing silently.
    EXPECT_FALSE(config->AskRestart(box));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], TextOf(u"tray.hint") + "|" + TextOf(u"tray.main.hint.save") + "|" +
                            std::to_string(plat::kMbOkCancel | plat::kMbIconInformation));
    answer = plat::kIdOk;
    EXPECT_TRUE(config->AskRestart(box));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(main.WaitFor("post " + std::to_string(WM_VELL_RESTART)));
}

// The shell finds the settings library's page (message 4032) and hands it
// the earlier folders by the text of its own key: in every language that
// text must be the name the library gives its page.
TEST(ConfigLibraryTexts, EachLanguageNamesTheSettingsLibrarysPageAsTheLibraryDoes) {
    const std::string install = std::string(KELDO_SOURCE_DIR) + "/install/";
    const PropertiesMap library = LoadProperties(install + "plugins/keldohsdll/keldohsdll.properties");
    const auto name = library.find(u"keldohsdll.statictext.keldohsproducttype");
    ASSERT_NE(name, library.end());
    // Both bundles are held against the same single name, so the two languages must carry an
    // identical text for this key, translated or not.
    for (const char* bundle : {"tray_zh_cn.properties", "tray_en_us.properties"}) {
        const PropertiesMap texts = LoadProperties(install + bundle);
        const auto key = texts.find(u"DlgSetting.statictext.document.supervise");
        ASSERT_NE(key, texts.end()) << bundle;
        EXPECT_EQ(WideToUtf8(key->second), WideToUtf8(name->second)) << bundle;
    }
}
