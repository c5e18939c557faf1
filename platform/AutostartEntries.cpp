/*
 * Keeps a user's autostart entries as .desktop files in one folder, each found by its name. Read
 * and Remove go through Load, which treats an entry the user switched off as absent; Write looks
 * the file up itself and replaces it whole. Command lines are split into arguments and quoted for
 * the Exec key on the way in, and joined again on the way out. Names are checked before they
 * become part of a path, and failures are logged here and returned as false.
 */
#include "platform/AutostartEntries.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/DesktopEntry.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace plat {

namespace {

const char kSuffix[] = ".desktop";
const char kGroup[] = "[Desktop Entry]";
constexpr size_t kMaxFileName = 255;

bool IsTrue(const std::string& value) {
    return value == "true" || value == "1";
}

bool IsFalse(const std::string& value) {
    return value == "false" || value == "0";
}

}  // namespace

std::string GetAutostartDir() {
    return GetConfigHome() + "/autostart/";
}

// An empty folder stays empty as the mark for Dir to use the user's own autostart folder. Another
// one gets its slash here because paths are made by plain joining.
AutostartEntries::AutostartEntries(const std::string& dir) : m_dir(dir.empty() ? dir : AppendSlash(dir)) {}

std::string AutostartEntries::Dir() const {
    return m_dir.empty() ? GetAutostartDir() : m_dir;
}

bool AutostartEntries::IsValidName(const StdString& name) {
    const std::string narrow = SysText(name);
    // The limit counts bytes with the suffix: 247 + 8 = 255 still fits, 248 is refused. Refusing a
    // leading dot also rules out "..".
    if (narrow.empty() || narrow[0] == '.' || narrow.size() + sizeof kSuffix - 1 > kMaxFileName) return false;
    for (unsigned char c : narrow)
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// The exact name wins; otherwise the folder is searched without regard to case, so "Keldo" finds
// "keldo.desktop". The callback returns true to go on and false to stop at the first match. Empty
// when there is none.
std::string AutostartEntries::Find(const std::string& dir, const StdString& name) const {
    const std::string exact = dir + SysText(name) + kSuffix;
    if (IsFile(exact)) return exact;
    const std::u16string wanted = ToLowerCopy(name).Str() + u".desktop";
    std::string found;
    ForEachEntry(dir, [&](const std::string& entry) {
        if (ToLowerCopy(SysToWide(entry)).Str() != wanted || !IsFile(dir + entry)) return true;
        found = dir + entry;
        return false;
    });
    return found;
}

bool AutostartEntries::Load(const StdString& name, std::string* path, std::vector<std::string>* argv) const {
    if (!IsValidName(name)) {
        LOG_ERROR("autostart entry name [%s] refused", SysText(name).c_str());
        return false;
    }
    *path = Find(Dir(), name);
    if (path->empty()) return false;
    DesktopEntry entry;
    std::string text;
    if (!ReadWholeFile(*path, text) || text.size() > DesktopEntry::kMaxEntryBytes) {
        LOG_ERROR("autostart entry [%s] cannot be read", path->c_str());
        return false;
    }
    entry.Parse(text);
    // Switched off by the user's desktop: as if it were not there.
    if (IsTrue(entry.Get("Hidden")) || IsFalse(entry.Get("X-GNOME-Autostart-enabled"))) return false;
    // An entry whose Exec gives no arguments still loads, with an empty list, so Remove can delete
    // it.
    if (!entry.GetExecArgv(argv)) argv->clear();
    return true;
}

bool AutostartEntries::Read(const StdString& name, StdString* commandLine) const {
    std::string path;
    std::vector<std::string> argv;
    if (!Load(name, &path, &argv)) return false;
    std::vector<StdString> args;
    for (const std::string& a : argv) args.push_back(SysToWide(a));
    if (JoinCommandLine(args, commandLine)) return true;
    LOG_ERROR("autostart entry [%s] has no command line that can be read", path.c_str());
    return false;
}

bool AutostartEntries::Write(const StdString& name, const StdString& commandLine) const {
    if (!IsValidName(name)) {
        LOG_ERROR("autostart entry name [%s] refused", SysText(name).c_str());
        return false;
    }
    const std::string dir = Dir();
    std::string exec;
    const std::vector<std::string> argv = SplitCommandLineToArgv(commandLine);
    // The command is checked before the folder is made, so a refused one leaves nothing on disk.
    if (argv.empty() || argv[0].empty() || !QuoteExecLine(argv, &exec)) {
        LOG_ERROR("autostart entry [%s] refused: [%s] is no command line it can run", SysText(name).c_str(),
                  SysText(commandLine).c_str());
        return false;
    }
    if (!MakeDirs(dir)) {
        LOG_ERROR("autostart folder [%s] cannot be made, error %d", dir.c_str(), errno);
        return false;
    }
    // An entry whose name differs only in case is reused; a second file would start the program
    // twice.
    std::string path = Find(dir, name);
    if (path.empty()) path = dir + SysText(name) + kSuffix;
    // Two layers of escaping apply to Exec: QuoteExecLine quoted the arguments, and
    // EscapeKeyFileValue then protects the whole line as a key file value. The text holds no
    // Hidden key, so writing over a switched-off entry switches it on again.
    const std::string text = std::string(kGroup) + "\nType=Application\nName=" + EscapeKeyFileValue(SysText(name)) +
                             "\nExec=" + EscapeKeyFileValue(exec) + "\n";
    if (!WriteFileAtomic(path, text)) {
        LOG_ERROR("autostart entry [%s] cannot be written, error %d", path.c_str(), errno);
        return false;
    }
    return true;
}

bool AutostartEntries::Remove(const StdString& name) const {
    std::string path;
    std::vector<std::string> argv;
    // A switched-off entry is the user's own and stays.
    if (!Load(name, &path, &argv)) return false;
    if (unlink(path.c_str()) != 0) {
        LOG_ERROR("autostart entry [%s] cannot be removed, error %d", path.c_str(), errno);
        return false;
    }
    return true;
}

// Has a side effect: the folder is made when it is missing. Creating an entry needs both write and
// search permission on it.
bool AutostartEntries::CanWrite() const {
    const std::string dir = Dir();
    if (MakeDirs(dir) && access(dir.c_str(), W_OK | X_OK) == 0) return true;
    LOG_WARN("autostart folder [%s] cannot be made or written, error %d", dir.c_str(), errno);
    return false;
}

}  // namespace plat
