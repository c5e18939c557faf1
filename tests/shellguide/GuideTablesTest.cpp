// The first-run guide without a display: its command line (the launch
// token, the shell's window and the language between the last two blanks,
// the program folder of the quoted path), its texts and log, and its
// plug-in pages (declarations found in any letter case and at any depth,
// ordered by priority, the managed ones the plug-in manager hides, empty
// and malformed pages, library paths that would leave their folder) over
// program folders of the test's own and the guide plug-in doubles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tinyxml.h>

#include "KeldoGuide/src/KeldoGuide.h"
#include "KeldoGuide/src/dao/PluginDao.h"
#include "KeldoGuide/src/utils/GlobalResource.h"
#include "platform/Module.h"
#include "support/TempDir.h"
#include "ui/UIControl.h"
#include "ui/UIControlFactory.h"
#include "ui/UIManager.h"
#include "ui/UIMarkup.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The program's log of the folder (GuideGlobalResource::Init points the
// process's log there); the test's log goes nowhere again afterwards.
struct FolderLog {
    ~FolderLog() { Log::Init("", "", ""); }
};

}  // namespace

// --- the command line ---------------------------------------------------

TEST(GuideCommandLine, IsThePathInQuotesAndEachArgumentAfterOneBlank) {
    EXPECT_EQ(GuideGlobalResource::BuildCommandLine({"/opt/k/KeldoGuide", "TOKEN", "zh_cn", "42"}),
              StdString(u"\"/opt/k/KeldoGuide\" TOKEN zh_cn 42"));
    // An empty argument leaves two blanks in a row, as the shell's text does.
    EXPECT_EQ(GuideGlobalResource::BuildCommandLine({"/k/KeldoGuide", "TOKEN", "", "7"}),
              StdString(u"\"/k/KeldoGuide\" TOKEN  7"));
    EXPECT_EQ(GuideGlobalResource::BuildCommandLine({"/k/KeldoGuide"}), StdString(u"\"/k/KeldoGuide\""));
}

TEST(GuideCommandLine, NeedsTheInstallationsTokenAnywhereInTheLine) {
    TempDir folder;
    Write(folder / "launch_token", "ABC_TOKEN_OF_THE_TESTS\n");
    TempDir empty;
    Write(empty / "launch_token", "\n");
    struct Case {
        const char16_t* line;
        bool withToken;
    } const cases[] = {
        {u"\"/k/KeldoGuide\" ABC_TOKEN_OF_THE_TESTS en_us 7", true},
        // Only inside the quoted path is enough.
        {u"\"/ABC_TOKEN_OF_THE_TESTS/KeldoGuide\" en_us 7", true},
        {u"\"/k/KeldoGuide\" abc_token_of_the_tests en_us 7", false},
        {u"\"/k/KeldoGuide\" en_us 7", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKeldoGuideApp::HasLaunchToken(StdString(c.line), folder.Slash()), c.withToken)
            << WideToUtf8(StdString(c.line));
        // No token file, or an empty token: nothing passes.
        EXPECT_FALSE(CKeldoGuideApp::HasLaunchToken(StdString(c.line), folder.Slash() + "missing/"));
        EXPECT_FALSE(CKeldoGuideApp::HasLaunchToken(StdString(c.line), empty.Slash()));
    }
}

TEST(GuideCommandLine, GivesTheWindowTheLanguageAndTheProgramFolder) {
    TempDir folder;
    FolderLog restore;
    const std::string dir = folder.Slash();
    struct Case {
        std::u16string line;
        plat::WindowHandle window;
        const char* language;
        std::string programDir;
    } const cases[] = {
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T zh_cn 4711", 4711, "zh_cn", dir},
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T ZH_CN 4711", 4711, "en_us", dir},
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T en 4711", 4711, "en_us", dir},
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T  4711", 4711, "en_us", dir},
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T fr_fr 4711", 4711, "en_us", dir},
        // Blanks around the language are trimmed, a sign and leading blanks
        // before the number read.
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T \tzh_cn\t +12", 12, "zh_cn", dir},
        // A trailing text that is no number, a negative one.
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T zh_cn abc", 0, "zh_cn", dir},
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T zh_cn 12abc", 12, "zh_cn", dir},
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" T zh_cn -5", 0, "zh_cn", dir},
        // Only the quoted path: no blanks, window 0 and the language kept.
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\"", 0, "zh_cn", dir},
        // One blank: the window only.
        {u"\"" + SysToWide(dir).Str() + u"KeldoGuide\" 99", 99, "zh_cn", dir},
        // Backslashes of a Windows path become slashes.
        {u"\"C:\\Keldo\\KeldoGuide.exe\" T en_us 3", 3, "en_us", "C:/Keldo/"},
        // An unquoted path leaves the folder empty.
        {u"KeldoGuide T en_us 3", 3, "en_us", ""},
    };
    for (const Case& c : cases) {
        GuideGlobalResource global;
        global.Init(StdString(c.line));
        const std::string line = WideToUtf8(StdString(c.line));
        EXPECT_EQ(global.GetVellWindow(), c.window) << line;
        EXPECT_EQ(global.GetLanguage(), c.language) << line;
        EXPECT_EQ(global.GetProgramDir(), c.programDir) << line;
        EXPECT_EQ(global.GetExtraText(), "") << line;
        EXPECT_EQ(global.GetExtraNumber(), 0) << line;
    }
}

TEST(GuideTexts, ComeFromTheLanguagesFileMergedWithTheSharedOne) {
    TempDir folder;
    FolderLog restore;
    const std::string dir = folder.Slash();
    Write(dir + "tray_zh_cn.properties", "guide.main.next.value=下一步\nonly.zh=zh\nshared=zh\n");
    Write(dir + "tray_en_us.properties", "guide.main.next.value=Next\nonly.en=en\nshared=en\n");
    Write(dir + "appearance/publicinterface.properties", "guid.dlg.classname=GUIDE_CLASS\nshared=public\n");
    struct Case {
        const char* language;
        const char* file;
        const char16_t* next;
        const char16_t* own;
    } const cases[] = {{"zh_cn", "tray_zh_cn.properties", u"下一步", u"only.zh"},
                       {"en_us", "tray_en_us.properties", u"Next", u"only.en"}};
    for (const Case& c : cases) {
        GuideGlobalResource global;
        global.Init(SysToWide("\"" + dir + "KeldoGuide\" T " + c.language + " 1"));
        EXPECT_EQ(global.GetResourceFile(), dir + c.file);
        EXPECT_EQ(global.GetText(u"guide.main.next.value"), StdString(c.next));
        EXPECT_FALSE(global.GetText(c.own).IsEmpty()) << c.language;
        // The shared file's value replaces the language's.
        EXPECT_EQ(global.GetText(u"shared"), StdString(u"public"));
        EXPECT_EQ(global.GetText(u"guid.dlg.classname"), StdString(u"GUIDE_CLASS"));
        EXPECT_EQ(global.GetText(u"no.such.key"), StdString());
    }
    // The log is the folder's, module "Guide".
    const std::vector<std::string> none = CrLfLines(ReadAll(dir + "log/system.log"));
    EXPECT_TRUE(none.empty()) << ReadAll(dir + "log/system.log");
}

TEST(GuideTexts, AMissingLanguagesFileIsLoggedAndTheSharedTextsStay) {
    TempDir folder;
    FolderLog restore;
    const std::string dir = folder.Slash();
    Write(dir + "appearance/publicinterface.properties", "guid.dlg.classname=GUIDE_CLASS\n");
    GuideGlobalResource global;
    global.Init(SysToWide("\"" + dir + "KeldoGuide\" T en_us 1"));
    EXPECT_EQ(global.GetText(u"guid.dlg.classname"), StdString(u"GUIDE_CLASS"));
    EXPECT_EQ(global.GetText(u"guide.main.next.value"), StdString());
    const std::string log = ReadAll(dir + "log/system.log");
    EXPECT_NE(log.find(" [Error] [src/utils/GlobalResource.cpp] ["), std::string::npos) << log;
    EXPECT_NE(log.find("] [Guide] {"), std::string::npos) << log;
    EXPECT_NE(log.find("} GetResourceFile, resource file:[" + dir + "tray_en_us.properties] is not exist.\r\n"),
              std::string::npos)
        << log;
}

// --- the plug-in pages --------------------------------------------------

namespace {

const std::string kModules = KELDO_GUIDE_PLUGIN_DIR;

// A content element with the guide's three steps, in a tree without a
// window.
class Content {
public:
    Content() {
        TiXmlElement element("root");
        EXPECT_TRUE(UIMarkup::ParseElement(
            "<div class=\"content\"><div class=\"firststep\"/><div class=\"secondstep\"/><div class=\"thirdstep\"/></div>",
            &element));
        root = UIControlFactory::BuildRoot(&element, &manager);
    }
    ~Content() { delete root; }
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    // Each child: its class, or for a plug-in page the folder its title names.
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        for (UIControl* c : root->GetChildren())
            pages.push_back(c->GetClass() == "pluginpage" ? WideToUtf8(c->GetTitle()) : c->GetClass());
        return pages;
    }

    UIManager manager;
    UIControl* root = nullptr;
};

class GuidePlugins : public ::testing::Test {
protected:
    void SetUp() override { Log::Init(folder.Slash() + "log/", "Guide", "system.log"); }
    void TearDown() override { Log::Init("", "", ""); }

    PluginDao::Arguments Arguments() const {
        PluginDao::Arguments a;
        a.programDir = folder.Slash();
        a.language = "en_us";
        a.vellWindow = 4711;
        return a;
    }
    std::string Plugins() const { return folder.Slash() + "plugins/"; }
    // A plug-in folder with a configuration and, when a kind is given, the
    // double of that kind ("page", "empty", "broken") as its library.
    void AddPlugin(const std::string& sub, const std::string& config, const std::string& kind = "page",
                   const std::string& file = "PlugInConfig.xml", const std::string& library = "GuidePage.dll") {
        Write(Plugins() + sub + "/" + file, config);
        if (kind.empty()) return;
        fs::copy_file(kModules + "/libguide" + kind + ".so",
                      Plugins() + sub + "/" + plat::Module::FileNameOf(library));
    }
    static std::string Config(const std::string& guide, const std::string& root = "id=\"p\"") {
        return "<plugin " + root + "><extension point=\"guide.dlg.configDlg\">" + guide + "</extension></plugin>";
    }
    static std::string Guide(const std::string& priority, const std::string& library = "GuidePage.dll") {
        return "<guide plugin=\"" + library + "\" priority=\"" + priority + "\" name=\"n\"/>";
    }
    std::string LogText() const { return ReadAll(folder.Slash() + "log/system.log"); }

    TempDir folder;
};

}  // namespace

TEST_F(GuidePlugins, ComeRightAfterTheSecondStepInPriorityOrderWithTheirArguments) {
    AddPlugin("prio3", Config(Guide("3")));
    AddPlugin("prio1", Config(Guide("1")));
    AddPlugin("prio2", Config(Guide("2")));
    // Two of priority 5: the first found keeps it.
    AddPlugin("second5", Config(Guide("5")));
    AddPlugin("first5", Config(Guide("5")));
    Content content;
    PluginDao dao(Arguments());
    dao.AddGuidePluginPages(content.root, 2);
    EXPECT_EQ(content.Pages(), (std::vector<std::string>{"firststep", "secondstep", "prio1", "prio2", "prio3",
                                                         "first5", "thirdstep"}));
    EXPECT_FALSE(dao.HasHiddenPlugin());
    ASSERT_EQ(dao.GetPlugins().count(5), 1u);
    EXPECT_EQ(dao.GetPlugins().at(5).folder, Plugins() + "first5/");
    EXPECT_EQ(dao.GetPlugins().at(5).plugin, "GuidePage.dll");
    // What each library was given.
    UIControl* page = content.root->GetChildren()[2];
    EXPECT_EQ(page->GetAttribute("plugindir"), folder.Slash());
    EXPECT_EQ(page->GetAttribute("language"), "en_us");
    EXPECT_EQ(page->GetAttribute("window"), "4711");
    EXPECT_EQ(page->GetAttribute("extratext"), "");
    EXPECT_EQ(page->GetAttribute("extranumber"), "0");
}

TEST_F(GuidePlugins, DeclarationsNeedTheirAttributesAndReadThePriorityAsAtoiDoes) {
    struct Case {
        std::string config;
        bool registered;
        int priority;
    } const cases[] = {
        {Config(Guide("7")), true, 7},
        {Config(Guide("x")), true, 0},
        {Config(Guide("12abc")), true, 12},
        {Config("<guide plugin=\"GuidePage.dll\" name=\"n\"/>"), false, 0},
        {Config("<guide plugin=\"GuidePage.dll\" priority=\"1\"/>"), false, 0},
        {Config("<guide priority=\"1\" name=\"n\"/>"), false, 0},
        // The first complete one of an extension counts.
        {Config("<guide plugin=\"GuidePage.dll\" name=\"n\"/>" + Guide("4") + Guide("6")), true, 4},
        // Another extension point, a root without id.
        {"<plugin id=\"p\"><extension point=\"hs.config\">" + Guide("1") + "</extension></plugin>", false, 0},
        {Config(Guide("1"), "name=\"p\""), false, 0},
        {"not xml at all", false, 0},
    };
    for (const Case& c : cases) {
        TempDir own;
        Write(own.Slash() + "plugins/p/PlugInConfig.xml", c.config);
        PluginDao::Arguments a = Arguments();
        a.programDir = own.Slash();
        PluginDao dao(a);
        dao.LoadGuidePlugins();
        ASSERT_EQ(dao.GetPlugins().size(), c.registered ? 1u : 0u) << c.config;
        if (c.registered) {
            EXPECT_EQ(dao.GetPlugins().begin()->first, c.priority) << c.config;
        }
    }
}

TEST_F(GuidePlugins, AManagedPluginCountsOnlyWhenItsShortcutIsShown) {
    struct Case {
        const char* manager;  // pluginmanager.xml, or null for none
        bool registered;
    } const cases[] = {
        {"<pluginmanager><shortcut id=\"p\" hide=\"false\"/></pluginmanager>", true},
        {"<pluginmanager><shortcut id=\"p\" hide=\"true\"/></pluginmanager>", false},
        {"<pluginmanager><shortcut id=\"p\" hide=\"FALSE\"/></pluginmanager>", false},
        {"<pluginmanager><shortcut id=\"other\" hide=\"false\"/></pluginmanager>", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        TempDir own;
        Write(own.Slash() + "plugins/p/PlugInConfig.xml", Config(Guide("1"), "id=\"p\" manager=\"true\""));
        if (c.manager) Write(own.Slash() + "userdata/pluginmanager.xml", c.manager);
        PluginDao::Arguments a = Arguments();
        a.programDir = own.Slash();
        PluginDao dao(a);
        dao.LoadGuidePlugins();
        EXPECT_EQ(dao.GetPlugins().size(), c.registered ? 1u : 0u) << (c.manager ? c.manager : "none");
        EXPECT_EQ(dao.HasHiddenPlugin(), !c.registered) << (c.manager ? c.manager : "none");
    }
    // "manager" other than "true" is not managed.
    TempDir own;
    Write(own.Slash() + "plugins/p/PlugInConfig.xml", Config(Guide("1"), "id=\"p\" manager=\"TRUE\""));
    PluginDao::Arguments a = Arguments();
    a.programDir = own.Slash();
    PluginDao dao(a);
    dao.LoadGuidePlugins();
    EXPECT_EQ(dao.GetPlugins().size(), 1u);
    EXPECT_FALSE(dao.HasHiddenPlugin());
}

TEST_F(GuidePlugins, ConfigurationsAreFoundInAnyLetterCaseAndAtAnyDepth) {
    Write(Plugins() + "a/PLUGINCONFIG.XML", Config(Guide("1")));
    Write(Plugins() + "b/deeper/still/plugInConfig.xml", Config(Guide("2")));
    Write(Plugins() + "c/PlugInConfig.xml.bak", Config(Guide("3")));
    Write(Plugins() + "c/other.xml", Config(Guide("4")));
    Write(Plugins() + "PlugInConfig.xml", Config(Guide("5")));
    // A linked folder is not followed.
    fs::create_directories(Plugins() + "d");
    fs::create_directory_symlink(Plugins() + "b", Plugins() + "d/loop");
    const std::vector<std::string> found = PluginDao::FindConfigFiles(Plugins());
    EXPECT_EQ(found, (std::vector<std::string>{Plugins() + "PlugInConfig.xml", Plugins() + "a/PLUGINCONFIG.XML",
                                               Plugins() + "b/deeper/still/plugInConfig.xml"}));
    EXPECT_TRUE(PluginDao::FindConfigFiles(folder.Slash() + "none").empty());
}

TEST_F(GuidePlugins, AnEmptyOrMalformedPageLeavesItsPlaceToTheNext) {
    AddPlugin("empty", Config(Guide("1")), "empty");
    AddPlugin("broken", Config(Guide("2")), "broken");
    AddPlugin("page", Config(Guide("3")));
    Content content;
    PluginDao dao(Arguments());
    dao.AddGuidePluginPages(content.root, 2);
    EXPECT_EQ(content.Pages(), (std::vector<std::string>{"firststep", "secondstep", "page", "thirdstep"}));
    const std::string log = LogText();
    EXPECT_NE(log.find("} Add Maintenace plugin Dlg error when parse the xml memory string: "
                       "<div class=\"broken\"><span></div>\r\n"),
              std::string::npos)
        << log;
    // Without a container or with a negative position nothing is asked.
    PluginDao none(Arguments());
    none.AddGuidePluginPages(nullptr, 2);
    none.AddGuidePluginPages(content.root, -1);
    EXPECT_EQ(content.Pages().size(), 4u);
    // A page text of its own: nothing for an empty one or a position below -1.
    EXPECT_FALSE(PluginDao::AddPluginPage(content.root, 0, StdString()));
    EXPECT_FALSE(PluginDao::AddPluginPage(content.root, -2, u"<div class=\"x\"/>"));
    EXPECT_TRUE(PluginDao::AddPluginPage(content.root, -1, u"<div class=\"last\"/>"));
    EXPECT_EQ(content.Pages().back(), "last");
}

TEST_F(GuidePlugins, LibrariesOutsideTheirFolderOrMissingAreNotLoaded) {
    TempDir outside;
    fs::copy_file(kModules + "/libguidepage.so", outside / "libGuidePage.so");
    AddPlugin("up", Config(Guide("1", "../out/GuidePage.dll")), "");
    fs::create_directories(Plugins() + "out");
    fs::copy_file(kModules + "/libguidepage.so", Plugins() + "out/libGuidePage.so");
    AddPlugin("absolute", Config(Guide("2", outside / "GuidePage.dll")), "");
    AddPlugin("link", Config(Guide("3", "Linked.dll")), "");
    fs::create_symlink(outside / "libGuidePage.so", Plugins() + "link/libLinked.so");
    AddPlugin("missing", Config(Guide("4", "Missing.dll")), "");
    // A sub-folder of its own folder is fine.
    AddPlugin("inner", Config(Guide("5", "lib/GuidePage.dll")), "");
    fs::create_directories(Plugins() + "inner/lib");
    fs::copy_file(kModules + "/libguidepage.so", Plugins() + "inner/lib/libGuidePage.so");
    Content content;
    PluginDao dao(Arguments());
    dao.AddGuidePluginPages(content.root, 2);
    EXPECT_EQ(content.Pages(), (std::vector<std::string>{"firststep", "secondstep", "lib", "thirdstep"}));
    const std::string log = LogText();
    for (const std::string& path : {Plugins() + "up/../out/libGuidePage.so", Plugins() + "link/libLinked.so",
                                    Plugins() + "absolute/" + outside.Slash() + "libGuidePage.so"}) {
        EXPECT_NE(log.find("} Could not load plugin for Keldo Setting Guide, plugin " + path +
                           " leads outside its folder.\r\n"),
                  std::string::npos)
            << path << "\n"
            << log;
    }
    EXPECT_NE(log.find("} Could not load plugin for Keldo Setting Guide, plugin " + Plugins() +
                       "missing/libMissing.so is not exist.\r\n"),
              std::string::npos)
        << log;
}
