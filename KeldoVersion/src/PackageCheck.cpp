/*
 * Verifies signed packages and lone files, and remembers the raw SHA-256 of each file that passed
 * so that a later copy or launch can be compared with it. CheckPackage reads manifest and
 * signature into memory, verifies the signature, parses those same bytes and then compares the
 * listing with the folder in both directions; CheckSignedFile does the shorter job for one file.
 * Both add refusals to one failure list and digests to one map, from which GetCheckedDigest
 * answers. The two collections grow over several calls until Clear empties them.
 */
#include "KeldoVersion/src/PackageCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/FileDigest.h"
#include "platform/PlatFile.h"
#include "platform/SignedFile.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kCheckSource = "src/PackageCheck";

// The whole regular file (never through a link) when it holds at most limit
// bytes; the reason otherwise.
std::string ReadBoundedFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    // With O_NOFOLLOW the open fails when the last part of the path is a link; links among the
    // folders above it are still followed.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "missing" : "cannot be opened";
    struct stat st {};
    std::string reason;
    // Type and size are asked of the open descriptor, so they belong to the very file that is read
    // below, even if the name is given to another file meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) reason = "is no regular file";
    else if (static_cast<uint64_t>(st.st_size) > limit) reason = "is too large";
    char buffer[64 * 1024];
    while (reason.empty()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A read broken off by a signal before it delivered a byte is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = "cannot be read";
        if (n <= 0) break;
        // The file may grow after fstat, so the bound is kept again on the bytes that really
        // arrive. The chunk that crosses it is still appended: on failure out is not to be used.
        if (out.size() + static_cast<size_t>(n) > limit) reason = "is too large";
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reason;
}

// The SHA-256 of a regular file read without following a link.
bool FileDigestNoLink(const std::string& path, std::string& digest) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && plat::DigestDescriptor(fd, "SHA256", digest);
    close(fd);
    return ok;
}

// Upper-case digits are refused, so a digest has one spelling and HexToBytes has two ranges of
// characters to handle.
bool IsHexDigest(const std::string& text) {
    if (text.size() != 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Two digits make one byte, the high half first: "a3" gives 10 * 16 + 3 = 163. The text must have
// passed IsHexDigest; its 64 digits become the 32 raw bytes in which digests are compared.
std::string HexToBytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    }
    return out;
}

// Walks depth first. prefix is empty or ends in "/", so the entry "b.txt" under "a/" becomes
// "a/b.txt". A failure is noted and the walk goes on with the next entry, so that one pass can
// report several.
void ListFolder(const std::string& root, const std::string& prefix, std::vector<std::string>& files,
                std::vector<PackageCheck::Failure>& failures) {
    std::vector<std::string> names;
    const std::string dir = root + prefix;
    if (!plat::ForEachEntry(dir, [&](const std::string& name) {
            names.push_back(name);
            return true;
        })) {
        failures.push_back({dir, "cannot be listed"});
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string rel = prefix + name;
        struct stat st {};
        // lstat looks at the entry itself: a link is reported as one and neither read nor walked
        // into, whatever it points to.
        if (lstat((root + rel).c_str(), &st) != 0) {
            failures.push_back({root + rel, "cannot be read"});
        } else if (S_ISLNK(st.st_mode)) {
            failures.push_back({root + rel, "is a symbolic link"});
        } else if (S_ISDIR(st.st_mode)) {
            ListFolder(root, rel + "/", files, failures);
        } else if (!S_ISREG(st.st_mode)) {
            failures.push_back({root + rel, "is no regular file"});
        } else if (!PackageCheck::IsManifestFile(name)) {
            files.push_back(rel);
        }
    }
}

}  // namespace

// Expects the bare name, not a path; CheckPackage cuts a listed path down to its last part first.
bool PackageCheck::IsManifestFile(const std::string& name) {
    return name == kManifestName || name == kSignatureName;
}

std::string PackageCheck::FormatManifest(const std::map<std::string, std::string>& digests) {
    std::string text;
    // The map is ordered by path, so equal digests give the same text, byte for byte.
    for (const auto& [path, digest] : digests) text += BytesToHex(digest) + "  " + path + "\n";
    return text;
}

// Empty text parses as a manifest without entries. On failure digests is left empty, so no
// half-read list can be used.
bool PackageCheck::ParseManifest(const std::string& text, std::map<std::string, std::string>& digests,
                                 std::string& badLine) {
    digests.clear();
    badLine.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line end.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string hex = line.substr(0, 64);
        // 64 digits and two blanks make 66 characters, so more than 66 leaves at least one for the
        // path. The length is tested first because compare at position 64 throws on a shorter
        // line.
        const bool shaped = line.size() > 66 && IsHexDigest(hex) && line.compare(64, 2, "  ") == 0;
        // emplace reports false for a path that is already there, so a repeated path fails even
        // when both digests agree.
        if (!shaped || !digests.emplace(line.substr(66), HexToBytes(hex)).second) {
            badLine = line;
            digests.clear();
            return false;
        }
    }
    return true;
}

void PackageCheck::ListFiles(const std::string& folder, std::vector<std::string>& files,
                             std::vector<Failure>& failures) {
    // files starts afresh, while failures is only added to.
    files.clear();
    ListFolder(HFile::AppendSlash(folder), std::string(), files, failures);
}

void PackageCheck::Clear() {
    m_digests.clear();
    m_failures.clear();
}

// Digests are stored and looked up under this form, so "/a//b" and "/a/b" meet in one entry. Links
// and "." parts are not resolved; callers must otherwise spell the path the same way.
std::string PackageCheck::Key(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

void PackageCheck::AddFailure(const std::string& path, const std::string& reason) {
    Log::Write(Log::kError, kCheckSource, __LINE__, "SoftUpdate: package file [%s] refused: %s", path.c_str(),
               reason.c_str());
    m_failures.push_back({path, reason});
}

bool PackageCheck::CheckPackage(const std::string& folder, const std::string& keyPath) {
    const std::string root = HFile::AppendSlash(folder);
    // The list may hold failures of earlier packages, so the verdict on this one rests on whether
    // the count has grown.
    const size_t failedBefore = m_failures.size();
    if (HFile::IsLink(root)) {
        AddFailure(root, "is a symbolic link");
        return false;
    }
    std::string manifest, signature;
    const std::string manifestPath = root + kManifestName;
    const std::string signaturePath = root + kSignatureName;
    std::string reason = ReadBoundedFile(manifestPath, kMaxManifestBytes, manifest);
    if (!reason.empty()) AddFailure(manifestPath, "manifest " + reason);
    std::string signatureReason = ReadBoundedFile(signaturePath, kMaxSignatureBytes, signature);
    if (!signatureReason.empty()) AddFailure(signaturePath, "signature " + signatureReason);
    // Both files are tried before giving up, so a package that lacks both gets both reasons.
    if (m_failures.size() != failedBefore) return false;

    // The signature is checked over the bytes in hand, which are the bytes
    // read as the manifest below.
    std::string manifestDigest;
    plat::DigestBytes(manifest, "SHA256", manifestDigest);
    const plat::SignatureCheck check = plat::VerifySignedDigest(manifestDigest, signature, keyPath);
    if (check != plat::SignatureCheck::kValid) {
        AddFailure(manifestPath, plat::SignatureCheckText(check));
        return false;
    }
    std::map<std::string, std::string> listed;
    std::string badLine;
    if (!ParseManifest(manifest, listed, badLine)) {
        AddFailure(manifestPath, "malformed line [" + badLine + "]");
        return false;
    }
    // The signature does not excuse a path that leads out of the folder. Manifest names are
    // refused here too, because ListFiles leaves such files out and they could never be matched.
    for (const auto& entry : listed) {
        if (HFile::ResolveUnder(folder, entry.first).empty() || IsManifestFile(HFile::GetFileName(entry.first)))
            AddFailure(root + entry.first, "listed path leaves the package");
    }
    std::vector<std::string> files;
    std::vector<Failure> listing;
    ListFiles(root, files, listing);
    for (const Failure& f : listing) AddFailure(f.path, f.reason);
    std::set<std::string> seen;
    std::map<std::string, std::string> found;
    for (const std::string& rel : files) {
        // Marked before the digest is compared, so a changed or unreadable file is not reported as
        // missing as well.
        seen.insert(rel);
        auto it = listed.find(rel);
        if (it == listed.end()) {
            AddFailure(root + rel, "not listed in the manifest");
            continue;
        }
        std::string digest;
        if (!FileDigestNoLink(root + rel, digest)) {
            AddFailure(root + rel, "cannot be read");
        } else if (digest != it->second) {
            AddFailure(root + rel, "differs from the manifest");
        } else {
            found[Key(root + rel)] = digest;
        }
    }
    // The other direction: listed, but not found on the disk. Paths refused above as leaving the
    // package are passed over, so they do not fail twice.
    for (const auto& entry : listed)
        if (!seen.count(entry.first) && !HFile::ResolveUnder(folder, entry.first).empty())
            AddFailure(root + entry.first, "listed but missing");
    // One refused file withholds the digests of the whole package, so nothing of it can be
    // installed through this call.
    if (m_failures.size() != failedBefore) return false;
    // insert does not overwrite: a path checked earlier keeps its first digest until Clear.
    m_digests.insert(found.begin(), found.end());
    return true;
}

bool PackageCheck::CheckSignedFile(const std::string& file, const std::string& keyPath) {
    std::string signature;
    const std::string signaturePath = file + kFileSignatureSuffix;
    const std::string reason = ReadBoundedFile(signaturePath, kMaxSignatureBytes, signature);
    if (!reason.empty()) {
        AddFailure(signaturePath, "signature " + reason);
        return false;
    }
    std::string digest;
    if (!FileDigestNoLink(file, digest)) {
        AddFailure(file, "cannot be read, or is a symbolic link");
        return false;
    }
    // Here the signature covers the digest of the file itself, with no manifest in between.
    const plat::SignatureCheck check = plat::VerifySignedDigest(digest, signature, keyPath);
    if (check != plat::SignatureCheck::kValid) {
        AddFailure(file, plat::SignatureCheckText(check));
        return false;
    }
    m_digests[Key(file)] = digest;
    return true;
}

// digest is left untouched when the path has no entry.
bool PackageCheck::GetCheckedDigest(const std::string& path, std::string& digest) const {
    auto it = m_digests.find(Key(path));
    if (it == m_digests.end()) return false;
    digest = it->second;
    return true;
}
