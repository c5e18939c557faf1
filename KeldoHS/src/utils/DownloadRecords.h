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

static_assert(sizeof(DownloadUserConfig) == 648, "user configuration size");
static_assert(offsetof(DownloadUserConfig, szPassword) == 60, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, szProxyUrl) == 120, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, nProxyPort) == 520, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, nProxyType) == 524, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, szProxyUserName) == 528, "user configuration layout");
static_assert(offsetof(DownloadUserConfig, szProxyPassword) == 588, "user configuration layout");
