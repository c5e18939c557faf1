/*
 * Exercises the socket helpers from both ends: cutting a request head from the stream, bounding
 * its size and time, reading a body to its length, looking up headers, sending data, and the small
 * client. The receiving tests use an in-memory reader that deals out its input in blocks of a
 * chosen size and records the waits asked of it. The sending tests write into a connected socket
 * pair while a thread drains the far end. RecvHead returns 0 for a complete head, and also with an
 * empty head when nothing arrived and no answer is due; otherwise it returns the HTTP status to
 * refuse with.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>
#include <unistd.h>

#include "support/Eventually.h"
#include "support/MemoryReader.h"
#include "support/TempDir.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"

namespace {
// Everything the other end of a socket pair receives until it is closed.
std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    // recv gives 0 once the peer has closed and -1 on an error, and both end the loop. A thread in
    // here can be joined only after the writing end is closed.
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Two connected stream sockets, closed at the end of the scope. The value -1 marks an end that is
// already closed, so the destructor does not close a number the system may have given out again.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fd)); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void CloseWriter() {
        close(fd[0]);
        fd[0] = -1;
    }
};
}  // namespace

TEST(HSocketRecvHead, SplitsHeadAndTheBodyBytesThatCameWithIt) {
    struct Case {
        const char* name;
        std::string input;
        // The size of the reader's blocks. With 17, the 18-byte GET head is split before its last
        // line feed, and "AB" arrives in the block that completes it, so it becomes the body. With
        // 1, the head completes on its own last byte and the "B" stays unread, so the body is
        // empty.
        size_t chunk;
        std::string head, body;
    } cases[] = {
        {"one block", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1 << 20, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", ""},
        {"body in the block", "POST / HTTP/1.1\r\n\r\nx=1&y", 1 << 20, "POST / HTTP/1.1\r\n\r\n", "x=1&y"},
        {"blank line across blocks", "GET / HTTP/1.1\r\n\r\nAB", 17, "GET / HTTP/1.1\r\n\r\n", "AB"},
        {"byte by byte", "GET / HTTP/1.1\r\n\r\nB", 1, "GET / HTTP/1.1\r\n\r\n", ""},
        {"binary body", std::string("POST / HTTP/1.1\r\n\r\n\0\1\2", 22), 1 << 20, "POST / HTTP/1.1\r\n\r\n",
         std::string("\0\1\2", 3)},
    };
    for (const auto& c : cases) {
        MemoryReader reader(c.input, c.chunk);
        StdString head;
        // Old content shows that RecvHead replaces the body, also when no body bytes came with the
        // head.
        std::string body = "stale";
        HSocket::RecvHead(reader, head, body, true);
        EXPECT_EQ(c.head, WideToUtf8(head)) << c.name;
        EXPECT_EQ(c.body, body) << c.name;
    }
}

TEST(HSocketRecvHead, EveryWaitTakesWhatIsLeftOfTheHeadsTime) {
    // A first request's head: every wait within its time, and nothing or
    // half a head when the time runs out.
    const int timeout = 7000;
    StdString head;
    std::string body;
    MemoryReader nothing("", 4);
    // Not one byte came, so there is no request to answer: 0 and an empty head, not 408.
    EXPECT_EQ(0, HSocket::RecvHead(nothing, head, body, true, timeout));
    EXPECT_TRUE(head.IsEmpty());
    ASSERT_EQ(1u, nothing.Waits().size());
    // These 16 bytes are the request line without the blank line. The head has begun and cannot
    // finish, so the result is 408 and the half head is withheld.
    MemoryReader first("GET / HTTP/1.1\r\n", 4);
    EXPECT_EQ(408, HSocket::RecvHead(first, head, body, true, timeout));
    EXPECT_TRUE(head.IsEmpty());
    for (const MemoryReader* r : {&nothing, &first})
        for (int w : r->Waits()) {
            // A wait is asked for only while some of the time is left, so it is never zero or
            // negative.
            EXPECT_GT(w, 0);
            EXPECT_LE(w, timeout);
        }

    // A later request waits the keep-alive time for its first byte (none:
    // the connection ends without an answer); once its head has begun, the
    // rest waits within the head's time.
    MemoryReader later("", 4);
    EXPECT_EQ(0, HSocket::RecvHead(later, head, body, false, timeout));
    EXPECT_TRUE(head.IsEmpty());
    ASSERT_EQ(1u, later.Waits().size());
    EXPECT_EQ(HSocket::kWaitShortMs, later.Waits()[0]);
    MemoryReader pieces("GET / HTTP/1.1\r\n", 4);
    EXPECT_EQ(408, HSocket::RecvHead(pieces, head, body, false, timeout));
    // Without a second wait the loop below would check nothing.
    ASSERT_GT(pieces.Waits().size(), 1u);
    EXPECT_EQ(HSocket::kWaitShortMs, pieces.Waits()[0]);
    // Starts at 1, as the first wait is the keep-alive time checked above.
    for (size_t i = 1; i < pieces.Waits().size(); ++i) {
        EXPECT_GT(pieces.Waits()[i], 0);
        EXPECT_LE(pieces.Waits()[i], timeout);
    }
}

TEST(HSocketRecvHead, ABytePerWaitDoesNotProlongTheHeadsTime) {
    // One byte after each wait of a millisecond or more, never the head's
    // end: the head's time runs out long before its bounds are reached.
    struct Trickle : HSocketReader {
        Trickle() : HSocketReader(kInvalidSocket) {}
        // The start of a header line that is never finished: the bytes after it are all 'a', so no
        // blank line can appear.
        const std::string start = "GET / HTTP/1.1\r\nX: ";
        size_t sent = 0;
        // Ignores the wait asked for and reports data after a millisecond or more, so each wait
        // succeeds and the total time alone can end the head.
        int WaitForData(int) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        }
        int ReadData(char* buffer, int) override {
            buffer[0] = sent < start.size() ? start[sent] : 'a';
            ++sent;
            return 1;
        }
    } reader;
    StdString head;
    std::string body;
    // At a millisecond or more per byte, about 200 bytes fit into the 200 ms. If the time began
    // anew with each byte, the head would grow to its size bound and end with 431 instead of 408.
    EXPECT_EQ(408, HSocket::RecvHead(reader, head, body, true, 200));
    EXPECT_TRUE(head.IsEmpty());
    EXPECT_LT(reader.sent, static_cast<size_t>(HSocket::kMaxHeadBytes));
}

TEST(HSocketRecvHead, HeadsBeyondTheBoundsGetTheirStatus) {
    // Gives lines without the closing blank line, each with a name of its own: X-0, X-1 and so on.
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": v\r\n";
        return text;
    };
    struct Case {
        const char* name;
        std::string input;
        int status;
        // For 20,000 header lines the bound is four blocks, or 32,764 bytes, of a head of about
        // 229,000. The 101st line ends after 916 bytes (16 + 10 * 8 + 90 * 9 + 10), so the refusal
        // is possible in the first block.
        size_t readAtMost;  // the refusal comes before the rest is read
    } cases[] = {
        {"100 header lines", "GET / HTTP/1.1\r\n" + lines(100) + "\r\n", 0, 1 << 20},
        {"101 header lines", "GET / HTTP/1.1\r\n" + lines(101) + "\r\n", 431, 1 << 20},
        {"20,000 header lines", "GET / HTTP/1.1\r\n" + lines(20000) + "\r\n", 431, 4 * 8191},
        {"64 KB and more", "GET / HTTP/1.1\r\nX: " + std::string(HSocket::kMaxHeadBytes, 'a') + "\r\n\r\n", 431,
         HSocket::kMaxHeadBytes + 8191},
        {"no end", "GET / HTTP/1.1\r\nX: " + std::string(2 << 20, 'a'), 431, HSocket::kMaxHeadBytes + 8191},
        {"long request line", "GET /" + std::string(HSocket::kMaxRequestLineBytes, 'a') + " HTTP/1.1\r\n\r\n", 414,
         HSocket::kMaxRequestLineBytes + 8191},
        {"NUL byte", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 21), 400, 1 << 20},
        {"cut short by the time-out", "GET / HTTP/1.1\r\nHost: a\r\n", 408, 1 << 20},
    };
    for (const auto& c : cases) {
        // Blocks of 8191 bytes: a size bound may be noticed up to one block late, which is why
        // those cases allow the bound plus 8191.
        MemoryReader reader(c.input, 8191);
        StdString head;
        std::string body;
        EXPECT_EQ(c.status, HSocket::RecvHead(reader, head, body, true)) << c.name;
        // Checks both directions: a refused head is handed back empty, an accepted one is not.
        EXPECT_EQ(c.status != 0, head.IsEmpty()) << c.name;
        EXPECT_LE(reader.Consumed(), c.readAtMost) << c.name;
    }
}

TEST(HSocketReader, BytesPutBackComeFirst) {
    MemoryReader reader("CD", 1);
    // Bytes put back go ahead of those put back earlier: B, then A, gives A, B and after them the
    // reader's own C and D.
    reader.Unread("B", 1);
    reader.Unread("A", 1);
    EXPECT_EQ(1, reader.Wait(0));
    char buffer[8];
    std::string got;
    for (int n; (n = reader.Read(buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(got, "ABCD");
}

TEST(HSocketRecvStrBody, ReadsExactlyToTheStatedLength) {
    // The bytes after the body are the next request and stay unread.
    MemoryReader reader("cdefGET / HTTP/1.1\r\n\r\n", 3);
    // Two of the six bytes are at hand, so four more are due. In blocks of three, "cde" is
    // followed by "fGE", and of that block only the f belongs to the body.
    StdString text = HSocket::RecvStrBody(2, reader, 6, "ab");
    EXPECT_EQ("abcdef", WideToUtf8(text));
    EXPECT_EQ("GET / HTTP/1.1\r\n\r\n", reader.Rest());

    MemoryReader none("");
    // More bytes at hand than the stated length: the text is cut to two and the empty reader is
    // not needed.
    EXPECT_EQ("ab", WideToUtf8(HSocket::RecvStrBody(5, none, 2, "abcde")));
    // Shorter than stated: used as far as it arrived.
    MemoryReader shortBody("c");
    EXPECT_EQ("abc", WideToUtf8(HSocket::RecvStrBody(2, shortBody, 100, "ab")));
}

TEST(HSocketHead, HeaderValuesAndLengths) {
    // One head for three rules: names match in any case, blanks around a value are dropped, and
    // the first of two equal names wins, so X-A gives 1 and not 2.
    const std::string head = "POST / HTTP/1.1\r\ncontent-LENGTH:  42 \r\nX-A:1\r\nx-a: 2\r\n\r\n";
    std::string v;
    EXPECT_TRUE(HSocket::GetHeaderValue(head, "Content-Length", v));
    EXPECT_EQ("42", v);
    EXPECT_TRUE(HSocket::GetHeaderValue(head, "x-a", v));
    EXPECT_EQ("1", v);
    EXPECT_FALSE(HSocket::GetHeaderValue(head, "Host", v));
    // The request line is no header.
    EXPECT_FALSE(HSocket::GetHeaderValue("POST: / HTTP/1.1\r\n\r\n", "POST", v));

    struct {
        const char* text;
        // Leading blanks are skipped and digits are read up to the first other character, so "
        // 7x" gives 7. Text without digits and negative numbers give 0, and a number too large is
        // held at 2^53 instead of wrapping round.
        int64_t value;
    } lengths[] = {{"12", 12}, {"  7x", 7}, {"", 0},
                   {"-5", 0},  {"abc", 0},  {"99999999999999999999999", INT64_C(1) << 53}};
    for (const auto& l : lengths) EXPECT_EQ(l.value, HSocket::ParseLength(l.text)) << l.text;
}

TEST(HSocketSend, BytesFilesAndStreamsArriveWhole) {
    TempDir dir;
    std::string data;
    // Multiples of 7 pass through all 256 byte values, NUL and line breaks included, so data
    // treated as text would not arrive unchanged.
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i * 7));
    WriteAll(dir / "f.bin", data);

    SocketPair p;
    std::string got;
    // Drained on a second thread, because a blocking send stops when the socket's buffer is full
    // and nobody reads. The string got may be looked at only after the join.
    std::thread reader([&] { got = Drain(p.fd[1]); });
    EXPECT_TRUE(HSocket::SendBytes(p.fd[0], data));
    EXPECT_TRUE(HSocket::SendFile(dir / "f.bin", p.fd[0]));
    std::istringstream stream(data);
    stream.seekg(100);  // sent from the beginning all the same
    EXPECT_TRUE(HSocket::SendStream(p.fd[0], stream));
    EXPECT_TRUE(HSocket::SendText(StdString(u"\u4F60"), p.fd[0]));
    p.CloseWriter();
    reader.join();
    EXPECT_EQ(data + data + data + "\xE4\xBD\xA0", got);

    EXPECT_FALSE(HSocket::SendFile(dir / "missing", p.fd[1]));
    EXPECT_FALSE(HSocket::SendBytes(p.fd[1], nullptr, 3));
}

TEST(HSocketSend, UnicodeFileBecomesUtf8WithBlanksForNul) {
    TempDir dir;
    // BOM, four letters, then "a", NUL, U+4F60 and U+1F600 (a surrogate pair)
    // big-endian, repeated; the letters put one pair across the boundary of
    // the first 1023-unit piece.
    std::string units = std::string(
        "\x00"
        "a"
        "\x00\x00"
        "\x4F\x60"
        "\xD8\x3D\xDE\x00",
        10);
    std::string be = std::string("\xFE\xFF\x00w\x00x\x00y\x00z", 10);
    std::string expected = "wxyz";
    // Each repeat is five units. In the 204th, the high surrogate is unit 4 + 203 * 5 + 4 = 1023,
    // the last of the first piece, and its low half opens the next one. Converting each piece by
    // itself would break the character.
    for (int i = 0; i < 300; ++i) {
        be += units;
        expected += "a \xE4\xBD\xA0\xF0\x9F\x98\x80";
    }
    WriteAll(dir / "be.txt", be);
    std::string le = "\xFF\xFE";
    // Starts behind the byte order mark, which is already written in its little-endian form, and
    // swaps each pair: 00 77 becomes 77 00.
    for (size_t i = 2; i + 1 < be.size(); i += 2) {
        le.push_back(be[i + 1]);
        le.push_back(be[i]);
    }
    WriteAll(dir / "le.txt", le);

    // The number tells SendUnicodeFile the byte order, 3 for big-endian and 2 for little-endian.
    // Both files must give the same UTF-8, without the byte order mark.
    for (auto [file, kind] : {std::pair<const char*, int>{"be.txt", 3}, {"le.txt", 2}}) {
        SocketPair p;
        std::string got;
        std::thread reader([&] { got = Drain(p.fd[1]); });
        EXPECT_TRUE(HSocket::SendUnicodeFile(dir / file, p.fd[0], kind));
        p.CloseWriter();
        reader.join();
        EXPECT_EQ(expected, got) << file;
    }
    EXPECT_FALSE(HSocket::SendUnicodeFile(dir / "missing", -1, 2));
}

TEST(HSocketSend, ClosedPeerGivesFalseNotSignal) {
    SocketPair p;
    close(p.fd[1]);
    p.fd[1] = -1;
    std::string data(100000, 'x');
    // Writing to a closed peer raises SIGPIPE by default, which would end the whole test program.
    // Getting false back shows that the signal is held off.
    EXPECT_FALSE(HSocket::SendBytes(p.fd[0], data));
    EXPECT_FALSE(HSocket::SendString(p.fd[0], "HTTP/1.1 404\r\n\r\n"));
}

TEST(HSocketClient, NothingListeningGivesEmptyReply) {
    // A port that was free a moment ago.
    SocketHandle s;
    ASSERT_TRUE(HSocket::CreateSocket(s));
    // Port 0 lets the system choose a free port, which GetLocalPort then tells. Closing the socket
    // leaves that port with nobody listening.
    ASSERT_TRUE(HSocket::Bind(s, 0));
    int port = 0;
    ASSERT_TRUE(HSocket::GetLocalPort(s, port));
    HSocket::CloseSocket(s);
    EXPECT_TRUE(SendRequestToHS("127.0.0.1", port, "/a.cgi").IsEmpty());
    EXPECT_TRUE(SendRequestToHS("127.0.0.1", port, "/a.cgi\r\nX: y").IsEmpty());
}

TEST(HSocketClient, ASilentServerIsGivenUpWithinTheWait) {
    SocketHandle listener;
    ASSERT_TRUE(HSocket::CreateSocket(listener));
    ASSERT_TRUE(HSocket::Bind(listener, 0));
    // Must come before the client thread starts, or its connection could be refused.
    ASSERT_TRUE(HSocket::Listen(listener));
    int port = 0;
    ASSERT_TRUE(HSocket::GetLocalPort(listener, port));
    // Atomic because the client thread sets it while this one polls it. The reply itself is read
    // only after the join.
    std::atomic<bool> done{false};
    StdString reply(u"unset");
    std::thread client([&] {
        reply = SendRequestToHSWithin("127.0.0.1", port, "/a.cgi", 200);
        done = true;
    });
    // The request arrives whole and is never answered.
    const int peer = accept(listener, nullptr, nullptr);
    std::string request;
    char buf[512];
    ssize_t n;
    // The request may come in several pieces, so it is read up to its blank line or until the
    // client has gone.
    while (request.find("\r\n\r\n") == std::string::npos && (n = recv(peer, buf, sizeof buf, 0)) > 0)
        request.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(request, "GET /a.cgi HTTP/1.0\r\n\r\n");
    // Checked while the peer is still open, so the client can have ended only through its own 200
    // ms wait and not because the server closed the connection.
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
    // A client still waiting ends here.
    close(peer);
    HSocket::CloseSocket(listener);
    client.join();
    EXPECT_TRUE(reply.IsEmpty());
}
