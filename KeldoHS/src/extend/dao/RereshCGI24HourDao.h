// The refresher of data that the shell and the plug-ins keep for a day:
// server paths requested from the server itself and window messages sent,
// once per period (24 hours unless the bundle's "refreshcgi.time" sets
// milliseconds), on a thread started at the first registration.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "utils/core/StdString.h"

class RereshCGI24HourDao {
public:
    struct MessageEntry {
        int32_t nMessage;
        uint32_t hWnd;
        int32_t nWParam;
        int32_t lParam;
    };

    // Never freed: a thread that did not stop in time still uses it.
    static RereshCGI24HourDao* GetInstance();

    // Address 127.0.0.1, the server's port, the period from the bundle.
    void Configure();
    // False (logged) for a path that does not start with "/", is longer
    // than 2,000 bytes, holds a blank or control character, names a path
    // of the server's own servlets that changes state, or would be the 65th.
    bool AddUrl(const std::string& path);
    // False (logged) for a message outside 1024-49151, a window that does
    // not exist, or the 65th entry. An equal entry is added again.
    bool AddMessage(int32_t message, uint32_t window, int32_t wParam, int32_t lParam);
    // Ends the thread; gives up waiting after 200 ms (logged), and the
    // thread ends at its next check.
    void Stop();

    static const int kMaxPaths = 64;
    static const int kMaxMessages = 64;
    static const size_t kMaxPathBytes = 2000;

    // The period a bundle text gives: a whole decimal number above 0 that
    // fits 32 bits (blanks around it allowed); 0 for any other text.
    static int ParsePeriodText(const StdString& text);

private:
    void StartLocked();
    void Run();
    void RunCycle();

    bool m_bStarted = false;
    int m_nPeriod = 86400000;
    std::set<std::string> m_setPaths;
    std::vector<MessageEntry> m_vtMessages;
    std::string m_strServerAddress;
    int m_nPort = 0;
    bool m_bStop = false;
    bool m_bEnded = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
};
