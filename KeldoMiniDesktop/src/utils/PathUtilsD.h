// The desktop's path and file functions, under the names its code calls
// them by. Paths are narrow system text (UTF-8 here) with "/" separators;
// a "\" in a path read from the desktop's data is a separator as well.
// Linux has no short names and no system attribute: hidden entries are
// the names starting with ".".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

// A folder before a file, else natural order ("a2" before "a10").
bool ComparePathsFoldersFirst(const std::string& a, const std::string& b);
// The folder's entries but hidden ones, in that order: sub-folders as the
// folder path, the name and "/", files whose extension is in the list (a
// blank-separated list without dots; empty: every file).
std::vector<std::string> ListFolder(const std::string& folder, const StdString& extList);
// The sub-folders among them.
std::vector<std::string> ListSubfolders(const std::string& folder, const StdString& extList);
bool IsExtInList(const std::string& path, const StdString& extList);
// Starts with "/", or holds ":/" once "\" became "/".
bool IsAbsolutePath(const StdString& path);
// Trailing separators removed, then the text after the last one.
std::string LastPathComponent(const std::string& path);
// The text after the last separator; for a path ending in one, the whole
// path when it holds ":" (a drive root), else empty.
std::string FileNameOfPath(const std::string& path);
// The path unchanged: there are no short names to lengthen.
std::string GetLongPath(const std::string& path);
// A picture or file named relative to a data file or folder: a relative
// text holding ":" stands as it is; else it is appended to the base folder
// (the base itself when it is a folder, else its folder part) and ".",
// ".." and doubled separators are resolved in the text. A leading "/" or
// "\" joins the base too.
std::string ResolveRelativePath(const std::string& base, const std::string& relative);
// Replaces the file with one GBK line "key=value" and CR LF per entry, in
// key order, written whole under a temporary name and renamed (its folders
// made first). False, with the old file as it was, when it cannot be
// written whole.
bool WriteKeyValueFile(const std::string& path, const std::map<StdString, StdString>& values);
