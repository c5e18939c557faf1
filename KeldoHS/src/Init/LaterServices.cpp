#include "Init/LaterServices.h"

#include <cstdio>

#include "platform/AtomicFile.h"
#include "utils/HSocket.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// host, port and path of an http address; false for anything else.
bool SplitHttpUrl(const std::string& url, std::string& host, int& port, std::string& path) {
    const std::string scheme = "http://";
    if (!StrStartsWithIgnoreCase(url, scheme)) return false;
    const size_t slash = url.find('/', scheme.size());
    const std::string authority = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos
                                                                                          : slash - scheme.size());
    path = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    port = 80;
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || !StrIsDigits(digits)) return false;
        port = StrToInt(digits);
    }
    return !host.empty() && port > 0 && port < 65536;
}

}  // namespace

SavePageTask* SavePageTask::GetInstance() {
    static SavePageTask instance;
    return &instance;
}

bool SavePageTask::Start(const std::string& sourceUrl, const std::string& folder, const std::string& fileName) {
    std::string host, path;
    int port = 0;
    if (!SplitHttpUrl(sourceUrl, host, port, path)) {
        LOG_ERROR("save page: source [%s] refused", sourceUrl.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_strState == "running") return false;
        m_strState = "running";
        m_nProgress = 0;
        m_strSavedPath.clear();
    }
    std::string target = folder + "/" + fileName;
    if (!StrEndsWithIgnoreCase(target, ".html") && !StrEndsWithIgnoreCase(target, ".htm")) target += ".html";
    const std::string reply = WideToUtf8(SendRequestToHS(host, port, path));
    SetProgress(50);
    const size_t end = reply.find("\r\n\r\n");
    const bool ok = reply.compare(0, 12, "HTTP/1.1 200") == 0 || reply.compare(0, 12, "HTTP/1.0 200") == 0;
    if (!ok || end == std::string::npos) {
        LOG_ERROR("save page: fetching [%s] failed", sourceUrl.c_str());
        std::lock_guard<std::mutex> g(m_lock);
        m_strState = "cancelled";
        return true;
    }
    if (IsStopped()) return true;
    if (!WriteFileAtomic(target, reply.substr(end + 4))) {
        LOG_ERROR("save page: writing [%s] failed", target.c_str());
        std::lock_guard<std::mutex> g(m_lock);
        m_strState = "cancelled";
        return true;
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (m_strState != "running") {
        // Cancelled while writing: the file goes with the task.
        std::remove(target.c_str());
        return true;
    }
    m_strState = "done";
    m_nProgress = 100;
    m_strSavedPath = target;
    return true;
}

bool SavePageTask::IsRunning() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strState == "running";
}

bool SavePageTask::IsStopped() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strState == "cancelled";
}

void SavePageTask::Cancel() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_strState == "running") m_strState = "cancelled";
}

void SavePageTask::SetProgress(int progress) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_strState == "running") m_nProgress = progress < 0 ? 0 : progress > 100 ? 100 : progress;
}

int SavePageTask::GetProgress() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_strState == "done") return 100;
    if (m_strState == "running") return m_nProgress;
    return 0;
}

std::string SavePageTask::GetSavedPath() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strState == "done" ? m_strSavedPath : std::string();
}

std::string SavePageTask::GetState() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strState;
}

StdString NoneKpgQueryService::Query(const StdString& docName, const StdString& lang, int page, int pageSize,
                                     const StdString& type, const StdString& sortField, bool descending) {
    KLOGW(Log::kInfo,
          u"NoneKpgQueryService::Query not built: docName[%s] lang[%s] page[%d] psize[%d] type[%s] sortField[%s] "
          u"bDec[%d]",
          docName.CStr(), lang.CStr(), page, pageSize, type.CStr(), sortField.CStr(), descending ? 1 : 0);
    return StdString();
}

void NoneKpgQueryService::AddTaskToDownload(const StdString& dlUrl, const StdString& browseUrl,
                                            const StdString& fileName, const StdString& index,
                                            const StdString& total) {
    if (dlUrl.IsEmpty()) {
        LOG_ERROR("NoneKpgQueryService::AddTaskToDownload-stdDlUrl is empty.");
        return;
    }
    KLOGW(Log::kInfo,
          u"NoneKpgQueryService::AddTaskToDownload not built, dropped: dl_url[%s] b_url[%s] file_name[%s] "
          u"index[%s] total[%s]",
          dlUrl.CStr(), browseUrl.CStr(), fileName.CStr(), index.CStr(), total.CStr());
}
