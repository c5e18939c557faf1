#include "Download/DownloadTasks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Download/Download.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

using namespace Download;

namespace {

const char kClientTag[] = "Download";
const uint32_t kPieceBytes = 64 * 1024;

struct Task {
    int64_t id = 0;
    std::string url;
    std::string module;
    std::string target;   // the file the download ends as
    std::string partial;  // target + ".kdtmp" while it runs
    // Guarded by the table's lock.
    int32_t state = kWaiting;
    int32_t error = kNoError;
    bool busy = false;       // a worker has it
    bool deleted = false;    // gone from the table while a worker had it
    bool ranBefore = false;  // its partial file is its own: a restart resumes
    uint64_t endedAt = 0;    // order of ending, for the table's limit
    // Written by the worker, read by queries.
    std::atomic<int> progress{0};
    std::atomic<bool> abort{false};
};
using TaskPtr = std::shared_ptr<Task>;

struct Outcome {
    int32_t state;
    int32_t error;
};

// The text of a field that ends inside it; empty when it runs to its end.
std::string FieldText(const char* field, size_t size) {
    size_t n = strnlen(field, size);
    return n == size ? std::string() : std::string(field, n);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool IsHttpUrl(const std::string& url) {
    return StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://");
}

// The URL's last path segment, decoded, when it makes a plain file name.
bool FileNameOfUrl(const std::string& url, std::string& name) {
    size_t hostAt = url.find("//");
    std::string rest = url.substr(hostAt == std::string::npos ? 0 : hostAt + 2);
    rest = rest.substr(0, rest.find_first_of("?#"));
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    name = PercentDecode(rest.substr(rest.rfind('/') + 1));
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Where a task's bytes end up: a folder (or a path ending in "/") gets the
// URL's file name. False when that name is unusable.
bool ResolveTarget(const std::string& url, const std::string& path, std::string& target) {
    if (path.back() == '/' || HFile::IsDirExist(path)) {
        std::string name;
        if (!FileNameOfUrl(url, name)) return false;
        target = HFile::AppendSlash(path) + name;
    } else {
        target = path;
    }
    return true;
}

// "bytes FIRST-LAST/TOTAL": FIRST and TOTAL (-1 when "*" or missing).
bool ParseContentRange(const std::string& value, int64_t& first, int64_t& total) {
    if (!StrStartsWithIgnoreCase(value, "bytes ")) return false;
    char* end = nullptr;
    first = strtoll(value.c_str() + 6, &end, 10);
    if (end == value.c_str() + 6 || *end != '-') return false;
    size_t slash = value.find('/');
    total = slash == std::string::npos || value[slash + 1] == '*' ? -1 : atoll(value.c_str() + slash + 1);
    return true;
}

bool WriteAll(int fd, const char* data, size_t size, int32_t& error) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = errno == ENOSPC ? kNoSpace : kNotWritable;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens the partial file: the one this task left (to resume) when keep is
// set and it is there, else a new one. offset gets the bytes it holds.
int OpenPartial(const std::string& partial, bool keep, int64_t& offset) {
    offset = 0;
    if (keep) {
        int fd = open(partial.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                offset = static_cast<int64_t>(st.st_size);
                if (lseek(fd, 0, SEEK_END) >= 0) return fd;
            }
            close(fd);
            return -1;
        }
    }
    // A partial of an earlier run (the process ended mid-transfer) goes first.
    unlink(partial.c_str());
    return open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// One transfer of a task into its partial file; the file is renamed over
// the target when it is whole.
Outcome RunTransfer(Task& task, bool resume) {
    int64_t offset = 0;
    int fd = OpenPartial(task.partial, resume, offset);
    if (fd < 0) return {kFailed, kNotWritable};
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) close(fd);
        }
    } closer{fd};
    std::string folder = HFile::GetDirPart(task.partial);

    WinInetConnect client;
    ApplyUserConfig(client);
    client.SetAbortFlag(&task.abort);
    client.SetRequest(task.url, kClientTag, u"GET", std::string());
    if (client.Connect() != WinInetConnect::kSuccess) return {kFailed, kConnectFailed};
    if (offset > 0 && !client.AddRequestHeaders("Range", "bytes=" + std::to_string(offset) + "-"))
        return {kFailed, kConnectFailed};
    uint8_t sent = client.SendRequest();
    std::string head;
    if (sent == WinInetConnect::kTimeout) return {kFailed, kTimedOut};
    if (sent != WinInetConnect::kSuccess || client.GetHttpHead(head) != WinInetConnect::kSuccess)
        return {kFailed, kConnectFailed};
    size_t sp = head.find(' ');
    int status = sp == std::string::npos ? 0 : atoi(head.c_str() + sp + 1);

    int64_t total = -1;
    std::string length = HeadValue(head, "Content-Length");
    int64_t bodyLength = length.empty() ? -1 : atoll(length.c_str());
    int64_t first = 0, rangeTotal = -1;
    if (status == 206 && offset > 0 && ParseContentRange(HeadValue(head, "Content-Range"), first, rangeTotal) &&
        first == offset) {
        total = rangeTotal >= 0 ? rangeTotal : (bodyLength >= 0 ? offset + bodyLength : -1);
    } else if (status == 200) {
        // The server sends it all again: start over.
        if (offset > 0 && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)) return {kFailed, kNotWritable};
        offset = 0;
        total = bodyLength;
    } else {
        return {kFailed, status > 0 ? status : kConnectFailed};
    }
    if (total > kMaxTaskBytes) return {kFailed, kTooLarge};

    int64_t received = offset;
    std::vector<char> piece(kPieceBytes);
    for (;;) {
        uint32_t n = 0;
        uint8_t rc = client.RecvData(piece.data(), kPieceBytes, n);
        if (task.abort) return {kFailed, kConnectFailed};
        if (rc == WinInetConnect::kTimeout) return {kFailed, kTimedOut};
        if (rc != WinInetConnect::kSuccess)
            return {kFailed, total >= 0 && received < total ? kCutShort : kConnectFailed};
        if (n == 0) break;
        if (received + n > kMaxTaskBytes) return {kFailed, kTooLarge};
        if (!HFile::HasFreeSpace(folder, n)) return {kFailed, kNoSpace};
        int32_t error = kNoError;
        if (!WriteAll(fd, piece.data(), n, error)) return {kFailed, error};
        received += n;
        if (total > 0) task.progress = static_cast<int>(std::min<int64_t>(99, received * 100 / total));
    }
    if (total >= 0 && received != total) return {kFailed, kCutShort};
    if (fsync(fd) != 0) return {kFailed, kNotWritable};
    int done = fd;
    closer.fd = -1;
    if (close(done) != 0 || rename(task.partial.c_str(), task.target.c_str()) != 0) return {kFailed, kNotWritable};
    task.progress = 100;
    return {kFinished, kNoError};
}

class TaskTable {
public:
    bool Add(DownloadTaskRecord* record) {
        std::string url = FieldText(record->szUrl, sizeof record->szUrl);
        std::string module = FieldText(record->szModuleName, sizeof record->szModuleName);
        std::string path = FieldText(record->szLocalPath, sizeof record->szLocalPath);
        if (url.empty() || module.empty() || path.empty()) return false;
        auto task = std::make_shared<Task>();
        task->url = url;
        task->module = module;
        if (!IsHttpUrl(url) || !ResolveTarget(url, path, task->target)) {
            task->state = kFailed;
            task->error = kUrlRefused;
        }
        task->partial = task->target + kPartialSuffix;

        std::lock_guard<std::mutex> g(m_lock);
        if (static_cast<int>(m_tasks.size()) >= kMaxTasks && !DropOldestEnded()) return false;
        task->id = m_nextId++;
        if (task->state == kFailed) task->endedAt = ++m_endCount;
        m_tasks.emplace(task->id, task);
        if (task->state == kWaiting) Queue(task);
        record->llTaskId = task->id;
        record->nState = task->state;
        record->nErrorCode = task->error;
        return true;
    }

    bool Query(DownloadTaskRecord* record) {
        std::lock_guard<std::mutex> g(m_lock);
        TaskPtr task = Find(record);
        if (!task) return false;
        Fill(*task, record);
        return true;
    }

    bool Pause(DownloadTaskRecord* record) {
        std::lock_guard<std::mutex> g(m_lock);
        TaskPtr task = Find(record);
        if (!task) return false;
        bool ok = task->state == kWaiting || task->state == kRunning || task->state == kPaused;
        if (task->state == kRunning) task->abort = true;
        if (ok) task->state = kPaused;
        Fill(*task, record);
        return ok;
    }

    bool Restart(DownloadTaskRecord* record) {
        std::lock_guard<std::mutex> g(m_lock);
        TaskPtr task = Find(record);
        if (!task) return false;
        bool ok = task->state == kPaused || (task->state == kFailed && task->error != kUrlRefused);
        if (ok) {
            task->state = kWaiting;
            task->error = kNoError;
            // A worker still ending the paused transfer queues it itself.
            if (!task->busy) Queue(task);
        }
        Fill(*task, record);
        return ok;
    }

    bool Delete(DownloadTaskRecord* record) {
        std::lock_guard<std::mutex> g(m_lock);
        TaskPtr task = Find(record);
        if (!task) return false;
        m_tasks.erase(task->id);
        if (task->busy) {
            task->deleted = true;
            task->abort = true;
        } else if (task->state != kFinished) {
            unlink(task->partial.c_str());
        }
        return true;
    }

    bool List(const std::string& module, std::string& text) {
        text = "<downloadtasks><module module=\"" + AsciiXml(module) + "\">";
        std::lock_guard<std::mutex> g(m_lock);
        for (const auto& entry : m_tasks) {
            const Task& t = *entry.second;
            if (t.module != module) continue;
            text += "<task id=\"" + std::to_string(t.id) + "\" state=\"" + std::to_string(t.state) + "\" error=\"" +
                    std::to_string(t.error) + "\" progress=\"" + std::to_string(Progress(t)) + "\"/>";
        }
        text += "</module></downloadtasks>";
        return true;
    }

    void StopAll() {
        std::vector<std::thread> workers;
        std::vector<TaskPtr> tasks;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_bStopping = true;
            for (auto& entry : m_tasks) {
                entry.second->abort = true;
                tasks.push_back(entry.second);
            }
            workers.swap(m_workers);
        }
        m_wake.notify_all();
        for (std::thread& w : workers) w.join();
        std::lock_guard<std::mutex> g(m_lock);
        for (const TaskPtr& t : tasks)
            if (t->state != kFinished) unlink(t->partial.c_str());
        m_tasks.clear();
        m_queue.clear();
        m_bStopping = false;
    }

private:
    TaskPtr Find(DownloadTaskRecord* record) {
        if (!record) return nullptr;
        auto it = m_tasks.find(record->llTaskId);
        if (it == m_tasks.end()) {
            record->nErrorCode = kNoSuchTask;
            return nullptr;
        }
        if (it->second->module != FieldText(record->szModuleName, sizeof record->szModuleName)) {
            record->nErrorCode = kOtherModule;
            return nullptr;
        }
        return it->second;
    }

    static int Progress(const Task& t) { return t.state == kFinished ? 100 : t.progress.load(); }

    static void Fill(const Task& t, DownloadTaskRecord* record) {
        record->nState = t.state;
        record->nErrorCode = t.error;
        record->byProgress = static_cast<uint8_t>(Progress(t));
    }

    // XML attribute text in ASCII: other characters as numeric references.
    static std::string AsciiXml(const std::string& utf8) {
        std::string out;
        std::u16string wide = Utf8ToWString(utf8);
        for (size_t i = 0; i < wide.size(); ++i) {
            uint32_t c = wide[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00u);
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else if (c >= 0x20 && c < 0x7F)
                out += static_cast<char>(c);
            else
                out += "&#" + std::to_string(c) + ";";
        }
        return out;
    }

    bool DropOldestEnded() {
        TaskPtr oldest;
        for (const auto& entry : m_tasks) {
            const TaskPtr& t = entry.second;
            if ((t->state == kFinished || t->state == kFailed) && !t->busy && (!oldest || t->endedAt < oldest->endedAt))
                oldest = t;
        }
        if (!oldest) return false;
        if (oldest->state == kFailed) unlink(oldest->partial.c_str());
        m_tasks.erase(oldest->id);
        return true;
    }

    void Queue(const TaskPtr& task) {
        m_queue.push_back(task);
        while (static_cast<int>(m_workers.size()) < kWorkers) m_workers.emplace_back([this] { Work(); });
        m_wake.notify_one();
    }

    void Work() {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            m_wake.wait(g, [this] { return m_bStopping || !m_queue.empty(); });
            if (m_bStopping) return;
            TaskPtr task = m_queue.front();
            m_queue.pop_front();
            if (task->deleted || task->busy || task->state != kWaiting) continue;
            task->state = kRunning;
            task->busy = true;
            task->abort = false;
            bool resume = task->ranBefore;
            task->ranBefore = true;
            g.unlock();
            Outcome outcome = RunTransfer(*task, resume);
            g.lock();
            task->busy = false;
            if (task->deleted || m_bStopping) {
                if (outcome.state != kFinished) unlink(task->partial.c_str());
                continue;
            }
            if (outcome.state == kFinished || task->state == kRunning) {
                task->state = outcome.state;
                task->error = outcome.error;
                task->endedAt = ++m_endCount;
            } else if (task->state == kWaiting) {
                // Restarted while the paused transfer was ending.
                m_queue.push_back(task);
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<int64_t, TaskPtr> m_tasks;
    std::deque<TaskPtr> m_queue;
    std::vector<std::thread> m_workers;
    int64_t m_nextId = 1;
    uint64_t m_endCount = 0;
    bool m_bStopping = false;
};

// Never destroyed: workers may still run while the process exits.
TaskTable& Table() {
    static TaskTable* table = new TaskTable;
    return *table;
}

}  // namespace

void Download::StopAllTasks() {
    Table().StopAll();
}

extern "C" {

bool UrlAddTask(DownloadTaskRecord* record) {
    return record && Table().Add(record);
}

bool UrlQueryTaskProgress(DownloadTaskRecord* record) {
    return Table().Query(record);
}

bool UrlPauseTask(DownloadTaskRecord* record) {
    return Table().Pause(record);
}

bool UrlRestartTask(DownloadTaskRecord* record) {
    return Table().Restart(record);
}

bool UrlDelTask(DownloadTaskRecord* record) {
    return Table().Delete(record);
}

bool UrlGetAllTask(const char* module, char** text, int* length) {
    if (!text || !length) return false;
    *text = nullptr;
    *length = 0;
    if (!module || !*module) return false;
    std::string list;
    Table().List(module, list);
    *text = HandOut(list);
    if (!*text) return false;
    *length = static_cast<int>(list.size());
    return true;
}
}
