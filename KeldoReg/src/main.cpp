// KeldoReg: makes the shell of this program folder the user's program for
// library packages (.kpg) and package lists (.kpgi). "-r" writes, for this
// user only, a Desktop Entry that opens such a file with the shell, the two
// file types for the shared MIME database, brings the user's MIME and
// Desktop Entry caches up to date with the tools that keep them, and stores
// the association values the shell compares at its next start. Any other
// command line is refused.
//
// Exit status: 0 registered, 1 a command line other than "-r", 2 the
// registration could not be completed (the reason on standard error).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KeldoVell/src/utils/FileAssociation.h"
#include "platform/AtomicFile.h"
#include "platform/AutostartEntries.h"
#include "platform/ChildProcess.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "utils/HFileEx.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr int kBadArguments = 1;
constexpr int kNotRegistered = 2;

const char* const kEntryName = "keldovell-open.desktop";
const char* const kMimePackageName = "keldovell.xml";
const char* const kPackageType = "application/x-keldo-kpg";
const char* const kPackageListType = "application/x-keldo-kpgi";
// The cache tools of a user's folders take well under a second; this only
// keeps a stuck one from holding the registration for ever.
constexpr int kToolTimeoutMs = 120000;

bool Fail(const std::string& what) {
    fprintf(stderr, "KeldoReg: %s\n", what.c_str());
    return false;
}

bool WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
    if (!plat::MakeDirs(dir)) return Fail("cannot make " + dir + ": " + strerror(errno));
    if (!WriteFileAtomic(dir + name, text)) return Fail("cannot write " + dir + name + ": " + strerror(errno));
    return true;
}

// The entry a file manager offers for both types: the shell with the one
// file. The program's path is quoted by the Desktop Entry rules, so no
// character of the folder's name can add an argument or a field code.
bool WriteDesktopEntry(const std::string& dataHome, const std::string& exeDir) {
    const std::string program = exeDir + "KeldoVell";
    std::string exec;
    if (!plat::QuoteExecLine({program}, &exec))
        return Fail("the program path [" + program + "] cannot stand in a Desktop Entry");
    const std::string text = std::string("[Desktop Entry]\n") +
                             "Type=Application\n"
                             "Name=KeldoVell\n"
                             "Exec=" + plat::EscapeKeyFileValue(exec + " %f") + "\n" +
                             "TryExec=" + plat::EscapeKeyFileValue(program) + "\n" +
                             "MimeType=" + kPackageType + ";" + kPackageListType + ";\n" +
                             "NoDisplay=true\n"
                             "Terminal=false\n";
    return WriteFile(dataHome + "applications/", kEntryName, text);
}

// The two types by their extensions (in any case). A package is a zip
// archive, and named as a kind of one, so archive tools stay offered for it.
bool WriteMimePackage(const std::string& dataHome) {
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"" + kPackageType + "\">\n"
                             "    <comment>Library package</comment>\n"
                             "    <sub-class-of type=\"application/zip\"/>\n"
                             "    <glob pattern=\"*.kpg\"/>\n"
                             "  </mime-type>\n"
                             "  <mime-type type=\"" + kPackageListType + "\">\n"
                             "    <comment>Library package list</comment>\n"
                             "    <glob pattern=\"*.kpgi\"/>\n"
                             "  </mime-type>\n"
                             "</mime-info>\n";
    return WriteFile(dataHome + "mime/packages/", kMimePackageName, text);
}

// Runs a cache tool on one of the user's folders; a tool that is not
// installed is left out (the desktop then reads the files as they are).
bool UpdateCache(const std::string& tool, const std::string& folder) {
    if (plat::FindProgramOnPath(tool).empty()) return true;
    std::string output;
    unsigned int code = 0;
    if (!plat::RunForOutput({tool, folder}, kToolTimeoutMs, &output, &code))
        return Fail(tool + " did not run to its end on " + folder);
    if (code != 0) return Fail(tool + " failed on " + folder + " with status " + std::to_string(code));
    return true;
}

bool WriteRegistryValues(const std::string& exeDir) {
    plat::RegistryStore& registry = plat::RegistryStore::Default();
    bool ok = true;
    for (const AssociationValue& row : GetAssociationValues(exeDir, ReadSoftwareVersion(exeDir))) {
        if (!registry.SetString(row.root, row.key, u"", row.value))
            ok = Fail("cannot store " + SysText(row.key) + " in " + registry.Path());
    }
    return ok;
}

bool Register() {
    const std::string exeDir = plat::GetProgramDir();
    if (exeDir.empty()) return Fail("cannot read this program's own path");
    const std::string dataHome = HFileEx::GetAppDataDir();
    if (dataHome.empty()) return Fail("neither XDG_DATA_HOME nor HOME names a folder");
    if (!WriteMimePackage(dataHome) || !WriteDesktopEntry(dataHome, exeDir)) return false;
    bool cached = UpdateCache("update-mime-database", dataHome + "mime");
    cached = UpdateCache("update-desktop-database", dataHome + "applications") && cached;
    // The values tell the shell's next start that nothing is left to do:
    // stored only once the rest is done, so that a failed run is repeated.
    return cached && WriteRegistryValues(exeDir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || strcmp(argv[1], "-r") != 0) {
        fprintf(stderr, "usage: KeldoReg -r\n");
        return kBadArguments;
    }
    return Register() ? 0 : kNotRegistered;
}
