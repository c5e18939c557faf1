// Packages opened from the desktop through the real KeldoHS: the start file
// (fourth argument) installs a package from outside the library folders for
// this run only, points at a package of the library folder, replaces the
// library of an installed key, and answers the shell's refusals with 2039.
#include <filesystem>

#include "server/LibraryServerTest.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

class DesktopPackage : public LibraryServerTest {
protected:
    std::string Desk() const { return f.Root() + "desk/"; }
    // How often the registry archive names the path: once as a library's
    // package, once more in the association set.
    size_t InArchive(const std::string& path) const {
        return Occurrences(ReadAll(f.Root() + "resources/LibraryDataDTO.bin"), path);
    }
    // Starts with the start file; the text of its 2039 ("-" when none came
    // before the start result), the port in *port.
    std::string ServeWith(const std::string& startFile, int* port) {
        std::vector<std::string> messages;
        *port = Serve(startFile, &messages);
        const std::string prefix = "copydata code=2039 dwdata=1 text=";
        for (const std::string& m : messages)
            if (m.rfind(prefix, 0) == 0) return m.substr(prefix.size());
        return "-";
    }
};

TEST_F(DesktopPackage, AnOutsidePackageLastsOneRun) {
    Build(Libraries(), "kept", "kept", "1.0");
    const std::string desk = Build(Desk(), "outside", "desk", "1.0");
    // Ended by the console, then killed: either way the archive holds the
    // library with its association, and the start after drops both.
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "stopped");
        int port = 0;
        std::string answer = ServeWith(desk, &port);
        EXPECT_EQ(answer.rfind("lib=desk&v=1.0&homepage=", 0), 0u) << answer;
        EXPECT_TRUE(Registered(port, "desk", "1.0"));
        EXPECT_TRUE(fs::exists(f.Root() + "temp/resources/"));
        EXPECT_FALSE(fs::exists(f.Root() + "resources/desk/1.0/"));
        if (kill) {
            f.Kill();
            TakeUnits(200);
        } else {
            Stop();
        }
        EXPECT_EQ(InArchive(desk), 2u);

        EXPECT_EQ(ServeWith("0", &port), "-");
        EXPECT_FALSE(Registered(port, "desk", "1.0"));
        EXPECT_TRUE(Registered(port, "kept", "1.0"));
        Stop();
        EXPECT_EQ(InArchive(desk), 0u);
    }
}

TEST_F(DesktopPackage, AnInstalledKeyIsReplacedForOneRun) {
    Build(Libraries(), "same", "same", "1.0");
    const std::string replacement = Build(Desk(), "same", "same", "1.0");
    // On the very first start too, the library folder was scanned before
    // the desktop package is compared with it.
    int port = 0;
    std::string answer = ServeWith(replacement, &port);
    EXPECT_EQ(answer.rfind("lib=same&v=1.0&homepage=", 0), 0u) << answer;
    EXPECT_TRUE(f.LogHas("library '" + replacement + "' is already exist"));
    EXPECT_TRUE(Registered(port, "same", "1.0"));
    Stop();
    EXPECT_EQ(InArchive(replacement), 2u);
    EXPECT_EQ(InArchive(Libraries() + "same.kpg"), 0u);

    // Without it, the library folder's package is back.
    ServeWith("0", &port);
    EXPECT_TRUE(Registered(port, "same", "1.0"));
    Stop();
    EXPECT_EQ(InArchive(replacement), 0u);
    EXPECT_EQ(InArchive(Libraries() + "same.kpg"), 1u);
}

TEST_F(DesktopPackage, LinksRefusalsAndPackageLists) {
    const std::string list = Desk() + "LIST.KPGI";
    struct Case {
        std::string file;
        std::string answer;
        bool prefix;       // the answer goes on with the home page
        size_t inArchive;  // the library's own path, never the association set
    } cases[] = {
        // A package of the library folder is linked, even on the first start.
        {Build(Libraries(), "inside", "inside", "1.0"), "lib=inside&v=1.0&homepage=", true, 1},
        {Build(Desk(), "orphan", "orphan", "1.1", {"--type", "1", "--base-version", "1.0"}), "patch_err=1", false, 0},
        {Build(Desk(), "newer", "newer", "1.0", {"--field", "upgradeVersion=V999R001C00"}), "version_err=1", false,
         0},
        {list, "file=" + WideToUtf8(UrlEncode(SysToWide(list))), false, 0},
    };
    WriteAll(list, "list");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int port = 0;
        std::string answer = ServeWith(c.file, &port);
        if (c.prefix)
            EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        else
            EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(Registered(port, "orphan", "1.1"));
        EXPECT_FALSE(Registered(port, "newer", "1.0"));
        Stop();
        EXPECT_EQ(InArchive(c.file), c.inArchive);
    }
}

}  // namespace
