/*
 * Checks what a request object makes of raw bytes: the request line, headers, query and form
 * parameters, error status, browser type and file uploads. Most tests go through Fed, which lets
 * RecvHead take the head from an in-memory reader and then gives the request that head, the body
 * bytes that came with it, and the same reader for the rest of the body. The upload tests ask for
 * the file name, then save or reject the file. Several tests end by looking at what is left in the
 * reader, which must be exactly the next request on the connection.
 */
#include <gtest/gtest.h>

#include <memory>

#include "httpd/HttpServletRequest.h"
#include "support/MemoryReader.h"
#include "support/TempDir.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"

namespace {
// A request read from raw bytes the way the server reads it from a socket:
// the head first, then the request built on what came with it.
struct Fed {
    explicit Fed(const std::string& bytes, size_t chunk = 1 << 20) : reader(bytes, chunk) {
        StdString head;
        // The status is not looked at: a refused or unfinished head leaves head empty, and the
        // request is then built on that empty text.
        HSocket::RecvHead(reader, head, body, true);
        request = std::make_unique<HttpServletRequest>(head, body.data(), static_cast<int>(body.size()), reader,
                                                       StdString(u"127.0.0.1"), 1234);
    }
    // Keep the reader and the body above the request. Members are destroyed in reverse order, and
    // the request was built on both of them.
    MemoryReader reader;
    std::string body;
    std::unique_ptr<HttpServletRequest> request;
    HttpServletRequest& operator*() { return *request; }
    HttpServletRequest* operator->() { return request.get(); }
};

std::string Get(const std::string& uri) {
    return "GET " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}
}  // namespace

TEST(HttpServletRequest, RequestLines) {
    struct {
        std::string line;
        // The path ends at the last question mark, not the first: "/x.cgi?a=1?b=2" gives
        // "/x.cgi?a=1". Two blanks in a row count as an extra, empty word, so such a line is not
        // parsed.
        const char *method, *uri, *protocol, *path;
    } cases[] = {
        {"GET /a.cgi?x=1 HTTP/1.1", "GET", "/a.cgi?x=1", "HTTP/1.1", "/a.cgi"},
        {"POST /b.cgi HTTP/1.0", "POST", "/b.cgi", "HTTP/1.0", "/b.cgi"},
        {"GET /x.cgi?a=1?b=2 HTTP/1.1", "GET", "/x.cgi?a=1?b=2", "HTTP/1.1", "/x.cgi?a=1"},
        // Not exactly three words: nothing is parsed.
        {"GET  /a.cgi HTTP/1.1", "", "", "", ""},
        {"GET /a.cgi", "", "", "", ""},
        {"GET /a b HTTP/1.1", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        Fed r(c.line + "\r\nHost: h\r\n\r\n");
        EXPECT_EQ(c.method, WideToUtf8(r->GetMethod())) << c.line;
        EXPECT_EQ(c.uri, WideToUtf8(r->GetRequestURI())) << c.line;
        EXPECT_EQ(c.protocol, WideToUtf8(r->GetProtocol())) << c.line;
        EXPECT_EQ(c.path, WideToUtf8(r->GetPath())) << c.line;
        // When the request line is not understood, the Host line after it is not taken over
        // either.
        if (!*c.method) {
            EXPECT_TRUE(r->GetHeaders().empty()) << c.line;
        }
    }
    // A head cut short before its blank line is a request with nothing parsed.
    Fed cut("GET /a.cgi?x=1 HTTP/1.1\r\n");
    EXPECT_TRUE(cut->GetPath().IsEmpty());
    EXPECT_TRUE(cut->GetParameter(u"x").IsEmpty());
}

TEST(HttpServletRequest, HeaderSpellings) {
    // Three of these six lines are kept. The second host loses to the first, a line without a
    // colon is skipped, and so is one with an empty name. A value is split off at the first colon,
    // so "localhost:7890" keeps its port.
    Fed r(
        "GET / HTTP/1.1\r\nHost:localhost:7890\r\nhost: other\r\nuser-agent:  Mozilla/5.0 (MSIE 8.0; x)  \r\n"
        "REFERER: http://127.0.0.1/a\r\nno colon line\r\n: empty name\r\n\r\n");
    EXPECT_EQ("localhost:7890", WideToUtf8(r->GetHost()));
    EXPECT_EQ("Mozilla/5.0 (MSIE 8.0; x)", WideToUtf8(r->GetUserAgent()));
    EXPECT_EQ("http://127.0.0.1/a", WideToUtf8(r->GetReferer()));
    EXPECT_EQ("localhost:7890", WideToUtf8(r->GetHeader(u"HOST")));
    // Lookup through GetHeader ignores case, but the map itself does not, so searching it directly
    // needs the spelling that was sent.
    EXPECT_EQ(3u, r->GetHeaders().size());
    // Names are kept as written.
    EXPECT_EQ(1u, r->GetHeaders().count(u"Host"));
}

TEST(HttpServletRequest, RepeatedHeadersAreTold) {
    Fed r("GET / HTTP/1.1\r\nOrigin: http://a\r\norigin: http://b\r\nHost: h\r\n\r\n");
    EXPECT_EQ("http://a", WideToUtf8(r->GetHeader(u"Origin")));
    // GetHeader gives only the first value, so this is how a caller learns that there was a second
    // one. Case does not matter, and a header that is absent does not count as repeated.
    EXPECT_TRUE(r->IsHeaderRepeated(u"ORIGIN"));
    EXPECT_FALSE(r->IsHeaderRepeated(u"Host"));
    EXPECT_FALSE(r->IsHeaderRepeated(u"Sec-Fetch-Site"));
}

// A path with a NUL, however often a servlet decodes it, is a bad request;
// the query is a servlet's to judge.
TEST(HttpServletRequest, NulInThePathIsABadRequest) {
    // Decoding is repeated until the NUL shows: "/a%252500" becomes "/a%2500", then "/a%00", then
    // a path with a NUL. One round would let the second and third of these through.
    for (const char* uri : {"/pages/a/index.html%00.txt", "/a%2500.js", "/a%252500", "/%00"})
        EXPECT_EQ(Fed(Get(uri))->GetErrorStatus(), 400) << uri;
    // A percent sign alone is no fault: "/100%25.html" decodes to "/100%.html", where no escape is
    // left, and "%zz" is not an escape at all.
    for (const char* uri : {"/a.cgi?x=%00", "/100%25.html", "/a%20b.html", "/%E4%B8%AD.html", "/a%zz"})
        EXPECT_EQ(Fed(Get(uri))->GetErrorStatus(), 0) << uri;
}

// Two Host lines name two servers, whatever their order or spelling.
TEST(HttpServletRequest, TwoHostLinesAreABadRequest) {
    struct {
        const char* headers;
        // Two lines are refused even when their values are equal or one is empty. No Host line at
        // all is accepted, and a longer name that ends in Host is a different header.
        int status;
    } cases[] = {
        {"Host: 127.0.0.1:7890\r\nHost: evil.example:7890\r\n", 400},
        {"Host: evil.example:7890\r\nHost: 127.0.0.1:7890\r\n", 400},
        {"Host: 127.0.0.1:7890\r\nhost: 127.0.0.1:7890\r\n", 400},
        {"Host: a\r\nUser-Agent: x\r\nHOST:\r\n", 400},
        {"Host: 127.0.0.1:7890\r\n", 0},
        {"", 0},
        {"X-Forwarded-Host: a\r\nHost: a\r\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fed(std::string("GET /index.cgi HTTP/1.1\r\n") + c.headers + "\r\n")->GetErrorStatus(), c.status)
            << c.headers;
}

TEST(HttpServletRequest, QueryParameters) {
    struct {
        const char* uri;
        // The query begins after the last question mark. It is split at & and at the first =
        // before decoding, so "a%26b" is the name "a&b" and "a=b=c" gives "b=c". Of equal names
        // the last wins, the opposite of headers. A piece without = or without a name is dropped,
        // "c=" is kept with an empty value, and a broken escape such as "%zz" becomes a question
        // mark.
        std::vector<std::pair<const char16_t*, const char16_t*>> expected;
        // Shows up extra entries, which the list of expected pairs would not reveal.
        size_t count;
    } cases[] = {
        {"/a.cgi?x=1&x=2", {{u"x", u"2"}}, 1},
        {"/a.cgi?a=b=c", {{u"a", u"b=c"}}, 1},
        {"/a.cgi?=b&a&c=", {{u"c", u""}}, 1},
        {"/a.cgi?q=%E4%BD%A0+x", {{u"q", u"\u4F60 x"}}, 1},
        {"/a.cgi?name=1&Name=2", {{u"name", u"1"}, {u"Name", u"2"}}, 2},
        {"/a.cgi?a%26b=%3D%25&&k=%zz", {{u"a&b", u"=%"}, {u"k", u"?"}}, 2},
        {"/a.cgi?a=1?b=2", {{u"b", u"2"}}, 1},
        {"/a.cgi", {}, 0},
    };
    for (const auto& c : cases) {
        Fed r(Get(c.uri));
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(StdString(value), r->GetParameter(name)) << c.uri << " " << WideToUtf8(name);
        EXPECT_EQ(c.count, r->GetParameters().size()) << c.uri;
    }
    Fed r(Get("/a.cgi?b=%E4%BD%A0&a=1+2"));
    // The text is put together anew from the parameters, not copied from the URI: b came first
    // there, but the result is sorted by name, with values encoded again and a blank written as +.
    EXPECT_EQ("a=1+2&b=%E4%BD%A0", WideToUtf8(r->GetQueryString()));
    r->SetParameter(u"a", u"3");
    // Attributes are kept apart from parameters, and their names are case-sensitive: "k" is found,
    // "K" is not.
    r->SetAttribute(u"k", u"v");
    EXPECT_EQ("3", WideToUtf8(r->GetParameter(u"a")));
    EXPECT_EQ("v", WideToUtf8(r->GetAttribute(u"k")));
    EXPECT_TRUE(r->GetAttribute(u"K").IsEmpty());
}

TEST(HttpServletRequest, FormBodyReplacesQueryAndIsReadToItsLength) {
    const std::string next = "GET /next HTTP/1.1\r\n\r\n";
    // The body is exactly nine bytes, "x=3&z=%41". If the length header were missed in one of its
    // spellings, the body would be lost or the next request would run into z.
    for (const char* spelling : {"Content-Length", "content-length", "CONTENT-LENGTH"}) {
        // The body arrives partly with the head and partly later.
        Fed r("POST /a.cgi?x=1&y=2 HTTP/1.1\r\n" + std::string(spelling) + ": 9\r\n\r\nx=3&z=%41" + next, 40);
        EXPECT_EQ(9, r->GetContentLength()) << spelling;
        EXPECT_EQ("3", WideToUtf8(r->GetParameter(u"x"))) << spelling;
        // Body values replace those query values that have the same name: x changes from 1 to 3,
        // while y is not in the body and keeps its 2.
        EXPECT_EQ("2", WideToUtf8(r->GetParameter(u"y"))) << spelling;
        EXPECT_EQ("A", WideToUtf8(r->GetParameter(u"z"))) << spelling;
        EXPECT_EQ(0, r->GetErrorStatus());
    }
    // Read in small blocks, the next request stays on the connection.
    MemoryReader later("x=3&z=%41" + next, 4);
    // Built without any body bytes from the head, so all nine must come from the reader.
    HttpServletRequest req(StdString(u"POST /a.cgi HTTP/1.1\r\nContent-Length: 9\r\n\r\n"), nullptr, 0, later,
                           StdString(u"127.0.0.1"), 1);
    EXPECT_EQ("A", WideToUtf8(req.GetParameter(u"z")));
    EXPECT_EQ(next, later.Rest());
}

TEST(HttpServletRequest, TruncatedAndOversizedBodies) {
    // Shorter than stated: used as far as it arrived.
    Fed shortBody("POST /a.cgi HTTP/1.1\r\nContent-Length: 100\r\n\r\nx=1&y=");
    EXPECT_EQ("1", WideToUtf8(shortBody->GetParameter(u"x")));
    EXPECT_EQ(0, shortBody->GetErrorStatus());

    // Over the limits: refused, nothing read or allocated.
    struct {
        std::string contentType;
        std::string length;
        // Each limit is tried at its edge. A form may state 33554432 bytes (32 MiB) and not one
        // more; a multipart body may state 2147483647, the largest 32-bit int. The upper-case
        // multipart type must be recognised, since as a form its length would give 413.
        int status;
    } cases[] = {
        {"application/x-www-form-urlencoded", "33554433", 413},
        {"application/x-www-form-urlencoded", "33554432", 0},
        {"multipart/form-data; boundary=b", "2147483648", 413},
        {"multipart/form-data; boundary=b", "99999999999999999999", 413},
        {"MULTIPART/FORM-DATA; boundary=b", "2147483647", 0},
    };
    for (const auto& c : cases) {
        // Only three bytes are there, whatever length is stated, so the accepted cases end with
        // the reader's data.
        MemoryReader reader("x=1");
        std::string head = "POST /a.cgi?q=1 HTTP/1.1\r\nContent-Type: " + c.contentType +
                           "\r\nContent-Length: " + c.length + "\r\n\r\n";
        HttpServletRequest r(SysToWide(head), nullptr, 0, reader, StdString(u"127.0.0.1"), 1);
        EXPECT_EQ(c.status, r.GetErrorStatus()) << c.length;
        // The query is parsed even when the body is refused.
        EXPECT_EQ("1", WideToUtf8(r.GetParameter(u"q"))) << c.length;
        if (c.status) {
            // A refused body is given as length 0, so code that goes by this length does not try
            // to read it.
            EXPECT_EQ(0, r.GetContentLength());
            EXPECT_EQ(0u, reader.Consumed());
        }
    }
}

TEST(HttpServletRequest, BrowserTypeAndName) {
    struct {
        const char* agent;
        // 0 stands for MSIE or Trident, 1 for Firefox, 2 for Chrome, 3 for Safari and 4 for the
        // rest. Chrome's agent contains "Safari" as well, so Chrome has to be recognised first.
        int type;
        // The browser's own token in lower case, with a slash even where the agent has a blank:
        // "MSIE 8.0" gives "msie/8.0". The Trident agent has no such token and gives an empty
        // name, though its type is known.
        const char* name;
    } cases[] = {
        {"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)", 0, "msie/8.0"},
        {"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko", 0, ""},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0", 1, "firefox/115.0"},
        {"Mozilla/5.0 (X11) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36", 2, "chrome/120.0"},
        {"Mozilla/5.0 (Macintosh) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15", 3, "safari/605.1.15"},
        {"curl/8.0", 4, ""},
        {"", 4, ""},
    };
    for (const auto& c : cases) {
        Fed r("GET / HTTP/1.1\r\nUser-Agent: " + std::string(c.agent) + "\r\n\r\n");
        EXPECT_EQ(c.type, r->GetBrowserType()) << c.agent;
        EXPECT_EQ(c.name, WideToUtf8(r->GetBrowserName())) << c.agent;
    }
}

namespace {
const std::string kBoundary = "----WebKitFormBoundaryx7";

// A multipart body whose one part is the file, in the form browsers send.
std::string Multipart(const std::string& fileName, const std::string& content) {
    // In the body a boundary line is the header's value with two more dashes in front, and the
    // closing one has two dashes behind it as well. The line break before it belongs to the
    // boundary, not to the content.
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + kBoundary + "--\r\n";
}

// The stated length is separate from the body so that a test can promise more bytes than it sends.
std::string UploadRequest(const std::string& body, size_t statedLength) {
    return "POST /upload.cgi?lib=1 HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-type: multipart/form-data; boundary=" +
           kBoundary + "\r\nContent-Length: " + std::to_string(statedLength) + "\r\n\r\n" + body;
}
}  // namespace

TEST(HttpServletRequest, UploadSavesTheFileAndLeavesTheNextRequest) {
    TempDir dir;
    std::string content;
    // The pattern repeats after 251 bytes, which fits none of the block sizes below, so a block
    // lost or written twice would show in the comparison.
    for (int i = 0; i < 30000; ++i) content.push_back(static_cast<char>(i % 251));
    const std::string next = Get("/next.cgi");
    // Block sizes: all at once, the part head split, the closing boundary split.
    for (size_t chunk : {size_t(1) << 20, size_t(100), size_t(7)}) {
        std::string body = Multipart("C:\\Users\\me\\lib\xE4\xBD\xA0.kpg", content);
        Fed r(UploadRequest(body, body.size()) + next, chunk);
        EXPECT_TRUE(r->IsMultipart());
        EXPECT_EQ("1", WideToUtf8(r->GetParameter(u"lib")));
        // Asked for before saving, as the name is in the part head, ahead of the file's bytes in
        // the stream. Only the part after the last backslash is used, never the sender's folders.
        EXPECT_EQ("lib\xE4\xBD\xA0.kpg", r->GetUploadFileName()) << chunk;
        EXPECT_TRUE(r->SaveFileStream(dir / "up.kpg")) << chunk;
        EXPECT_EQ(content, ReadAll(dir / "up.kpg")) << chunk;
        // Saving must also read past the closing boundary to the stated length, or its last bytes
        // would be taken for the start of the next request.
        EXPECT_EQ(next, r.reader.Rest()) << chunk;
    }
}

TEST(HttpServletRequest, UploadFileNames) {
    struct {
        std::string sent;
        // The last component after a slash or a backslash. If that is "..", the name is empty, so
        // a name cannot lead out of the target folder.
        const char* name;
    } cases[] = {
        {"a.kpg", "a.kpg"}, {"/tmp/x/b.kpg", "b.kpg"}, {"..\\..\\c.kpg", "c.kpg"}, {"..", ""}, {"x/..", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string body = Multipart(c.sent, "data");
        Fed r(UploadRequest(body, body.size()));
        EXPECT_EQ(c.name, r->GetUploadFileName()) << c.sent;
        // The body is drained even where no usable name was found.
        r->RejectFileStream();
        EXPECT_EQ("", r.reader.Rest()) << c.sent;
    }
    // No file name in the part head.
    std::string body =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--" + kBoundary + "--\r\n";
    Fed r(UploadRequest(body, body.size()));
    EXPECT_EQ("", r->GetUploadFileName());
}

TEST(HttpServletRequest, RejectedUploadIsDrainedToItsLength) {
    std::string body = Multipart("a.kpg", std::string(50000, 'z'));
    const std::string next = Get("/next.cgi");
    // More than 50,000 bytes in blocks of 1000: rejecting has to go on reading until the stated
    // length is reached, not just drop what is buffered.
    Fed r(UploadRequest(body, body.size()) + next, 1000);
    EXPECT_EQ("a.kpg", r->GetUploadFileName());
    r->RejectFileStream();
    EXPECT_EQ(next, r.reader.Rest());
}

TEST(HttpServletRequest, UploadCutShortIsReportedAndKeepsWhatArrived) {
    TempDir dir;
    std::string body = Multipart("a.kpg", std::string(5000, 'q'));
    // The stated length is larger than what arrives; the sender then stops.
    Fed r(UploadRequest(body.substr(0, 3000), body.size() + 1000), 512);
    EXPECT_EQ("a.kpg", r->GetUploadFileName());
    // False tells the caller that the file is incomplete. The part already written stays on disk,
    // so removing it is left to the caller.
    EXPECT_FALSE(r->SaveFileStream(dir / "cut.kpg"));
    std::string saved = ReadAll(dir / "cut.kpg");
    EXPECT_FALSE(saved.empty());
    // The saved length is left open, but it must be a plain run of q, with nothing of the part
    // head in it.
    EXPECT_EQ(std::string(saved.size(), 'q'), saved);

    // The part head never completes.
    Fed noHead(UploadRequest("--" + kBoundary + "\r\nContent-Disposition: form-data; filename=\"a\"", 5000));
    // The name "a" can already be seen in the bytes, but it does not count until the blank line
    // ends the part head.
    EXPECT_EQ("", noHead->GetUploadFileName());
    // A file that cannot be opened.
    std::string whole = Multipart("a.kpg", "abc");
    Fed unwritable(UploadRequest(whole, whole.size()));
    EXPECT_EQ("a.kpg", unwritable->GetUploadFileName());
    EXPECT_FALSE(unwritable->SaveFileStream(dir / "no/such/folder/a.kpg"));
}

TEST(HttpServletRequest, MultipartFormBodyIsNotParsed) {
    std::string body =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb=1\r\n--" + kBoundary + "--\r\n";
    Fed r(UploadRequest(body, body.size()));
    EXPECT_TRUE(r->GetParameter(u"b").IsEmpty());
    // The one parameter is lib from the query. Had the body been parsed as a form, its "b=1" would
    // have been a second.
    EXPECT_EQ(1u, r->GetParameters().size());
}
