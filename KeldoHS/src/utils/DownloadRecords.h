// The records exchanged with the download engine ("Download.dll"), laid out
// byte for byte as the engine expects them: little-endian, zero-filled,
// texts narrow and NUL-terminated inside their fields.
#pragma once

#include <cstddef>
#include <cstdint>

// One download task.
struct DownloadTaskRecord {
    int64_t llTaskId;       // 0 = none
    char szUrl[2000];       // UTF-8
    char szModuleName[40];  // UTF-8
    char szLocalPath[260];  // GBK
    int32_t nState;         // 0-3 running or waiting, 4 finished, others failed
    int32_t nErrorCode;     // 101, 102: the engine does not know the task
    uint8_t byProgress;     // percent
    uint8_t byReserved[3];
};

// One task of a module (Download_AddModule): the block the callers of the
// module entries (Download_AddTask ... Download_WaitTaskEx) pass for every
// call of one task. Texts are narrow system text, cut to their field less
// one byte.
struct DownloadTaskBlock {
    int32_t nState;           // after a query: 0 waiting, 1 downloading, 2 paused, 3 cancelled, 4 finished, 5 failed
    int32_t nErrorCode;       // after a query: why the task failed (an HTTP status, or the engine's codes)
    int32_t nModuleId;        // the caller's module number
    int32_t nReserved;        // zero
    int64_t llTaskId;         // 0: a new task (Download_AddTask fills it)
    int64_t llTotalSize;      // after a query: bytes of the whole file, 0 while unknown
    int64_t llDownloadedSize; // after a query: bytes received
    int32_t nFlag1;           // caller's option (the engine keeps it): 1 for the shell's skin archives
    int32_t nFlag2;           // caller's option (the engine keeps it): 1 for packages, plug-ins, backups
    char szErrorText[2000];   // after a query: the failure in words
    char szSecondText[2000];  // reserved
    char szUrl[2000];         // the address to fetch
    char szUrlInUse[2000];    // after a query: the address the task was made with
    char szFolder[260];       // the folder that receives the file
    char szFileName[260];     // the name to save under (empty: the URL's); after a query the saved name
};

// What the engine writes while a module task's bytes come: the target
// file's name with this ending; renamed to the target when it is whole.
constexpr char kDownloadPartialSuffix[] = ".kdtmp";

// The failures of a module task (the block's nErrorCode after a query,
// state 5) that a new try can mend; every other code (no space, the address
// or name refused, an HTTP status) stays until the user acts.
constexpr int32_t kDownloadErrorConnectFailed = 1;
constexpr int32_t kDownloadErrorTimedOut = 2;
constexpr int32_t kDownloadErrorCutShort = 7;
constexpr bool IsRetryableDownloadError(int32_t error) {
    return error == kDownloadErrorConnectFailed || error == kDownloadErrorTimedOut || error == kDownloadErrorCutShort;
}

// The account and proxy settings given to the engine.
struct DownloadUserConfig {
    char szUserName[60];
    char szPassword[60];
    char szProxyUrl[400];
    int32_t nProxyPort;
    int32_t nProxyType;
    char szProxyUserName[60];
    char szProxyPassword[60];
};

static_assert(sizeof(DownloadTaskRecord) == 2320, "task record size");
static_assert(offsetof(DownloadTaskRecord, szUrl) == 8, "task record layout");
static_assert(offsetof(DownloadTaskRecord, szModuleName) == 2008, "task record layout");
static_assert(offsetof(DownloadTaskRecord, szLocalPath) == 2048, "task record layout");
static_assert(offsetof(DownloadTaskRecord, nState) == 2308, "task record layout");
static_assert(offsetof(DownloadTaskRecord, nErrorCode) == 2312, "task record layout");
static_assert(offsetof(DownloadTaskRecord, byProgress) == 2316, "task record layout");
static_assert(offsetof(DownloadTaskRecord, byReserved) == 2317, "task record layout");

static_assert(sizeof(DownloadTaskBlock) == 8568, "task block size");
static_assert(offsetof(DownloadTaskBlock, nState) == 0, "task block layout");
static_assert(offsetof(DownloadTaskBlock, nErrorCode) == 4, "task block layout");
static_assert(offsetof(DownloadTaskBlock, nModuleId) == 8, "task block layout");
static_assert(offsetof(DownloadTaskBlock, llTaskId) == 16, "task block layout");
static_assert(offsetof(DownloadTaskBlock, llTotalSize) == 24, "task block layout");
static_assert(offsetof(DownloadTaskBlock, llDownloadedSize) == 32, "task block layout");
static_assert(offsetof(DownloadTaskBlock, nFlag1) == 40, "task block layout");
static_assert(offsetof(DownloadTaskBlock, nFlag2) == 44, "task block layout");
static_assert(offsetof(DownloadTaskBlock, szErrorText) == 48, "task block layout");
static_assert(offsetof(DownloadTaskBlock, szSecondText) == 2048, "task block layout");
static_assert(offsetof(DownloadTaskBlock, szUrl) == 4048, "task block layout");
static_assert(offsetof(DownloadTaskBlock, szUrlInUse) == 6048, "task block layout");
static_assert(offsetof(DownloadTaskBlock, szFolder) == 8048, "task block layout");
static_assert(offsetof(DownloadTaskBlock, szFileName) == 8308, "task block layout");

static_assert(sizeof(DownloadUserConfig) == 648, "user configuration size");
static_assert(offsetof(DownloadUserConfig, szPassword) == 60, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, szProxyUrl) == 120, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, nProxyPort) == 520, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, nProxyType) == 524, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, szProxyUserName) == 528, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, szProxyPassword) == 588, "user configuration layout");
