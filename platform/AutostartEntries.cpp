#include "platform/AutostartEntries.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace plat {

namespace {

const char kSuffix[] = ".desktop";
const char kGroup[] = "[Desktop Entry]";
constexpr size_t kMaxFileName = 255;
// A hand-written entry is a few lines; anything far larger is not one.
constexpr size_t kMaxEntryBytes = 1 << 20;

// The characters an Exec argument may hold only between quotes.
bool IsReserved(char c) {
    return strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr && c != '\0';
}

// Undoes the key file's escapes; an escape it does not know stays as it
// stands, for the Exec rules to read.
std::string UnescapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default:
                out.push_back('\\');
                out.push_back(value[i]);
        }
    }
    return out;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool IsTrue(const std::string& value) {
    return value == "true" || value == "1";
}

bool IsFalse(const std::string& value) {
    return value == "false" || value == "0";
}

// The keys of the entry's main group (the first value of each).
struct EntryKeys {
    bool hasExec = false;
    std::string exec;
    std::string hidden;
    std::string gnomeEnabled;
};

EntryKeys ParseEntry(const std::string& text) {
    EntryKeys keys;
    bool inGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == kGroup;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "Exec" && !keys.hasExec) {
            keys.hasExec = true;
            keys.exec = UnescapeValue(value);
        } else if (key == "Hidden" && keys.hidden.empty()) {
            keys.hidden = value;
        } else if (key == "X-GNOME-Autostart-enabled" && keys.gnomeEnabled.empty()) {
            keys.gnomeEnabled = value;
        }
    }
    return keys;
}

// The field codes expand to nothing, "%%" to "%".
std::string ExpandFieldCodes(const std::string& exec) {
    std::string out;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%') {
            out.push_back(exec[i]);
            continue;
        }
        if (i + 1 < exec.size() && exec[i + 1] == '%') out.push_back('%');
        ++i;
    }
    return out;
}

}  // namespace

std::string EscapeKeyFileValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string GetAutostartDir() {
    return GetConfigHome() + "/autostart/";
}

bool QuoteExecLine(const std::vector<std::string>& argv, std::string* exec) {
    if (argv.empty() || argv[0].find('=') != std::string::npos) return false;
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line.push_back(' ');
        bool quote = a.empty();
        for (char c : a) quote = quote || IsReserved(c);
        if (quote) line.push_back('"');
        for (char c : a) {
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) line.push_back('\\');
            if (c == '%') line.push_back('%');
            line.push_back(c);
        }
        if (quote) line.push_back('"');
    }
    *exec = line;
    return true;
}

bool SplitExecLine(const std::string& exec, std::vector<std::string>* argv) {
    const std::string s = ExpandFieldCodes(exec);
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            for (++i;; ++i) {
                if (i >= s.size()) return false;
                if (s[i] == '"') break;
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\0' && strchr("\"`$\\\n", s[i + 1])) {
                    if (s[++i] != '\n') word.push_back(s[i]);
                    continue;
                }
                word.push_back(s[i]);
            }
        } else if (c == '\'') {
            const size_t close = s.find('\'', i + 1);
            if (close == std::string::npos) return false;
            word.append(s, i + 1, close - i - 1);
            i = close;
        } else if (c == '\\' && i + 1 < s.size()) {
            if (s[++i] != '\n') word.push_back(s[i]);
        } else {
            word.push_back(c);
        }
    }
    if (inWord) out.push_back(word);
    if (out.empty() || out[0].empty()) return false;
    *argv = out;
    return true;
}

AutostartEntries::AutostartEntries(const std::string& dir) : m_dir(dir.empty() ? dir : AppendSlash(dir)) {}

std::string AutostartEntries::Dir() const {
    return m_dir.empty() ? GetAutostartDir() : m_dir;
}

bool AutostartEntries::IsValidName(const StdString& name) {
    const std::string narrow = SysText(name);
    if (narrow.empty() || narrow[0] == '.' || narrow.size() + sizeof kSuffix - 1 > kMaxFileName) return false;
    for (unsigned char c : narrow)
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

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
    std::string text;
    if (!ReadWholeFile(*path, text) || text.size() > kMaxEntryBytes) {
        LOG_ERROR("autostart entry [%s] cannot be read", path->c_str());
        return false;
    }
    const EntryKeys keys = ParseEntry(text);
    // Switched off by the user's desktop: as if it were not there.
    if (IsTrue(keys.hidden) || IsFalse(keys.gnomeEnabled)) return false;
    if (!keys.hasExec || !SplitExecLine(keys.exec, argv)) argv->clear();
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
    if (argv.empty() || argv[0].empty() || !QuoteExecLine(argv, &exec)) {
        LOG_ERROR("autostart entry [%s] refused: [%s] is no command line it can run", SysText(name).c_str(),
                  SysText(commandLine).c_str());
        return false;
    }
    if (!MakeDirs(dir)) {
        LOG_ERROR("autostart folder [%s] cannot be made, error %d", dir.c_str(), errno);
        return false;
    }
    std::string path = Find(dir, name);
    if (path.empty()) path = dir + SysText(name) + kSuffix;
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

}  // namespace plat
