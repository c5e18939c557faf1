/*
 * Checks the heads and bodies that a response produces, how Service picks one of a servlet's two
 * operations, and how the registry creates servlets by name. A response collects text or bytes,
 * EncodeBody turns them into the final bytes, and BuildHeader writes the head, so a test that
 * expects a length encodes first. A status set by hand or a redirect replaces the usual head with
 * a short one that has no length. Each servlet owns the response that Service fills, and the tests
 * read it from there.
 */
#include <gtest/gtest.h>

#include "httpd/HttpServlet.h"
#include "httpd/ServletRegistry.h"
#include "support/MemoryReader.h"
#include "utils/core/StringConvert.h"

namespace {
// The reader stays the caller's and must outlive the request. No body bytes are passed, so the
// head is all the request starts with.
std::unique_ptr<HttpServletRequest> MakeRequest(const std::string& head, MemoryReader& reader) {
    return std::make_unique<HttpServletRequest>(SysToWide(head), nullptr, 0, reader, StdString(u"127.0.0.1"), 1);
}

// Records which operation ran; POST answers with its own page.
class RecordingServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override { response.Write(u"get"); }
    void DoPost(HttpServletRequest&, HttpServletResponse& response) override { response.Write(u"post"); }
};
}  // namespace

TEST(HttpServletResponse, DefaultHeadOfAnEmptyPage) {
    HttpServletResponse r;
    r.EncodeBody();
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=utf-8\r\nContent-Length: 0\r\n\r\n",
              WideToUtf8(r.BuildHeader()));
    EXPECT_TRUE(r.HasContentLength());
}

TEST(HttpServletResponse, NoSniffTypeOfActionReplies) {
    HttpServletResponse plain;
    // Without an argument the type becomes text/plain. The nosniff header keeps browsers from
    // guessing another type, such as HTML, from the content.
    plain.SetNoSniffType();
    plain.EncodeBody();
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: text/plain;charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
              "Content-Length: 0\r\n\r\n",
              WideToUtf8(plain.BuildHeader()));
    HttpServletResponse json;
    json.SetNoSniffType(u"application/json;charset=utf-8");
    json.EncodeBody();
    EXPECT_NE(WideToUtf8(json.BuildHeader()).find("Content-Type: application/json;charset=utf-8\r\nX-Content-Type-Options: "
                                              "nosniff\r\n"),
              std::string::npos);
}

TEST(HttpServletResponse, HeadersCookiesAndTheirEscaping) {
    HttpServletResponse r;
    r.SetContentType(u"text/xml;charset=utf-8");
    // A semicolon and a percent sign in a value are percent-encoded, so "a;b%" goes out as
    // "a%3Bb%25". The head lists added headers by name, which puts X-A before X-B.
    r.AddHeader(u"X-B", u"a;b%");
    r.AddHeader(u"X-A", u"first");
    // The first value of a name stays; adding it again changes nothing.
    r.AddHeader(u"X-A", u"second");
    // The line break is removed, so the rest remains part of X-Bad's value and does not become a
    // cookie line.
    r.AddHeader(u"X-Bad", u"v\r\nSet-Cookie: evil=1");
    // Encoded like a header value, because a bare semicolon would end the cookie's value at "1".
    r.GetCookies()[u"sid"] = u"1;2";
    r.Write(u"\u4F60");
    // Must come before BuildHeader: the length counts encoded bytes, three for this one character.
    r.EncodeBody();
    EXPECT_EQ(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\n"
        "X-A: first\r\nX-B: a%3Bb%25\r\nX-Bad: vSet-Cookie: evil=1\r\n"
        "Set-Cookie: sid=1%3B2\r\nContent-Length: 3\r\n\r\n",
        WideToUtf8(r.BuildHeader()));
}

TEST(HttpServletResponse, TextBodyIsEncodedAsUtf8UnlessBytesWereWritten) {
    HttpServletResponse r;
    // 3000 units across the old 1024-unit pieces, a surrogate pair on a boundary.
    std::u16string text(1023, u'a');
    // The pair takes units 1024 and 1025, so a piece of 1024 units would end between its halves.
    text += u"\U0001F600";
    // Fills up to 2999 units, so that z is the 3000th. The body is then 1023 + 4 + 1974 * 3 + 1 =
    // 6950 bytes, which a length counted in units would miss by far.
    text += std::u16string(3000 - text.size() - 1, u'\u4F60');
    text += u"z";
    r.Write(StdString(text));
    r.EncodeBody();
    const std::string expected = WStringToUtf8(text);
    EXPECT_EQ(expected, r.GetByteBody());
    EXPECT_NE(std::string::npos, WideToUtf8(r.BuildHeader()).find("Content-Length: " + std::to_string(expected.size())));

    HttpServletResponse bytes;
    bytes.Write(u"ignored");
    // Bytes win over text, even text written earlier. The length is given because the data ends in
    // a NUL.
    bytes.WriteBytes(std::string("\x89PNG\0", 5));
    bytes.EncodeBody();
    EXPECT_EQ(std::string("\x89PNG\0", 5), bytes.GetByteBody());
    EXPECT_NE(std::string::npos, WideToUtf8(bytes.BuildHeader()).find("Content-Length: 5\r\n"));
}

// Pieces keep their order whichever buffer takes them: a large piece with
// room for the body before it, one without, small pieces after, NULs kept.
TEST(HttpServletResponse, PiecesKeepTheirOrderWhateverTheirBuffers) {
    HttpServletResponse r;
    std::u16string expected;
    const auto write = [&](std::u16string piece, size_t room) {
        // Must come before the move below, which leaves the piece without its content.
        expected += piece;
        // Reserving leaves spare capacity in the string that is moved on. With 100 units of room,
        // the four of "head" fit in front of the large piece; with 0 they need not.
        piece.reserve(piece.size() + room);
        r.Write(StdString(std::move(piece)));
    };
    write(u"head", 0);
    write(std::u16string(5000, u'r') + u"\u4F60", 100);  // room for the body
    write(u"tail", 0);
    write(std::u16string(u"n\0ul", 4), 0);
    write(std::u16string(20000, u't'), 0);  // no room
    write(u"end", 0);
    r.EncodeBody();
    EXPECT_EQ(WStringToUtf8(expected), r.GetByteBody());
}

TEST(HttpServletResponse, BareStatusAndRedirectHeads) {
    HttpServletResponse status;
    status.SetStatus(404);
    EXPECT_EQ("HTTP/1.1 404\r\n\r\n", WideToUtf8(status.BuildHeader()));
    // Tells the caller that the head states no length, so the client cannot learn from it where
    // the body ends.
    EXPECT_FALSE(status.HasContentLength());
    HttpServletResponse ok;
    ok.SetStatus(200);
    ok.Write(u"OK");
    ok.EncodeBody();
    EXPECT_EQ("HTTP/1.1 200\r\n\r\n", WideToUtf8(ok.BuildHeader()));
    // The body is kept although the head does not announce its size.
    EXPECT_EQ("OK", ok.GetByteBody());

    HttpServletResponse redirect;
    redirect.SendRedirect(u"x.cgi");
    EXPECT_EQ("HTTP/1.1 302\r\nLocation: x.cgi\r\n\r\n", WideToUtf8(redirect.BuildHeader()));
    EXPECT_FALSE(redirect.HasContentLength());
    redirect.GetRedirectParamNames() = {u"a", u"b"};
    // Names and values are paired by position. The list is one short, so b goes out with an empty
    // value, and the blank in "1 2" becomes a plus sign.
    redirect.GetRedirectParamValues() = {u"1 2"};
    EXPECT_EQ("HTTP/1.1 302\r\nLocation: x.cgi?a=1+2&b=\r\n\r\n", WideToUtf8(redirect.BuildHeader()));
    // A new location empties the lists; a line break cannot reach the head.
    redirect.SendRedirect(u"y.cgi\r\nX: 1");
    EXPECT_EQ("HTTP/1.1 302\r\nLocation: y.cgiX: 1\r\n\r\n", WideToUtf8(redirect.BuildHeader()));

    // The status wins over the redirect.
    redirect.SetStatus(500);
    EXPECT_EQ("HTTP/1.1 500\r\n\r\n", WideToUtf8(redirect.BuildHeader()));
    redirect.Reset();
    // -1 means that no status has been set, which is what brings back the usual 200 OK head.
    EXPECT_EQ(-1, redirect.GetStatus());
    EXPECT_TRUE(redirect.GetRedirectLocation().IsEmpty());
}

TEST(HttpServletResponse, HeadsOfTheServersOwnReplies) {
    EXPECT_EQ("HTTP/1.1 403\r\n\r\n", WideToUtf8(HttpServletResponse::BuildBareHead(403)));
    // The size does not fit into 32 bits, so it would come out wrong if it passed through an int.
    // The charset is added to the type that was given.
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\nContent-Type: text/css;charset=utf-8\r\n\r\n",
              WideToUtf8(HttpServletResponse::BuildContentHead(5000000000LL, u"text/css")));
    // A file name with a line break cannot start a header of its own.
    EXPECT_EQ(
        "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"a.binSet-Cookie: x\"\r\n"
        "Content-Length: 0\r\nContent-Type: application/octet-stream;charset=utf-8\r\n\r\n",
        WideToUtf8(HttpServletResponse::BuildContentHead(0, u"application/octet-stream", u"a.bin\r\nSet-Cookie: x")));
}

TEST(HttpServletResponse, LongValuesAreNotCut) {
    HttpServletResponse r;
    // Long enough to show a fixed-size buffer on the way. Both checks include the line break after
    // the value, so a cut at its end would be found too.
    const std::u16string longValue(3000, u'v');
    r.AddHeader(u"X-Long", StdString(longValue));
    EXPECT_NE(std::string::npos, WideToUtf8(r.BuildHeader()).find("X-Long: " + std::string(3000, 'v') + "\r\n"));
    r.SendRedirect(StdString(u"a.cgi?q=" + longValue));
    EXPECT_EQ("HTTP/1.1 302\r\nLocation: a.cgi?q=" + std::string(3000, 'v') + "\r\n\r\n", WideToUtf8(r.BuildHeader()));
}

TEST(HttpServlet, ServiceRunsGetForGetAndPostForEveryOtherMethod) {
    struct {
        const char* method;
        const char* body;
    } cases[] = {{"GET", "get"}, {"POST", "post"}, {"get", "post"}, {"HEAD", "post"}};
    // The method is compared exactly: "get" in lower case is not GET and runs DoPost, as HEAD
    // does.
    for (const auto& c : cases) {
        MemoryReader reader("");
        auto request = MakeRequest(std::string(c.method) + " /a.cgi HTTP/1.1\r\n\r\n", reader);
        RecordingServlet servlet;
        servlet.Service(*request);
        // The test calls no EncodeBody: the written text can be read as bytes as soon as Service
        // has returned.
        EXPECT_EQ(c.body, servlet.GetResponse().GetByteBody()) << c.method;
    }
    // The base does nothing.
    MemoryReader reader("");
    auto request = MakeRequest("GET /a.cgi HTTP/1.1\r\n\r\n", reader);
    HttpServlet base;
    base.Init();
    base.Service(*request);
    base.Destroy();
    EXPECT_TRUE(base.GetResponse().GetByteBody().empty());
}

namespace {
class OuterServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override {
        request.SetAttribute(u"from", u"outer");
        response.Write(u"[");
        RecordingServlet inner;
        // Calls DoGet directly with the outer response. Through Service the inner servlet would
        // fill the response it owns, and the outer page would be just "[]".
        inner.DoGet(request, response);
        response.Write(u"]");
    }
};
}  // namespace

TEST(HttpServlet, AnotherServletsDoGetWritesIntoTheSameResponse) {
    MemoryReader reader("");
    auto request = MakeRequest("GET /a.cgi HTTP/1.1\r\n\r\n", reader);
    OuterServlet outer;
    outer.Service(*request);
    EXPECT_EQ("[get]", outer.GetResponse().GetByteBody());
    EXPECT_EQ("outer", WideToUtf8(request->GetAttribute(u"from")));
}

namespace {
class CountingServlet : public HttpServlet {
public:
    // Counts constructions, so the test can tell new objects from shared ones.
    CountingServlet() { ++s_nCreated; }
    static int s_nCreated;
};
int CountingServlet::s_nCreated = 0;
}  // namespace
// Stands at namespace scope, and the test below relies on the name being known by the time it
// runs.
REGISTER_SERVLET(CountingServlet)

TEST(ServletRegistry, CreatesByExactName) {
    // The test compares with this count and not with zero, so instances made earlier do not
    // matter.
    int before = CountingServlet::s_nCreated;
    auto a = ServletRegistry::Create(u"CountingServlet");
    auto b = ServletRegistry::Create(u"CountingServlet");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // Exactly two: each Create makes one object, and looking up the name makes none besides.
    EXPECT_EQ(before + 2, CountingServlet::s_nCreated);
    EXPECT_NE(nullptr, dynamic_cast<CountingServlet*>(a.get()));

    EXPECT_TRUE(ServletRegistry::Create(u"ErrorServlet"));
    EXPECT_TRUE(ServletRegistry::Create(u"ReadOnlyServlet"));
    // Other case, an empty name and a trailing blank all give null, as names are neither folded
    // nor trimmed.
    EXPECT_FALSE(ServletRegistry::Create(u"errorservlet"));
    EXPECT_FALSE(ServletRegistry::Create(u""));
    EXPECT_FALSE(ServletRegistry::Create(u"ErrorServlet "));
    // A null creator is turned down and its name stays unknown, so the Create below gives null and
    // does not call through a null pointer.
    EXPECT_FALSE(ServletRegistry::Register(nullptr, "Nothing"));
    EXPECT_FALSE(ServletRegistry::Create(u"Nothing"));
}
