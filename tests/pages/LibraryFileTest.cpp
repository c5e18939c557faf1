// Package entries other than topics, straight to the socket: types,
// dispositions and guards, text entries with their charset, the empty
// answer of a missing entry, a damaged entry that fails and ends the
// connection; files of converted documents only inside their folder; local
// files.
#include <fstream>

#include "PagesTestSupport.h"

namespace {

using namespace pages_test;

const char kPrefix[] = "/pages/L/V/L/V/resources/";

TEST_F(PagesTest, RawEntriesWithTheirTypeAndGuards) {
    struct Case {
        const char* target;
        std::string head;
    };
    const Case cases[] = {
        {"doc.pdf?nonhtml=1",
         "HTTP/1.1 200 OK\r\nContent-Disposition: inline; filename=\"doc.pdf\"\r\nContent-Length: 69\r\n"
         "Content-Type: application/pdf;charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n\r\n"},
        {"image.png",
         "HTTP/1.1 200 OK\r\nContent-Disposition: inline; filename=\"image.png\"\r\nContent-Length: 300008\r\n"
         "Content-Type: image/png;charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
         "Content-Security-Policy: sandbox\r\n\r\n"},
        {"notes.txt?nonhtml=0",
         "HTTP/1.1 200 OK\r\nContent-Length: 26\r\nContent-Type: text/plain;charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: sandbox\r\n\r\n"},
        {"gbk.js",
         "HTTP/1.1 200 OK\r\nContent-Length: 14\r\nContent-Type: application/x-javascript;charset=gb2312\r\n"
         "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: sandbox\r\n\r\n"},
        // Not in the package: an empty answer of the type of "htm".
        {"missing.css",
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/html;charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: sandbox\r\n\r\n"},
    };
    for (const Case& c : cases) {
        const Reply r = Ask(std::string(kPrefix) + c.target);
        EXPECT_EQ(r.head, c.head) << c.target;
        const size_t length = std::stoul(r.head.substr(r.head.find("Content-Length: ") + 16));
        EXPECT_EQ(r.body.size(), length) << c.target;
        EXPECT_TRUE(r.keepAlive) << c.target;
    }
    EXPECT_EQ(Ask(std::string(kPrefix) + "image.png").body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(PagesTest, WmfOnlyForInternetExplorer) {
    const Reply chrome =
        Ask(std::string(kPrefix) + "a.wmf", "Host: 127.0.0.1:8080\r\nUser-Agent: Mozilla/5.0 Chrome/120\r\n");
    EXPECT_EQ(chrome.head.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=utf-8\r\n", 0), 0u);
    EXPECT_EQ(chrome.body, "");
}

TEST_F(PagesTest, DamagedEntryEndsTheConnection) {
    // A deflated entry whose data is broken half-way.
    const std::string damaged = dir / "D.kpg";
    {
        ZipFile zip;
        ASSERT_TRUE(zip.Create(damaged));
        std::string data;
        uint32_t x = 12345;
        for (int i = 0; i < 200000; ++i) {
            x = x * 1103515245u + 12345u;
            data += static_cast<char>('a' + (x >> 16) % 26);
        }
        ASSERT_TRUE(zip.AddData("resources/big.pdf", data));
        ASSERT_TRUE(zip.Close());
    }
    std::string bytes = ReadAll(damaged);
    const size_t local = bytes.find("PK\3\4");
    ASSERT_NE(local, std::string::npos);
    for (size_t i = local + 30 + 17 + 2000; i < local + 30 + 17 + 2400; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    WriteText(damaged, bytes);
    AddLib(u"D", u"1", u"0", damaged, File("d.xml", "<topics/>"));

    // Its bytes are counted before its head is sent: it fails before any.
    const Reply r = Ask("/pages/D/1/D/1/resources/big.pdf?nonhtml=1");
    EXPECT_EQ(r.head, "HTTP/1.1 500\r\n\r\n");
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(r.keepAlive);
    EXPECT_NE(LogText().find("reading [resources/big.pdf] failed: "), std::string::npos) << LogText();
}

TEST_F(PagesTest, ConvertedResourcesStayInTheirFolder) {
    const std::string folder = root / "doc_root/officetmp/libofficetmp";
    std::filesystem::create_directories(folder + "/doc1.docx.files");
    WriteText(folder + "/doc1.docx.files/image001.png", "converted");
    WriteText(root / "doc_root/secret.files", "secret");
    std::filesystem::create_directories(dir / "outside.files");
    WriteText(dir / "outside.files/x.png", "outside");
    std::filesystem::create_symlink(dir / "outside.files", folder + "/link.files");

    struct Case {
        const char16_t* path;
        bool found;
    };
    const Case cases[] = {
        {u"a/doc1.docx.files/image001.png", true},
        {u"doc1.docx.files/image001.png", true},
        {u"a/doc1.docx.files/none.png", false},
        {u"../secret.files", false},
        {u"doc1.docx.files/../../../secret.files", false},
        {u"link.files/x.png", false},
        {u"doc1.docx/image001.png", false},
    };
    for (const Case& c : cases) {
        std::string local;
        EXPECT_EQ(LibFileBrowseServlet::FindConvertedResource(c.path, local), c.found) << WideToUtf8(c.path);
    }
    const Reply r = Ask(std::string(kPrefix) + "doc1.docx.files/image001.png");
    EXPECT_EQ(r.body, "converted");
    EXPECT_TRUE(HasHeader(r, "Content-Type: image/png;charset=utf-8"));
}

TEST_F(PagesTest, LocalFiles) {
    struct Case {
        std::string name;
        std::string bytes;
        const char* query;
        const char* referer;
        std::string head;
        std::string body;
    };
    std::string utf16("\xFF\xFE", 2);
    for (char c : std::string("<p>wide</p>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string mark =
        "<span class=\"keldo_vell_highlight_result\" style=\"background:#ffff66;color:black\">router</span>";
    const Case cases[] = {
        {"empty.htm", "", "", "", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", ""},
        {"wide.htm", utf16, "", "",
         "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-Type: text/html;charset=utf-8\r\n", "<p>wide</p>"},
        {"gbk.htm", "<p>\xD3\xC9 router</p>", "", "",
         "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nContent-Type: text/html;charset=gb2312\r\n",
         "<p>\xD3\xC9 router</p>"},
        {"doc.files/page.htm", "<p>the router</p>", "", "http://127.0.0.1:8080/pages/x.doc?ft=99&keyword=router&id=1",
         "HTTP/1.1 200 OK\r\n", "<p>the " + mark + "</p>"},
        {"gbk2.htm", "<p>\xD3\xC9 router</p>", "keyword=router", "", "HTTP/1.1 200 OK\r\n",
         "<p>\xE7\x94\xB1 " + mark + "</p>"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteText(path, c.bytes);
        std::string headers = "Host: 127.0.0.1:8080\r\n";
        if (*c.referer) headers += std::string("Referer: ") + c.referer + "\r\n";
        struct Local : LibFileBrowseServlet {
            std::string path;
            void DoGet(HttpServletRequest& request, HttpServletResponse& response) override {
                SendLocalFile(path, request, response, u"text/html");
            }
        };
        int server = -1, client = -1;
        ASSERT_TRUE(LoopbackPair(server, client));
        {
            HttpServletRequest request(SysToWide(std::string("GET /x?") + c.query + " HTTP/1.1\r\n" + headers + "\r\n"),
                                       nullptr, 0, server, StdString(u"127.0.0.1"), 0);
            Local servlet;
            servlet.path = path;
            servlet.Respond(request);
        }
        close(server);
        std::string raw;
        char buffer[4096];
        ssize_t n;
        while ((n = read(client, buffer, sizeof buffer)) > 0) raw.append(buffer, static_cast<size_t>(n));
        close(client);
        EXPECT_EQ(raw.rfind(c.head, 0), 0u) << c.name << "\n" << raw;
        EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), c.body) << c.name;
    }
}

TEST_F(PagesTest, KeywordFromReferer) {
    struct Case {
        const char* referer;
        const char* keyword;
    };
    const Case cases[] = {
        {"http://h/p?ft=99&keyword=abc&id=1", "abc"},
        {"http://h/p?keyword=a%20b", "a b"},
        {"http://h/p?ft=99", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        HttpServletRequest request(SysToWide(std::string("GET /x HTTP/1.1\r\nReferer: ") + c.referer + "\r\n\r\n"),
                                   nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
        EXPECT_EQ(WideToUtf8(LibFileBrowseServlet::GetKeywordFromReferer(request)), c.keyword) << c.referer;
    }
}

}  // namespace
