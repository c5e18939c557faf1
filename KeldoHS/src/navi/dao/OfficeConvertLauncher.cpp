/*
 * Maps file extensions to converter verbs and runs the converter as a child process, with a limit
 * on how many run at once. OfficeConvertLauncher blocks its caller twice: first for a free place,
 * then until the child ends or its time is up. The shared Slots record holds the counts, the
 * running children and a generation number, all guarded by its mutex. StopAll uses that record to
 * end the children and send waiting callers away.
 */
#include "navi/dao/OfficeConvertLauncher.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "httpd/Config.h"
#include "platform/ChildProcess.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kOfficeConvertLauncherSource = "navi/dao/OfficeConvertLauncher";

struct VerbOfExtension {
    const char16_t* ext;
    const char16_t* verb;
};
// The single source for what counts as an Office extension: a row added here also changes both
// extension checks below.
const VerbOfExtension kVerbs[] = {
    {u"doc", u"wordsaveas"},   {u"docx", u"wordsaveas"},  {u"docm", u"wordsaveas"},  {u"ppt", u"pptsaveas"},
    {u"pptx", u"pptsaveas"},   {u"pptm", u"pptsaveas"},   {u"xls", u"excelsaveas"},  {u"xlsx", u"excelsaveas"},
    {u"xlsm", u"excelsaveas"}, {u"xlsb", u"excelsaveas"},
};

// The places for running converters, the running ones and the stop count.
// A stop moves the generation on: callers waiting from before it give up.
struct Slots {
    std::mutex mutex;
    std::condition_variable freed;
    int running = 0;
    int waiting = 0;
    unsigned generation = 0;
    // Points at objects on the launching callers' stacks, so each must be erased under the mutex
    // before its caller returns.
    std::set<plat::ChildProcess*> children;
};

Slots& GetSlots() {
    static Slots slots;
    return slots;
}

std::atomic<int> g_timeoutMs{0};

// Zero or a negative override falls back to the default time.
int TimeoutMs() {
    const int t = g_timeoutMs.load();
    return t > 0 ? t : office_convert::kTimeoutMs;
}
}  // namespace

bool IsOfficeExtension(const StdString& ext) {
    return !GetOfficeConvertVerb(ext).IsEmpty();
}

// A zip passes this check but has no verb, so OfficeConvertLauncher returns false for it.
bool IsOfficeOrZipExtension(const StdString& ext) {
    return ext == u"zip" || IsOfficeExtension(ext);
}

// Equal write times count as not newer.
bool IsFileNewer(const std::string& a, const std::string& b) {
    return HFile::GetFileWriteTime(a) > HFile::GetFileWriteTime(b);
}

StdString GetOfficeConvertVerb(const StdString& ext) {
    for (const VerbOfExtension& v : kVerbs)
        if (ext == v.ext) return StdString(v.verb);
    return StdString();
}

bool OfficeConvertLauncher(const StdString& ext, const StdString& source, const StdString& output,
                           const StdString& outputType) {
    const StdString verb = GetOfficeConvertVerb(ext);
    if (verb.IsEmpty()) return false;
    const std::vector<std::string> argv{Config::GetInstance()->GetRootPath() + "KeldoMsOffice", WideToUtf8(verb),
                                        SysText(source), SysText(output), WideToUtf8(outputType)};
    Slots& slots = GetSlots();
    plat::ChildProcess child;
    {
        std::unique_lock<std::mutex> lock(slots.mutex);
        const unsigned generation = slots.generation;
        ++slots.waiting;
        // With two running, a third caller sleeps until the count drops to 1 or a stop changes the
        // generation it noted on entry.
        slots.freed.wait(lock, [&] {
            return slots.running < office_convert::kMaxRunning || slots.generation != generation;
        });
        --slots.waiting;
        // Checked before starting, so a stop wins even when a place came free at the same moment.
        if (slots.generation != generation) {
            Log::Write(Log::kInfo, kOfficeConvertLauncherSource, __LINE__, "conversion of [%s] given up: the server stops", argv[2].c_str());
            return false;
        }
        plat::SpawnOptions options;
        options.newSession = true;
        // The child is started and registered under one hold of the mutex, so StopAll cannot slip
        // in between and miss it. A failed start returns before the place is counted.
        if (HParentProcessExitMonitorThread::CreateChildProcess(argv, child, options) != 0) return false;
        ++slots.running;
        slots.children.insert(&child);
    }
    if (child.Wait(TimeoutMs()) != plat::WaitResult::kSignalled) {
        Log::Write(Log::kError, kOfficeConvertLauncherSource, __LINE__, "conversion of [%s] did not end in %d ms, its processes are ended",
                   argv[2].c_str(), TimeoutMs());
        child.TerminateGroup();
        // Waits for the end of the child before deleting the work path beside the output, so the
        // converter is no longer writing there.
        child.Wait();
        HFileEx::DeletePath(argv[3] + ".work");
    }
    {
        std::lock_guard<std::mutex> lock(slots.mutex);
        slots.children.erase(&child);
        --slots.running;
    }
    slots.freed.notify_all();
    return true;
}

namespace office_convert {

// Terminates while holding the mutex, which keeps the child pointers valid. Raising a number
// instead of setting a flag lets callers that arrive later run normally.
void StopAll() {
    Slots& slots = GetSlots();
    {
        std::lock_guard<std::mutex> lock(slots.mutex);
        ++slots.generation;
        // The launcher's own wait then ends and it cleans up as after a time-out.
        for (plat::ChildProcess* child : slots.children) child->TerminateGroup();
    }
    slots.freed.notify_all();
}

int CountWaiting() {
    Slots& slots = GetSlots();
    std::lock_guard<std::mutex> lock(slots.mutex);
    return slots.waiting;
}

void SetTimeoutForTest(int ms) {
    g_timeoutMs = ms;
}

}  // namespace office_convert
