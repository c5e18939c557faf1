// Further path and file operations on top of HFile: whole-file writes with
// their folders, folder-path normalisation, "." and ".." resolution, unique
// names, the application-data folder, one-call deletion, a write test and
// filtered listings.
//
// Paths are narrow system text (UTF-8 on Linux); the wide forms convert
// with SysText/SysToWide around the narrow ones. A normalised folder path
// has "/" separators, one trailing "/" and no "//".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

namespace plat {
class Module;
}

class HFileEx {
public:
    // Removes \ / : * ? " < > | (the characters a file name may not hold
    // on the systems the files travel to).
    static std::string RemoveInvalidNameChars(const std::string& name);
    static std::string GetParentDir(const std::string& path);
    static bool IsPathExist(const std::string& path);

    // Create the folders of the path, then replace the file atomically
    // (write a temporary file beside it, flush, rename). A failure is logged
    // as "write file error:[path]" and the old file stays as it was.
    static bool WriteFile(const std::string& path, const void* data, size_t count);
    // The text's bytes up to its first NUL.
    static bool WriteTextFile(const std::string& path, const std::string& text);

    // Absolute: starts with "/", or holds ":/" once "\" became "/" (the
    // Windows drive form stays absolute).
    static bool IsAbsolutePath(const StdString& path);
    static bool IsAbsolutePath(const std::string& path);
    // "\" to "/", then "//" collapsed.
    static std::string CollapseSlashes(const std::string& path);
    static StdString CollapseSlashes(const StdString& path);
    // "\" to "/", one trailing "/", "//" collapsed; empty stays empty.
    static std::string NormalizeDirPath(const std::string& path);
    static StdString NormalizeDirPath(const StdString& path);
    // $XDG_DATA_HOME (when absolute), else $HOME/.local/share, normalised;
    // empty when neither is known.
    static std::string GetAppDataDir();
    // A file or link is removed; a folder is deleted with its tree (true when
    // it is gone afterwards); anything else gives false.
    static bool DeletePath(const std::string& path);
    // A store that cannot be read is kept, never deleted: renamed in its
    // folder to path + ".unreadable-YYYYMMDD-hhmmss" (local time; "-2",
    // "-3", ... after it when that name is taken, which is never replaced).
    // keptAs gets the new path; false (nothing renamed) when the file
    // cannot be renamed.
    static bool KeepAside(const std::string& path, std::string* keptAs = nullptr);
    // Resolves "//", "./" and "../" in the text alone. Going above the root
    // ("/" or a drive such as "C:/") stays at the root.
    static std::string ResolvePath(const std::string& path);
    // Creates the folder when missing; the path is given back as it reads
    // after a round trip through narrow text.
    static StdString EnsureDir(StdString& path);
    // folder + name, or folder + base + "(n)" + extension for the first n
    // not taken by a file.
    static std::string GetUniqueFileName(const std::string& dir, const std::string& name);
    // folder + name, or folder + stem + mark + extension for the first mark
    // (markFormat of n from 1 on, the extension from the last dot) whose path
    // taken() says is free.
    static std::string FirstFreeName(const std::string& folder, const std::string& name, const char* markFormat,
                                     bool (*taken)(const std::string& path));
    // Copies the file so that the target is the old file or the whole copy
    // at every moment (a killed copy leaves nothing behind). The copy gets
    // mode when it is given, else the old file's permissions (0644 for a new
    // file).
    static bool CopyFileAtomic(const std::string& source, const std::string& target, int mode = -1);
    static std::string GetUniqueSiblingPath(const std::string& path);
    // The native form of an absolute path: "/" separators, "//" collapsed
    // (the Windows form would turn them into "\"). Relative paths are given
    // back unchanged.
    static std::string ToWindowsPath(const std::string& path);
    static StdString ToWindowsPath(const StdString& path);
    // As ToWindowsPath, with one trailing "/".
    static std::string ToWindowsDirPath(const std::string& path);
    // True when a test file cannot be created in the folder (read-only or
    // missing); false for a path naming a file.
    static bool IsReadOnlyDir(const std::string& dir);
    // Whether the path lies on a network file system (statfs: NFS,
    // SMB/CIFS, 9P, AFS, and sshfs among the FUSE ones, which mountinfo
    // names); a path that cannot be asked counts as local.
    static bool IsNetworkPath(const std::string& path);
    // A path of this machine's own disks: absolute and not on a network
    // file system.
    static bool IsLocalPath(const std::string& path);
    // Test seam: the file system type of a path (statfs's f_type); null
    // puts statfs back.
    using FsTypeProbe = long (*)(const std::string& path);
    static void SetFsTypeProbe(FsTypeProbe probe);
    // The desktop's folder chooser (HFile::ChooseFolder) with the title,
    // starting at the folder: the folder chosen, empty when cancelled.
    static StdString BrowseForFolder(const StdString& title, const StdString& startFolder);
    // The "drive root" of the defaults: of the user's home folder and the
    // mount points of local disk file systems (/proc/self/mountinfo; no
    // network, memory or read-only ones), the one the user can write with
    // the most free space, with a trailing "/". Of places on one file
    // system the first counts (the home folder before the mount point that
    // holds it); the home folder wins a tie, and stands when none can be
    // written ("/" for a user without a home folder).
    static std::string GetLargestFreeDrive();
    // The mount points (each with a trailing "/", decoded, once) of the
    // writable local disk file systems in a mountinfo text, in its order.
    static std::vector<std::string> ListLocalDiskMounts(const std::string& mountinfo);
    static std::vector<std::string> ListSubDirs(const std::string& dir, const StdString& extList);
    static std::vector<std::string> ListFiles(const std::string& dir, const StdString& extList);
    // Writes the library's compiled-in file of that number (platform/
    // FileResource.h) to path, replacing it atomically; a file that holds
    // those bytes already is left as it is. A number the library lacks is
    // logged ("load resource failed."); a path whose folder cannot take the
    // file is skipped without a line; a failed write is logged and leaves
    // the old file. True when the path holds the bytes afterwards.
    static bool CopyRelease(const plat::Module& module, int resourceId, const std::string& path);
};
