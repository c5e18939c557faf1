/*
 * Hands an account with its host and port, or a search text, to a function exported by the module
 * the caller passes in, keeping no state between calls.
 */
#include "KeldoMsgManager/src/utils/MassDataUtils.h"

#include <cerrno>

#include "platform/Module.h"
#include "utils/core/Log.h"

namespace {
const char kMassDataUtilsSource[] = "src/utils/MassDataUtils";
// The system has always logged both exports under one name.
const char kExportMissing[] = "GetProcAddress [SetUserName] failed, LastError is [%d]";

using SetOnlineFunc = void (*)(const char* account, const char* host, const char* port);
using DownloadHotWordsFunc = void (*)(const char* text);
}  // namespace

void MassDataUtils::SetOnline(const plat::Module& module, const std::string& account, const std::string& host,
                              const std::string& port) {
    // The lookup goes by name alone, so SetOnlineFunc must match the export's real signature;
    // nothing here would notice a difference.
    auto call = module.Get<SetOnlineFunc>("SetOnline");
    if (!call) {
        Log::Write(Log::kError, kMassDataUtilsSource, __LINE__, kExportMissing, errno);
        // The caller gets no sign of the miss except the log line.
        return;
    }
    call(account.c_str(), host.c_str(), port.c_str());
}

void MassDataUtils::DownloadHotWords(const plat::Module& module, const std::string& text) {
    auto call = module.Get<DownloadHotWordsFunc>("DownloadHotWords");
    if (!call) {
        Log::Write(Log::kError, kMassDataUtilsSource, __LINE__, kExportMissing, errno);
        return;
    }
    // The pointer is valid only while text lives unchanged, and a reader of C strings stops at the
    // first zero byte: "ab\0cd" reads as "ab".
    call(text.c_str());
}
