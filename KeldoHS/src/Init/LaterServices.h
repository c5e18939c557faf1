// Services of later features that others already call, here until their
// own modules are built.
//
// SavePageTask: the one process-wide save-page task. Until page saving
// with its resources and the Office conversion is built, it keeps the page
// as HTML: a .html or .htm target as chosen, any other target as the
// chosen name + ".html" (which callers read as "not converted").
//
// NoneKpgQueryService: the online catalogue of documents that are not
// packages. Until the catalogue query and the download hand-over are
// built, a query is logged and answered empty, and a download is logged
// and dropped.
#pragma once

#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class SavePageTask {
public:
    static SavePageTask* GetInstance();

    // Saves the page at sourceUrl (an http address of this machine) into
    // folder + "/" + fileName within the call; false while a task runs or
    // when the address is not one it fetches. Paths are system text.
    bool Start(const std::string& sourceUrl, const std::string& folder, const std::string& fileName);
    bool IsRunning();
    // A running task becomes "cancelled".
    void Cancel();
    // 100 when done, 0 when cancelled or not started, else the last value.
    int GetProgress();
    // The saved file's path when done, else empty.
    std::string GetSavedPath();
    // "not_start", "running", "done" or "cancelled".
    std::string GetState();

private:
    SavePageTask() = default;
    bool IsStopped();
    void SetProgress(int progress);

    std::mutex m_lock;
    std::string m_strState = "not_start";
    int m_nProgress = 0;
    std::string m_strSavedPath;
};

class NoneKpgQueryService {
public:
    // The document name comes escaped twice, as it travels in the address.
    static StdString Query(const StdString& docName, const StdString& lang, int page, int pageSize,
                           const StdString& type, const StdString& sortField, bool descending);
    static void AddTaskToDownload(const StdString& dlUrl, const StdString& browseUrl, const StdString& fileName,
                                  const StdString& index, const StdString& total);
};
