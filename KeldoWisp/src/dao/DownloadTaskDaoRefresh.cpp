// The task store's refresh thread: once a second the engine is asked for
// every task of the refresh list, finished files are checked, failed
// downloads are restarted by the retry rule, the list is saved and the main
// window and the tip frame are told to redraw.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/WindowMessage.h"
#include "platform/ZipFile.h"
#include "utils/DownloadRecords.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Runs a background loop that waits, does one RunRefreshCycle and picks the next wait from its
// result. A cycle walks m_refresh under the store lock; that list holds plain pointers to records
// m_tasks owns, so dropping an entry leaves the record stored. Failed tasks go through
// ApplyRetryRule, whose progress lives in the record itself. The restart is asked of the window by
// message, and MarkTaskRestarted and SetFailureTaskRetryFlag bring back what came of it. The stop
// flags have their own lock, so a stop can be signalled while a cycle still holds the store lock.
const char* const kRefreshSource = "dao/DownloadTaskDao";
constexpr int kBusyWaitMs = 1000;
constexpr int kIdleWaitMs = 2600;
constexpr int kStopWaitMs = 1000;
// 2147483648 bytes; a file of exactly this size is still opened for the check, one byte more is
// not.
constexpr uint64_t kLargestCheckedFile = 0x80000000ULL;
// 3 minutes; the longest gap below is 20 minutes.
constexpr uint64_t kFirstRetryGapMs = 180000;
constexpr uint64_t kLongestRetryGapMs = 1200000;
constexpr int kMostRetries = 80;

constexpr int kStopLockPollMs = 10;

using RefreshGuard = std::lock_guard<std::recursive_mutex>;

std::string JoinPath(const std::string& folder, const std::string& name) {
    return HFile::AppendSlash(folder) + name;
}

}  // namespace

// A second call while the thread object is still joinable only changes the window. The stop flags
// are reset before the thread starts, so a start after a finished stop does not end at once on the
// old m_stop.
void DownloadTaskDao::StartAutoRefresh(plat::WindowHandle mainWindow) {
    m_mainWindow = mainWindow;
    if (m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> g(m_stopLock);
        m_stop = false;
        m_threadEnded = false;
    }
    m_thread = std::thread([this] {
        RunAutoRefresh();
        // Set under m_stopLock as the thread's last act, so StopAutoRefresh can wait for it with a
        // time limit, which join does not offer.
        std::lock_guard<std::mutex> g(m_stopLock);
        m_threadEnded = true;
        m_stopWake.notify_all();
    });
}

// The wait comes first, so the first cycle runs about a second after the start. The predicate also
// catches a stop signalled during a cycle, when nobody was waiting to be notified.
void DownloadTaskDao::RunAutoRefresh() {
    int waitMs = kBusyWaitMs;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_stopLock);
            if (m_stopWake.wait_for(g, std::chrono::milliseconds(waitMs), [this] { return m_stop; })) return;
        }
        // While refreshing is switched off the loop keeps its last wait and stays responsive to a
        // stop.
        if (!m_autoRefresh) continue;
        waitMs = RunRefreshCycle() ? kBusyWaitMs : kIdleWaitMs;
    }
}

// Takes up to about 2 seconds plus the save: 1000 ms for the thread to end, then 1000 ms of tries
// for the store lock. Without a running thread it goes straight to the save.
void DownloadTaskDao::StopAutoRefresh() {
    if (m_thread.joinable()) {
        std::unique_lock<std::mutex> g(m_stopLock);
        m_stop = true;
        m_stopWake.notify_all();
        const bool ended =
            m_stopWake.wait_for(g, std::chrono::milliseconds(kStopWaitMs), [this] { return m_threadEnded; });
        g.unlock();
        // m_threadEnded is set once the loop has returned, so this join has only the tail of the
        // thread function left to wait for.
        if (ended) {
            m_thread.join();
        } else {
            // A thread cannot be killed here: it ends with the process.
            Log::Write(Log::kWarning, kRefreshSource, 1074, "cannot exit autorefresh thread,begin to kill");
            m_thread.detach();
            Log::Write(Log::kWarning, kRefreshSource, 1076, "cannot exit autorefresh thread,end kill thread");
        }
    }
    // The thread may still hold the store lock in a cycle: then the last
    // folded save is left out rather than waited for. Polled tries, not a
    // timed lock: libstdc++'s timed lock goes through a call that
    // ThreadSanitizer does not follow, and the unlock then looks unpaired.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (!m_lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Log::Write(Log::kWarning, kRefreshSource, __LINE__, "StopAutoRefresh: the task list is busy, not saved");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopLockPollMs));
    }
    SaveTaskList(true);
    m_lock.unlock();
}

std::string DownloadTaskDao::GetSupportAccountName() {
    // Only the name is used: the password stays in the secret store.
    std::string name;
    UserUtils::GetOnlineSupportAccount(&name, nullptr);
    return GbkToUtf8(name);
}

// Does its work once: as soon as the global name is set, later cycles return at the first test.
// Without an account name or a window nothing is stored, so the next cycle tries again.
// RunRefreshCycle calls it before taking the store lock, because the main window takes that lock
// too and a send that waits for the window could then deadlock.
void DownloadTaskDao::HandOverLoginName() {
    GlobalResource* global = GlobalResource::GetInstance();
    if (!global->GetSupportUserName().empty()) return;
    const std::string name = GetSupportAccountName();
    const plat::WindowHandle window = m_mainWindow;
    if (name.empty() || !window) return;
    global->SetSupportUserName(name);
    plat::SendCopyData(window, WISP_CD_LOGIN_NAME, 1, name);
    LiftStartLimit();
}

// Returns false only when the list is empty and IsKeepRefresh is off, which makes the thread use
// the longer wait. Otherwise it saves and posts, even if this cycle dropped the last entry.
bool DownloadTaskDao::RunRefreshCycle() {
    HandOverLoginName();
    {
        RefreshGuard g(m_lock);
        if (m_refresh.empty() && !IsKeepRefresh()) return false;
        double total = 0.0;
        const plat::WindowHandle window = m_mainWindow;
        // The index moves on only for a kept entry, since erase shifts the next one into the same
        // place.
        for (size_t i = 0; i < m_refresh.size();) {
            DownloadTaskDTO* r = m_refresh[i];
            bool keep = true;
            // These two pairs are verdicts the finished-file check below wrote in an earlier
            // cycle. The entry leaves before QueryTask, so the engine is not asked about it again.
            if ((r->state == kTaskFailed && r->error == kErrorFileNotOpened) ||
                (r->state == kTaskFinished && r->error == kErrorSplitArchive)) {
                keep = false;
            } else if (!QueryTask(r)) {
                keep = false;
            } else {
                total += static_cast<double>(r->speed);
                switch (r->state) {
                    case kTaskWaiting:
                    case kTaskDownloading:
                        break;
                    case kTaskFailed:
                        // Only a retryable error of a task still in the downloading category, and
                        // not from "cloudbackup", gets the retry rule. It stays listed through the
                        // waits between retries and leaves when the series is given up.
                        if (IsRetryableDownloadError(r->error) && r->GetFromPage() != "cloudbackup" &&
                            r->GetCategory() == kCategoryDownloading) {
                            bool givenUp = false;
                            ApplyRetryRule(r, window, &givenUp);
                            keep = !givenUp;
                        } else {
                            keep = false;
                        }
                        break;
                    case kTaskFinished:
                        // A finished task whose file passes the check stays listed and is checked
                        // again each cycle until its category is no longer the downloading one.
                        if (r->GetCategory() != kCategoryDownloading) {
                            keep = false;
                        } else if (!CheckFinishedFile(*r)) {
                            // One part of a split archive may not open alone, so the state stays
                            // finished and only the error and its text are set. Any other file
                            // that fails the check turns the task into a failed one. Both kinds
                            // leave the list in the next cycle.
                            if (CheckZipFile(r->GetFileName())) {
                                r->error = kErrorSplitArchive;
                                r->SetErrorMsg(GlobalResource::GetInstance()->GetTextNarrow(
                                    u"keldowisp.check.zipnotopen.failure"));
                                Log::Write(Log::kWarning, kRefreshSource, 1288,
                                           "Check failure,This is part file,The file name is[%s],path is[%s]",
                                           r->GetFileName().c_str(), r->GetPath().c_str());
                            } else {
                                r->state = kTaskFailed;
                                r->error = kErrorFileNotOpened;
                                r->SetErrorMsg(GlobalResource::GetInstance()->GetTextNarrow(
                                    u"keldowisp.check.download.failure"));
                                Log::Write(Log::kError, kRefreshSource, 1301,
                                           "Try to open download file failure,The file name is[%s],file size is[%lld],"
                                           "path is[%s]",
                                           r->GetFileName().c_str(), static_cast<long long>(r->filesize),
                                           r->GetPath().c_str());
                            }
                        }
                        break;
                    default:
                        keep = false;
                        break;
                }
            }
            if (keep)
                ++i;
            else
                m_refresh.erase(m_refresh.begin() + static_cast<std::ptrdiff_t>(i));
        }
        m_totalSpeed = static_cast<int64_t>(total);
        SaveTaskList(false);
    }
    // Posted after the store lock is released, so a window that reacts by reading the list does
    // not have to wait for this cycle.
    PostRefreshMessages();
    return true;
}

void DownloadTaskDao::PostRefreshMessages() {
    if (const plat::WindowHandle main = m_mainWindow) plat::PostMessage(main, WISP_MSG_TASKS_REFRESHED, 0, 0);
    if (const plat::WindowHandle tip = m_tipWindow) plat::PostMessage(tip, TIPFRAME_MSG_REFRESH, 0, 0);
}

// Fails on a missing file, passes one above the size limit unopened, and leaves the rest to
// CheckZipOpens.
bool DownloadTaskDao::CheckFinishedFile(const DownloadTaskDTO& record) {
    const std::string path = JoinPath(record.GetPath(), record.GetFileName());
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kRefreshSource, 1937, "Download File is not exist,file path is[%s]", path.c_str());
        return false;
    }
    if (record.filesize > kLargestCheckedFile) {
        Log::Write(Log::kWarning, kRefreshSource, 1927,
                   "Download File Size Is Larger Than 2G, Can not Check Is Normal Open,File Path Is [%s]",
                   path.c_str());
        return true;
    }
    return CheckZipOpens(path);
}

// Only a file with the extension "zip" that also starts with the zip signature is really opened;
// an empty path fails and other files pass.
bool DownloadTaskDao::CheckZipOpens(const std::string& path) {
    if (path.empty()) return false;
    if (LowerExtension(path) != "zip") return true;
    if (!HasZipSignature(path)) return true;
    ZipFile zip;
    if (!zip.Open(path)) return false;
    zip.Close();
    return true;
}

// Compares the first four bytes with 50 4B 03 04, the mark of a zip's local file header. A file
// shorter than four bytes gives false.
bool DownloadTaskDao::HasZipSignature(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[4] = {};
    bool zip = false;
    if (fseek(f, 0, SEEK_SET) != 0)
        Log::Write(Log::kWarning, kRefreshSource, 2031, "fseek Error.the error code is %d", errno);
    else
        zip = fread(head, 1, 4, f) == 4 && head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04;
    fclose(f);
    return zip;
}

// Looks at the text between the last "part" and the next dot, without regard to case.
// "x.part1.zip" leaves "1" and "x.part.zip" leaves nothing, so both match; "department.zip" leaves
// "ment" and does not.
bool DownloadTaskDao::CheckZipFile(const std::string& fileName) {
    std::string name = fileName;
    StrTrim(name);
    name = AsciiLower(name);
    if (!StrEndsWith(name, "zip")) return false;
    const size_t i = name.rfind("part");
    if (i == std::string::npos) return false;
    const size_t j = name.find('.', i);
    if (j == std::string::npos || j == 0 || j < i + 4) return false;
    std::string rest = name.substr(i + 4, j - i - 4);
    StrTrim(rest);
    if (rest.empty() || StrIsDigits(rest)) return true;
    // For "x.part2(1).zip" the rest is "2(1)": open is 1, close is 3, and "2" and "1" must both be
    // digits. "x.part(1).zip" has open at 0 and is refused.
    const size_t open = rest.find('('), close = rest.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || open == 0 || close == std::string::npos) return false;
    std::string before = rest.substr(0, open), inside = rest.substr(open + 1, close - open - 1);
    StrTrim(before);
    StrTrim(inside);
    return StrIsDigits(before) && StrIsDigits(inside);
}

// Called once a cycle for a failed task, and each call takes one step. The first notes the failure
// time; later ones wait out the gap in TryRestartTask. After a restart was requested, nothing
// moves until restartSeen is set, and the next failure then starts a new gap. Without a window
// nothing changes and the entry stays listed.
void DownloadTaskDao::ApplyRetryRule(DownloadTaskDTO* r, plat::WindowHandle window, bool* givenUp) {
    if (!r || !window) return;
    const uint64_t now = wisp::GetTickCount();
    if (r->retryPending) {
        if (!r->restartSeen) return;
        // The restarted task failed again.
        if (r->downloadingAgain) {
            r->retryCount = 0;
            r->downloadingAgain = false;
        }
        r->failureTime = now;
        r->retryPending = false;
        r->restartSeen = false;
        return;
    }
    if (r->failureTime == 0) {
        r->restartSeen = r->downloadingAgain = false;
        r->failureTime = now;
        r->retryCount = 0;
        return;
    }
    TryRestartTask(r, window, givenUp);
}

// A result of 0 means no failure was noted. Count 0 gives 180000 ms, 1 gives 270000, 2 gives
// 540000 and 4 gives 1080000; 5 would give 1350000 and is cut to 1200000.
uint64_t DownloadTaskDao::GetRetryGap(const DownloadTaskDTO& r) {
    if (r.failureTime == 0) return 0;
    if (r.retryCount <= 0) return kFirstRetryGapMs;
    const double gap = static_cast<double>(r.retryCount) * static_cast<double>(kFirstRetryGapMs) * 1.5;
    return std::min<uint64_t>(static_cast<uint64_t>(gap), kLongestRetryGapMs);
}

void DownloadTaskDao::TryRestartTask(DownloadTaskDTO* r, plat::WindowHandle window, bool* givenUp) {
    const uint64_t gap = GetRetryGap(*r);
    if (gap == 0) return;
    const uint64_t now = wisp::GetTickCount();
    // A tick count below the stored time would make the unsigned difference huge and restart at
    // once, so the gap is started anew instead.
    if (now < r->failureTime) {
        r->failureTime = now;
        return;
    }
    if (now - r->failureTime < gap) return;
    const uint64_t block = wisp::MakeTaskIdBlock(r->id);
    // The block is the receiver's once posted; a post that fails takes it back.
    if (!plat::PostMessage(window, WISP_MSG_RESTART_TASK, block, 0)) wisp::TakeTaskIdBlock(block, nullptr);
    // Kept for the log line, as CountRetry may set the field to 0.
    const uint64_t failureTime = r->failureTime;
    CountRetry(r, givenUp);
    Log::Write(Log::kWarning, kRefreshSource, 1780,
               "This if [%d] times to Restart Task,Task id is [%lld],Task Failure TicketCnt Time is [%lld],Retry "
               "TicketCnt Time is [%lld],Restart Gap time is [%lld]",
               r->retryCount, static_cast<long long>(r->id), static_cast<long long>(failureTime),
               static_cast<long long>(now), static_cast<long long>(now - failureTime));
}

// Counts up to 80 retries. The call after that clears the series and reports it through givenUp,
// on which RunRefreshCycle drops the entry.
void DownloadTaskDao::CountRetry(DownloadTaskDTO* r, bool* givenUp) {
    r->restartSeen = r->downloadingAgain = false;
    if (r->retryCount + 1 > kMostRetries) {
        r->retryCount = 0;
        r->failureTime = 0;
        r->retryPending = false;
        if (givenUp) *givenUp = true;
        return;
    }
    ++r->retryCount;
    r->retryPending = true;
}

// Lets ApplyRetryRule go on after a requested restart. Only entries on the refresh list are
// searched; an id that is not positive or not listed gives false.
bool DownloadTaskDao::MarkTaskRestarted(int64_t id) {
    if (id <= 0) return false;
    RefreshGuard g(m_lock);
    for (DownloadTaskDTO* r : m_refresh) {
        if (r->id != id) continue;
        r->restartSeen = true;
        return true;
    }
    return false;
}

// Marks that the restarted task got as far as downloading, which makes ApplyRetryRule reset the
// count at the next failure.
bool DownloadTaskDao::SetFailureTaskRetryFlag(int64_t id) {
    if (id <= 0) return false;
    RefreshGuard g(m_lock);
    for (DownloadTaskDTO* r : m_refresh) {
        if (r->id != id) continue;
        r->downloadingAgain = true;
        return true;
    }
    return false;
}
