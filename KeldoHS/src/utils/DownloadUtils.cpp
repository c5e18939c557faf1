#include "utils/DownloadUtils.h"

#include <cerrno>
#include <cstring>

#include "platform/Module.h"
#include "utils/DownloadRecords.h"
#include "utils/core/Log.h"

namespace {

using DownloadExEntry = bool (*)(DownloadTaskRecord*, char**, int*, int, int, int);
using PostEntry = bool (*)(const char*, const char*, int, const char*, char**, int*, int, int*);
using DeleteEntry = void (*)(char**);

const char kEngine[] = "Download.dll";

plat::Module& Engine() {
    static plat::Module engine;
    return engine;
}

}  // namespace

bool DownloadUtils::Init() {
    // The loader keeps no error number: the line says 0, the loader's
    // reason follows on its own line.
    bool found = Engine().Attach("", kEngine, [](int) {
        Log::Write(Log::kError, __FILE__, __LINE__, "LoadLibrary:failed, LastError is [%d]", 0);
    });
    if (found) Log::Write(Log::kError, __FILE__, __LINE__, "LoadLibrary:Success, LastError is [%s]", kEngine);
    return true;
}

bool DownloadUtils::UrlDirectDownload(const std::string& url, char** buffer, int* length, int option) {
    if (!Engine()) {
        KLOGW(Log::kError, u"Download dll is null, LastError is [%d]", errno);
        return false;
    }
    DownloadExEntry download = Engine().Get<DownloadExEntry>("UrlDirectDownloadEx");
    if (!download) {
        KLOGW(Log::kInfo, u"GetProcAddress UrlDirectDownload failed, LastError is [%d]", errno);
        return false;
    }
    DownloadTaskRecord record;
    if (url.size() >= sizeof record.szUrl) return false;
    memset(&record, 0, sizeof record);
    memcpy(record.szUrl, url.data(), url.size());
    return download(&record, buffer, length, 0, 0, option);
}

bool DownloadUtils::UrlDirectPostDataEx(const std::string& url, const char* body, int bodyLength,
                                        const char* headerText, char** reply, int* replyLength, int option,
                                        int* status) {
    if (!Engine()) {
        KLOGW(Log::kError, u"Download dll is null, LastError is [%d]", errno);
        return false;
    }
    PostEntry post = Engine().Get<PostEntry>("UrlDirectPostDataEx");
    if (!post) {
        KLOGW(Log::kInfo, u"GetProcAddress [UrlDirectPostDataEx] failed, LastError is [%d]", errno);
        return false;
    }
    return post(url.c_str(), body, bodyLength, headerText, reply, replyLength, option, status);
}

void DownloadUtils::DeleteBuff(char** buffer) {
    if (!Engine()) {
        KLOGW(Log::kError, u"Download dll is null, LastError is [%d]", errno);
        return;
    }
    DeleteEntry release = Engine().Get<DeleteEntry>("Download_DeleteBuff");
    if (!release) {
        KLOGW(Log::kInfo, u"GetProcAddress [Download_DeleteBuff] failed, LastError is [%d]", errno);
        return;
    }
    release(buffer);
}
