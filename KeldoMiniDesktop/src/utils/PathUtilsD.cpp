/*
 * Gives the desktop's code its path and file helpers, mostly by passing on to HFile and HFileEx.
 * The functions that take an extension list trim it first, so they agree on what counts as an
 * empty list.
 */
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"

#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/StringConvert.h"

namespace {
// A list of blanks alone is an empty list: every file.
StdString TrimmedList(StdString extList) {
    extList.Trim();
    return extList;
}
}  // namespace

bool ComparePathsFoldersFirst(const std::string& a, const std::string& b) {
    return HFile::ComparePaths(a, b);
}

std::vector<std::string> ListFolder(const std::string& folder, const StdString& extList) {
    return HFile::ListDir(folder, false, false, TrimmedList(extList));
}

std::vector<std::string> ListSubfolders(const std::string& folder, const StdString& extList) {
    return HFileEx::ListSubDirs(folder, TrimmedList(extList));
}

bool IsExtInList(const std::string& path, const StdString& extList) {
    return HFile::IsExtInList(path, TrimmedList(extList));
}

bool IsAbsolutePath(const StdString& path) {
    return HFileEx::IsAbsolutePath(path);
}

std::string LastPathComponent(const std::string& path) {
    return HFile::GetLastDirName(HFile::ToSlashPath(path));
}

// "a\b.txt" gives "b.txt", "C:\" comes back whole, and "a/b/" gives an empty name.
std::string FileNameOfPath(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!name.empty()) return name;
    return path.find(':') != std::string::npos ? path : std::string();
}

std::string GetLongPath(const std::string& path) {
    return path;
}

std::string ResolveRelativePath(const std::string& base, const std::string& relative) {
    if (relative.find(':') != std::string::npos) return relative;
    std::string folder = HFile::ToSlashPath(base);
    // A base that does not exist is treated as a file, so its last part is dropped. With the file
    // "/d/tabs.xml" as base, "../img/a.png" becomes "/d/../img/a.png" and then "/img/a.png".
    if (!HFile::IsDirExist(folder)) {
        const size_t cut = folder.rfind('/');
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    }
    return HFileEx::ResolvePath(HFile::AppendSlash(folder) + relative);
}

bool WriteKeyValueFile(const std::string& path, const std::map<StdString, StdString>& values) {
    std::string text;
    // The map's sorted order makes the output the same for the same entries; an empty map gives an
    // empty text.
    for (const auto& kv : values) text += WideToGbk(kv.first + u"=" + kv.second) + "\r\n";
    return HFileEx::WriteFile(path, text.data(), text.size());
}
