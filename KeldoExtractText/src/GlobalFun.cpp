/*
 * Writes the log lines and the two result files through plain POSIX descriptors, and makes and
 * removes the run's private folder. Two file-level variables hold the state: WriteLog returns at
 * once until SetLogPath has stored a path, and MakeRunFolder leaves the folder's name for the
 * cleanup it registers with the parent-exit monitor. Result text passes through Utf16LeBytes and
 * WriteAll, which settle byte order and partial writes for both writers.
 */
#include "KeldoExtractText/src/GlobalFun.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/HFile.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace extract_text {
namespace {

const char* const kGlobalFunLogUnit = "src/GlobalFun";
std::string g_logPath;
// Fixed storage: read by the parent-exit monitor's thread.
char g_runFolder[4096];

// May run while the main thread removes the same folder: entries already
// gone are no failure.
void RemoveRunFolderAtExit() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, and an
    // empty name means no folder was made yet.
    if (g_runFolder[0]) std::filesystem::remove_all(g_runFolder, ec);
}

// Shifts give the low byte first whatever the host's byte order: U+20AC becomes AC 20. A surrogate
// pair is simply two units.
std::string Utf16LeBytes(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before anything is written is no failure, so the same bytes are
        // tried again. A short write moves done forward and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void SetLogPath(const std::string& path) {
    g_logPath = path;
}

std::string FormatLogLine(const std::string& time, int level, const char* unit, int line, const std::string& message) {
    return time + " [" + Log::GetLevelName(level) + "] [" + unit + "] [" + std::to_string(line) + "] " + message +
           "\r\n";
}

void WriteLog(int level, const char* unit, int line, const char* fmt, ...) {
    if (g_logPath.empty()) return;
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 1023 bytes and the terminating NUL.
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    const time_t now = ::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec);
    const std::string text = FormatLogLine(stamp, level, unit, line, message);
    // One write per line: lines of the two programs never interleave.
    const int fd = open(g_logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

bool WriteTextToFile(const std::u16string& text, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        ETLOG_UNIT(kGlobalFunLogUnit, Log::kError, "WriteTextToFile: cannot open file %s, error=%d", path.c_str(),
                   errno);
        return false;
    }
    if (!WriteAll(fd, Utf16LeBytes(text)))
        ETLOG_UNIT(kGlobalFunLogUnit, Log::kError, "WriteTextToFile: write file %s, error=%d", path.c_str(), errno);
    close(fd);
    return true;
}

bool WriteAttriToFile(const std::string& path, const AttributeMap& attributes) {
    // O_TRUNC drops the attributes of an earlier run, where WriteTextToFile keeps what the file
    // already holds.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ETLOG_UNIT(kGlobalFunLogUnit, Log::kError, "WriteAttriToFile: cannot open file %s, error=%d", path.c_str(),
                   errno);
        return false;
    }
    for (const auto& entry : attributes)
        if (!WriteAll(fd, Utf16LeBytes(entry.first + u"=" + entry.second + u"\n")))
            ETLOG_UNIT(kGlobalFunLogUnit, Log::kError, "WriteAttriToFile: write file %s, error=%d", path.c_str(),
                       errno);
    close(fd);
    return true;
}

std::string GetLowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension,
    // "/a.b/x.PDF" gives ".pdf".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return AsciiLower(path.substr(dot));
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes; a folder or a missing path
    // does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string MakeRunFolder() {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string; the folder
    // it makes is open to its owner only.
    std::string pattern = HFile::GetTempDir() + "KeldoExtractText.XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        ETLOG_UNIT(kGlobalFunLogUnit, Log::kError, "cannot make a temporary folder, error=%d", errno);
        return std::string();
    }
    // The run's folder also goes when the parent's end ends this process.
    snprintf(g_runFolder, sizeof g_runFolder, "%s", pattern.c_str());
    // Registered only after g_runFolder is filled, because the cleanup takes the name from there.
    HParentProcessExitMonitorThread::SetExitCleanup(RemoveRunFolderAtExit);
    return pattern + "/";
}

void RemoveRunFolder(const std::string& folder) {
    // The cleanup is withdrawn first, since from here on this function removes the folder itself.
    HParentProcessExitMonitorThread::SetExitCleanup(nullptr);
    if (!folder.empty() && HFile::IsDirExist(folder)) HFile::DeleteDir(folder);
}

}  // namespace extract_text
