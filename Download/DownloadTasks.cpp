/*
 * Runs download tasks in a pool of worker threads that share one task table. The exported calls
 * look a task up under m_lock, change its state and queue it; a worker takes the next waiting
 * task, runs the transfer with the lock released, then takes the lock again to settle the result.
 * Pausing, deleting and stopping do not wait for a transfer in the call itself: they set the
 * task's abort flag, and the worker reads the changed state afterwards to learn why the transfer
 * ended. Bytes go into a partial file that is renamed to the target once whole, so an unfinished
 * download does not appear under the final name. Stopping joins the workers, saves the module
 * tasks and leaves the table empty and ready for use again.
 */
#include "Download/DownloadTasks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Download/Download.h"
#include "utils/DownloadRecords.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

using namespace Download;

namespace {

// The most bytes taken per receive, and so also the step at which a transfer looks at its abort
// flag, checks the disk space and throttles itself.
const uint32_t kPieceBytes = 64 * 1024;

// How a transfer ended, as seen by RunTransfer alone. It is not stored in the task there, because
// the task may have been paused, cancelled or deleted meanwhile; Work weighs the two against each
// other.
struct Outcome {
    int32_t state;
    int32_t error;
};

// "bytes FIRST-LAST/TOTAL": FIRST and TOTAL (-1 when "*" or missing).
bool ParseContentRange(const std::string& value, int64_t& first, int64_t& total) {
    // For "bytes 500-999/1000" first becomes 500 and total 1000. With "*" after the slash, or no
    // slash, total is -1 and the caller works it out from Content-Length.
    if (!StrStartsWithIgnoreCase(value, "bytes ")) return false;
    char* end = nullptr;
    first = strtoll(value.c_str() + 6, &end, 10);
    if (end == value.c_str() + 6 || *end != '-') return false;
    size_t slash = value.find('/');
    total = slash == std::string::npos || value[slash + 1] == '*' ? -1 : atoll(value.c_str() + slash + 1);
    return true;
}

// Loops because write may take fewer bytes than asked or be interrupted by a signal. A full disk
// is told apart from other failures so that the user gets the fitting error text.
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
        // O_NOFOLLOW makes the open fail on a symbolic link; the code below then unlinks the link
        // itself and creates a new file, so the link's target is not written to.
        int fd = open(partial.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                // The file's size is the resume point: 500 bytes on disk means the next request
                // asks for byte 500 onwards. The position moves to the end so that new bytes are
                // appended.
                offset = static_cast<int64_t>(st.st_size);
                if (lseek(fd, 0, SEEK_END) >= 0) return fd;
            }
            close(fd);
            return -1;
        }
    }
    // A partial of an earlier run (the process ended mid-transfer) goes first.
    unlink(partial.c_str());
    // O_EXCL insists on a file created by this very call: if something appears at the path after
    // the unlink, the open fails and the task ends with kNotWritable.
    return open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// One transfer of a task into its partial file; the file is renamed over
// the target when it is whole.
Outcome RunTransfer(TaskTable& table, Task& task, bool resume, const std::string& cookie) {
    int64_t offset = 0;
    int fd = OpenPartial(task.partial, resume, offset);
    if (fd < 0) return {kFailed, kNotWritable};
    // Closes the descriptor on each early return below. The success path sets fd to -1 first,
    // because it closes the file itself and needs the result.
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) close(fd);
        }
    } closer{fd};
    std::string folder = HFile::GetDirPart(task.partial);
    task.received = offset;

    WinInetConnect client;
    ApplyUserConfig(client);
    client.SetAbortFlag(&task.abort);
    client.SetRequest(task.url, kClientTag, u"GET", std::string());
    // The connection has to stand before headers are added, and the headers before SendRequest.
    // From here on, setting task.abort from another thread also reaches the client.
    if (client.Connect() != WinInetConnect::kSuccess) return {kFailed, kConnectFailed};
    if (offset > 0 && !client.AddRequestHeaders("Range", "bytes=" + std::to_string(offset) + "-"))
        return {kFailed, kConnectFailed};
    if (!cookie.empty() && !client.AddRequestHeaders("Cookie", cookie)) return {kFailed, kConnectFailed};
    uint8_t sent = client.SendRequest();
    std::string head;
    if (sent == WinInetConnect::kTimeout) return {kFailed, kTimedOut};
    if (sent != WinInetConnect::kSuccess || client.GetHttpHead(head) != WinInetConnect::kSuccess)
        return {kFailed, kConnectFailed};
    size_t sp = head.find(' ');
    // From "HTTP/1.1 206 Partial Content" this reads 206, the number after the first space; a head
    // without a space gives 0.
    int status = sp == std::string::npos ? 0 : atoi(head.c_str() + sp + 1);

    int64_t total = -1;
    std::string length = HeadValue(head, "Content-Length");
    int64_t bodyLength = length.empty() ? -1 : atoll(length.c_str());
    int64_t first = 0, rangeTotal = -1;
    // A partial reply counts only when it starts exactly where the file ends. With another start
    // the bytes would land in the wrong place, so such a reply falls through to the failure below,
    // with 206 as its error.
    if (status == 206 && offset > 0 && ParseContentRange(HeadValue(head, "Content-Range"), first, rangeTotal) &&
        first == offset) {
        // Without a total in the range, the body length covers just the remainder: 500 bytes held
        // plus a Content-Length of 500 gives 1000.
        total = rangeTotal >= 0 ? rangeTotal : (bodyLength >= 0 ? offset + bodyLength : -1);
    } else if (status == 200) {
        // The server sends it all again: start over.
        if (offset > 0 && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)) return {kFailed, kNotWritable};
        offset = 0;
        task.received = 0;
        total = bodyLength;
    } else {
        // The HTTP status itself becomes the task's error code, such as 404; ErrorText turns 200
        // to 599 back into words.
        return {kFailed, status > 0 ? status : kConnectFailed};
    }
    if (total > kMaxTaskBytes) return {kFailed, kTooLarge};
    // An unknown length is -1 in the local total but 0 in the task.
    task.total = total > 0 ? total : 0;

    int64_t received = offset;
    std::vector<char> piece(kPieceBytes);
    for (;;) {
        uint32_t n = 0;
        uint8_t rc = client.RecvData(piece.data(), kPieceBytes, n);
        // Looked at before rc, since an abort can surface as any receive result. The error given
        // here matters little after a pause or a cancel: Work then goes by the task's state.
        if (task.abort) return {kFailed, kConnectFailed};
        if (rc == WinInetConnect::kTimeout) return {kFailed, kTimedOut};
        if (rc != WinInetConnect::kSuccess)
            return {kFailed, total >= 0 && received < total ? kCutShort : kConnectFailed};
        if (n == 0) break;
        // Repeats the size limit on the bytes really received, because the check above cannot
        // catch a reply of unknown length or one longer than announced.
        if (received + n > kMaxTaskBytes) return {kFailed, kTooLarge};
        // Asked anew for each piece, as the length may be unknown and others can fill the disk
        // during the transfer.
        if (!HFile::HasFreeSpace(folder, n)) return {kFailed, kNoSpace};
        int32_t error = kNoError;
        if (!WriteAll(fd, piece.data(), n, error)) return {kFailed, error};
        received += n;
        task.received = received;
        // Held at 99 until the rename has succeeded: 500 of 1000 bytes shows 50, while 1000 of
        // 1000 still shows 99. Without a known total the progress stays as it was.
        if (total > 0) task.progress = static_cast<int>(std::min<int64_t>(99, received * 100 / total));
        table.Throttle(task, n);
    }
    // A connection can end quietly before everything came, for example after 700 of 1000 bytes.
    // The partial file stays, so a retry or restart can ask for the rest.
    if (total >= 0 && received != total) return {kFailed, kCutShort};
    // The data is flushed before the rename, so that the final name does not come to stand for
    // contents still waiting to be written.
    if (fsync(fd) != 0) return {kFailed, kNotWritable};
    int done = fd;
    closer.fd = -1;
    // close can report a late write error, so its result decides too. rename replaces a file
    // already at the target in one step.
    if (close(done) != 0 || rename(task.partial.c_str(), task.target.c_str()) != 0) return {kFailed, kNotWritable};
    task.total = received;
    task.progress = 100;
    return {kFinished, kNoError};
}

// Where a server task's bytes end up: a folder (or a path ending in "/")
// gets the URL's file name. False when that name is unusable.
bool ResolveTarget(const std::string& url, const std::string& path, std::string& target) {
    // path must not be empty, which Add checks first. An existing folder "/data" and the path
    // "/data/" both give "/data/f.zip" for a URL ending in "f.zip".
    if (path.back() == '/' || HFile::IsDirExist(path)) {
        std::string name;
        if (!FileNameOfUrl(url, name)) return false;
        target = HFile::AppendSlash(path) + name;
    } else {
        target = path;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Turns "%41" into "A" (4 * 16 + 1 = 65). A "%" without two hex digits after it is copied as it
// stands, and "+" is not turned into a space.
std::string Download::PercentDecode(const std::string& s) {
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

bool Download::IsHttpUrl(const std::string& url) {
    return StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://");
}

// The URL's last path segment, decoded, when it makes a plain file name.
bool Download::FileNameOfUrl(const std::string& url, std::string& name) {
    size_t hostAt = url.find("//");
    std::string rest = url.substr(hostAt == std::string::npos ? 0 : hostAt + 2);
    rest = rest.substr(0, rest.find_first_of("?#"));
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    name = PercentDecode(rest.substr(rest.rfind('/') + 1));
    // Checked after decoding, because "%2F" or "%00" only then turns into the slash or NUL that a
    // file name must not hold.
    return IsPlainFileName(name);
}

// A state that needs no worker any more. kCancelled counts for module tasks alone.
bool Download::IsEnded(int32_t state, bool moduleTask) {
    return state == kFinished || state == kFailed || (moduleTask && state == kCancelled);
}

std::string Download::FieldText(const char* field, size_t size) {
    size_t n = strnlen(field, size);
    // A field without a zero byte inside its size gives an empty string, not a cut-off one, so Add
    // refuses it instead of using half a URL or path.
    return n == size ? std::string() : std::string(field, n);
}

bool Download::IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string Download::ErrorText(int32_t error) {
    switch (error) {
        case kNoError:
            return std::string();
        case kConnectFailed:
            return "cannot connect to the server";
        case kTimedOut:
            return "the server did not answer in time";
        case kNotWritable:
            return "the file cannot be written";
        case kNoSpace:
            return "not enough free disk space";
        case kTooLarge:
            return "the file is larger than 2 GB";
        case kUrlRefused:
            return "the address or the file name cannot be used";
        case kCutShort:
            return "the transfer ended before the whole file came";
        default:
            // RunTransfer stores a refused reply's HTTP status as the error, so 404 reads "the
            // server answered 404", while a number outside 200 to 599 gets the general text.
            if (error >= 200 && error < 600) return "the server answered " + std::to_string(error);
            return "download failed (" + std::to_string(error) + ")";
    }
}

// --- server tasks -------------------------------------------------------------

bool TaskTable::Add(DownloadTaskRecord* record) {
    std::string url = FieldText(record->szUrl, sizeof record->szUrl);
    std::string module = FieldText(record->szModuleName, sizeof record->szModuleName);
    std::string path = FieldText(record->szLocalPath, sizeof record->szLocalPath);
    if (url.empty() || module.empty() || path.empty()) return false;
    auto task = std::make_shared<Task>();
    task->url = url;
    task->module = module;
    if (!IsHttpUrl(url) || !ResolveTarget(url, path, task->target)) {
        // An unusable URL still becomes a task: Add returns true with an id, and the caller finds
        // the failure in the state and error.
        task->state = kFailed;
        task->error = kUrlRefused;
    }
    // The partial file lies beside its target, which keeps the final rename within one folder.
    task->partial = task->target + kPartialSuffix;

    // Until here the task is known to this thread alone, so the folder lookup in ResolveTarget
    // runs without holding up the others.
    std::lock_guard<std::mutex> g(m_lock);
    // A full table makes room by forgetting the server task that ended longest ago. If none has
    // ended, the add fails and the record stays unchanged.
    if (m_recordCount >= kMaxTasks && !DropOldestEnded(false)) return false;
    task->id = m_nextId++;
    // Numbered like any other ended task, so that DropOldestEnded can place it in order.
    if (task->state == kFailed) task->endedAt = ++m_endCount;
    Insert(task);
    if (task->state == kWaiting) Queue(task);
    record->llTaskId = task->id;
    record->nState = task->state;
    record->nErrorCode = task->error;
    return true;
}

bool TaskTable::Query(DownloadTaskRecord* record) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = Find(record);
    if (!task) return false;
    Fill(*task, record);
    return true;
}

bool TaskTable::Pause(DownloadTaskRecord* record) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = Find(record);
    if (!task) return false;
    bool ok = task->state == kWaiting || task->state == kRunning || task->state == kPaused;
    // The worker goes on until it notices the flag; task->busy stays set for that time. A paused
    // waiting task keeps its queue entry, which TakeNext throws away.
    if (task->state == kRunning) task->abort = true;
    if (ok) task->state = kPaused;
    Fill(*task, record);
    return ok;
}

bool TaskTable::Restart(DownloadTaskRecord* record) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = Find(record);
    if (!task) return false;
    // A refused URL cannot be restarted, since it has no usable target and would fail again.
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

bool TaskTable::Delete(DownloadTaskRecord* record) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = Find(record);
    if (!task) return false;
    Erase(task);
    // The worker still holds the task through its shared pointer, so erasing it from the table is
    // fine; the deleted flag hands it the removal of the partial file. Unlinking here would pull
    // the file from under a running transfer.
    if (task->busy) {
        task->deleted = true;
        task->abort = true;
    } else if (task->state != kFinished) {
        unlink(task->partial.c_str());
    }
    return true;
}

bool TaskTable::List(const std::string& module, std::string& text) {
    text = "<downloadtasks><module module=\"" + AsciiXml(module) + "\">";
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& entry : m_tasks) {
        const Task& t = *entry.second;
        if (t.moduleTask || t.module != module) continue;
        text += "<task id=\"" + std::to_string(t.id) + "\" state=\"" + std::to_string(t.state) + "\" error=\"" +
                std::to_string(t.error) + "\" progress=\"" + std::to_string(Progress(t)) + "\"/>";
    }
    text += "</module></downloadtasks>";
    return true;
}

// The caller must hold m_lock. On failure the reason goes into the record's error code. A module
// task is reported as kOtherModule even when the names match, so these calls cannot touch one.
TaskPtr TaskTable::Find(DownloadTaskRecord* record) {
    if (!record) return nullptr;
    auto it = m_tasks.find(record->llTaskId);
    if (it == m_tasks.end()) {
        record->nErrorCode = kNoSuchTask;
        return nullptr;
    }
    if (it->second->moduleTask || it->second->module != FieldText(record->szModuleName, sizeof record->szModuleName)) {
        record->nErrorCode = kOtherModule;
        return nullptr;
    }
    return it->second;
}

int TaskTable::Progress(const Task& t) {
    return t.state == kFinished ? 100 : t.progress.load();
}

void TaskTable::Fill(const Task& t, DownloadTaskRecord* record) {
    record->nState = t.state;
    record->nErrorCode = t.error;
    record->byProgress = static_cast<uint8_t>(Progress(t));
}

// XML attribute text in ASCII: other characters as numeric references.
std::string TaskTable::AsciiXml(const std::string& utf8) {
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

// --- the table ------------------------------------------------------------------

void TaskTable::Insert(const TaskPtr& task) {
    m_tasks.emplace(task->id, task);
    if (task->moduleTask) {
        ++m_moduleCount;
        if (!task->target.empty()) m_targets.insert(task->target);
    } else {
        ++m_recordCount;
    }
}

void TaskTable::Erase(const TaskPtr& task) {
    // Erasing a task that has already left the table changes nothing, so the counts cannot drop
    // twice.
    if (!m_tasks.erase(task->id)) return;
    if (task->moduleTask) {
        --m_moduleCount;
        m_targets.erase(task->target);
    } else {
        --m_recordCount;
    }
}

void TaskTable::RemoveFiles(const Task& task, bool finishedFile) {
    if (task.partial.empty()) return;
    unlink(task.partial.c_str());
    if (task.moduleTask && finishedFile) unlink(task.target.c_str());
}

bool TaskTable::DropOldestEnded(bool moduleTasks) {
    TaskPtr oldest;
    for (const auto& entry : m_tasks) {
        const TaskPtr& t = entry.second;
        // A busy task is passed over even when its state says ended: a cancelled one still has a
        // worker that will clean up its partial file.
        if (t->moduleTask != moduleTasks || t->busy || !IsEnded(t->state, t->moduleTask)) continue;
        if (!oldest || t->endedAt < oldest->endedAt) oldest = t;
    }
    if (!oldest) return false;
    // A finished file stays: it is the caller's now.
    if (oldest->state != kFinished && !oldest->partial.empty()) unlink(oldest->partial.c_str());
    Erase(oldest);
    if (moduleTasks) MarkDirty();
    return true;
}

// Call with m_lock held. Workers are started at the first queued task, not with the table, which
// also brings them back after StopAll has taken them away.
void TaskTable::Queue(const TaskPtr& task) {
    task->queued = true;
    m_queue.push_back(task);
    while (static_cast<int>(m_workers.size()) < kWorkers) m_workers.emplace_back([this] { Work(); });
    m_wake.notify_one();
}

// Call with m_lock held. The running number in endedAt gives the order of ending without a clock,
// and the notify wakes threads waiting on m_ended.
void TaskTable::Ended(Task& task, int32_t state, int32_t error) {
    task.state = state;
    task.error = error;
    task.endedAt = ++m_endCount;
    if (task.moduleTask) MarkDirty();
    m_ended.notify_all();
}

// Call with m_lock held. Gives the first task in queue order that may run now, or null.
TaskPtr TaskTable::TakeNext() {
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        // A copy, not a reference, so that the task survives the removal of its queue entry.
        const TaskPtr task = *it;
        // Pause and delete do not search the queue; their leftover entries are dropped here, as is
        // a second entry for a task already running. A busy waiting task is dropped too, because
        // its worker queues it again.
        if (task->deleted || task->busy || task->state != kWaiting) {
            task->queued = false;
            it = m_queue.erase(it);
            continue;
        }
        if (task->moduleTask) {
            auto limit = m_maxRunning.find(task->module);
            // With a limit of 2 and two running, the module's task keeps its place in the queue
            // and a later task of another module goes first.
            if (limit != m_maxRunning.end() && limit->second > 0 && m_running[task->module] >= limit->second) {
                ++it;
                continue;
            }
        }
        task->queued = false;
        m_queue.erase(it);
        return task;
    }
    return nullptr;
}

void TaskTable::Work() {
    std::unique_lock<std::mutex> g(m_lock);
    for (;;) {
        TaskPtr task;
        m_wake.wait(g, [&] {
            if (m_bStopping) return true;
            task = TakeNext();
            return task != nullptr;
        });
        // A task taken just now stays as it is: the stop keeps it waiting.
        if (m_bStopping) return;
        task->state = kRunning;
        task->busy = true;
        // Clears the flag of an earlier pause, which would end the new transfer at once. No other
        // transfer can be using it, since TakeNext skips busy tasks.
        task->abort = false;
        task->held = false;
        // Read before it is set, so a first run starts a new file, while a retry or restart
        // continues the partial one.
        bool resume = task->ranBefore;
        task->ranBefore = true;
        // Copied under the lock, because the transfer reads it after the lock is released.
        const std::string cookie = task->cookie;
        if (task->moduleTask) {
            ++m_running[task->module];
            MarkDirty();
        }
        g.unlock();
        Outcome outcome = RunTransfer(*this, *task, resume, cookie);
        g.lock();
        task->busy = false;
        if (task->moduleTask) --m_running[task->module];
        // A task of a module at its limit may go now.
        m_wake.notify_all();
        // Tested before the stop and the state: a deleted task has left the table, so this worker
        // is the last to know its files.
        if (task->deleted) {
            // A server task's finished file stays, a module task's goes
            // unless it was deleted with its file kept.
            RemoveFiles(*task, outcome.state == kFinished && !task->keepFile);
            continue;
        }
        // A module task's partial file stays for the next run, a server task's goes. A module task
        // that did finish is marked so, or StopAll would save it as paused.
        if (m_bStopping) {
            if (!task->moduleTask) {
                if (outcome.state != kFinished) unlink(task->partial.c_str());
            } else if (outcome.state == kFinished) {
                Ended(*task, kFinished, kNoError);
            }
            continue;
        }
        // A finished transfer wins over a pause or cancel that came too late, as the file is
        // already in place. A state still at kRunning means nobody stepped in, so a failure is a
        // real one.
        if (outcome.state == kFinished || task->state == kRunning) {
            // With retriesLeft at 2 a task gets two more transfers and fails for good on the next
            // failure. Each retry goes to the end of the queue and resumes the partial file.
            if (outcome.state == kFailed && task->moduleTask && task->retriesLeft > 0) {
                --task->retriesLeft;
                task->state = kWaiting;
                Queue(task);
                continue;
            }
            Ended(*task, outcome.state, outcome.error);
        } else if (task->state == kWaiting) {
            // Restarted while the paused transfer was ending.
            Queue(task);
        } else if (task->state == kCancelled) {
            unlink(task->partial.c_str());
            // With the partial file gone, a later start has to begin at byte 0 again.
            task->ranBefore = false;
            task->received = 0;
        }
    }
}

void TaskTable::StopAll() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_bStopping = true;
        for (auto& entry : m_tasks) entry.second->abort = true;
        // The threads are moved out so they can be joined without m_lock, which each worker needs
        // to settle its task and leave. Joining under the lock would hang.
        workers.swap(m_workers);
        m_bSaverStop = true;
    }
    m_wake.notify_all();
    m_saverWake.notify_all();
    for (std::thread& w : workers) w.join();
    if (m_saver.joinable()) m_saver.join();
    // With the workers and the saver gone, no transfer changes a task any more, so the states
    // below are final when saved.
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& entry : m_tasks) {
        Task& t = *entry.second;
        if (!t.moduleTask) {
            if (t.state != kFinished) unlink(t.partial.c_str());
        } else if (t.state == kWaiting || t.state == kRunning) {
            // Comes back paused, with its partial, at the next start.
            t.state = kPaused;
        }
    }
    // Must come before the clearing, which empties the table and forgets the file's path.
    if (!m_taskFile.empty()) SaveNow();
    m_tasks.clear();
    m_targets.clear();
    m_queue.clear();
    m_running.clear();
    m_recordCount = m_moduleCount = 0;
    m_taskFile.clear();
    m_bDirty = false;
    m_bSaverStop = false;
    // The flags are reset last, so the table takes tasks again after a stop.
    m_bStopping = false;
    m_ended.notify_all();
}

TaskTable& Download::Table() {
    // Created at the first use and never deleted, so threads still running at process exit do not
    // meet a destroyed table.
    static TaskTable* table = new TaskTable;
    return *table;
}

void Download::StopAllTasks() {
    Table().StopAll();
}

extern "C" {

bool UrlAddTask(DownloadTaskRecord* record) {
    // Add reads the record at once, so null is caught here; the four calls below leave that to
    // Find.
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
    // The results are already null and 0 here, so a caller sees no stale pointer after a failure.
    // A module without tasks is no failure: it gives an empty module element.
    if (!module || !*module) return false;
    std::string list;
    Table().List(module, list);
    *text = HandOut(list);
    if (!*text) return false;
    *length = static_cast<int>(list.size());
    return true;
}
}
