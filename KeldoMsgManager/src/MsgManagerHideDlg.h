// The message host's window: a message window of the class
// "KELDO_VELL_MSGMANAGER_CLASS_NAME", by which the shell and KeldoHS find
// it; it has nothing on the screen. What they send it as copy-data (the
// record's code, the data a narrow GBK text without terminator) goes to the
// plug-ins:
//
//   2224  "host:port" of KeldoHS, after a login   Online of KeldoMyToDo (engineers only) and KeldoMirvo
//   6130  the account name                        SetOnline of KeldoMassData
//   6131  a search text                           DownloadHotWords of KeldoMassData
//   4130  none                                    SendDataToWin of KeldoMirvo  } once a 2224 came,
//   4131  none                                    SendDataToWin of KeldoMyToDo } for engineers only
//
// WM_DESTROY releases the plug-ins and ends the program with 0. Messages
// are handled one at a time on the window's own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/MessageWindow.h"

class MsgManagerConfig;

class CMsgManagerHideDlg {
public:
    static constexpr const char16_t* kClassName = u"KELDO_VELL_MSGMANAGER_CLASS_NAME";
    static constexpr uint64_t kLogin = 2224;
    static constexpr uint64_t kAccount = 6130;
    static constexpr uint64_t kHotWords = 6131;
    static constexpr uint64_t kMirvo = 4130;
    static constexpr uint64_t kToDo = 4131;

    explicit CMsgManagerHideDlg(MsgManagerConfig* config) : m_pConfig(config) {}

    // Makes the window and waits for its WM_DESTROY, which ends the process;
    // false when no window could be made.
    bool DoModal();

    // A message of the window; the answer to a sent one.
    int64_t OnMessage(const plat::WindowMessage& message);
    // Steps 1-8 for one record (data null: a record without data).
    int64_t OnCopyData(uint64_t code, const std::string* data);
    void OnPluginCommand(uint64_t code);
    void SetMassDataOnline(const std::string* data);

    const std::string& GetServerHost() const { return m_strServerHost; }
    const std::string& GetServerPort() const { return m_strServerPort; }

private:
    MsgManagerConfig* m_pConfig;
    std::string m_strServerHost;
    std::string m_strServerPort;
    bool m_bEngineerFetched = false;
    bool m_bEngineer = false;
    plat::MessageWindow m_window;
    std::mutex m_endLock;
    std::condition_variable m_endSignal;
    bool m_bEnded = false;
};
