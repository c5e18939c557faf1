// Plain file-system primitives for the platform layer: existence checks,
// folder creation, whole-file reads and folder walks. HFile builds its
// Windows-shaped file API on these.
#pragma once

#include <cstddef>
#include <dirent.h>
#include <string>
#include <vector>

namespace plat {

// A regular file (links followed).
bool IsFile(const std::string& path);
// A folder (links followed); false for "".
bool IsDir(const std::string& path);
// Creates every missing folder of the path, the first component of a
// relative path included; true when the folder exists afterwards.
bool MakeDirs(const std::string& path);
// The whole file into bytes; false (errno set) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Up to count bytes of a file into buffer; the number read (0 on failure).
size_t ReadToBuffer(const std::string& path, char* buffer, size_t count);
// Writes all n bytes to the descriptor (again after an interruption);
// false, errno set, on a write error.
bool WriteAllFd(int fd, const char* data, size_t n);

// Path texts with "/" separators.
std::string AppendSlash(const std::string& path);
std::string SlashPath(const std::string& path);  // "\" becomes "/"
std::string DirPart(const std::string& path);    // before the last "/", or the whole text
std::string FileName(const std::string& path);   // after the last "/", or the whole text

// The user's home folder: $HOME when it is set, else the home of the user's
// account; empty without either. No "/" at the end.
std::string GetHomeDir();
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config (the home of the user's account when HOME is
// unset, /tmp without one); no "/" at the end.
std::string GetConfigHome();
// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share when HOME is one; empty otherwise. No "/" at the end.
std::string GetDataHome();
// The folders of shared data, the first one wins: GetDataHome when known,
// then each absolute folder of $XDG_DATA_DIRS (/usr/local/share and
// /usr/share when it is unset or empty). No "/" at their ends.
std::vector<std::string> GetDataDirs();

// Calls fn(name) for every entry of a folder but "." and ".."; false when
// the folder cannot be read or fn returned false (which stops the walk).
template <class Fn>
bool ForEachEntry(const std::string& dir, Fn fn) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!fn(name)) {
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

}  // namespace plat
