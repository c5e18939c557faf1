/*
 * Finds processes through /proc, signals them, and turns command-line text into argument lists and
 * back. EndFirstProcessOfProgram takes the list from ListProcessPaths, sorts it by id and offers
 * each match to SignalProcessOfProgram until one is signalled or an attempt fails. The splitting
 * and joining functions mirror each other's quoting rules, so a change to one side needs the same
 * change on the other.
 */
#include "platform/ProcessUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ChildProcess.h"

#include "platform/PlatFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace plat {

namespace {
std::string ReadLink(const std::string& path) {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink(path.c_str(), buf, PATH_MAX);
    if (n <= 0) return std::string();
    // readlink writes no terminating zero, so the text is built from the returned length.
    return std::string(buf, static_cast<size_t>(n));
}

std::string ResolvePath(const std::string& path) {
    char buf[PATH_MAX + 1];
    if (realpath(path.c_str(), buf)) return buf;
    // A path that cannot be resolved, such as one that does not exist, is compared as it was
    // given.
    return path;
}
}  // namespace

std::string GetProgramPath() {
    return ReadLink("/proc/self/exe");
}

std::string GetProgramDir() {
    std::string path = GetProgramPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FindProgramOnPath(const std::string& name) {
    if (name.empty()) return std::string();
    // access alone also succeeds for folders that may be entered, so IsFile has to rule those out.
    auto runnable = [](const std::string& p) { return plat::IsFile(p) && access(p.c_str(), X_OK) == 0; };
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* env = getenv("PATH");
    std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t p = 0;
    for (;;) {
        size_t q = path.find(':', p);
        std::string dir = path.substr(p, q == std::string::npos ? std::string::npos : q - p);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (runnable(candidate)) return candidate;
        }
        // Tested after the candidate, so the last folder in the list is tried too.
        if (q == std::string::npos) return std::string();
        p = q + 1;
    }
}

std::vector<ProcessPath> ListProcessPaths() {
    std::vector<ProcessPath> found;
    DIR* dir = opendir("/proc");
    if (!dir) {
        LOG_ERROR("ListProcessPaths: cannot read /proc, error %d", errno);
        return found;
    }
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        // /proc also holds entries that are not processes. For "meminfo" strtol gives 0, and a
        // name with letters after its digits leaves end before the terminator; both are skipped.
        if (pid <= 0 || !end || *end != '\0') continue;
        std::string exe = ReadLink(std::string("/proc/") + e->d_name + "/exe");
        if (!exe.empty()) found.push_back(ProcessPath{static_cast<pid_t>(pid), exe});
    }
    closedir(dir);
    return found;
}

std::vector<pid_t> FindProcessesByPath(const std::string& programPath) {
    std::vector<pid_t> found;
    std::string wanted = ResolvePath(programPath);
    for (const ProcessPath& p : ListProcessPaths()) {
        if (p.path == wanted) found.push_back(p.pid);
    }
    return found;
}

bool IsProcessOfThisUser(pid_t pid) {
    struct stat st {};
    return pid > 0 && stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == getuid();
}

bool TerminateProcessById(pid_t pid) {
    // kill takes 0 and negative ids as groups of processes, and -1 as all that may be signalled,
    // so these must not get through.
    if (pid <= 0) {
        LOG_ERROR("TerminateProcess: no process id [%d]", static_cast<int>(pid));
        return false;
    }
    if (kill(pid, SIGKILL) != 0) {
        LOG_ERROR("TerminateProcess [%d] failed, error %d", static_cast<int>(pid), errno);
        return false;
    }
    return true;
}

int SignalProcessOfProgram(pid_t pid, const std::string& programPath, int sig) {
    const std::string wanted = ResolvePath(programPath);
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0) return 0;
    // The pidfd stays bound to the process it was opened for. If that process ends and its id
    // passes to another before these checks, they may describe the newcomer, but the signal still
    // goes to the ended one and fails. Checking before opening would lose this.
    const bool ours = IsProcessOfThisUser(pid) && ReadLink("/proc/" + std::to_string(pid) + "/exe") == wanted;
    const bool sent = ours && SignalPidfd(pidfd, sig);
    // close may change errno, which the caller reads when the result is -1.
    const int error = errno;
    close(pidfd);
    errno = error;
    return !ours ? 0 : (sent ? 1 : -1);
}

pid_t EndFirstProcessOfProgram(const std::string& programPath) {
    const std::string wanted = ResolvePath(programPath);
    std::vector<ProcessPath> processes = ListProcessPaths();
    // readdir promises no order, so the lowest id comes first only after sorting.
    std::sort(processes.begin(), processes.end(),
              [](const ProcessPath& a, const ProcessPath& b) { return a.pid < b.pid; });
    for (const ProcessPath& p : processes) {
        if (p.path != wanted) continue;
        const int signalled = SignalProcessOfProgram(p.pid, wanted, SIGTERM);
        // 0 means the process is gone, belongs to another user or runs another program by now, so
        // the next match is tried. A failed signal ends the search instead.
        if (signalled == 0) continue;
        if (signalled < 0) {
            LOG_ERROR("EndFirstProcessOfProgram: [%d] cannot be signalled, error %d", static_cast<int>(p.pid), errno);
            return 0;
        }
        return p.pid;
    }
    return 0;
}

namespace {
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Appends the arguments of s from position i on.
void SplitArgumentsFrom(const std::u16string& s, size_t i, std::vector<StdString>& args) {
    size_t n = s.size();
    std::u16string arg;
    for (;;) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) break;
        arg.clear();
        // Quotes switch this state without ending the argument, so a"b c"d is the single argument
        // ab cd.
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(s[i]))) {
            if (s[i] == u'\\') {
                size_t slashes = 0;
                while (i < n && s[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote. Two and a
                // quote give one backslash and leave the quote for the next round, where it opens
                // or closes a group.
                if (i < n && s[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
            } else if (s[i] == u'"') {
                // The state stays quoted after the pair, so "a""b c" is the one argument a"b c.
                if (quoted && i + 1 < n && s[i + 1] == u'"') {
                    arg.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(s[i++]);
            }
        }
        // Added even when empty, so "" on the line yields an empty argument. An unclosed quote
        // runs to the end of the text.
        args.emplace_back(arg);
    }
}
}  // namespace

std::vector<StdString> SplitArguments(const StdString& arguments) {
    std::vector<StdString> args;
    SplitArgumentsFrom(arguments.Str(), 0, args);
    return args;
}

std::vector<StdString> SplitCommandLine(const StdString& commandLine) {
    const std::u16string& s = commandLine.Str();
    std::vector<StdString> args;
    size_t i = 0, n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) return args;
    // The program: quoted up to the next quote, or up to the first blank.
    std::u16string program;
    if (s[i] == u'"') {
        ++i;
        while (i < n && s[i] != u'"') program.push_back(s[i++]);
        // Steps over the closing quote. Text right behind it starts the next argument even without
        // a blank: "a"b gives a and b.
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(s[i])) program.push_back(s[i++]);
    }
    args.emplace_back(program);
    SplitArgumentsFrom(s, i, args);
    return args;
}

std::vector<std::string> SplitCommandLineToArgv(const StdString& commandLine) {
    std::vector<std::string> argv;
    for (const StdString& a : SplitCommandLine(commandLine)) argv.push_back(SysText(a));
    return argv;
}

namespace {
void AppendQuotedArgument(const std::u16string& arg, std::u16string& out) {
    // Backslashes alone need no quoting, as the splitter takes them literally unless a quote
    // follows.
    if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) {
        out += arg;
        return;
    }
    out.push_back(u'"');
    size_t slashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled, and
        // the quote itself is escaped.
        if (c == u'"') {
            // For \" inside an argument slashes is 1, so three backslashes go before the quote,
            // and the splitter reads them back as one backslash and a literal quote.
            out.append(slashes * 2 + 1, u'\\');
        } else {
            out.append(slashes, u'\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    // Backslashes at the end now stand before the closing quote. Doubled, they leave it a closing
    // quote: one becomes two, which split back into one.
    out.append(slashes * 2, u'\\');
    out.push_back(u'"');
}
}  // namespace

StdString JoinArguments(const std::vector<StdString>& args) {
    std::u16string out;
    for (const StdString& a : args) {
        // Compares addresses, not values, because a later argument may equal the first.
        if (&a != &args.front()) out.push_back(u' ');
        AppendQuotedArgument(a.Str(), out);
    }
    return StdString(out);
}

StdString JoinArgv(const std::vector<std::string>& args) {
    std::vector<StdString> wide;
    wide.reserve(args.size());
    for (const std::string& a : args) wide.push_back(SysToWide(a));
    return JoinArguments(wide);
}

StdString GetProcessCommandLine() {
    std::string raw;
    // When the read fails raw stays empty, and the result is just the quoted program path.
    ReadWholeFile("/proc/self/cmdline", raw);
    std::vector<std::string> argv;
    size_t p = 0;
    // Each argument in the file ends with a zero byte, so two zeros in a row are an empty argument
    // and are kept. The last zero adds nothing, since p is then raw.size().
    while (p < raw.size()) {
        size_t z = raw.find('\0', p);
        if (z == std::string::npos) z = raw.size();
        argv.push_back(raw.substr(p, z - p));
        p = z + 1;
    }
    // The first entry is whatever text the starter passed as the program name, so the path from
    // GetProgramPath takes its place.
    std::u16string line = u"\"";
    line += SysToWide(GetProgramPath()).Str();
    line += u"\"";
    if (argv.size() > 1) {
        line += u" ";
        line += JoinArgv(std::vector<std::string>(argv.begin() + 1, argv.end())).Str();
    }
    return StdString(line);
}

bool JoinCommandLine(const std::vector<StdString>& args, StdString* commandLine) {
    if (args.empty() || args[0].Str().find(u'"') != std::u16string::npos) return false;
    std::u16string line = u"\"" + args[0].Str() + u"\"";
    if (args.size() > 1) {
        line += u' ';
        line += JoinArguments(std::vector<StdString>(args.begin() + 1, args.end())).Str();
    }
    *commandLine = StdString(line);
    return true;
}

}  // namespace plat
