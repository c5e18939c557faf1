/*
 * Runs each submitted keyword on a thread of its own and turns the two reply files into one list
 * of result items. SummitKeyword clears the list, registers the request and starts the thread;
 * RunWorker downloads without a lock, then takes m_lock, checks that its request is still the
 * newest and parses both files into m_results. The thread list has a separate mutex, because
 * finished threads must be joined even after their requests have left the request list. At quit
 * StopAll comes before JoinWorkers, so that the wait is short.
 */
#include "KeldoWisp/src/dao/WispSearchDao.h"

#include <tinyxml.h>

#include <filesystem>

#include "KeldoWisp/src/dao/WispDownloadSearchXmlDao.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kSearchDaoSource = "dao/WispSeachDao";

// The elements of that name below the element, in document order, up to
// limit of them.
void CollectSearchElements(const TiXmlElement* parent, const char* name, size_t limit,
                           std::vector<const TiXmlElement*>& found) {
    // The limit holds for the whole tree, since the recursion fills the same vector and each step
    // tests its size. Matches nested inside a match are collected too.
    for (const TiXmlElement* e = parent->FirstChildElement(); e && found.size() < limit; e = e->NextSiblingElement()) {
        if (e->ValueStr() == name) found.push_back(e);
        CollectSearchElements(e, name, limit, found);
    }
}

const TiXmlElement* FirstSearchElement(const TiXmlElement* parent, const char* name) {
    std::vector<const TiXmlElement*> found;
    CollectSearchElements(parent, name, 1, found);
    return found.empty() ? nullptr : found.front();
}

// An attribute's value; empty and "NAN" count as missing.
StdString ResultAttribute(const TiXmlElement* e, const char* name, const char16_t* missing = u"") {
    const char* value = e->Attribute(name);
    if (!value || !*value || std::string(value) == "NAN") return StdString(missing);
    return Utf8ToWString(value);
}

// The download address as the result markup carries it: XML-escaped.
StdString EscapedResultAttribute(const TiXmlElement* e, const char* name) {
    const char* value = e->Attribute(name);
    if (!value || !*value || std::string(value) == "NAN") return StdString();
    std::string out;
    // The value goes into the page markup as it is, so this is its one escaping: "a?x=1&y=2"
    // becomes "a?x=1&amp;y=2".
    TiXmlBase::EncodeString(value, &out);
    return Utf8ToWString(out);
}

// "2012-05-06 12:30:00" without its clock time; a shorter value with ":"
// cannot lose nine characters and is kept whole.
StdString IssueDate(const TiXmlElement* e) {
    StdString date = ResultAttribute(e, "issueTm");
    // Nine characters are the blank and the eight of the clock: 19 - 9 leaves the 10 of
    // "2012-05-06".
    if (date.Find(u':') >= 0 && date.Length() >= 9) date = date.SubString(0, date.Length() - 9);
    return date;
}

bool LoadResultFile(const std::string& path, TiXmlDocument& doc) {
    // A search that failed hands over an empty path, which ends here as "no file".
    if (path.empty() || !std::filesystem::is_regular_file(path)) return false;
    return XmlLimits::LoadDocument(doc, path, true) && doc.RootElement();
}

void DeleteResultFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

WispSearchDao* WispSearchDao::GetInstance() {
    // Never destroyed: workers still ending at exit find it whole.
    static WispSearchDao* dao = new WispSearchDao;
    return dao;
}

std::shared_ptr<SearchRequestDTO> WispSearchDao::SummitKeyword(const StdString& keyword, const StdString& language) {
    // Joins the threads that have finished since the last search, so the thread list does not grow
    // with every keyword.
    ReapWorkers();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Emptying the list and registering the new request happen under one hold of the lock, so an
    // older worker cannot add its results in between.
    m_results.clear();
    auto request = std::make_shared<SearchRequestDTO>();
    request->keyword = keyword;
    request->language = language;
    request->owner = this;
    m_requests.push_back(request);
    m_lastSubmitted = request.get();
    m_current = {keyword, language, true, false};
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        // The thread holds its own reference to the request, which therefore outlives StopAll
        // clearing the list. The done flag is set last, after RunWorker has returned.
        std::thread thread([this, request, done] {
            RunWorker(request);
            done->store(true);
        });
        // Taken while m_lock is held. The other users of m_workersLock take no second lock under
        // it, and that has to stay so, or the two could deadlock.
        std::lock_guard<std::mutex> w(m_workersLock);
        m_workers.push_back({std::move(thread), done});
    } catch (const std::system_error&) {
        Log::Write(Log::kError, kSearchDaoSource, __LINE__, "WispSearchDao::SummitKeyword Failed to Resume thread.");
    }
    return request;
}

void WispSearchDao::RunWorker(std::shared_ptr<SearchRequestDTO> request) {
    if (!request || !request->owner) return;
    const StdString keyword = request->keyword;
    const StdString language = request->language;
    std::string kpgPath, docPath;
    const bool found = WispDownloadSearchXmlDao::SearchAll(keyword, language, kpgPath, docPath, &request->abort);
    {
        // The newest test and the reading of both files under one hold: a
        // search submitted meanwhile empties the list and must not get
        // these results.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (!IsNewest(request.get())) {
            if (found && !request->abort)
                Log::WriteW(Log::kInfo, kSearchDaoSource, __LINE__,
                            u"The search request is not the newest: keyword: %s, language: %s", keyword.CStr(),
                            language.CStr());
        } else {
            // The flags of m_current belong to the newest request, so they are written only in
            // this branch; an outdated worker leaves them alone.
            request->succeeded = found && ParseResultFiles(kpgPath, docPath);
            request->searching = false;
            m_current.searching = false;
            m_current.succeeded = request->succeeded;
        }
    }
    // Done for outdated and stopped requests too, since their files are of no use to anyone else.
    // The path of a failed search is empty and is passed over.
    DeleteResultFile(kpgPath);
    DeleteResultFile(docPath);
    // A stopped request left the list already.
    if (!RemoveRequest(request.get()) && !request->abort)
        Log::Write(Log::kError, kSearchDaoSource, __LINE__, "Delete SearchRequestDTO failed");
}

bool WispSearchDao::IsSearching() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_current.searching;
}

bool WispSearchDao::IsSucceeded() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_current.succeeded;
}

int WispSearchDao::GetResultCount() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return static_cast<int>(m_results.size());
}

StdString WispSearchDao::GetCurrentKeyword() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_current.keyword;
}

StdString WispSearchDao::GetCurrentLanguage() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_current.language;
}

bool WispSearchDao::IsNewest(const SearchRequestDTO* request) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The last one submitted, while it is listed: once the newest finished
    // and left the list, an older one must not become the newest.
    return request && request == m_lastSubmitted && !m_requests.empty() && m_requests.back().get() == request;
}

bool WispSearchDao::ParseResultFiles(const std::string& kpgPath, const std::string& docPath) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The package file goes first: ReadDocFile looks at whether m_results is still empty. Both are
    // read even when the first one succeeds.
    const bool kpg = ReadKpgFile(kpgPath);
    const bool doc = ReadDocFile(docPath);
    return kpg || doc;
}

bool WispSearchDao::ReadKpgFile(const std::string& path) {
    TiXmlDocument doc;
    if (!LoadResultFile(path, doc)) return false;
    std::vector<const TiXmlElement*> libs;
    // The limit counts elements before the type test below, so skipped types use up part of the
    // 200.
    CollectSearchElements(doc.RootElement(), "lib", kMaxLibElements, libs);
    for (const TiXmlElement* e : libs) {
        const StdString type = ResultAttribute(e, "lt");
        // A missing type is accepted like "0" and "2"; other types are left out.
        if (!type.IsEmpty() && type != u"0" && type != u"2") continue;
        SearchResultItem item;
        item.package = true;
        item.id = ResultAttribute(e, "lid");
        item.name = ResultAttribute(e, "fn");
        item.description = ResultAttribute(e, "ln");
        item.fileType = ResultAttribute(e, "ftype", u"FT-kpg");
        item.date = ResultAttribute(e, "d");
        item.updateDate = ResultAttribute(e, "ud");
        item.viewUrl = ResultAttribute(e, "burl");
        item.downloadUrl = EscapedResultAttribute(e, "durl");
        item.pathInArchive = ResultAttribute(e, "p");
        item.language = ResultAttribute(e, "ll");
        item.productVersion = ResultAttribute(e, "pv");
        AddResult(item);
    }
    // A file that loads counts as success even when it gave no item.
    return true;
}

bool WispSearchDao::ReadDocFile(const std::string& path) {
    TiXmlDocument doc;
    if (!LoadResultFile(path, doc)) return false;
    const TiXmlElement* root = doc.RootElement();
    // An "errors" reply is a failure only while the package search has given nothing; with package
    // results present it does not spoil them.
    if (m_results.empty() && StdString(Utf8ToWString(root->Value())).EqualsIgnoreCase(u"errors")) return false;
    // The lists are read in this order, each up to kMaxDocElements, so one file can give at most
    // 600 items. A list that is not there is skipped.
    for (const char* listName : {"liblist", "kblist", "swlist"}) {
        const TiXmlElement* list = FirstSearchElement(root, listName);
        if (!list) continue;
        std::vector<const TiXmlElement*> docs;
        CollectSearchElements(list, "doc", kMaxDocElements, docs);
        for (const TiXmlElement* e : docs) {
            SearchResultItem item;
            item.id = ResultAttribute(e, "nid");
            item.name = ResultAttribute(e, "docName");
            item.date = IssueDate(e);
            item.updateDate = ResultAttribute(e, "luts");
            item.fileType = ResultAttribute(e, "ftype");
            if (item.fileType.EqualsIgnoreCase(u"FT-kpg")) {
                item.pathInArchive = ResultAttribute(e, "p");
                // A document of the package type counts as a package only when the reply names its
                // path inside the archive.
                item.package = !item.pathInArchive.IsEmpty();
            }
            item.viewUrl = ResultAttribute(e, "vurl");
            item.downloadUrl = EscapedResultAttribute(e, "durl");
            AddResult(item);
        }
    }
    return true;
}

void WispSearchDao::AddResult(const SearchResultItem& item) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Incomplete items are dropped without a message. Nothing is compared with the items already
    // there, so repeats in the reply stay.
    if (SysText(item.id).empty() || item.name.IsEmpty() || item.downloadUrl.IsEmpty()) return;
    m_results.push_back(item);
}

bool WispSearchDao::RemoveRequest(const SearchRequestDTO* request) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it)
        if (it->get() == request) {
            m_requests.erase(it);
            return true;
        }
    return false;
}

void WispSearchDao::StopAll() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The flags are set before the list is cleared, since the list is the way to reach the running
    // requests. With the list empty, IsNewest is false for all of them.
    for (const auto& request : m_requests) request->abort = true;
    m_requests.clear();
}

void WispSearchDao::JoinWorkers() {
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> w(m_workersLock);
        workers.swap(m_workers);
    }
    // The caller must not hold m_lock here: a worker takes it in RunWorker before it ends, and the
    // join would wait for ever. The threads are swapped out first, so m_workersLock is free during
    // the wait.
    for (Worker& worker : workers)
        if (worker.thread.joinable()) worker.thread.join();
}

void WispSearchDao::ReapWorkers() {
    std::vector<Worker> ended;
    {
        std::lock_guard<std::mutex> w(m_workersLock);
        for (auto it = m_workers.begin(); it != m_workers.end();)
            if (it->done->load()) {
                // Moved out before the erase, because destroying a std::thread that was not joined
                // ends the program.
                ended.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
    }
    // These have set their done flag as their last step, so the joins hardly wait.
    for (Worker& worker : ended) worker.thread.join();
}

std::vector<SearchResultItem> WispSearchDao::CopyResults() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The copy is made while the guard still holds the lock.
    return m_results;
}
