/*
 * Receives the host's window messages and passes their records on to the plug-in libraries.
 * DoModal makes the window and then blocks, while OnMessage does the work and reports WM_DESTROY
 * back through m_bEnded, guarded by m_endLock. Copy-data records go to OnCopyData, which picks the
 * library by the code. A login record opens the way for the plug-in commands and leaves the host
 * and port that later account records are sent with.
 */
#include "KeldoMsgManager/src/MsgManagerHideDlg.h"

#include "KeldoMsgManager/src/config/MsgManagerConfig.h"
#include "KeldoMsgManager/src/utils/MassDataUtils.h"
#include "platform/Module.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/core/Log.h"

namespace {
const char kHideDlgSource[] = "src/MsgManagerHideDlg";
constexpr uint32_t kWmDestroy = 0x0002;

using OnlineFunc = void (*)(std::string& host, std::string& port);
using SendDataToWinFunc = void (*)();

// The block as a text: a zero byte inside ends it; no block reads as empty.
std::string BlockText(const std::string* data) {
    return data ? std::string(data->c_str()) : std::string();
}

// A library that is not loaded or lacks the function is passed over silently. The strings go by
// reference, so whatever one library writes into them is what the next one receives.
void CallOnline(const plat::Module* module, std::string& host, std::string& port) {
    if (!module) return;
    if (auto online = module->Get<OnlineFunc>("Online")) online(host, port);
}
}  // namespace

bool CMsgManagerHideDlg::DoModal() {
    m_strServerHost.clear();
    m_strServerPort.clear();
    // Never on the screen, also for those who ask.
    m_window.SetVisible(false);
    if (!m_window.Create(kClassName, u"Dialog", [this](const plat::WindowMessage& m) { return OnMessage(m); })) {
        Log::Write(Log::kError, kHideDlgSource, __LINE__, "the message window could not be made");
        return false;
    }
    std::unique_lock<std::mutex> lock(m_endLock);
    // The condition covers a WM_DESTROY handled before the wait begins, as well as a wake-up
    // without a signal.
    m_endSignal.wait(lock, [this] { return m_bEnded; });
    lock.unlock();
    // The WM_DESTROY's answer is written before its thread stops.
    m_window.Destroy();
    Log::EndProcess(0);
}

int64_t CMsgManagerHideDlg::OnMessage(const plat::WindowMessage& message) {
    // Copy-data is recognised by its flag before msg is looked at, and its result is the answer to
    // the sender.
    if (message.copyData) return OnCopyData(message.dwData, &message.data);
    if (message.msg == kWmDestroy) {
        // Release comes before m_bEnded is set, because DoModal ends the process soon after that
        // and the plug-ins must have been told by then.
        m_pConfig->Release();
        std::lock_guard<std::mutex> g(m_endLock);
        m_bEnded = true;
        m_endSignal.notify_all();
    }
    return 0;
}

int64_t CMsgManagerHideDlg::OnCopyData(uint64_t code, const std::string* data) {
    // 2.
    if (!m_pConfig->WaitForLoadThread(MsgManagerConfig::kLoadWaitMs))
        Log::Write(Log::kInfo, kHideDlgSource, __LINE__, "wait dll loaded failed");
    // 3.
    if (!m_bEngineerFetched) {
        // Asked at the first record and kept, so a later change has no effect until the next
        // start.
        m_bEngineer = DownloadUtils::IsEngineer();
        m_bEngineerFetched = true;
    }
    switch (code) {
        // 4.
        case kMirvo:
        case kToDo: OnPluginCommand(code); break;
        // 5.
        case kLogin: {
            const std::string text = BlockText(data);
            const size_t colon = text.find(':');
            // Split at the first colon: "host1:8080" gives "host1" and "8080". Without a colon the
            // former values stay, and the plug-ins are still called with them.
            if (colon != std::string::npos) {
                m_strServerHost = text.substr(0, colon);
                m_strServerPort = text.substr(colon + 1);
            }
            DownloadUtils::SetUserConfig(DownloadUserConfig{});
            // From here on OnPluginCommand lets its commands through, provided the user is an
            // engineer.
            m_pConfig->SetUserSet();
            if (m_bEngineer) CallOnline(m_pConfig->GetMyToDo(), m_strServerHost, m_strServerPort);
            CallOnline(m_pConfig->GetMirvo(), m_strServerHost, m_strServerPort);
            break;
        }
        // 6.
        case kAccount: SetMassDataOnline(data); break;
        // 7.
        case kHotWords:
            // The library is looked up anew for each record; when it is not loaded the record is
            // dropped and still answered with 0.
            if (const plat::Module* massData = m_pConfig->GetModule(u"KeldoMassData.dll"))
                MassDataUtils::DownloadHotWords(*massData, BlockText(data));
            break;
        default: break;
    }
    // 8.
    return 0;
}

void CMsgManagerHideDlg::OnPluginCommand(uint64_t code) {
    // Commands that come before a login record are dropped, not kept for later.
    if (!m_pConfig->IsUserSet() || !m_bEngineer) return;
    const plat::Module* module = code == kMirvo ? m_pConfig->GetMirvo() : m_pConfig->GetMyToDo();
    if (!module) return;
    if (auto send = module->Get<SendDataToWinFunc>("SendDataToWin")) send();
}

void CMsgManagerHideDlg::SetMassDataOnline(const std::string* data) {
    const plat::Module* massData = m_pConfig->GetModule(u"KeldoMassData.dll");
    // A record without data names no account.
    if (!data || data->empty() || !massData) return;
    // Host and port are those of the last login record that had a colon, and empty before one.
    MassDataUtils::SetOnline(*massData, BlockText(data), m_strServerHost, m_strServerPort);
}
