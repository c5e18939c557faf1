// The index progress answer from the configuration's counters and the
// pending index jobs, and the progress page's bytes.
#include <gtest/gtest.h>

#include <string>

#include "httpd/Config.h"
#include "httpd/ReleaseTag.h"
#include "libraries/LibDaoTestSupport.h"
#include "libraries/dao/LibDao.h"
#include "servlet/GetInitIndexPercentServlet.h"
#include "servlet/InitingIndexServlet.h"
#include "support/TempDir.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"
#include "utils/task/ScopedCounter.h"

namespace {

// Sets the counters for one case and puts them back after it.
class ProgressState {
public:
    // The constructor notes the five settings it is about to change before it touches them,
    // because Config is one instance shared by the whole process. Queued jobs and counter raises
    // are not read beforehand. Only the numbers added here are kept, and the destructor takes the
    // same numbers away.
    ProgressState(int pendingJobs, int doneUnits, bool indexing, int total, int left, bool loading, int holders) {
        Config* c = Config::GetInstance();
        m_indexing = c->IsIndexing();
        m_loading = c->IsLibLoading();
        m_total = c->GetInitIndexTotal();
        m_left = c->GetInitIndexLeft();
        m_done = c->GetInitIndexCount();
        // Each queued job gets its own third field, P0, P1, P2 and so on, so the jobs differ from
        // one another.
        for (int i = 0; i < pendingJobs; ++i)
            LibDao::QueueMergeIndexJob(tagThreadLibMergeIndex{u"B", u"1", StdString(u"P") + SysToWide(std::to_string(i)), u"1"});
        m_jobs = pendingJobs;
        // The done count is changed by a difference, so the value already there must be
        // subtracted. With 5 units on the counter and 12 wanted, 7 are added.
        c->AddInitIndexCount(doneUnits - m_done);
        c->SetIndexing(indexing);
        c->SetInitIndexTotal(total);
        c->SetInitIndexLeft(left);
        c->SetLibLoading(loading);
        // Each holder stands for one piece of index work that has raised the busy counter and not
        // yet lowered it.
        for (int i = 0; i < holders; ++i) c->GetIndexWorkCounter()->fetch_add(1);
        m_holders = holders;
    }
    ~ProgressState() {
        Config* c = Config::GetInstance();
        // Always erasing position 0 works because the remaining jobs move up. It removes the right
        // ones only if the queue was empty when the case began, which the test asserts first.
        for (int i = 0; i < m_jobs; ++i) LibDao::EraseMergeIndexJob(0);
        // The count is read again here, so the difference leads back to the saved value even if it
        // moved during the case.
        c->AddInitIndexCount(m_done - c->GetInitIndexCount());
        c->SetIndexing(m_indexing);
        c->SetInitIndexTotal(m_total);
        c->SetInitIndexLeft(m_left);
        c->SetLibLoading(m_loading);
        // Subtracting only this object's raises, instead of storing an old value, leaves raises by
        // others in place.
        c->GetIndexWorkCounter()->fetch_sub(m_holders);
    }

private:
    bool m_indexing, m_loading;
    int m_total, m_left, m_done, m_jobs, m_holders;
};

TEST(IndexProgressTest, PercentAndMinutes) {
    // A job left over from elsewhere would add ten units to each total and change the expected
    // percentages, so the test stops at once if either list holds one.
    ASSERT_TRUE(LibDao::GetMergeIndexJobs().empty());
    ASSERT_TRUE(LibDao::GetUpdateOldIndexJobs().empty());
    // The rows fix an order of precedence: a loading library wins over the busy counter, that over
    // pending jobs, and those over the index thread's counters. For 3 jobs with 12 units done, the
    // total is 30, 12 * 100 / 30 gives 40, and the 18 units left round up to 2 minutes. With 29
    // done, 96.67 is cut to 96 and the last unit still costs a minute. For the index thread, 1 of
    // 600 done is cut to 0 percent.
    struct Case {
        int jobs, done;
        bool indexing;
        int total, left;
        bool loading;
        int holders;
        // Percent, a space, then minutes, exactly as the servlet sends them.
        std::string expected;
    } cases[] = {
        // Nothing pending and no index thread.
        {0, 0, false, 0, 0, false, 0, "100 0"},
        {0, 7, false, 30, 20, false, 0, "100 0"},
        // Pending jobs count ten units each.
        {3, 12, false, 0, 0, false, 0, "40 2"},
        {3, 0, false, 0, 0, false, 0, "0 3"},
        {3, 29, false, 0, 0, false, 0, "96 1"},
        {3, 30, false, 0, 0, false, 0, "100 0"},
        {3, 45, false, 0, 0, false, 0, "100 0"},
        {1, 12, true, 3, 1, false, 0, "100 0"},
        // The index thread's own counters when nothing is pending.
        {0, 0, true, 3, 2, false, 0, "33 1"},
        {0, 0, true, 3, 3, false, 0, "0 1"},
        {0, 0, true, 600, 599, false, 0, "0 50"},
        {0, 0, true, 0, 0, false, 0, "100 0"},
        {0, 0, true, 3, 0, false, 0, "100 0"},
        // More left than there was: nothing done yet, never below 0.
        {0, 0, true, 3, 9, false, 0, "0 1"},
        // A library being added, whatever the counters say.
        {0, 0, false, 0, 0, true, 0, "0 10"},
        {3, 12, true, 3, 2, true, 2, "0 10"},
        // Index work holds the busy counter.
        {0, 0, false, 0, 0, false, 1, "10 20"},
        {3, 12, false, 0, 0, false, 2, "10 20"},
    };
    for (const Case& c : cases) {
        // The state lives for one pass of the loop, so its destructor restores everything before
        // the next row is set up.
        ProgressState state(c.jobs, c.done, c.indexing, c.total, c.left, c.loading, c.holders);
        // Read after the state has added its holders, so the later comparison shows only what
        // GetPercentText itself leaves behind.
        const int before = Config::GetInstance()->GetIndexWorkCounter()->load();
        EXPECT_EQ(WideToUtf8(GetInitIndexPercentServlet::GetPercentText()), c.expected)
            << c.jobs << " jobs, " << c.done << " done, indexing " << c.indexing << " " << c.total << "/" << c.left
            << ", loading " << c.loading << ", holders " << c.holders;
        // The check's own raise is gone again.
        EXPECT_EQ(Config::GetInstance()->GetIndexWorkCounter()->load(), before);
    }
}

// No ProgressState is set up here, so the expected "100 0" relies on an idle configuration, with
// nothing pending, loading or being indexed.
TEST(IndexProgressTest, ServletAnswersThePairForGetAndPost) {
    for (const char* method : {"GET", "POST"}) {
        // The request is built from raw header text with an invalid socket. There is no connection
        // behind it, and the answer is read from the servlet's response object.
        HttpServletRequest request(SysToWide(std::string(method) + " /getInitIndexPercent.cgi HTTP/1.1\r\n\r\n"),
                                   nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
        GetInitIndexPercentServlet servlet;
        servlet.Service(request);
        EXPECT_EQ(servlet.GetResponse().GetByteBody(), "100 0") << method;
    }
}

// The query must bring its own question mark, and an empty one requests the bare path. The content
// type is checked here, so every page fetched through this helper is covered.
std::string ProgressPage(const std::string& query, const std::string& agent) {
    HttpServletRequest request(SysToWide("GET /initingIndex.cgi" + query + " HTTP/1.1\r\nUser-Agent: " + agent +
                                         "\r\n\r\n"),
                               nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
    InitingIndexServlet servlet;
    servlet.Service(request);
    EXPECT_EQ(WideToUtf8(servlet.GetResponse().GetContentType()), "text/html;charset=utf-8");
    return servlet.GetResponse().GetByteBody();
}

TEST(IndexProgressTest, ProgressPageBytes) {
    // Declared before the scope that uses its path, so the directory is removed only after that
    // scope has ended.
    TempDir root;
    ConfigScope scope(root.Slash());
    // The page texts come from the English bundle in the source tree, which is what the literal
    // titles and messages below are compared with.
    Config::GetInstance()->GetSysParam().SetResourceBundle(
        new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
    // Built from the release constant, so the expected bytes follow a new release without an edit
    // here.
    const std::string tag = "?time=" + WideToUtf8(StdString(kReleaseTag));
    const std::string chrome = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36";
    const std::string page = ProgressPage("?isnewpage=true", chrome);
    const std::string head =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>Initializing Index</title>\n"
        "<meta http-equiv=\"pragma\" content=\"no-cache\">\n"
        "<meta http-equiv=\"cache-control\" content=\"no-cache\">\n"
        "<meta http-equiv=\"expires\" content=\"0\">\n"
        "<meta http-equiv=\"keywords\" content=\"Initializing Index\">\n"
        "<meta http-equiv=\"description\" content=\"Initializing Index\">\n"
        "<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" type=\"image/x-icon\" />\n"
        "<script type=\"text/javascript\" src=\"js/jquery-1.4.2.js" + tag + "\"></script>\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/ui/jquery.ui.all.css" + tag + "\" />\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/initIndex.css" + tag + "\" />\n"
        "<script type=\"text/javascript\">\n"
        "var complete_percent=\"Index initialization:\";\n"
        "var busy_now=\"The index is being updated. Please wait...\";\n"
        "var index_return=\"Return\";\n"
        "var index_finished=\"The index is ready.\";\n"
        "var index_close=\"Close\";\n"
        "</script>\n";
    // Compares only the first head.size() bytes. A page shorter than that also counts as
    // different, and the whole page is then printed.
    EXPECT_EQ(page.compare(0, head.size(), head), 0) << page;
    size_t at = head.size();
    for (const char* script : {"js/ui/jquery.ui.core.min.js", "js/ui/jquery.ui.widget.min.js",
                               "js/ui/jquery.ui.progressbar.min.js", "js/processbar/progress.ajax.js",
                               "js/common/iehack.js"}) {
        // Each script line must begin exactly where the previous one ended, so a changed order or
        // an extra byte between them fails the test.
        const std::string line = "<script type=\"text/javascript\" src=\"" + std::string(script) + tag + "\"></script>\n";
        EXPECT_EQ(page.compare(at, line.size(), line), 0) << script << "\n" << page.substr(at);
        at += line.size();
    }
    // Takes everything up to the end of the page, so nothing may follow the closing html tag.
    EXPECT_EQ(page.substr(at),
              "</head>\n<body class=\"newpage \">\n"
              "<div class=\"bar_content \" id=\"bar_content_div\">\n<div id=\"progressbar\"></div>\n"
              "<div class=\"bar_content_des\">\n"
              "<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\" class=\"table\">\n"
              "<tr><td id=\"percent_tips\"></td></tr>\n<tr><td id=\"percent\"></td></tr>\n"
              "<tr><td id=\"btn_back\"></td></tr>\n</table>\n</div>\n</div>\n</body>\n</html>\n");
    EXPECT_EQ(page.find("X-UA-Compatible"), std::string::npos);

    // Only "true" marks the new page set; only Internet Explorer gets its line.
    for (const char* query : {"", "?isnewpage=TRUE", "?isnewpage=false", "?isnewpage=true%22%3E"})
        EXPECT_NE(ProgressPage(query, chrome).find("<body class=\"\">"), std::string::npos) << query;
    // The match spans the neighbouring lines too, which pins the compatibility line between the
    // description and the icon link.
    const std::string ie = ProgressPage("", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)");
    EXPECT_NE(ie.find("<meta http-equiv=\"description\" content=\"Initializing Index\">\n"
                      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\">\n"
                      "<link rel=\"shortcut icon\""),
              std::string::npos)
        << ie;
    // The bundle was set on the shared configuration, so it is taken out again before other tests
    // in the process run.
    Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
}

}  // namespace
