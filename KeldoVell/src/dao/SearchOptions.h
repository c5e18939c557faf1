// The search box's options: the keys Hotkey, Search_Support,
// Search_SupportE and Search_Local of section [Search] of a profile file
// (the search box passes <program folder>userdata/search_cloud.ini). What
// they mean is the search box's. Values are read at most 259 characters
// long and trimmed; a save replaces the file whole, all four keys at once.
//
// The search box's windows use the object from their own loop as well as
// the shell's main thread: every call takes its lock.
#pragma once

#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class SearchOptions {
public:
    static SearchOptions* GetInstance();
    SearchOptions() = default;

    // Remembers the path and reads the four keys (empty when missing).
    void Load(const StdString& path);
    // Writes the four keys into the remembered file (Search_Support trimmed
    // first); true only when all were written.
    bool Save();

    StdString GetHotkey() const;
    void SetHotkey(const StdString& value);
    StdString GetSearchSupport() const;
    void SetSearchSupport(const StdString& value);
    StdString GetSearchSupportE() const;
    void SetSearchSupportE(const StdString& value);
    StdString GetSearchLocal() const;
    void SetSearchLocal(const StdString& value);
    // True until a load finds the file.
    bool IsFileMissing() const;

    // The longest value a read keeps, in UTF-16 units.
    static constexpr int kMaxValueLength = 259;

private:
    mutable std::mutex m_lock;
    StdString m_strPath;
    StdString m_strHotkey;
    StdString m_strSearchSupport;
    StdString m_strSearchSupportE;
    StdString m_strSearchLocal;
    bool m_bFileMissing = true;
};
