/*
 * Decides whether a text can serve as one plain file name and supplies a fallback when it cannot.
 * The cheap text rules run first and the disk probe last, so only a name without separators is
 * joined to the temporary folder's path.
 */
#include "KeldoWisp/src/utils/FileNameCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

// Counted in UTF-8 bytes, not characters: 53 Chinese characters of 3 bytes each make 159 and pass,
// 54 make 162 and do not.
constexpr size_t kMaxNameBytes = 160;

bool HasControlChar(const std::string& name) {
    // Read as unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative
    // and pass for control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Made new and removed again; a file there already passes untouched.
bool ProbeTempFile(const std::string& name) {
    const std::string path = HFile::GetTempDir() + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return true;
    // O_EXCL refuses a file that appeared since the lstat, so such a file is not opened here and
    // then unlinked below.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return unlink(path.c_str()) == 0;
}

}  // namespace

FileNameProblem CheckTaskFileName(const std::string& name) {
    if (name.size() > kMaxNameBytes) return FileNameProblem::kTooLong;
    std::string trimmed = name;
    StrTrim(trimmed);
    if (trimmed.empty()) return FileNameProblem::kEmpty;
    if (trimmed.find_first_of("\\/:*?\"<>|") != std::string::npos || HasControlChar(trimmed) ||
        !HFile::IsPlainFileName(trimmed))
        return FileNameProblem::kBadChars;
    return ProbeTempFile(trimmed) ? FileNameProblem::kNone : FileNameProblem::kBadChars;
}

bool IsValidFileName(const std::string& name) {
    return CheckTaskFileName(name) == FileNameProblem::kNone;
}

std::string TaskFileName(const std::string& name, const std::string& url) {
    if (IsValidFileName(name)) return name;
    // Empty for a refused address, which fails the check as kEmpty and leads to "index.html".
    const std::string fromUrl = SysText(GetFileNameFromUrl(url));
    return IsValidFileName(fromUrl) ? fromUrl : std::string("index.html");
}
