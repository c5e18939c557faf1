// The shell's launchers in a private home and private XDG folders: the
// repair of the menu entries (and of a desktop launcher only where there
// is one), Desktop Entry files that desktop-file-validate accepts and
// that start exactly the program whatever its folder's name holds, the
// rename of the old desktop launcher, the desktop launcher's switch with
// its registry mark and the Quick Launch switch with quicklunch.xml.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "platform/DesktopEntry.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "support/DesktopFileChecks.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {

namespace fs = std::filesystem;

const char* const kMark = "Software\\Keldo\\KeldoVell\\Shortcut";

// The value of a key of the file's main group, undone of its escapes
// ("" when absent); the keys in order.
std::vector<std::string> Keys(const std::string& text) {
    std::vector<std::string> keys;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
    return keys;
}

// A key's value as desktops read it (its escapes undone).
std::string Value(const std::string& text, const std::string& key) {
    plat::DesktopEntry entry;
    return entry.Parse(text) ? entry.Get(key) : std::string();
}

// The command the entry runs.
std::vector<std::string> Command(const std::string& text) {
    plat::DesktopEntry entry;
    std::vector<std::string> argv;
    if (!entry.Parse(text) || !entry.GetExecArgv(&argv)) return {};
    return argv;
}

class ShellShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(desktop);
        fs::create_directories(config.Slash());
        // The user's desktop folder, as the desktop's settings name it.
        WriteAll(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
        fs::create_directories(system.Slash() + "applications");
    }
    std::string MenuEntry() const { return data.Slash() + "applications/Keldo Vell.desktop"; }
    std::string SystemEntry() const { return system.Slash() + "applications/Keldo Vell.desktop"; }
    std::string DesktopEntry() const { return desktop + "/Keldo Vell.desktop"; }
    std::string QuickLaunch() const { return data.Slash() + "Microsoft/Internet Explorer/Quick Launch/"; }
    std::string QuickState() const { return data.Slash() + "Tavrel/keldovell/userdata/quicklunch.xml"; }
    static bool Exists(const std::string& path) { return fs::exists(path); }
    static bool Executable(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) == 0111;
    }

    TempDir home;
    TempDir data;
    TempDir config;
    TempDir system;
    const std::string desktop = home.Slash() + "Desktop";
    ScopedEnv homeEnv{"HOME", home.Path().c_str()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", data.Path().c_str()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", config.Path().c_str()};
    ScopedEnv systemEnv{"XDG_DATA_DIRS", (system.Path() + ":/usr/share").c_str()};
};

}  // namespace

TEST_F(ShellShortcutsTest, TheRepairWritesTheMenuEntriesAndTheDesktopsOnlyWhereThereIsOne) {
    RepairShortcuts(false);
    ASSERT_TRUE(Exists(MenuEntry()));
    EXPECT_TRUE(Exists(SystemEntry()));
    EXPECT_FALSE(Exists(DesktopEntry()));
    EXPECT_FALSE(Exists(QuickLaunch()));
    EXPECT_TRUE(Executable(MenuEntry()));
    const std::string entry = ReadAll(MenuEntry());
    const std::string program = GlobalFun::GetInstance()->GetExeDir() + "KeldoVell";
    EXPECT_EQ(Command(entry), std::vector<std::string>{program}) << entry;
    EXPECT_EQ(Value(entry, "Name"), "Keldo Vell");
    EXPECT_EQ(Value(entry, "Path"), GlobalFun::GetInstance()->GetExeDir());
    // No icon file, no description, no hot key: no fields for them.
    EXPECT_EQ(Keys(entry), (std::vector<std::string>{"Type", "Name", "Exec", "Path", "Terminal"}));
    EXPECT_EQ(ValidateDesktopFile(MenuEntry()), "");

    // A desktop launcher of the user's (an old one) is brought up to date.
    WriteAll(DesktopEntry(), "[Desktop Entry]\nType=Application\nName=Keldo Vell\nExec=/old/place/KeldoVell\n");
    RepairShortcuts(false);
    EXPECT_EQ(ReadAll(DesktopEntry()), entry);
    EXPECT_TRUE(Executable(DesktopEntry()));
    EXPECT_EQ(ValidateDesktopFile(DesktopEntry()), "");
}

TEST_F(ShellShortcutsTest, AMenuFolderThatCannotBeWrittenIsLeftOut) {
    // The system's folder is only read by this user (for the superuser,
    // a file where the folder would be).
    fs::remove_all(system.Slash() + "applications");
    WriteAll(system.Slash() + "applications", "not a folder");
    // The user's own menu folder is made when it is missing.
    RepairShortcuts(false);
    EXPECT_TRUE(Exists(MenuEntry()));
    EXPECT_EQ(ReadAll(system.Slash() + "applications"), "not a folder");
}

TEST_F(ShellShortcutsTest, EveryValueIsEscapedForItsFieldWhateverTheFolderHolds) {
    const struct {
        const char* folder;  // the program folder's last name
    } cases[] = {
        {"Keldo Vell"}, {"a \"quoted\" 'one'"}, {"100% sure %f %u"}, {"back\\slash $HOME `id`"},
        {"two\nlines\n[Evil group]\nNoDisplay true"}, {"tab\tand ;&|<>*?#~()"}, {" leading blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = home.Slash() + "opt/" + c.folder + "/";
        ShellLinkInfo info;
        info.m_strName = u"Keldo Vell";
        info.m_strTarget = SysToWide(folder + "KeldoVell");
        info.m_strWorkDir = SysToWide(folder);
        info.m_strDescription = SysToWide(folder + "KeldoVell");
        const std::string path = data.Slash() + "entry.desktop";
        ASSERT_TRUE(WriteShellLink(info, path));
        const std::string text = ReadAll(path);
        EXPECT_EQ(ValidateDesktopFile(path), "") << text;
        // One line per key: nothing of the name made a key of its own.
        EXPECT_EQ(Keys(text), (std::vector<std::string>{"Type", "Name", "Exec", "Path", "Comment", "Terminal"}))
            << text;
        // The command runs exactly the program, as a desktop reads it.
        EXPECT_EQ(Command(text), std::vector<std::string>{folder + "KeldoVell"}) << text;
        EXPECT_EQ(Value(text, "Path"), folder);
    }
    // An Exec program may not hold "=": no launcher rather than a wrong one.
    ShellLinkInfo info;
    info.m_strTarget = SysToWide(home.Slash() + "a=b/KeldoVell");
    EXPECT_FALSE(WriteShellLink(info, data.Slash() + "refused.desktop"));
    EXPECT_FALSE(Exists(data.Slash() + "refused.desktop"));
    EXPECT_FALSE(WriteShellLink(ShellLinkInfo(), std::string()));
}

TEST_F(ShellShortcutsTest, TheOldDesktopLauncherIsRenamedOrGoesWhenTheNewOneIsThere) {
    const std::string old = desktop + "/KeldoVell.exe.desktop";
    WriteAll(old, "old");
    RenameOldDesktopLink();
    EXPECT_FALSE(Exists(old));
    EXPECT_EQ(ReadAll(DesktopEntry()), "old");
    // Both there: the old one goes, the new one stays as it is.
    WriteAll(old, "older");
    WriteAll(DesktopEntry(), "new");
    RenameOldDesktopLink();
    EXPECT_FALSE(Exists(old));
    EXPECT_EQ(ReadAll(DesktopEntry()), "new");
    // Neither: nothing appears.
    fs::remove(DesktopEntry());
    RenameOldDesktopLink();
    EXPECT_FALSE(Exists(DesktopEntry()));
}

TEST_F(ShellShortcutsTest, TheDesktopSwitchWritesAndRemovesTheLauncherWithItsMark) {
    plat::RegistryStore store(config.Slash() + "keldo/registry");
    WriteAll(desktop + "/KeldoVell.exe.desktop", "old");
    SwitchDesktopShortcut(true, store);
    EXPECT_FALSE(Exists(desktop + "/KeldoVell.exe.desktop"));
    ASSERT_TRUE(Exists(DesktopEntry()));
    EXPECT_TRUE(Executable(DesktopEntry()));
    EXPECT_EQ(ValidateDesktopFile(DesktopEntry()), "");
    EXPECT_EQ(Value(ReadAll(DesktopEntry()), "Comment"), GlobalFun::GetInstance()->GetModulePath());
    StdString mark;
    ASSERT_TRUE(store.GetString(plat::RegRoot::kCurrentUser, SysToWide(kMark), u"", &mark));
    EXPECT_EQ(mark, u"1");

    SwitchDesktopShortcut(false, store);
    EXPECT_FALSE(Exists(DesktopEntry()));
    EXPECT_FALSE(store.KeyExists(plat::RegRoot::kCurrentUser, SysToWide(kMark)));
    // Off again: nothing to remove, nothing fails.
    SwitchDesktopShortcut(false, store);
    EXPECT_FALSE(Exists(DesktopEntry()));
}

TEST_F(ShellShortcutsTest, TheQuickLaunchSwitchKeepsItsStateFile) {
    const struct {
        uint64_t value;
        bool folderThere;    // the Quick Launch folder exists (a person made it)
        const char* before;  // quicklunch.xml's shortcuticon, null: no file
        const char* after;   // null: no file
        bool launcher;       // the Quick Launch launcher afterwards
    } cases[] = {
        // A missing file says "1" whatever was asked.
        {0, false, nullptr, "1", false},
        {1, false, nullptr, "1", false},
        {0, false, "1", "0", false},
        {1, false, "0", "1", false},
        // Any other value does nothing.
        {7, false, "0", "0", false},
        {7, false, nullptr, nullptr, false},
        // Where the folder is there the launchers come and go with it.
        {1, true, "0", "1", true},
        {0, true, "1", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.folderThere << " " << (c.before ? c.before : "-"));
        fs::remove_all(data.Slash() + "Microsoft");
        fs::remove(QuickState());
        if (c.folderThere) fs::create_directories(QuickLaunch());
        if (c.before) {
            fs::create_directories(fs::path(QuickState()).parent_path());
            WriteAll(QuickState(), std::string("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><root "
                                               "shortcuticon=\"") +
                                       c.before + "\"></root>");
        }
        if (c.folderThere && c.value == 0) SwitchQuickLaunch(1);
        SwitchQuickLaunch(c.value);
        if (!c.after) {
            EXPECT_FALSE(Exists(QuickState()));
        } else {
            const std::string text = ReadAll(QuickState());
            EXPECT_NE(text.find(std::string("shortcuticon=\"") + c.after + "\""), std::string::npos) << text;
        }
        EXPECT_EQ(Exists(QuickLaunch() + "Keldo Vell.desktop"), c.launcher);
        EXPECT_EQ(Exists(QuickLaunch() + "User Pinned/StartMenu/Keldo Vell.desktop"), c.launcher);
        EXPECT_EQ(HasQuickLaunch(), c.launcher);
    }
}
