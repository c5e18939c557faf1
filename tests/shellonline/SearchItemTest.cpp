// The search box's worker and rows without a window: the result file's
// parse, the default selection, the mouse and key selection, the rows'
// texts and addresses (opened through the shell recorder), and the worker
// against a socket double of KeldoHS (restarted searches, Exit during a
// held reply: these run under ThreadSanitizer too).
#include "KeldoVell/src/dao/SearchItemDao.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "KeldoVell/src/dao/SearchOptions.h"
#include "KeldoVell/src/dto/LocalSearchItem.h"
#include "KeldoVell/src/dto/OnlineSearchItem.h"
#include "KeldoVell/src/dto/ResultSearchItem.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExecutor.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/LoopbackListener.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

// Limit passed to each Eventually call below. These waits cross the worker's and the server
// double's threads, so a test waits for a condition instead of sleeping for a fixed time.
constexpr int kWait = 60000;

// A hit element with the eight attributes (one left out when asked).
std::string Hit(const std::string& title, const std::string& leaveOut = "", const std::string& url = "/kpg.cgi?x=1") {
    // The values go into the XML unescaped, so a title or url holding a quote, an ampersand or a
    // less-than sign would break the document. The > signs in libPath are legal inside an
    // attribute value.
    const std::pair<std::string, std::string> attributes[] = {
        {"title", title},          {"libPath", "Lib>Guide>" + title}, {"LibName", "Library"}, {"LibVersion", "V1"},
        {"ProductName", "Router"}, {"ProductVersion", "R1"},          {"url", url},           {"img", "html.gif"}};
    std::string e = "<Result";
    for (const auto& a : attributes)
        if (a.first != leaveOut) e += " " + a.first + "=\"" + a.second + "\"";
    return e + "/>";
}

// The root attributes are passed as raw text and totalnum is not derived from the hits, so a case
// can make the two disagree, such as a total of 4 with one hit.
std::string Document(const std::string& rootAttributes, const std::vector<std::string>& hits) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><Results " + rootAttributes + ">";
    for (const auto& h : hits) text += h;
    return text + "</Results>";
}

// KeldoHS's search reply, one connection at a time: the request line is
// kept, answer() gives the body (it may wait), then the connection stays
// open until the shell closes it.
class SearchServerDouble {
public:
    // The socket is listening before the thread starts, so Port() is valid once the constructor
    // returns, and a connection made before the first accept waits in the backlog. The thread
    // keeps a pointer to this object, which must therefore stay where it is.
    explicit SearchServerDouble(std::function<std::string(const std::string&)> answer) : m_answer(std::move(answer)) {
        m_listen = ListenOnLoopback(&m_port, 16);
        m_thread = std::thread([this] { Serve(); });
    }
    // The flag is set before shutdown wakes a blocked accept, and the descriptor is closed only
    // after the join, so Serve cannot use a number that has been handed out again. The join also
    // waits for a running answer and for the client to close its connection: a test must open its
    // gate before the double goes out of scope.
    ~SearchServerDouble() {
        m_stopping = true;
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    // Returns a copy made under the lock, because Serve may append from its own thread while the
    // test reads.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }
    size_t RequestCount() { return Requests().size(); }

private:
    // Connections are served strictly one after the other. While one answer is held, a second
    // connection stays in the backlog, and its request is not recorded until the first connection
    // has ended.
    void Serve() {
        while (!m_stopping) {
            int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept ends the server; this is also how the destructor's shutdown gets the
            // thread out of the loop.
            if (c < 0) break;
            std::string request;
            char buf[4096];
            ssize_t n;
            // Reads up to the blank line that ends the headers. It also stops at a closed or
            // failed connection; if no line end has arrived by then, the whole partial text is
            // recorded.
            while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
                request.append(buf, static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> g(m_lock);
                // Recorded before the answer is asked for, so a test that sees the count rise
                // knows the request has arrived although its reply is still held.
                m_requests.push_back(request.substr(0, request.find("\r\n")));
            }
            // Called without the lock: an answer waiting at a gate must not block Requests(). It
            // runs on the server's thread, so whatever it captures must outlive this double.
            const std::string body = m_answer(request);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\nContent-Type: text/html\r\n\r\n" + body;
            // The shell may have given the request up and closed its end by now. Without
            // MSG_NOSIGNAL, writing to that socket could raise SIGPIPE and end the whole test
            // process.
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            // As KeldoHS, which keeps an HTTP/1.1 connection open after a
            // reply with a length: it ends when the shell closes it.
            while (recv(c, buf, sizeof buf, 0) > 0) {
            }
            close(c);
        }
    }

    std::function<std::string(const std::string&)> m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Where a double's answer waits until the test lets it through.
class Gate {
public:
    // The predicate lets a caller through at once when the gate is already open, and sends it back
    // to waiting after a spurious wake-up. Passing does not shut the gate again.
    void Wait() {
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait(g, [&] { return m_open; });
    }
    // The flag changes under the lock, so a waiter cannot miss the change between testing it and
    // falling asleep. Shutting the gate also wakes the waiters, which find it shut and wait on.
    void Set(bool open) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_open = open;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Gives each test its own directory, registry, shell recorder and worker. The objects handed out
// by pointer or reference are members declared before their users, so they are destroyed after
// them.
class SearchItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetShellExecutor(&shell);
        // The expected texts further down come from here. The Enterprise address holds {0} twice,
        // so replacing only the first one would show in the opened address.
        WriteAll(dir.Slash() + "tray_en_us.properties",
                 "search.dlg.support=Support\nsearch.dlg.supportE=Enterprise\n"
                 "search.dlg.support.url=https://support.example.com/s?k={0}\n"
                 "search.dlg.supporte.url=https://support.example.com/e?k={0}&again={0}\n"
                 "search.dlg.queryresult=Found {0} hits\nsearch.dlg.noresult=Nothing found\n");
        // The doubles' answers write their result files into this directory, so it has to exist
        // before a search runs.
        HFile::CreateDirs(dir.Slash() + "userdata/");
        global = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        global->InitResource();
        global->SetServerHost(u"127.0.0.1");
        // A placeholder port: tests that search replace it with their double's port, while the
        // local hit test expects it in the opened address.
        global->SetHSPort(4567);
        // Nothing has written this file in the new directory, so a test that sets no options runs
        // with what SearchOptions holds without one.
        options.Load(Utf8ToWString(dir.Slash() + "userdata/search_cloud.ini"));
        dao = std::make_unique<SearchItemDao>(global.get(), &options);
        dao->Init();
        dao->SetFrame(gui::Rect::FromXYWH(0, 0, 600, 345));
    }
    void TearDown() override {
        // The worker goes first, while the GlobalFun, the options and the recorder it may still
        // use are alive. The lines after it reset state shared by the whole process, which would
        // otherwise reach the next test; the recorder in particular is a member about to be
        // destroyed.
        dao.reset();
        SearchItemDto::ReleaseResources();
        SetCurrentSearchKey(StdString());
        plat::SetShellExecutor(nullptr);
    }
    // An address may be recorded in two ways: as the first argument of a program that was started,
    // or as the target itself. Both are reduced to the address, in the order of the calls.
    std::vector<std::string> Opened() {
        std::vector<std::string> urls;
        for (const auto& call : shell.Calls())
            urls.push_back(call.program && !call.args.empty() ? call.args[0] : call.target);
        return urls;
    }
    // Runs the search for the key and waits for its finished list.
    void SearchAndWait(const StdString& key, size_t rows) {
        SetCurrentSearchKey(key);
        dao->StartSearch();
        // Two online rows and the summary make 3, and the local rows come on top: eight hits give
        // 2 + 1 + 5 = 8. A failed ASSERT leaves only this helper, so the calling test still runs
        // on.
        ASSERT_TRUE(Eventually([&] { return !dao->IsSearching() && dao->DescribeRows().size() == rows; }, kWait))
            << ::testing::PrintToString(dao->DescribeRows());
    }

    LogCapture log;
    TempDir dir;
    // Built from dir, which must therefore stay declared above it.
    plat::RegistryStore registry{dir.Slash() + "registry"};
    plat::RecordingShellExecutor shell;
    ScopedEnv browser{"BROWSER", "true"};
    std::unique_ptr<GlobalFun> global;
    SearchOptions options;
    std::unique_ptr<SearchItemDao> dao;
};

// Gives null both for an index past the end and for a row of another kind, so the caller's null
// check covers the two.
const LocalSearchItem* Local(const SearchItemDao::ItemList& list, size_t i) {
    return i < list.size() ? dynamic_cast<const LocalSearchItem*>(list[i].get()) : nullptr;
}

}  // namespace

TEST_F(SearchItemTest, TheResultFileBecomesAtMostFiveRows) {
    std::vector<std::string> eight;
    for (int i = 1; i <= 8; ++i) eight.push_back(Hit("Topic " + std::to_string(i)));
    const struct {
        // The total is what totalnum says, while the local count is the number of usable hits
        // before the cut to five rows. Eight hits give 8 and 8 with five titles; leaving img out
        // of one of three gives 3 and 2. Without totalnum or without the words to mark, no hit is
        // taken.
        const char* name;
        std::string text;
        int total;
        int localCount;
        std::vector<std::string> titles;
    } cases[] = {
        {"eight hits",
         Document("totalnum=\"8\" HighVellKey=\"topic\"", eight),
         8,
         8,
         {"Topic 1", "Topic 2", "Topic 3", "Topic 4", "Topic 5"}},
        {"a hit without img is skipped",
         Document("totalnum=\"3\" HighVellKey=\"a\"", {Hit("A1"), Hit("A2", "img"), Hit("A3")}),
         3,
         2,
         {"A1", "A3"}},
        {"a hit without url is skipped",
         Document("totalnum=\"2\" HighVellKey=\"a\"", {Hit("A1", "url"), Hit("A2")}),
         2,
         1,
         {"A2"}},
        {"no totalnum", Document("HighVellKey=\"a\"", {Hit("A1")}), 0, 0, {}},
        {"no words to mark", Document("totalnum=\"4\"", {Hit("A1")}), 4, 0, {}},
        {"the words under the other name", Document("totalnum=\"1\" HighLiteKey=\"a\"", {Hit("A1")}), 1, 1, {"A1"}},
        {"not XML", "<Results totalnum=\"3\"", 0, 0, {}},
        {"no root", "", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that counts from an earlier document cannot carry over.
        // The parse is called directly, without a search or a server.
        SearchItemDao fresh(global.get(), &options);
        fresh.SetFrame(gui::Rect::FromXYWH(0, 0, 600, 345));
        SearchItemDao::ItemList list;
        fresh.ParseResultDocument(c.text, list);
        EXPECT_EQ(fresh.GetTotal(), c.total);
        EXPECT_EQ(fresh.GetLocalCount(), c.localCount);
        // Must be an ASSERT, since the loop below indexes the titles by the list's size.
        ASSERT_EQ(list.size(), c.titles.size());
        // The fifth row starts at 92 + 50 * 4 = 292 and ends at 342, just inside the frame's
        // height of 345.
        for (size_t i = 0; i < list.size(); ++i) {
            const LocalSearchItem* row = Local(list, i);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(WideToUtf8(row->Record().title), c.titles[i]);
            // Rows stand 50 pixels apart under the online rows and the summary.
            EXPECT_EQ(row->Record().rcItem, gui::Rect::FromXYWH(0, 92 + 50 * static_cast<int>(i), 608, 50));
        }
    }
}

TEST_F(SearchItemTest, OnlyAPlainFileNameIsAResultFile) {
    // Two leading dots are no obstacle by themselves: only the exact names . and .. are refused,
    // as the next list shows.
    for (const char* name : {"search_data1.xml", "a b.xml", "..x"}) {
        EXPECT_TRUE(SearchItemDao::IsPlainFileName(name)) << name;
    }
    // Refused are the empty name, the two directory names, names with either kind of slash, and a
    // name with line-end characters.
    for (const char* name : {"", ".", "..", "../search_data1.xml", "/etc/passwd", "sub/x.xml", "a\\b.xml", "x\r\n"}) {
        EXPECT_FALSE(SearchItemDao::IsPlainFileName(name)) << name;
    }
}

TEST_F(SearchItemTest, TheDefaultRowFollowsTheOptions) {
    // The reply is held while the gate is shut: the search runs meanwhile.
    Gate gate;
    // Declared after the gate, so it is destroyed first: its thread may still be inside
    // gate.Wait() until the destructor has joined it.
    SearchServerDouble server([&](const std::string&) {
        gate.Wait();
        return std::string();
    });
    global->SetHSPort(server.Port());
    enum class State { kNothingShown, kSearching, kFinished };
    // An option equal to "true" decides first, Support before Enterprise, whatever the state. The
    // comparison is case-sensitive: TRUE with false gives -1. With neither set, the state decides:
    // -1 with nothing shown, row 0 during a search, and the summary at 2 once finished.
    const struct {
        const char16_t* support;
        const char16_t* supportE;
        State state;
        int selected;
    } cases[] = {
        {u"true", u"true", State::kNothingShown, 0},
        {u"false", u"true", State::kNothingShown, 1},
        {u"", u"", State::kNothingShown, -1},
        {u"TRUE", u"false", State::kNothingShown, -1},
        {u"", u"", State::kSearching, 0},
        {u"false", u"false", State::kFinished, 2},
        {u"true", u"false", State::kFinished, 0},
        {u"false", u"true", State::kSearching, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << WideToUtf8(c.support) << "/" << WideToUtf8(c.supportE) << " state "
                                          << static_cast<int>(c.state));
        options.SetSearchSupport(c.support);
        options.SetSearchSupportE(c.supportE);
        gate.Set(c.state != State::kSearching);
        SearchItemDao fresh(global.get(), &options);
        fresh.SetFrame(gui::Rect::FromXYWH(0, 0, 600, 65));
        if (c.state != State::kNothingShown) {
            // The server is shared by the cases and its count keeps growing, so a new request
            // shows only against the count taken before.
            const size_t before = server.RequestCount();
            SetCurrentSearchKey(u"k");
            fresh.StartSearch();
            if (c.state == State::kFinished)
                ASSERT_TRUE(Eventually([&] { return fresh.GetItemCount() == 3 && !fresh.IsSearching(); }, kWait));
            else
                ASSERT_TRUE(Eventually([&] { return server.RequestCount() > before; }, kWait));
        }
        fresh.SelectDefault();
        EXPECT_EQ(fresh.GetSelectedIndex(), c.selected);
        // Opened before Exit, so a held search can end normally and the server is free for the
        // next case's connection.
        gate.Set(true);
        fresh.Exit();
    }
}

TEST_F(SearchItemTest, AnEmptyReplyGivesTheOnlineRowsAndTheNoResultSummary) {
    SearchServerDouble server([](const std::string&) { return std::string(); });
    global->SetHSPort(server.Port());
    SearchAndWait(u"router", 3);
    EXPECT_EQ(dao->DescribeRows(),
              (std::vector<std::string>{"online Support : ", "online Enterprise : ", "summary Nothing found"}));
    // No option is set in this test, so the finished search selects the summary, the third row.
    EXPECT_EQ(dao->GetSelectedIndex(), 2);
    EXPECT_TRUE(log.Contains("RecvFromHS fail"));
}

TEST_F(SearchItemTest, ASearchAsksWithTheKeyEscapedTwiceAndDeletesTheFile) {
    std::vector<std::string> eight;
    for (int i = 1; i <= 8; ++i) eight.push_back(Hit("Topic " + std::to_string(i)));
    const std::string file = dir.Slash() + "userdata/search_data7.xml";
    SearchServerDouble server([&](const std::string&) {
        // The file is written before its name is returned, so it is complete when the shell reads
        // the reply.
        WriteAll(file, Document("totalnum=\"8\" HighVellKey=\"topic\"", eight));
        return std::string("search_data7.xml");
    });
    global->SetHSPort(server.Port());
    // The plain form of the key is "a"*b 路. The first escape gives %22a%22%2ab%20%u8def; the
    // second turns only the percent signs into %25, which makes %2522a%2522%252ab%2520%25u8def.
    SearchAndWait(u"“a”×b 路", 8);
    // Quotation marks and the multiplication sign made plain, then escaped twice.
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{
                  "GET /SearchKey.cgi?actionType=query&querykey=%2522a%2522%252ab%2520%25u8def HTTP/1.1"});
    // Checked without waiting: the file has to be gone by the time the search counts as finished.
    EXPECT_FALSE(HFile::IsFileExist(file));
    const std::vector<std::string> rows = dao->DescribeRows();
    EXPECT_EQ(rows[2], "summary Found 8 hits");
    EXPECT_EQ(rows[3], "local Topic 1");
    EXPECT_EQ(dao->GetLocalCount(), 8);
    EXPECT_EQ(dao->GetTotal(), 8);
}

TEST_F(SearchItemTest, ARefusedReplyBodyReadsNothingOutsideUserdata) {
    // A valid document with one hit: if it were read, the search would end with four rows and a
    // total of 1 instead of three rows and 0.
    WriteAll(dir.Slash() + "outside.xml", Document("totalnum=\"1\" HighVellKey=\"a\"", {Hit("A1")}));
    for (const char* body : {"../outside.xml", "/etc/hostname"}) {
        SCOPED_TRACE(body);
        SearchServerDouble server([&](const std::string&) { return std::string(body); });
        global->SetHSPort(server.Port());
        SearchAndWait(u"a", 3);
        EXPECT_EQ(dao->GetTotal(), 0);
    }
    // A refused name must not lead to a deletion either, although an accepted result file is
    // deleted after reading.
    EXPECT_TRUE(HFile::IsFileExist(dir.Slash() + "outside.xml"));
}

TEST_F(SearchItemTest, KeysMoveTheSelectionWithinTheRows) {
    SearchServerDouble server([](const std::string&) { return std::string(); });
    global->SetHSPort(server.Port());
    SearchAndWait(u"k", 3);
    ASSERT_EQ(dao->GetSelectedIndex(), 2);
    EXPECT_FALSE(dao->SelectNext());  // the last row
    EXPECT_TRUE(dao->SelectPrev());
    EXPECT_TRUE(dao->SelectPrev());
    EXPECT_EQ(dao->GetSelectedIndex(), 0);
    EXPECT_FALSE(dao->SelectPrev());  // the first row
    EXPECT_TRUE(dao->SelectNext());
    EXPECT_EQ(dao->GetSelectedIndex(), 1);
    // Over the separator nothing is selected (the first move takes the new
    // key); Down then does nothing.
    EXPECT_TRUE(dao->OnMouseMove({10, 500}, {500, 500}));
    EXPECT_TRUE(dao->OnMouseMove({10, 63}, {500, 500}));
    EXPECT_EQ(dao->GetSelectedIndex(), -1);
    // With no row selected there is no place to move on from, so the key reports no change and
    // does not jump to the first row.
    EXPECT_FALSE(dao->SelectNext());
    EXPECT_EQ(dao->GetSelectedIndex(), -1);
}

TEST_F(SearchItemTest, MouseMovesSelectInFourSteps) {
    SearchServerDouble server([](const std::string&) { return std::string(); });
    global->SetHSPort(server.Port());
    SearchAndWait(u"k", 3);
    // 1. A new key: the selected row's tip, a repaint, the key remembered.
    EXPECT_TRUE(dao->OnMouseMove({10, 40}, {100, 100}));
    // The point lies on row 1, yet the summary stays selected: the move that takes a new key
    // selects nothing. It does not store the point either, or the identical move below would be
    // dropped as too close.
    EXPECT_EQ(dao->GetSelectedIndex(), 2);
    // 4. A row under the point is selected.
    EXPECT_TRUE(dao->OnMouseMove({10, 40}, {100, 100}));
    EXPECT_EQ(dao->GetSelectedIndex(), 1);
    EXPECT_EQ(WideToUtf8(SearchItemDto::GetLastTipText()), "k");
    // 3. Within a pixel of the last point: nothing.
    EXPECT_FALSE(dao->OnMouseMove({11, 41}, {300, 300}));
    // The screen point within a pixel of the stored last one: nothing.
    dao->SetLastPoint({400, 400});
    // The screen point differs from the stored one by 1 on both axes, which still counts as
    // unmoved. The window point is on row 0, as the same point with a distant screen position
    // shows below.
    EXPECT_FALSE(dao->OnMouseMove({10, 5}, {401, 399}));
    EXPECT_EQ(dao->GetSelectedIndex(), 1);
    EXPECT_TRUE(dao->OnMouseMove({10, 5}, {600, 600}));
    EXPECT_EQ(dao->GetSelectedIndex(), 0);
    // Outside every row: no repaint, the selection stays.
    EXPECT_FALSE(dao->OnMouseMove({10, 300}, {700, 700}));
    EXPECT_EQ(dao->GetSelectedIndex(), 0);
    // 2. The separator takes the selection away.
    EXPECT_TRUE(dao->OnMouseMove({300, 62}, {800, 800}));
    EXPECT_EQ(dao->GetSelectedIndex(), -1);
    // 1. with no row selected: no repaint, the key not taken.
    SetCurrentSearchKey(u"other");
    // Only the key has changed, and the rows are still those of the old search. The point is on
    // row 0 but is not selected; the second call is 50 pixels away on the screen, so the one-pixel
    // rule cannot be what stops it.
    EXPECT_FALSE(dao->OnMouseMove({10, 5}, {900, 900}));
    EXPECT_FALSE(dao->OnMouseMove({10, 5}, {901, 950}));
}

TEST_F(SearchItemTest, RowsOpenTheirAddresses) {
    SearchServerDouble server([](const std::string&) { return std::string(); });
    global->SetHSPort(server.Port());
    SearchAndWait(u"a b", 3);
    // The heights 5, 35 and 70 fall on the Support, Enterprise and summary rows in turn.
    dao->ClickAt({5, 5});
    dao->ClickAt({5, 35});
    dao->ClickAt({5, 70});
    dao->ClickAt({5, 200});  // no row
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // For Enterprise the key "a b" becomes a%252520b after three escapes, and encoding the whole
    // address twice makes it a%2525252520b. For Support it becomes a+b, whose plus sign ends as
    // %252B. The summary's address takes the key escaped twice, a%2520b. The click beside the rows
    // adds no entry.
    EXPECT_EQ(Opened(),
              (std::vector<std::string>{
                  // UTF-8 percent-encoding, then the whole address encoded twice.
                  base + "/loginSupport.cgi?desktime=700&action=AutoLogin&url=https%253A%252F%252Fsupport.example.com"
                         "%252Fs%253Fk%253Da%252Bb",
                  // Escaped three times (lower-case hexadecimal digits), every {0}
                  // replaced.
                  base + "/loginSupport.cgi?desktime=700&action=AutoLogin&url=https%253A%252F%252Fsupport.example.com"
                         "%252Fe%253Fk%253Da%2525252520b%2526again%253Da%2525252520b",
                  base + "/homeSearch.cgi?method=cloudsearch&q=a%2520b&userInput=a%2520b"}));
}

TEST_F(SearchItemTest, KeysAreEncodedForTheSupportSites) {
    // Kind 1 writes a blank as + and other text as UTF-8 bytes. Kind 2 escapes three times: the
    // first pass turns * into %2a and 路 into %u8def, and the next two change only the percent
    // sign, giving %25252a and %2525u8def.
    const struct {
        const char16_t* key;
        const char* kind1;
        const char* kind2;
    } cases[] = {
        {u"a b", "a+b", "a%252520b"},
        {u"路由 x", "%E8%B7%AF%E7%94%B1+x", "%2525u8def%2525u7531%252520x"},
        {u"a*b-c.d@e_f", "a*b-c.d@e_f", "a%25252ab%25252dc%25252ed%252540e%25255ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(OnlineSearchItem::EncodeKey(c.key, 1)), c.kind1);
        EXPECT_EQ(WideToUtf8(OnlineSearchItem::EncodeKey(c.key, 2)), c.kind2);
    }
}

TEST_F(SearchItemTest, ALocalHitOpensOnlyAPageOfTheServer) {
    // The url is put directly behind the server's host and port, so it has to begin with exactly
    // one slash. With "@example.invalid/x" the text up to the @ would become user information and
    // the host would be example.invalid.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"/kpg.cgi?fe=1&lib=SE", true},
        {"//example.invalid/x", false},
        {"@example.invalid/x", false},
        {"http://example.invalid/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        shell.Clear();
        LocalResultRecord r;
        r.title = u"T";
        r.url = Utf8ToWString(c.url);
        r.rcItem = gui::Rect::FromXYWH(0, 92, 608, 50);
        // Made without a canvas to measure on: opening needs only the record's url.
        LocalSearchItem row(r, nullptr);
        row.Open();
        if (c.opened)
            EXPECT_EQ(Opened(), std::vector<std::string>{"http://127.0.0.1:4567" + std::string(c.url)});
        else
            EXPECT_TRUE(Opened().empty());
    }
    // One message for each of the four refused addresses; the capture collects over the whole
    // loop.
    EXPECT_EQ(log.Count("is no page of the server, not opened"), 4u);
}

TEST_F(SearchItemTest, ALocalRowsTextsAndTitlePieces) {
    gui::Canvas measure(1, 1);
    LocalResultRecord r;
    r.title = u"Configure the Router";
    // Differs in case from the title, which is still split around "Router"; the piece keeps the
    // title's own spelling.
    r.highLightKey = u"ROUTER";
    r.libPath = u"Lib>Guide>Setup>configure THE router";
    r.libName = u"Library";
    r.libVersion = u"V1";
    r.productName = u"Gateway";
    r.productVersion = u"R1";
    r.rcItem = gui::Rect::FromXYWH(0, 92, 608, 50);
    LocalSearchItem row(r, &measure);
    EXPECT_FALSE(row.IsNoMatch());
    EXPECT_EQ(WideToUtf8(row.GetBefore()), "Configure the ");
    EXPECT_EQ(WideToUtf8(row.GetMatch()), "Router");
    EXPECT_EQ(WideToUtf8(row.GetAfter()), "");
    // The match follows a blank: it starts where "before" ends.
    EXPECT_EQ(row.GetBeforeRect().left, 50);
    EXPECT_EQ(row.GetMatchRect().left, row.GetBeforeRect().right);
    EXPECT_GT(row.GetMatchRect().Width(), 0);
    // The last part of the path equals the title apart from case and is dropped. Of
    // Lib>Guide>Setup the first and last parts stay, and the dots stand for what lies between. The
    // tip below keeps the full path.
    EXPECT_EQ(WideToUtf8(row.GetSecondLine()), "[Gateway R1]Lib>...>Setup");
    EXPECT_EQ(WideToUtf8(row.GetTipText()), "[Library V1]:Lib>Guide>Setup>configure THE router");

    // A piece that does not follow a blank stands 4 pixels closer; a title
    // without the words is one piece.
    r.title = u"xRouterx";
    LocalSearchItem tight(r, &measure);
    EXPECT_EQ(tight.GetMatchRect().left, tight.GetBeforeRect().right - 4);
    EXPECT_EQ(tight.GetAfterRect().left, tight.GetMatchRect().right - 4);
    r.title = u"Switches";
    LocalSearchItem whole(r, &measure);
    EXPECT_TRUE(whole.IsNoMatch());
    EXPECT_EQ(WideToUtf8(whole.GetBefore()), "Switches");
    // A long title is cut where the title's box ends.
    r.title = StdString(std::u16string(200, u'W')) + u"router" + StdString(std::u16string(50, u'W'));
    LocalSearchItem wide(r, &measure);
    // The 200 letters alone overrun the title's box, which starts at 50 and is 550 wide, so both
    // pieces end at its edge, 600.
    EXPECT_EQ(wide.GetBeforeRect().right, 50 + 550);
    EXPECT_EQ(wide.GetMatchRect().right, 50 + 550);
}

TEST_F(SearchItemTest, ShortPathsPrefixesAndTips) {
    // A last part equal to the title is dropped first, ignoring case; then three or more parts
    // shrink to the first, dots and the last. A>B>C>Title becomes A>B>C and then A>...>C, while
    // two parts stay as they are. A path that is only the title leaves nothing, and >A>> comes
    // back unchanged.
    const struct {
        const char16_t* path;
        const char16_t* title;
        const char* shortPath;
    } paths[] = {
        {u"A>B>C>Title", u"tITLE", "A>...>C"},
        {u"A>Title", u"title", "A"},
        {u"A>B", u"T", "A>B"},
        {u"A>B>C", u"T", "A>...>C"},
        {u"Only", u"T", "Only"},
        {u">A>>", u"T", ">A>>"},
        {u"", u"T", ""},
        {u"Title", u"Title", ""},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(WideToUtf8(LocalSearchItem::ShortPath(p.path, p.title)), p.shortPath) << WideToUtf8(p.path);
    }
    // Without a product name there is no prefix at all, even when a version is known; without a
    // version the name stands alone in the brackets.
    EXPECT_EQ(WideToUtf8(LocalSearchItem::ProductPrefix(u"", u"R1")), "");
    EXPECT_EQ(WideToUtf8(LocalSearchItem::ProductPrefix(u"P", u"")), "[P]");
    EXPECT_EQ(WideToUtf8(LocalSearchItem::ProductPrefix(u"P", u"R1")), "[P R1]");
    LocalResultRecord r;
    r.libPath = StdString(std::u16string(500, u'p'));
    // A path of 500 units is cut to the tip's limit of 400.
    EXPECT_EQ(LocalSearchItem::TipText(r).Length(), 400);
    r.libName = u"N";
    EXPECT_EQ(WideToUtf8(LocalSearchItem::TipText(r).SubString(0, 5)), "[N]:p");
}

TEST_F(SearchItemTest, TheSummaryRowsText) {
    // A total of 0 selects the text for no result; otherwise the number takes the place of {0}.
    EXPECT_EQ(WideToUtf8(ResultSearchItem(u"/x", 0, gui::Rect()).GetDisplayText()), "Nothing found");
    EXPECT_EQ(WideToUtf8(ResultSearchItem(u"/x", 12, gui::Rect()).GetDisplayText()), "Found 12 hits");
}

TEST_F(SearchItemTest, ARestartedSearchShowsOnlyTheNewKeysRows) {
    // The first key's reply is held until the second search has started.
    Gate gate;
    // Touched only by the server's thread, which answers one request at a time, so it needs no
    // lock. The first key's request gets search_data1.xml, the file checked at the end.
    int n = 0;
    SearchServerDouble server([&](const std::string& request) {
        const bool first = request.find("querykey=first") != std::string::npos;
        if (first) gate.Wait();
        const std::string name = "search_data" + std::to_string(++n) + ".xml";
        WriteAll(dir.Slash() + "userdata/" + name,
                 Document("totalnum=\"1\" HighVellKey=\"x\"", {Hit(first ? "First hit" : "Second hit")}));
        return name;
    });
    global->SetHSPort(server.Port());
    SetCurrentSearchKey(u"first");
    dao->StartSearch();
    // Only after this is the first search known to be waiting for its reply, so the second start
    // really interrupts a running one.
    ASSERT_TRUE(Eventually([&] { return server.RequestCount() == 1; }, kWait));
    SetCurrentSearchKey(u"second");
    dao->StartSearch();
    EXPECT_EQ(dao->GetItemCount(), 2);  // the online rows while it searches
    // Needed for the second search to go on at all: the double takes no new connection while it
    // holds the first answer.
    gate.Set(true);
    ASSERT_TRUE(Eventually(
        [&] {
            const auto rows = dao->DescribeRows();
            return rows.size() == 4 && rows[3] == "local Second hit";
        },
        kWait))
        << ::testing::PrintToString(dao->DescribeRows());
    EXPECT_EQ(server.RequestCount(), 2u);
    // The discarded search's file is read and deleted all the same.
    EXPECT_TRUE(Eventually([&] { return !HFile::IsFileExist(dir.Slash() + "userdata/search_data1.xml"); }, kWait));
}

TEST_F(SearchItemTest, ExitDuringAHeldReplyGivesTheRequestUp) {
    Gate gate;
    SearchServerDouble server([&](const std::string&) {
        gate.Wait();
        return std::string();
    });
    global->SetHSPort(server.Port());
    SetCurrentSearchKey(u"held");
    dao->StartSearch();
    ASSERT_TRUE(Eventually([&] { return server.RequestCount() == 1; }, kWait));
    // The gate is still shut here, so Exit has to return without the reply ever having come.
    dao->Exit();
    EXPECT_EQ(dao->GetItemCount(), 0);
    EXPECT_TRUE(log.Contains("the search worker did not end in 1000 ms, its request to KeldoHS is given up"));
    // The double's destructor joins its thread, which still waits at the gate; left shut, the test
    // would hang here.
    gate.Set(true);
}
