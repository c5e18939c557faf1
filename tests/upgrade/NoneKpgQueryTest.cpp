#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/OnlineDouble.h"
#include "servlet/NoneKpgDocQueryServlet.h"
#include "support/LogCapture.h"
#include "upgrade/dao/NoneKpgQueryDao.h"
#include "utils/DownloadUtils.h"
#include "utils/core/StringConvert.h"

namespace {

struct Answer {
    std::string body;
    std::string head;
};

Answer Ask(const std::string& method, const std::string& target) {
    HttpServletRequest request(SysToWide(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), nullptr, 0,
                               kInvalidSocket, StdString(u"127.0.0.1"), 0);
    NoneKpgDocQueryServlet servlet;
    servlet.Service(request);
    return {servlet.GetResponse().GetByteBody(), WideToUtf8(servlet.GetResponse().BuildHeader())};
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The stand-in's query line of the log.
std::string QueryLine(const LogCapture& log) {
    for (const std::string& line : log.Lines())
        if (Has(line, "NoneKpgQueryService::Query")) return line;
    return std::string();
}

TEST(NoneKpgDocQueryServletTest, SearchValuesReachTheServiceAsTheCatalogueWantsThem) {
    struct Case {
        std::string query;     // after "action=search"
        std::string expected;  // in the stand-in's line
    };
    // The page escapes each value twice; the name goes on escaped twice.
    const std::vector<Case> cases = {
        {"&docName=a%2520b%2520%25u4E2D%25u6587", "docName[a%2520b%2520%25u4e2d%25u6587]"},
        {"&docName=%E4%B8%AD%20x", "docName[%25u4e2d%2520x]"},
        {"&docName=d&lang=en&type=FT-pdf&sortField=date",
         "lang[en] page[0] psize[0] type[FT-pdf] sortField[date] bDec[0]"},
        {"&docName=d&page=x&psize=12abc", "page[0] psize[12]"},
        {"&docName=d&page=%25u0033&psize=%2532", "page[3] psize[2]"},
        {"&docName=d&bDsc=TRUE", "bDec[1]"},
        {"&docName=d&bDsc=tRuE", "bDec[1]"},
        {"&docName=d&bDsc=%2574rue", "bDec[1]"},
        {"&docName=d&bDsc=1", "bDec[0]"},
        {"&docName=d&bDsc=true%20", "bDec[0]"},
    };
    for (const Case& c : cases) {
        for (const char* method : {"GET", "POST"}) {
            LogCapture log;
            const Answer answer = Ask(method, "/noneKpgDocQuery.cgi?action=search" + c.query);
            EXPECT_EQ(answer.body, "") << c.query;
            EXPECT_TRUE(Has(QueryLine(log), c.expected)) << c.query << "\n" << log.Text();
            EXPECT_TRUE(Has(answer.head, "Content-Type: text/plain;charset=utf-8")) << answer.head;
            EXPECT_TRUE(Has(answer.head, "X-Content-Type-Options: nosniff")) << answer.head;
        }
    }
}

TEST(NoneKpgDocQueryServletTest, DownloadIsHandedOnAsReceivedAndOtherActionsDoNothing) {
    {
        LogCapture log;
        const Answer answer = Ask("GET",
                                  "/noneKpgDocQuery.cgi?action=download&dl_url=http%3A%2F%2Fh%2Fa%20b.pdf&b_url=%25u4E2D"
                                  "&file_name=a%20b.pdf&index=2&total=5");
        EXPECT_EQ(answer.body, "");
        EXPECT_TRUE(Has(log.Text(), "dl_url[http://h/a b.pdf] b_url[%u4E2D] file_name[a b.pdf] index[2] total[5]"))
            << log.Text();
    }
    {
        LogCapture log;
        EXPECT_EQ(Ask("GET", "/noneKpgDocQuery.cgi?action=download&file_name=x").body, "");
        EXPECT_TRUE(log.Contains("NoneKpgQueryService::AddTaskToDownload-stdDlUrl is empty.")) << log.Text();
    }
    for (const char* action : {"", "Search", "SEARCH", "download ", "other"}) {
        LogCapture log;
        EXPECT_EQ(Ask("GET", std::string("/noneKpgDocQuery.cgi?docName=d&dl_url=u&action=") + action).body, "");
        EXPECT_FALSE(log.Contains("NoneKpgQueryService")) << action;
    }
}

// The download engine loaded as the server's download binding loads it.
class NoneKpgQueryDaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(double_.Ready());
        engine_ = dlopen((std::string(KELDO_BIN_DIR) + "/libDownload.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(engine_, nullptr) << dlerror();
        DownloadUtils::Init();
    }
    void TearDown() override {
        if (engine_) dlclose(engine_);
    }
    OnlineDouble double_;
    void* engine_ = nullptr;
};

TEST_F(NoneKpgQueryDaoTest, AnswersTheBytesExactlyOrTheErrorText) {
    std::string bytes = "<?xml version=\"1.0\"?><docs><doc name=\"\xe4\xb8\xad\"/></docs>";
    bytes += std::string("\0\x01\xff tail", 7);
    WriteAll(double_.FilesDir() + "/answer.xml", bytes);
    WriteAll(double_.FilesDir() + "/empty.xml", "");
    EXPECT_EQ(NoneKpgQueryDao::GetInstance(), NoneKpgQueryDao::GetInstance());
    {
        LogCapture log;
        EXPECT_EQ(NoneKpgQueryDao::Request(double_.Url("http", "/files/answer.xml")), bytes);
        EXPECT_EQ(NoneKpgQueryDao::Request(double_.Url("http", "/files/empty.xml")), "");
        EXPECT_FALSE(log.Contains("RequestServerData fail"));
    }
    for (const std::string& url : {double_.Url("http", "/files/none.xml"), std::string("http://127.0.0.1:1/")}) {
        LogCapture log;
        EXPECT_EQ(NoneKpgQueryDao::GetInstance()->RequestServerData(url), "ERROR_DOWNLOAD") << url;
        EXPECT_TRUE(log.Contains("NoneKpgQueryDao::RequestServerData fail")) << url;
    }
}

}  // namespace
