// The engine's task half: downloads into files, run by four workers from one
// table in memory. Internal to the engine; its entries are in Download.h.
#pragma once

#include <cstdint>
#include <string>

class WinInetConnect;

namespace Download {
// Task states and error codes as the callers read them.
enum TaskState : int32_t { kWaiting = 0, kRunning = 1, kPaused = 2, kFinished = 4, kFailed = 5 };
enum TaskError : int32_t {
    kNoError = 0,
    kConnectFailed = 1,
    kTimedOut = 2,
    kNotWritable = 3,
    kNoSpace = 4,
    kTooLarge = 5,
    kUrlRefused = 6,
    kCutShort = 7,
    kNoSuchTask = 101,
    kOtherModule = 102,
};
// The most tasks the table keeps; the oldest ended one makes room.
const int kMaxTasks = 1000;
const int kWorkers = 4;
// The largest file a task takes (a package's limit).
const int64_t kMaxTaskBytes = 2147483647;
// The partial file of a task is its target with this ending.
const char kPartialSuffix[] = ".kdtmp";

// A buffer of the engine: malloc'ed, the bytes and a zero byte after them.
char* HandOut(const std::string& bytes);
// The value of a reply head's line ("Name: value"), name in any case.
std::string HeadValue(const std::string& head, const std::string& name);
// The user's proxy settings, when the engine has them, on a client.
void ApplyUserConfig(WinInetConnect& client);
// Stops every transfer, waits for the workers, removes the partial files
// and empties the table.
void StopAllTasks();
}  // namespace Download
