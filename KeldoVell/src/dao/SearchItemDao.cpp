/*
 * Runs the search box's result list: it gathers rows on one worker thread and lets the window
 * draw, select and open them. StartSearch shows the default list and wakes the worker, which fills
 * the main list while it is hidden and then makes it the shown one. m_eShown, guarded by m_lock,
 * decides who may touch the main list: the worker alone while it is hidden, readers under the lock
 * once it is shown. Messages to the window are sent outside m_lock, because the window's thread
 * may be waiting for it. Init, SetHwnd and SetFrame prepare the object; Exit ends the worker.
 */
#include "KeldoVell/src/dao/SearchItemDao.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <tinyxml.h>

#include "KeldoVell/src/dao/SearchOptions.h"
#include "KeldoVell/src/dto/LocalSearchItem.h"
#include "KeldoVell/src/dto/OnlineSearchItem.h"
#include "KeldoVell/src/dto/ResultSearchItem.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kLogSource = "src\\dao\\SearchItemDao";
const char16_t* const kSummaryPath = u"/homeSearch.cgi?method=cloudsearch&q=";
// The eight texts of a hit, in the file's order.
const char* const kHitAttributes[] = {"title",       "libPath",        "LibName", "LibVersion",
                                      "ProductName", "ProductVersion", "url",     "img"};

bool ReadAttribute(const TiXmlElement* e, const char* name, StdString& out) {
    const char* value = e->Attribute(name);
    if (!value) return false;
    out = Utf8ToWString(value);
    return true;
}
}  // namespace

SearchItemDao* SearchItemDao::GetInstance() {
    return Singleton<SearchItemDao>::GetInstance(GlobalFun::GetInstance(), SearchOptions::GetInstance());
}

SearchItemDao::SearchItemDao(const GlobalFun* global, SearchOptions* options)
    : m_pGlobal(global), m_pOptions(options) {}

SearchItemDao::~SearchItemDao() {
    Exit();
}

// May be called again: the event is made once and kept, since a running worker waits on that very
// object.
void SearchItemDao::Init() {
    SearchItemDto::InitResources(m_pGlobal);
    if (!m_pEvent) m_pEvent = std::make_unique<HEvent>(false, false);
}

void SearchItemDao::SetHwnd(gui::WindowHandle hwnd) {
    m_hWnd = hwnd;
}

// Only the default rows are rebuilt for the new width; rows of the main list keep theirs until the
// next search. The separator starts at 62, just below the two online rows, which cover 0 to 30 and
// 30 to 60.
void SearchItemDao::SetFrame(const gui::Rect& frame) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_rcFrame = frame;
    m_defaultList.clear();
    AddOnlineRows(m_defaultList, frame.Width());
    m_rcSeparator = gui::Rect::FromXYWH(0, 62, frame.Width() + 8, 2);
}

int SearchItemDao::FrameWidth() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_rcFrame.Width();
}

// The order matters: SelectDefault takes index 0 for the support row and 1 for the supportE row,
// and the worker inserts the summary behind these two.
void SearchItemDao::AddOnlineRows(ItemList& list, int frameWidth) const {
    StdString support = m_pGlobal->GetText(u"search.dlg.support");
    support.Append(u" : ");
    StdString supportE = m_pGlobal->GetText(u"search.dlg.supportE");
    supportE.Append(u" : ");
    list.push_back(std::make_unique<OnlineSearchItem>(support, u"support_search.png",
                                                      m_pGlobal->GetText(u"search.dlg.support.url"),
                                                      gui::Rect::FromXYWH(0, 0, frameWidth + 8, 30), 1));
    list.push_back(std::make_unique<OnlineSearchItem>(supportE, u"supporte_search.png",
                                                      m_pGlobal->GetText(u"search.dlg.supporte.url"),
                                                      gui::Rect::FromXYWH(0, 30, frameWidth + 8, 30), 2));
}

// Call it with m_lock held and use the pointer only while it is held: a change of m_eShown hands
// the main list back to the worker.
SearchItemDao::ItemList* SearchItemDao::ShownList() {
    switch (m_eShown) {
        case Shown::kDefault: return &m_defaultList;
        case Shown::kMain: return &m_mainList;
        case Shown::kNone: break;
    }
    return nullptr;
}

// The worker is created once and woken again for later searches. m_bCancel is raised only while a
// search is under way; left set without one, it would make the next pass give up at once. The key
// is not passed along, the worker reads it when it wakes.
void SearchItemDao::StartSearch() {
    if (!m_pEvent) Init();
    // 1.
    if (!m_worker.joinable()) {
        // Exit leaves both flags true, so they are reset before a new thread can look at them.
        m_bStop = false;
        m_bWorkerDone = false;
        m_worker = std::thread([this] { WorkerLoop(); });
    }
    // 2.
    m_bCancel = m_bSearching.load();
    // 3.
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_eShown = Shown::kDefault;
    }
    // 4.
    m_pEvent->Set();
    // 5.
    AfterListChanged();
    SendToWindow(SEARCHBOX_MSG_ROWS_CHANGED, 0);
}

// One pass for each wake-up. Cancel and stop are looked at between the steps, not within
// LocalSearch, so a cancelled search still waits for its reply before it gives up.
void SearchItemDao::WorkerLoop() {
    for (;;) {
        // 1.
        m_pEvent->Wait(-1);
        // Exit sets the stop flag before the event, so a wake-up meant as the end is never taken
        // for a search.
        if (m_bStop) break;
        // 2.
        m_bSearching = true;
        m_nTotal = 0;
        StdString key;
        {
            // The default list is put in front under the lock, so no reader can be inside the main
            // list when it is cleared below.
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_eShown = Shown::kDefault;
            key = GetCurrentSearchKey();
        }
        // 3. The main list is not shown now: it is the worker's alone.
        m_mainList.clear();
        m_nLocalCount = 0;
        const int width = FrameWidth();
        bool cancelled = m_bCancel || m_bStop;
        // 4.
        if (!cancelled) AddOnlineRows(m_mainList, width);
        cancelled = cancelled || m_bCancel || m_bStop;
        // 5.
        if (!cancelled) LocalSearch(key, m_mainList);
        cancelled = cancelled || m_bCancel || m_bStop;
        // 6.
        if (!cancelled) {
            // Built after LocalSearch because only then is m_nTotal known. It goes in at index 2:
            // rows 0 and 1 are the online ones, 2 the summary at 62 to 92, and the hits follow
            // from 92 on.
            auto summary = std::make_unique<ResultSearchItem>(kSummaryPath, m_nTotal.load(),
                                                              gui::Rect::FromXYWH(0, 62, width + 8, 30));
            if (m_mainList.size() >= 2)
                m_mainList.insert(m_mainList.begin() + 2, std::move(summary));
            else
                m_mainList.push_back(std::move(summary));
            // Cleared before AfterListChanged, so that SelectDefault chooses the summary (2) and
            // not the row for a search under way (0).
            m_bSearching = false;
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_eShown = Shown::kMain;
            }
            AfterListChanged();
        }
        // 7.
        if (cancelled) {
            // The half-filled list stays hidden. A StartSearch that came in meanwhile has set the
            // event, so the next Wait leads into its search.
            m_bSearching = false;
            m_bCancel = false;
            continue;
        }
        SendToWindow(SEARCHBOX_MSG_ROWS_CHANGED, m_mainList.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_bWorkerDone = true;
}

// The reply to the request is not the result but the name of a file in userdata, which is read,
// parsed and then deleted. Each early return leaves the list without hits and the total at 0.
void SearchItemDao::LocalSearch(const StdString& key, ItemList& list) {
    // 1. and 2.: the server decodes its parameter once more.
    const StdString escaped = Escape(Escape(SearchItemDto::NormalizeKey(key)));
    // 3.
    const std::string request =
        "GET /SearchKey.cgi?actionType=query&querykey=" + WideToUtf8(escaped) + " HTTP/1.1\r\n\r\n";
    SocketHandle s = kInvalidSocket;
    if (!m_pGlobal->SendRequestToHS(s, request)) {
        Log::Write(Log::kError, kLogSource, __LINE__, "SendRequestToHS fail");
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_socketLock);
        // A second descriptor for the same connection, by which Exit can shut it down while the
        // receive blocks, whatever RecvFromHS does with s. If the copy fails it is -1 and Exit
        // leaves it alone.
        m_nRequestSocket = fcntl(s, F_DUPFD_CLOEXEC, 0);
    }
    std::string body;
    const bool received = m_pGlobal->RecvFromHS(s, body);
    {
        // Closed and marked under the lock Exit takes, so Exit cannot shut down a number that has
        // since been given to another file.
        std::lock_guard<std::mutex> g(m_socketLock);
        if (m_nRequestSocket >= 0) close(m_nRequestSocket);
        m_nRequestSocket = -1;
    }
    if (!received) {
        Log::Write(Log::kError, kLogSource, __LINE__, "RecvFromHS fail");
        return;
    }
    // 4.
    if (!IsPlainFileName(body)) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "the reply names no result file of userdata, nothing read");
        return;
    }
    // 5.
    const std::string file = m_pGlobal->GetExeDir() + "userdata/" + body;
    if (!HFile::IsFileExist(file)) return;
    std::string text;
    std::string reason;
    if (XmlLimits::ReadFile(file, text, reason))
        ParseResultDocument(text, list);
    else
        Log::Write(Log::kWarning, kLogSource, __LINE__, "the result file [%s] is not read: %s", file.c_str(),
                   reason.c_str());
    // Reached also when the file could not be read or parsed, so a bad result does not stay
    // behind.
    if (unlink(file.c_str()) != 0)
        Log::Write(Log::kWarning, kLogSource, __LINE__, "the result file [%s] is not deleted", file.c_str());
}

// The name is appended to the userdata path, so it must not lead out of it: "res1.xml" passes,
// "../res1.xml" fails on the slash. A NUL is refused because the file calls would see the path cut
// off there.
bool SearchItemDao::IsPlainFileName(const std::string& body) {
    if (body.empty() || body == "." || body == "..") return false;
    for (char c : body)
        if (c == '/' || c == '\\' || c == '\0' || c == '\r' || c == '\n') return false;
    return true;
}

void SearchItemDao::ParseResultDocument(const std::string& text, ItemList& list) {
    TiXmlDocument doc;
    // 1.
    if (!XmlLimits::ParseDocument(doc, text, true, "search result")) {
        m_nTotal = 0;
        return;
    }
    const TiXmlElement* root = doc.RootElement();
    int total = 0;
    // Without a root or a whole number in totalnum there are no rows either. The total is the
    // server's own figure and may differ from the number of rows built.
    if (!root || root->QueryIntAttribute("totalnum", &total) != TIXML_SUCCESS) {
        m_nTotal = 0;
        return;
    }
    m_nTotal = total;
    // 2. The server writes the words to mark as HighVellKey.
    const char* words = root->Attribute("HighVellKey");
    if (!words) words = root->Attribute("HighLiteKey");
    // The total set above stays, so the summary still shows it although no hit is listed.
    if (!words) return;
    const StdString highLight = Utf8ToWString(words);
    const int width = FrameWidth();
    if (!m_pMeasure) m_pMeasure = std::make_unique<gui::Canvas>(1, 1);
    // 3.
    int rows = 0;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // Past the limit hits are only counted, with no row built and no attribute checked.
        if (m_nLocalCount >= kMaxLocalRows) {
            ++m_nLocalCount;
            continue;
        }
        LocalResultRecord r;
        // Must keep the order of kHitAttributes: name i is read into field i.
        StdString* fields[] = {&r.title,       &r.libPath,        &r.libName, &r.libVersion,
                               &r.productName, &r.productVersion, &r.url,     &r.img};
        bool complete = true;
        for (size_t i = 0; i < 8 && complete; ++i) complete = ReadAttribute(e, kHitAttributes[i], *fields[i]);
        if (!complete) continue;
        // Tops at 92, 142, 192 and so on. rows grows only when a row was added, so a hit skipped
        // for a missing attribute leaves no gap.
        r.rcItem = gui::Rect::FromXYWH(0, 2 + 90 + 50 * rows, width + 8, 50);
        r.highLightKey = highLight;
        list.push_back(std::make_unique<LocalSearchItem>(r, m_pMeasure.get()));
        ++rows;
        ++m_nLocalCount;
    }
}

void SearchItemDao::AfterListChanged() {
    // The tip is taken under the lock and shown outside it: the worker
    // must not wait for the window's thread while holding it.
    gui::Rect rect;
    StdString text;
    bool tip = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        ItemList* shown = ShownList();
        if (shown && shown->size() > 1) tip = shown->front()->GetTip(&rect, &text);
    }
    if (tip) SearchItemDto::SetTip(rect, text);
    SelectDefault();
}

// The two options take precedence over the state of the search. The index is not checked against
// the list here; OpenSelected and OnMouseMove do that before they use it.
void SearchItemDao::SelectDefault() {
    if (m_pOptions->GetSearchSupport() == u"true") {
        m_nSelected = 0;
    } else if (m_pOptions->GetSearchSupportE() == u"true") {
        m_nSelected = 1;
    } else {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (!ShownList())
            m_nSelected = -1;
        else
            m_nSelected = m_bSearching ? 0 : 2;
    }
}

bool SearchItemDao::SelectPrev() {
    int index = m_nSelected;
    if (index <= 0) return false;
    m_nSelected = index - 1;
    return true;
}

// No wrap-around: with 5 rows, index 4 stays. From -1, nothing selected, the keys do not move
// either.
bool SearchItemDao::SelectNext() {
    const int index = m_nSelected;
    if (index == -1) return false;
    if (index + 1 >= GetItemCount()) return false;
    m_nSelected = index + 1;
    return true;
}

void SearchItemDao::OpenSelected() {
    bool opened = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        ItemList* shown = ShownList();
        const int index = m_nSelected;
        if (shown && index >= 0 && index < static_cast<int>(shown->size())) {
            (*shown)[static_cast<size_t>(index)]->Open();
            opened = true;
        }
    }
    // Sent after the lock is released: the send can wait for the window's thread, which may itself
    // need m_lock to draw.
    if (opened) SendToWindow(SEARCHBOX_MSG_ROW_OPENED, 0);
}

// The first row hit is opened, and the selection stays as it was.
void SearchItemDao::ClickAt(gui::Point client) {
    bool opened = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (ItemList* shown = ShownList()) {
            for (auto& row : *shown) {
                if (row->HitTest(client)) {
                    row->Open();
                    opened = true;
                    break;
                }
            }
        }
    }
    if (opened) SendToWindow(SEARCHBOX_MSG_ROW_OPENED, 0);
}

// True when the selection was set or a tip shown. On the first move after the key changed, the
// selected row's tip comes up instead of the row under the mouse; with nothing selected the new
// key is not stored, so the next move tries again.
bool SearchItemDao::OnMouseMove(gui::Point client, gui::Point screen) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ItemList* shown = ShownList();
    if (!shown) return false;
    // 1.
    const StdString key = GetCurrentSearchKey();
    if (key != m_strLastKey) {
        const int index = m_nSelected;
        if (index < 0) return false;
        if (index < static_cast<int>(shown->size())) (*shown)[static_cast<size_t>(index)]->ShowTip();
        m_strLastKey = key;
        return true;
    }
    // 2.
    if (m_rcSeparator.Contains(client)) {
        m_nSelected = -1;
        return true;
    }
    // 3.
    auto near = [](gui::Point a, gui::Point b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; };
    // Compared with the last accepted point, not the last reported one, so a slow drift counts in
    // the end. From (100,50) a move to (101,49) is ignored, one to (102,50) is taken.
    if (near(client, m_ptLastClient) || near(screen, m_ptLastScreen)) return false;
    // 4.
    m_ptLastClient = client;
    // The point from SetLastPoint holds back moves only until the first accepted one; after that
    // it is set to a place off the usual screen.
    m_ptLastScreen = gui::Point{-10, -10};
    for (size_t i = 0; i < shown->size(); ++i) {
        if ((*shown)[i]->HitTest(client)) {
            m_nSelected = static_cast<int>(i);
            (*shown)[i]->ShowTip();
            return true;
        }
    }
    return false;
}

void SearchItemDao::SetLastPoint(gui::Point screen) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_ptLastScreen = screen;
}

// Holding the lock for the whole drawing keeps the worker from switching lists half-way. The
// separator is left out during a search.
void SearchItemDao::DrawItems(gui::Canvas& canvas) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ItemList* shown = ShownList();
    if (!shown) return;
    if (!m_bSearching) {
        if (const gui::Image* separator = SearchItemDto::GetSeparatorImage())
            canvas.DrawImage(*separator, gui::RectF(m_rcSeparator));
    }
    const int selected = m_nSelected;
    for (size_t i = 0; i < shown->size(); ++i) (*shown)[i]->Draw(canvas, static_cast<int>(i) == selected);
}

int SearchItemDao::GetItemCount() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ItemList* shown = ShownList();
    return shown ? static_cast<int>(shown->size()) : 0;
}

std::vector<std::string> SearchItemDao::DescribeRows() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<std::string> rows;
    ItemList* shown = ShownList();
    if (!shown) return rows;
    for (const auto& row : *shown) {
        if (auto* online = dynamic_cast<const OnlineSearchItem*>(row.get()))
            rows.push_back("online " + WideToUtf8(online->GetLabel()));
        else if (auto* summary = dynamic_cast<const ResultSearchItem*>(row.get()))
            rows.push_back("summary " + WideToUtf8(summary->GetDisplayText()));
        else if (auto* local = dynamic_cast<const LocalSearchItem*>(row.get()))
            rows.push_back("local " + WideToUtf8(local->Record().title));
    }
    return rows;
}

// Do not call it with m_lock held. The handle is copied once, so the test and the send use the
// same value.
void SearchItemDao::SendToWindow(uint32_t message, uint64_t wParam) {
    const gui::WindowHandle hwnd = m_hWnd;
    if (hwnd) gui::SendMessage(hwnd, message, wParam, 0);
}

void SearchItemDao::Exit() {
    {
        // Nothing is shown from here on. The default rows come back only with the next SetFrame,
        // not with StartSearch.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_eShown = Shown::kNone;
        m_defaultList.clear();
    }
    if (m_worker.joinable()) {
        m_bStop = true;
        m_pEvent->Set();
        // The worker may be sending to a window of this thread: answer it.
        if (!gui::WaitWhileAnsweringSends([this] { return m_bWorkerDone.load(); }, kExitWaitMs)) {
            Log::Write(Log::kWarning, kLogSource, __LINE__,
                       "the search worker did not end in %d ms, its request to KeldoHS is given up", kExitWaitMs);
            std::lock_guard<std::mutex> g(m_socketLock);
            // Makes a receive that still blocks return, so the worker can reach its stop check.
            if (m_nRequestSocket >= 0) shutdown(m_nRequestSocket, SHUT_RDWR);
        }
        // The join comes after this wait because a plain join would not answer the worker's sends,
        // and both threads would wait for each other.
        gui::WaitWhileAnsweringSends([this] { return m_bWorkerDone.load(); }, -1);
        m_worker.join();
    }
    // The worker has ended: the main list is no one's but this.
    m_mainList.clear();
}
