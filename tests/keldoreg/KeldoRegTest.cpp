// KeldoReg -r in a program folder whose name holds blanks, quotes, "$" and
// "%", for a user whose home, data and configuration folders are the test's
// own: the Desktop Entry, the file types, the caches, the association values
// and that nothing else is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ChildProcess.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "support/Eventually.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

namespace {

const char* const kEntry = "applications/keldovell-open.desktop";
const char* const kMimePackage = "mime/packages/keldovell.xml";

// Every file below root, relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    return files;
}

bool HasTool(const char* name) {
    return !plat::FindProgramOnPath(name).empty();
}

class KeldoRegTest : public ::testing::Test {
protected:
    // The shell's program folder, with the registration program and the
    // library it needs beside it (linked, never a symbolic link: the program
    // finds its folder through /proc/self/exe).
    void MakeProgramFolder(const std::string& name) {
        exeDir = root.Slash() + "opt/" + name + "/";
        ASSERT_TRUE(plat::MakeDirs(exeDir + "appearance"));
        ASSERT_TRUE(plat::MakeDirs(root / "home"));
        for (const char* f : {"KeldoReg", "libkeldo_utils.so"}) {
            std::error_code ec;
            fs::create_hard_link(std::string(KELDO_BIN_DIR) + "/" + f, exeDir + f, ec);
            if (ec) fs::copy_file(std::string(KELDO_BIN_DIR) + "/" + f, exeDir + f);
        }
        WriteAll(exeDir + "appearance/upgrade.xml", "<config><software version=\" 5.0.3 \" /></config>");
    }
    // The status KeldoReg ends with.
    unsigned int Run(std::vector<std::string> args) {
        args.insert(args.begin(), exeDir + "KeldoReg");
        std::string out;
        unsigned int code = 999;
        EXPECT_TRUE(plat::RunForOutput(args, 120000, &out, &code));
        return code;
    }
    bool AssociationChanged() {
        GlobalFun shell(exeDir + "KeldoVell", registry);
        return shell.IsAssociationChanged();
    }
    std::string Data(const std::string& name) const { return root.Slash() + "data/" + name; }
    // What a query tool prints, without its line end.
    static std::string Output(const std::vector<std::string>& argv) {
        std::string out;
        unsigned int code = 999;
        EXPECT_TRUE(plat::RunForOutput(argv, 120000, &out, &code));
        EXPECT_EQ(code, 0u) << argv[0];
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    TempDir root;
    std::string exeDir;
    ScopedEnv home{"HOME", (root / "home").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (root / "data").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    // The desktop's own association tools answer from the files alone.
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", nullptr};
    ScopedEnv session{"DESKTOP_SESSION", nullptr};
    plat::RegistryStore registry{root / "config/keldo/registry"};
};

}  // namespace

TEST_F(KeldoRegTest, RegistersTheShellOfAnOddlyNamedFolder) {
    MakeProgramFolder("my \"odd\" 'keldo' 100% $HOME");
    EXPECT_TRUE(AssociationChanged());
    const std::set<std::string> before = FilesBelow(root.Path());
    ASSERT_EQ(Run({"-r"}), 0u);

    // Nothing but the user's data folder and registry store changed.
    std::set<std::string> written;
    for (const std::string& f : FilesBelow(root.Path()))
        if (!before.count(f)) written.insert(f);
    for (const std::string& f : written)
        EXPECT_TRUE(f.rfind("data/", 0) == 0 || f.rfind("config/keldo/registry", 0) == 0) << f;
    EXPECT_TRUE(written.count(std::string("data/") + kEntry));
    EXPECT_TRUE(written.count(std::string("data/") + kMimePackage));

    // The program path stands quoted by the Exec rules ('"', '$' and '\'
    // escaped, '%' doubled), and the key file's escapes on top.
    const std::string entry = ReadAll(Data(kEntry));
    EXPECT_NE(entry.find("\nExec=\"" + root.Path() + "/opt/my \\\\\"odd\\\\\" 'keldo' 100%% \\\\$HOME/KeldoVell\" %f\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-keldo-kpg;application/x-keldo-kpgi;\n"), std::string::npos) << entry;
    const std::string types = ReadAll(Data(kMimePackage));
    for (const std::string& text : {entry, types}) EXPECT_EQ(text.find("jar"), std::string::npos) << text;
    if (HasTool("desktop-file-validate")) {
        EXPECT_EQ(Output({"desktop-file-validate", Data(kEntry)}), "");
        EXPECT_TRUE(plat::IsFile(Data("applications/mimeinfo.cache")));
    }

    // The shell's next start finds the association as it writes it.
    EXPECT_FALSE(AssociationChanged());
    StdString mark;
    ASSERT_TRUE(registry.GetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"", &mark));
    EXPECT_EQ(SysText(mark), exeDir + "KeldoVell?5.0.3");

    // The desktop knows the types by name and by content.
    if (HasTool("update-mime-database")) {
        EXPECT_TRUE(plat::IsFile(Data("mime/mime.cache")));
        const std::string package = root / "home/a b.KPG";
        WriteAll(package, std::string("PK\x03\x04", 4) + std::string(40, '\0'));
        WriteAll(root / "home/list.kpgi", "product=reader\nversion=1.0\n");
        if (HasTool("gio")) {
            EXPECT_NE(Output({"gio", "info", "-a", "standard::content-type", package})
                          .find("standard::content-type: application/x-keldo-kpg"),
                      std::string::npos);
            EXPECT_NE(Output({"gio", "info", "-a", "standard::content-type", root / "home/list.kpgi"})
                          .find("standard::content-type: application/x-keldo-kpgi"),
                      std::string::npos);
        }
    }
    if (HasTool("xdg-mime")) {
        for (const char* type : {"application/x-keldo-kpg", "application/x-keldo-kpgi"})
            EXPECT_EQ(Output({"xdg-mime", "query", "default", type}), "keldovell-open.desktop") << type;
    }

    // Again: the same files, the same answer.
    ASSERT_EQ(Run({"-r"}), 0u);
    EXPECT_EQ(ReadAll(Data(kEntry)), entry);
    EXPECT_FALSE(AssociationChanged());
}

TEST_F(KeldoRegTest, ADesktopOpensAPackageWithTheShell) {
    if (!HasTool("gio")) GTEST_SKIP() << "gio is not installed";
    // GIO looks the program up before it reads "%%", so this folder has none.
    MakeProgramFolder("my \"odd\" 'keldo' $HOME");
    WriteAll(exeDir + "KeldoVell",
             "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
             "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    chmod((exeDir + "KeldoVell").c_str(), 0755);
    ASSERT_EQ(Run({"-r"}), 0u);
    const std::string package = root / "home/my \"new\" 50% library.kpg";
    WriteAll(package, "PK");
    Output({"gio", "launch", Data(kEntry), package});
    ASSERT_TRUE(Eventually([&] { return plat::IsFile(exeDir + "args"); }));
    EXPECT_EQ(ReadAll(exeDir + "args"), exeDir + "KeldoVell\n" + package + "\n");
}

TEST_F(KeldoRegTest, WithoutXdgDataHomeTheHomeFoldersAreUsed) {
    MakeProgramFolder("keldo");
    for (const char* value : {static_cast<const char*>(nullptr), "relative/data"}) {
        data.Set(value);
        ASSERT_EQ(Run({"-r"}), 0u);
        EXPECT_TRUE(plat::IsFile(root / "home/.local/share/applications/keldovell-open.desktop"));
        EXPECT_TRUE(plat::IsFile(root / "home/.local/share/mime/packages/keldovell.xml"));
        EXPECT_FALSE(fs::exists(root / "data"));
        fs::remove_all(root / "home/.local");
    }
}

TEST_F(KeldoRegTest, AnyOtherCommandLineIsRefusedAndWritesNothing) {
    MakeProgramFolder("keldo");
    const std::vector<std::vector<std::string>> refused = {
        {}, {"-R"}, {"-r", "-r"}, {"-r", "x"}, {"-u"}, {"r"}, {""}, {"--help"},
    };
    for (const auto& args : refused) {
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(Run(args), 1u) << shown;
    }
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_FALSE(fs::exists(root / "config"));
}

TEST_F(KeldoRegTest, AFolderNoEntryCanRunIsNotRegistered) {
    // A Desktop Entry's program may not hold "=".
    MakeProgramFolder("a=b");
    EXPECT_EQ(Run({"-r"}), 2u);
    EXPECT_FALSE(plat::IsFile(Data(kEntry)));
    // The shell's next start still finds the association missing and asks again.
    EXPECT_FALSE(fs::exists(root / "config/keldo/registry"));
    EXPECT_TRUE(AssociationChanged());
}
