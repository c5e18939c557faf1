// The lock the shell and the download assistant take on the same file,
// <program folder>temp/vell_wisp_file, with the same steps: the folder made
// when missing, the file opened or made (shared reading and writing), the
// eight bytes "lockfile" written into an empty file, then the byte range
// locked for the open file description. A second open of the file, in this
// process or another, cannot take the range while the first is open; the
// lock goes with the descriptor, also when the holder is killed.
#pragma once

#include <cstdint>
#include <string>

// The range of the lock: offset 8 << 32 and as many bytes (a range beyond
// the file's end, held only as a lock).
constexpr int64_t kVellWispLockStart = int64_t{8} << 32;
constexpr int64_t kVellWispLockLength = int64_t{8} << 32;

// The descriptor holding the lock (close-on-exec), -1 when the file cannot
// be opened (logged) or another open holds the range. programFolder ends
// with "/".
int LockVellWispFile(const std::string& programFolder);
