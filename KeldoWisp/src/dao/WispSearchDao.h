// The online search of the main window: each submitted keyword runs on a
// worker thread of its own (WispDownloadSearchXmlDao), only the newest
// search reports, and its results are kept here for the result pages.
//
// One re-entrant lock guards the result list, the request list and the
// current request; the window takes it (EnterLock/LeaveLock) to read the
// status while it polls, the workers to report. A worker holds no lock
// while it downloads. StopAll takes every running search out of the list
// and sets its abort flag: the worker gives up its fetch, changes neither
// the model nor the current request, deletes its files and ends. Quit
// joins the workers (JoinWorkers) before the download engine goes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeldoWisp/src/dto/SearchRequestDTO.h"

class WispSearchDao {
public:
    static WispSearchDao* GetInstance();

    // Empties the results and starts a worker for the keyword.
    std::shared_ptr<SearchRequestDTO> SummitKeyword(const StdString& keyword, const StdString& language);
    void EnterLock() { m_lock.lock(); }
    void LeaveLock() { m_lock.unlock(); }
    // The current request's flags and the number of results (under the
    // lock).
    bool IsSearching();
    bool IsSucceeded();
    int GetResultCount();
    StdString GetCurrentKeyword();
    StdString GetCurrentLanguage();
    // The request is the last one submitted and still listed.
    bool IsNewest(const SearchRequestDTO* request);
    // Reads the package file, then the document file; true when either
    // gave a result list.
    bool ParseResultFiles(const std::string& kpgPath, const std::string& docPath);
    // Appended when it has an id, a name and a download address.
    void AddResult(const SearchResultItem& item);
    // Takes the request out of the list; false when it is not there.
    bool RemoveRequest(const SearchRequestDTO* request);
    void StopAll();
    // Waits for every worker to end (after StopAll, at quit).
    void JoinWorkers();

    // A copy of the results, in their order.
    std::vector<SearchResultItem> CopyResults();
    // The result list itself, for the page builders (under the lock).
    std::vector<SearchResultItem>& Results() { return m_results; }

    // --- the result pages (markup of the search pane; under the lock) ---
    // Page 1 sorted newest first; empty below page size 1 or without
    // results.
    StdString GetDefaultFirstPageHtml(int pageSize);
    // Sorted by the option label, then page 1.
    StdString GetFirstPageHtml(int pageSize, const std::string& sortKey);
    // The page in the current order.
    StdString GetResultPageHtml(int page, int pageSize);
    StdString GetPageHtml(int page, int pageSize, const std::string& sortKey);
    // Stable; an unknown key keeps the order.
    void SortResults(const std::string& sortKey);
    StdString BuildPagingHtml(int pageCount, int page);
    StdString BuildSortOptionsHtml();
    StdString BuildLanguageOptionsHtml();
    StdString BuildWaitHtml();
    StdString BuildNoResultHtml(const StdString& keyword);
    StdString BuildErrorHtml();
    // 0 for none, the count for page size 1, else count / size + 1.
    static int PageCount(int resultCount, int pageSize);
    // "txt", "doc", "kpg", "html", "pdf", "xls", "ppt", else "zip".
    static std::string FileTypeKey(const StdString& fileType);
    // The name without ".kpg", escaped, with its version and language.
    static StdString DisplayName(const SearchResultItem& item);
    static StdString OnlineAddress(const SearchResultItem& item);

    static constexpr int kMaxLibElements = 200;
    static constexpr int kMaxDocElements = 200;

private:
    WispSearchDao() = default;
    void RunWorker(std::shared_ptr<SearchRequestDTO> request);
    bool ReadKpgFile(const std::string& path);
    bool ReadDocFile(const std::string& path);
    void ReapWorkers();
    StdString BuildItemHtml(const SearchResultItem& item);
    StdString BuildMoreResultsHtml();

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::recursive_mutex m_lock;
    std::vector<SearchResultItem> m_results;
    std::vector<std::shared_ptr<SearchRequestDTO>> m_requests;
    // Compared only, never followed.
    const SearchRequestDTO* m_lastSubmitted = nullptr;
    struct Current {
        StdString keyword;
        StdString language;
        bool searching = true;
        bool succeeded = false;
    } m_current;
    // The worker threads, apart from the request list: StopAll empties the
    // list, Quit still joins them.
    std::mutex m_workersLock;
    std::vector<Worker> m_workers;
};
