// Shared pieces of the package reader tests: a root folder with the
// configuration pointed at it (put back afterwards), the configured search
// types, and a window that counts the progress units posted to the shell.
//
// These tests never clear the registry: clearing also drops the built-in
// classification labels for the rest of the process. They use library ids
// of their own instead.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "httpd/Config.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "platform/MessageWindow.h"
#include "platform/WindowMessage.h"
#include "search/util/SearchFieldConfig.h"
#include "support/KpgFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/ShellMessages.h"

// The configured search types of these tests, read once per process.
inline void LoadTestSearchTypes() {
    static bool loaded = [] {
        TempDir dir;
        WriteAll(dir / "search_selector.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><selector>"
                 "<searchbigtype type=\"productsearch\" field=\"Product\" zh=\"\xE4\xBA\xA7\xE5\x93\x81\" "
                 "en=\"Product\"/>"
                 "<group><searchbigtype type=\"infotypesearch\" field=\"infotype\" zh=\"\xE7\xB1\xBB\xE5\x9E\x8B\" "
                 "en=\"Information type\"/></group>"
                 "</selector>");
        return SearchFieldConfig::GetInstance()->Load(dir / "search_selector.xml");
    }();
    ASSERT_TRUE(loaded);
}

// Both index job lists emptied.
inline void ClearJobs() {
    while (!LibDao::GetUpdateOldIndexJobs().empty()) LibDao::EraseUpdateOldIndexJob(0);
    while (!LibDao::GetMergeIndexJobs().empty()) LibDao::EraseMergeIndexJob(0);
}

// Empties the library lists of the registry; clearing everything would
// drop the built-in classification labels for the rest of the process.
inline void ClearLibraryLists() {
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    reg->SyncClearLibraryMap();
    reg->SyncClearBaseLibMap();
    reg->SyncClearDissociateExtlib();
    reg->SyncClearNoVersionExtlib();
}

// The configuration of one test: root folder, language, normal mode, no
// shell window, not indexing, and the installation's routes (the request
// guard reads their marks, as servlets ask it); the previous values come
// back afterwards, the routes stay.
class ConfigScope {
public:
    explicit ConfigScope(const std::string& root, const std::string& language = "en_us") {
        Config* c = Config::GetInstance();
        m_root = c->GetRootPath();
        m_language = c->GetSysParam().GetLanguage();
        m_readOnly = c->GetSysParam().IsReadOnly();
        m_hwnd = c->GetParentHwnd();
        m_indexing = c->IsIndexing();
        c->SetRootPath(std::string(KELDO_SOURCE_DIR) + "/install/");
        c->LoadServletIni();
        c->SetRootPath(root);
        c->GetSysParam().SetLanguage(language);
        c->GetSysParam().SetReadOnly(false);
        c->SetParentHwnd(0);
        c->SetIndexing(false);
    }
    ~ConfigScope() {
        Config* c = Config::GetInstance();
        c->SetRootPath(m_root);
        c->GetSysParam().SetLanguage(m_language);
        c->GetSysParam().SetReadOnly(m_readOnly);
        c->SetParentHwnd(m_hwnd);
        c->SetIndexing(m_indexing);
    }
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;

private:
    std::string m_root, m_language;
    bool m_readOnly = false, m_indexing = false;
    uint32_t m_hwnd = 0;
};

// Stands in for the shell's window and adds up the progress units.
class ProgressWindow {
public:
    ProgressWindow() {
        m_ok = m_window.Create(u"KeldoProgressTest", u"progress", [this](const plat::WindowMessage& m) {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m.msg == WM_VELL_LOAD_STEP) {
                if (m.wParam == 1) m_units += static_cast<int>(m.lParam);
            } else if (m.msg == kMarker) {
                m_marked = true;
                m_cv.notify_all();
            }
            return int64_t(0);
        });
    }
    bool Ok() const { return m_ok; }
    uint32_t Handle() const { return m_window.Handle(); }

    // The units that arrived since the last call. A marker posted after
    // them arrives last, so nothing posted before is still on the way.
    int TakeUnits() {
        std::unique_lock<std::mutex> l(m_mutex);
        m_marked = false;
        l.unlock();
        if (!plat::PostMessage(m_window.Handle(), kMarker, 0, 0)) return -1;
        l.lock();
        if (!m_cv.wait_for(l, std::chrono::seconds(10), [this] { return m_marked; })) return -1;
        int units = m_units;
        m_units = 0;
        return units;
    }

private:
    static constexpr uint32_t kMarker = 0x7F01;
    plat::MessageWindow m_window;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_units = 0;
    bool m_marked = false;
    bool m_ok = false;
};
