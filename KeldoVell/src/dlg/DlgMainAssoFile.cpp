// The main dialog's part in a package file handed over by a second start
// (2127) or named on KeldoHS's command line (copy-data 2039): the wait
// window while the file goes to the server with /loadAssoLib.cgi, and what
// the server's reply makes the shell show or open.
//
// Threads of one hand-over, all ended before OnLoadAssoFile returns: the
// wait window's animation, the worker and the work routine the worker
// waits for. The animation changes the window's text, which runs on the
// main thread, so the main thread waits for the worker while answering
// what is sent to it; the worker itself owns no window and joins plainly.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Dialog 1400: 151 x 34 units, the text 1301 beside icon 100.
constexpr uint32_t kWaitStyle = gui::WS_POPUP | gui::DS_CENTER | gui::DS_MODALFRAME | gui::DS_SETFONT | gui::DS_FIXEDSYS;
constexpr int kWaitWidthUnits = 151;
constexpr int kWaitHeightUnits = 34;
constexpr int kWaitTextId = 1301;
constexpr uint32_t kWaitIconId = 100;
// The text shows the base and then one to six dots, a step a second.
constexpr int kWaitTextsPerCycle = 7;
constexpr int kWaitStepMs = 1000;

const char* const kRequestHead = "GET /loadAssoLib.cgi?file=";
const char* const kRequestTail = " HTTP/1.1\r\n\r\n";

// The body of the last /loadAssoLib.cgi reply of the process. A hand-over
// writes it on its routine's thread and reads it on its worker after the
// routine has ended; the lock keeps a later hand-over's write apart from
// an earlier one's read.
std::mutex g_assoReplyLock;
std::string g_assoReply;

void SetAssoReply(const std::string& reply) {
    std::lock_guard<std::mutex> g(g_assoReplyLock);
    g_assoReply = reply;
}

std::string GetAssoReply() {
    std::lock_guard<std::mutex> g(g_assoReplyLock);
    return g_assoReply;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

gui::DialogTemplate WaitTemplate() {
    gui::DialogTemplate t;
    t.style = kWaitStyle;
    t.cx = kWaitWidthUnits;
    t.cy = kWaitHeightUnits;
    t.pointSize = 8;
    t.faceName = u"MS Shell Dlg";
    t.items = {
        {static_cast<uint32_t>(kWaitTextId), gui::kStaticClassName, u"", 32, 12, 112, 8, gui::WS_VISIBLE | gui::SS_LEFT},
        {0, gui::kStaticClassName, u"", 7, 7, 20, 20, gui::WS_VISIBLE | gui::SS_ICON, 0, kWaitIconId},
    };
    return t;
}

}  // namespace

// One hand-over: the wait window, its owner, the dialog the work routine
// runs for, and the threads.
class AssoFileHandOver {
public:
    // The box the worker chose from the reply once the routine had ended.
    enum Box { kNoBox, kPatchBox, kFileBox };

    AssoFileHandOver(DlgMain* dialog, gui::WindowHandle owner) : m_dialog(dialog), m_owner(owner) {}
    AssoFileHandOver(const AssoFileHandOver&) = delete;
    AssoFileHandOver& operator=(const AssoFileHandOver&) = delete;

    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t, int64_t lParam) {
        if (message == gui::WM_INITDIALOG) reinterpret_cast<AssoFileHandOver*>(lParam)->OnInitDialog(hwnd);
        return 0;
    }

    // Runs the worker; false when its thread could not be made.
    bool StartWorker() {
        m_worker = HThread::CreateThread([this]() -> unsigned int {
            Work();
            return 0;
        });
        if (m_worker) return true;
        Log::Write(Log::kError, DlgMain::kLogSource, __LINE__, "OnLoadAssoFile: create worker thread failed: %d", errno);
        return false;
    }
    const HThread::Handle& Worker() const { return m_worker; }
    Box GetBox() const { return m_box.load(); }

private:
    void OnInitDialog(gui::WindowHandle hwnd) {
        m_hWnd = hwnd;
        // Centred on the owner, size and stacking kept.
        gui::Rect owner, self;
        if (gui::GetWindowRect(m_owner, &owner) && gui::GetWindowRect(hwnd, &self)) {
            const int x = (owner.left + owner.right - self.Width()) / 2;
            const int y = (owner.top + owner.bottom - self.Height()) / 2;
            gui::SetWindowPos(hwnd, 0, x, y, 0, 0, gui::SWP_NOSIZE | gui::SWP_NOZORDER);
        }
        // A template without WS_VISIBLE stays hidden here until shown.
        gui::ShowWindow(hwnd, gui::SW_SHOW);
        try {
            m_animation = std::thread([this] { Animate(); });
        } catch (const std::system_error& e) {
            // The window still ends with the worker; only its dots are missing.
            Log::Write(Log::kError, DlgMain::kLogSource, __LINE__, "OnLoadAssoFile: create animation thread failed: %d",
                       e.code().value());
        }
        if (!StartWorker()) {
            StopAnimation(true);
            m_box = kFileBox;
            gui::EndDialog(hwnd, 1);
        }
    }

    void Animate() {
        const StdString base = m_dialog->Text(u"tray.wait.hint");
        StdString text = base;
        for (int shown = 1;; ++shown) {
            gui::SetDlgItemText(m_hWnd, kWaitTextId, text);
            if (shown % kWaitTextsPerCycle == 0)
                text = base;
            else
                text.Append(u".");
            std::unique_lock<std::mutex> g(m_stopLock);
            if (m_stopped.wait_for(g, std::chrono::milliseconds(kWaitStepMs), [this] { return m_bStop; })) break;
        }
        m_bAnimationDone = true;
    }

    // Asks the animation to stop and waits for it; it ends within its
    // step. Its last text change runs on the window's thread: that thread
    // answers it while it waits, another thread finds it answered by the
    // window's loop.
    void StopAnimation(bool onWindowThread) {
        if (!m_animation.joinable()) return;
        {
            std::lock_guard<std::mutex> g(m_stopLock);
            m_bStop = true;
        }
        m_stopped.notify_all();
        if (onWindowThread) gui::WaitWhileAnsweringSends([this] { return m_bAnimationDone.load(); });
        m_animation.join();
    }

    void Work() {
        // The work routine, on a thread of its own, waited for without limit.
        DlgMain* dialog = m_dialog;
        auto routine = [dialog] { AddAssociateFile(dialog, dialog->m_pGlobal->LoadCmdAssoFile()); };
        try {
            std::thread(routine).join();
        } catch (const std::system_error& e) {
            Log::Write(Log::kError, DlgMain::kLogSource, __LINE__, "OnLoadAssoFile: create work thread failed: %d",
                       e.code().value());
            routine();
        }
        StopAnimation(false);
        const std::string reply = GetAssoReply();
        if (StartsWith(reply, "patch_err=1"))
            m_box = kPatchBox;
        else if (reply.empty())
            m_box = kFileBox;
        if (m_hWnd) gui::EndDialog(m_hWnd, 1);
    }

    DlgMain* const m_dialog;
    const gui::WindowHandle m_owner;
    std::atomic<gui::WindowHandle> m_hWnd{0};
    std::atomic<Box> m_box{kNoBox};
    HThread::Handle m_worker;
    std::thread m_animation;
    std::mutex m_stopLock;
    std::condition_variable m_stopped;
    bool m_bStop = false;
    std::atomic<bool> m_bAnimationDone{false};
};

void DlgMain::OnLoadAssoFile() {
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    AssoFileHandOver handOver(this, m_hWnd);
    const int64_t result = gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), WaitTemplate(), m_hWnd,
                                               &AssoFileHandOver::DialogProc, reinterpret_cast<int64_t>(&handOver));
    if (result == -1) {
        // Without its window the file still goes to the server.
        Log::Write(Log::kError, kLogSource, __LINE__, "OnLoadAssoFile: the wait window could not be made");
        handOver.StartWorker();
    }
    WaitForReturn(handOver.Worker(), -1);
    // The worker's message, once every thread of the hand-over has ended.
    switch (handOver.GetBox()) {
        case AssoFileHandOver::kPatchBox:
            RunBox(Text(u"tray.main.loadassolib.patcherror"), Text(u"tray.hint"), plat::kMbOk | plat::kMbSystemModal);
            break;
        case AssoFileHandOver::kFileBox:
            RunBox(Text(u"tray.main.loadassolib.fileerror"), Text(u"tray.hint"), plat::kMbOk | plat::kMbSystemModal);
            break;
        case AssoFileHandOver::kNoBox: break;
    }
}

void AddAssociateFile(DlgMain* dialog, const StdString& path) {
    std::string request(kRequestHead);
    request += WideToUtf8(UrlEncode(path));
    request += kRequestTail;
    dialog->SendAssoFile(request);
}

bool DlgMain::SendAssoFile(const std::string& request) {
    // A request that does not go out, or a reply that cannot be read,
    // leaves no reply: the user is told the file could not be added
    // instead of what an earlier hand-over got.
    SocketHandle s = kInvalidSocket;
    if (!m_pGlobal->SendRequestToHS(s, request)) {
        SetAssoReply(std::string());
        Log::Write(Log::kInfo, kLogSource, __LINE__, "[DlgMain::SendAssoFile]: Send request to HS is failed");
        return false;
    }
    std::string body;
    if (!m_pGlobal->RecvFromHS(s, body)) {
        SetAssoReply(std::string());
        Log::Write(Log::kInfo, kLogSource, __LINE__, "[DlgMain::SendAssoFile]: Receive from HS is failed");
        return false;
    }
    SetAssoReply(body);
    if (!IsAssoReplyUsable()) return false;
    return HandleAssoReply(m_hWnd, Utf8ToStdString(body));
}

bool DlgMain::IsAssoReplyUsable() {
    const std::string reply = GetAssoReply();
    return !reply.empty() && !StartsWith(reply, "patch_err=1");
}

// The boxes are the desktop's own windows, which take no owner here.
bool DlgMain::HandleAssoReply(gui::WindowHandle, const StdString& reply) {
    const char16_t* key = nullptr;
    if (reply.StartsWith(u"version_err=1"))
        key = u"tray.main.loadassolib.versionerror";
    else if (reply.StartsWith(u"patch_err=1"))
        key = u"tray.main.loadassolib.patcherror";
    else if (reply.IsEmpty())
        key = u"tray.main.loadassolib.fileerror";
    if (key) {
        RunBox(Text(key), Text(u"tray.hint"), plat::kMbOk);
        return false;
    }
    m_pGlobal->OpenAssoLibPage(reply);
    return true;
}
