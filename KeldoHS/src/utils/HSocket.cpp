/*
 * Blocking IPv4 TCP for both ends of a connection: a listener on the loopback address, readers for
 * HTTP heads and bodies, senders for text, memory, streams and files, and a small HTTP/1.0 client.
 * Bytes go out through SendAll, apart from the gathered sendmsg in SendParts and the sendfile path
 * in SendFile; they come in through an HSocketReader wrapped round the descriptor. RecvHead
 * returns body bytes that arrived with the head separately, in the form RecvStrBody takes before
 * it reads the rest.
 */
#include "utils/HSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "utils/HSocketReader.h"
#include "utils/core/Log.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kHSocketSource = "src/utils/HSocket";

// One send call may take only part of the bytes; MSG_NOSIGNAL keeps a closed
// peer from killing the process.
bool SendAll(SocketHandle s, const char* data, size_t length) {
    // Each pass moves past the bytes taken: of 1000 bytes with 600 taken, the next call offers the
    // remaining 400. On false a part may already be out, so sending again from the start would
    // repeat bytes.
    while (length > 0) {
        ssize_t n = send(s, data, length, MSG_NOSIGNAL);
        if (n < 0) {
            // The signal came before any byte was taken, so the same range is offered again.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Bytes in memory go in pieces of 64 KB: a page of half a megabyte (a
// library table) in pieces of 1023 bytes took one system call per piece.
constexpr size_t kMemorySendPiece = 64 * 1024;

// Sends in pieces; false once the peer is gone.
bool SendPieces(SocketHandle s, const char* data, size_t length) {
    while (length > 0) {
        // 140000 bytes go as 65536, 65536 and 8928.
        size_t piece = length < kMemorySendPiece ? length : kMemorySendPiece;
        if (!SendAll(s, data, piece)) return false;
        data += piece;
        length -= piece;
    }
    return true;
}

// A dotted address is parsed directly and needs no resolver; a name goes through getaddrinfo,
// limited to IPv4 because the sockets here are AF_INET.
bool ResolveHost(const std::string& host, in_addr& addr) {
    if (inet_pton(AF_INET, host.c_str(), &addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    // The first result is used, and it is copied out before freeaddrinfo releases the list.
    addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}
}  // namespace

// POSIX sockets need no library start-up or clean-up, so both calls do nothing.
void HSocket::StartupWSA() {}
void HSocket::CleanupWSA() {}

bool HSocket::CreateSocket(SocketHandle& s) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started by this process; an inherited copy
    // would hold the connection open after it is closed here.
    s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "Create socket Error Error number is:[%d]", errno);
        s = kInvalidSocket;
        return false;
    }
    // 1 MiB is a request, which the kernel may limit. The result is not checked, as the socket
    // works with a smaller buffer too.
    int size = 1048576;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return true;
}

bool HSocket::Connect(SocketHandle s, const std::string& host, int port) {
    in_addr addr{};
    // The port is tested first, so a bad one costs no name look-up, and before the cast to 16
    // bits, which would turn 70000 into 4464. A host that does not resolve gives EINVAL as well.
    // The socket stays the caller's to close, whatever the result.
    if (port <= 0 || port > 65535 || !ResolveHost(host, addr)) {
        errno = EINVAL;
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    to.sin_port = htons(static_cast<uint16_t>(port));
    return connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

bool HSocket::Bind(SocketHandle s, int port) {
    int on = 1;
    // Lets a restarted server take its port again while connections of the earlier run are still
    // in TIME_WAIT. It has to be set before bind to have this effect.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Bound to the loopback address, the listener can be reached from this machine only. With port
    // 0 the system picks a free port, which GetLocalPort can then read.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "Bind error, port=%d, error code=%d", port, errno);
        return false;
    }
    return true;
}

bool HSocket::Listen(SocketHandle s) {
    if (listen(s, 1000) != 0) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "Listen error, error code=%d", errno);
        return false;
    }
    return true;
}

bool HSocket::Accept(SocketHandle listenSocket, SocketHandle& s) {
    for (;;) {
        // The listener's close-on-exec flag does not pass to accepted sockets, so it is asked for
        // again here.
        s = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) return true;
        // An interrupted wait starts over. Other errors go back to the caller with errno as
        // accept4 left it.
        if (errno != EINTR) {
            s = kInvalidSocket;
            return false;
        }
    }
}

void HSocket::CloseSocket(SocketHandle s) {
    // Negative handles are skipped, so closing a handle that was never opened does no harm.
    if (s >= 0) close(s);
}

bool HSocket::GetPeerAddress(SocketHandle s, StdString& address, int& port) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // IPv4 peers only. On failure the address is emptied while port keeps its earlier value.
    if (getpeername(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) {
        address.Clear();
        return false;
    }
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    address = SysToWide(text);
    port = addr.sin_port;
    return true;
}

bool HSocket::GetLocalPort(SocketHandle s, int& port) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    port = ntohs(addr.sin_port);
    return true;
}

// Turns off Nagle's delay: small writes go out at once instead of waiting for the acknowledgement
// of earlier ones.
bool HSocket::SetNoDelay(SocketHandle s) {
    int one = 1;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

// While the cork is on, Linux holds back partly filled segments, so that a head and the body after
// it can share one. Turning it off sends what is held; left on, the tail of a reply is delayed.
bool HSocket::SetCork(SocketHandle s, bool on) {
    int value = on ? 1 : 0;
    return setsockopt(s, IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
}

bool HSocket::SendString(SocketHandle s, const char* text) {
    // Null is a failure, but an empty string succeeds without a system call. The length comes from
    // strlen, so sending stops at the first NUL; bytes that may hold one belong in SendBytes.
    if (!text) return false;
    return SendAll(s, text, strlen(text));
}

bool HSocket::SendText(const StdString& text, SocketHandle s) {
    return SendString(s, WideToUtf8(text).c_str());
}

bool HSocket::SendBytes(SocketHandle s, const char* data, int length) {
    if (!data) return false;
    // A zero or negative length counts as sent. The test comes before the cast, which would turn
    // -1 into a huge size.
    return length <= 0 || SendPieces(s, data, static_cast<size_t>(length));
}

bool HSocket::SendBytes(SocketHandle s, const std::string& data) {
    return SendPieces(s, data.data(), data.size());
}

// Gathers the parts into one sendmsg, so a head and its body need be neither joined in memory nor
// sent by separate calls. Null and empty parts are left out. The pieces only point into the
// strings, which must stay unchanged until the call returns.
bool HSocket::SendParts(SocketHandle s, const std::string* const* parts, size_t count) {
    std::vector<iovec> pieces;
    pieces.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (parts[i] && !parts[i]->empty())
            pieces.push_back(iovec{const_cast<char*>(parts[i]->data()), parts[i]->size()});
    size_t first = 0;
    while (first < pieces.size()) {
        msghdr message{};
        message.msg_iov = &pieces[first];
        message.msg_iovlen = pieces.size() - first;
        ssize_t n = sendmsg(s, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Past the pieces sent whole, into the one sent in part.
        size_t sent = static_cast<size_t>(n);
        while (first < pieces.size() && sent >= pieces[first].iov_len) sent -= pieces[first++].iov_len;
        // With pieces of 10, 20 and 5 bytes and 15 sent, the first is passed whole and 5 bytes
        // remain: the second now starts 5 bytes in with 15 left, and the next call begins there.
        if (first < pieces.size()) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + sent;
            pieces[first].iov_len -= sent;
        }
    }
    return true;
}

bool HSocket::SendStream(SocketHandle s, std::istream& stream, std::streamoff from) {
    // A failed state left by earlier reading would make the seeks below fail.
    stream.clear();
    stream.seekg(0, std::ios::end);
    // The size is measured from the end: a stream of 5000 bytes sent from 1000 leaves 4000. A
    // start at or past the end leaves nothing to send, which counts as success.
    std::streamoff size = stream.tellg() - from;
    stream.seekg(from, std::ios::beg);
    if (size <= 0) return true;
    char piece[kSendPiece];
    while (size > 0) {
        std::streamsize want = size < kSendPiece ? size : kSendPiece;
        stream.read(piece, want);
        std::streamsize got = stream.gcount();
        if (got <= 0) break;
        if (!SendAll(s, piece, static_cast<size_t>(got))) return false;
        size -= got;
    }
    return true;
}

bool HSocket::SendFile(const std::string& path, SocketHandle s) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    // The kernel copies the file to the socket itself; only where a closed
    // peer cannot raise SIGPIPE (the server ignores it), as sendfile has no
    // MSG_NOSIGNAL.
    struct sigaction pipeAction {};
    // Looked up at each call, since the handling of SIGPIPE belongs to the whole process and can
    // change between calls.
    bool pipeIgnored = sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_IGN;
    if (pipeIgnored) {
        off_t offset = 0;
        for (;;) {
            // The position is kept in offset, and sendfile leaves the descriptor's own position at
            // 0. Each call takes at most 1 GiB and may take less; 0 means the end of the file.
            ssize_t n = sendfile(s, fd, &offset, 1 << 30);
            if (n > 0) continue;
            if (n == 0) {
                close(fd);
                return true;
            }
            if (errno == EINTR) continue;
            // A file the kernel cannot copy from: the reads below.
            if (offset == 0 && (errno == EINVAL || errno == ENOSYS)) break;
            Log::Write(Log::kInfo, kHSocketSource, __LINE__, "HSocket::SendFile error.the error code is %d", errno);
            close(fd);
            return false;
        }
    }
    std::vector<char> piece(64 * 1024);
    for (;;) {
        ssize_t n = read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!SendAll(s, piece.data(), static_cast<size_t>(n))) {
            Log::Write(Log::kInfo, kHSocketSource, __LINE__, "HSocket::SendFile error.the error code is %d", errno);
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

// Sends a file of 16-bit units as UTF-8, converted piece by piece, so that a large file is never
// held whole in memory.
bool HSocket::SendUnicodeFile(const std::string& path, SocketHandle s, int bomType) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        Log::Write(Log::kInfo, kHSocketSource, __LINE__, "SendUnicodeFile, file:[%s] open error:[%d]", path.c_str(), errno);
        return false;
    }
    // Reading starts behind the first two bytes, the place of a UTF-16 byte order mark, which has
    // no use in the UTF-8 output.
    if (fseek(f, 2, SEEK_SET) != 0)
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "fseek Error.the error code is %d", errno);
    // An even size, so that a full read never splits a two-byte unit. A single odd byte at the end
    // of the file is dropped.
    unsigned char bytes[kSendPiece * 2];
    std::u16string units;
    bool ok = true;
    size_t n;
    while ((n = fread(bytes, 1, sizeof bytes, f)) >= 2) {
        for (size_t i = 0; i + 1 < n; i += 2) {
            // Type 3 has the high byte first, other values the low byte first: 'A' is 00 41 in the
            // one and 41 00 in the other, and both give 0x0041.
            char16_t u = bomType == 3 ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                                      : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
            units.push_back(u == 0 ? u' ' : u);
        }
        // A surrogate pair cut by the piece boundary waits for its second half.
        char16_t carry = 0;
        // U+1F600 is D83D DE00. If D83D is the last unit of a piece, it is taken out before the
        // conversion and put back after the clear, so it stands in front of DE00 from the next
        // read.
        if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF && !feof(f)) {
            carry = units.back();
            units.pop_back();
        }
        std::string utf8 = WStringToUtf8(units);
        units.clear();
        if (carry) units.push_back(carry);
        if (!SendAll(s, utf8.data(), utf8.size())) {
            Log::Write(Log::kWarning, kHSocketSource, __LINE__, "HSocket::SendUnicodeFile error.the error code is %d", errno);
            ok = false;
            break;
        }
    }
    // What can be left here is a high surrogate that was held back when the file ended exactly at
    // the piece boundary, before feof was set.
    if (ok && !units.empty()) {
        std::string utf8 = WStringToUtf8(units);
        ok = SendAll(s, utf8.data(), utf8.size());
    }
    fclose(f);
    return ok;
}

int HSocket::RecvHead(SocketHandle s, StdString& head, std::string& body, bool firstRequest, int headTimeoutMs) {
    HSocketReader reader(s);
    return RecvHead(reader, head, body, firstRequest, headTimeoutMs);
}

// Returns 0 or the HTTP status to refuse with: 400, 408, 414 or 431. 0 does not promise a request:
// when nothing arrives in time the head is empty, and when the peer stops early it holds just what
// came. On success body gets the bytes read past the blank line, which the reader will not deliver
// again.
int HSocket::RecvHead(HSocketReader& reader, StdString& head, std::string& body, bool firstRequest,
                      int headTimeoutMs) {
    using Clock = std::chrono::steady_clock;
    head.Clear();
    body.clear();
    // On a connection that is kept open, a further request gets only this short wait to begin;
    // silence is a normal end and no error.
    if (!firstRequest && reader.Wait(kWaitShortMs) != 1) return 0;
    // One deadline for the whole head: each wait takes only what is left
    // of it, so a byte now and then does not prolong it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(headTimeoutMs);
    auto waitLeft = [&]() {
        // Rounded up, so that a remainder of 0.4 ms still waits 1 ms instead of counting as time
        // run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? reader.Wait(static_cast<int>(left)) : 0;
    };
    if (firstRequest && waitLeft() != 1) return 0;
    std::string text;
    std::vector<char> block(kRecvBlock + 1);
    // Counted once per byte as the head grows: the bounds cost linear time.
    size_t lineEnds = 0, requestLineEnd = std::string::npos;
    bool nul = false;
    for (;;) {
        int n = reader.Read(block.data(), kRecvBlock);
        if (n <= 0) break;
        size_t before = text.size();
        text.append(block.data(), static_cast<size_t>(n));
        // The blank line may be split between reads, with up to three of its four bytes in the
        // earlier one. With 100 bytes already held, the search starts at 97, not at 0.
        size_t end = text.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        const size_t headEnd = end == std::string::npos ? text.size() : end + 4;
        // Stops at the end of the head, so body bytes from the same read are neither counted nor
        // tested for NUL.
        for (size_t i = before; i < headEnd; ++i) {
            if (text[i] == '\0') nul = true;
            if (text[i] != '\n') continue;
            if (lineEnds++ == 0) requestLineEnd = i;
        }
        // Until the first LF has come, everything received counts as request line, so an endless
        // line is refused while it is still growing. The CR is counted too: "GET / HTTP/1.0" has
        // 14 characters and measures 15.
        const size_t requestLine = requestLineEnd == std::string::npos ? headEnd : requestLineEnd;
        if (requestLine > static_cast<size_t>(kMaxRequestLineBytes)) {
            Log::Write(Log::kWarning, kHSocketSource, __LINE__, "RecvHead, request line longer than %d bytes refused",
                       kMaxRequestLineBytes);
            return 414;
        }
        // The request line and the blank line are no header lines.
        const size_t headerBytes = requestLineEnd == std::string::npos ? 0 : headEnd - requestLineEnd - 1;
        // The 2 extra line ends are those of the request line and the blank line: a head with 3
        // header lines has 5. The test runs after each read, so a head that is too large is
        // refused before it is complete.
        if (lineEnds > static_cast<size_t>(kMaxHeaderLines) + 2 || headerBytes > static_cast<size_t>(kMaxHeadBytes)) {
            Log::Write(Log::kWarning, kHSocketSource, __LINE__, "RecvHead, head beyond %d bytes or %d header lines refused",
                       kMaxHeadBytes, kMaxHeaderLines);
            return 431;
        }
        if (end != std::string::npos) {
            body.assign(text, headEnd, std::string::npos);
            text.resize(headEnd);
            break;
        }
        // The rest of a head that has begun may come in later pieces, within
        // what is left of its time.
        const int waited = waitLeft();
        if (waited == 0) {
            Log::Write(Log::kInfo, kHSocketSource, __LINE__, "RecvHead, head not whole within %d ms refused",
                       headTimeoutMs);
            return 408;
        }
        if (waited < 0) break;
    }
    // Tested after the loop, so the refusals for size and time come first. The body is emptied as
    // well, leaving the caller nothing of a refused request.
    if (nul) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "RecvHead, head with a NUL byte refused");
        body.clear();
        return 400;
    }
    head = StdString(Utf8ToWString(text));
    return 0;
}

// Closing a socket with unread input makes TCP send a reset, which can destroy a reply the peer
// has not read yet. So the sending side is ended first, which shows the peer that the reply is
// complete, and its remaining input is then read and thrown away.
void HSocket::DrainAndClose(HSocketReader& reader) {
    shutdown(reader.GetSocket(), SHUT_WR);
    std::vector<char> block(kRecvBlock + 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Two bounds keep a peer that goes on sending from holding the thread: 2 seconds in all, and 8
    // MiB, which the last block may pass slightly.
    for (size_t total = 0; total < (size_t(8) << 20);) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || reader.Wait(static_cast<int>(left.count())) != 1) break;
        int n = reader.Read(block.data(), kRecvBlock);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
}

StdString HSocket::RecvStrBody(int receivedCount, SocketHandle s, int contentLength, const char* received) {
    HSocketReader reader(s);
    return RecvStrBody(receivedCount, reader, contentLength, received);
}

// Starts from the bytes that came with the head and reads up to contentLength, never past it, so
// that a following request stays unread. With 300 of 1000 bytes received, 700 are still read. A
// time-out, an error or an early end returns the shorter body, with no other sign to the caller.
StdString HSocket::RecvStrBody(int receivedCount, HSocketReader& reader, int contentLength, const char* received) {
    std::string text;
    int count = 0;
    if (received && receivedCount > 0) {
        // Bytes past the stated length belong to no body of this request.
        count = receivedCount < contentLength ? receivedCount : contentLength;
        text.assign(received, static_cast<size_t>(count));
    }
    std::vector<char> block(kRecvBlock + 1);
    while (count < contentLength) {
        // The wait applies to each read and starts anew with each piece; it is no limit for the
        // whole body.
        if (reader.Wait(kWaitLongMs) != 1) break;
        int want = contentLength - count < kRecvBlock ? contentLength - count : kRecvBlock;
        int n = reader.Read(block.data(), want);
        if (n <= 0) {
            Log::Write(Log::kInfo, kHSocketSource, __LINE__, "HSocket::RecvStrBody error.the error code is %d",
                       n < 0 ? reader.GetLastError() : 0);
            break;
        }
        text.append(block.data(), static_cast<size_t>(n));
        count += n;
    }
    // Converted once at the end, because a UTF-8 character may be split between two reads.
    return StdString(Utf8ToWString(text));
}

// Reads one whole reply and returns head and body together. An abort gives an empty string and
// drops what was read; an error or early end returns what has come so far.
StdString HSocket::Recv(SocketHandle s, const std::atomic<bool>* abort) {
    HSocketReader reader(s);  // blocking reads: the reply takes as long as the server does
    // Without an abort flag a read waits as long as the server takes; with
    // one, it looks at the flag every 100 ms while nothing comes.
    const auto read = [&](char* buffer, int count) {
        while (abort) {
            // -2 stands for the abort, apart from the 0 and negative results the callers below
            // treat as end or error.
            if (abort->load()) return -2;
            // Input and a failed wait both leave the loop; the Read that follows then tells which
            // it was.
            if (reader.Wait(kAbortLookMs) != 0) break;
        }
        return reader.Read(buffer, count);
    };
    std::string text;
    std::vector<char> block(kRecvBlock + 1);
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        int n = read(block.data(), kRecvBlock);
        if (n == -2) return StdString();
        if (n <= 0) {
            Log::Write(Log::kInfo, kHSocketSource, __LINE__, "HSocket::Recv error.the error code is %d",
                       n < 0 ? reader.GetLastError() : 0);
            break;
        }
        size_t before = text.size();
        text.append(block.data(), static_cast<size_t>(n));
        headEnd = text.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    }
    if (headEnd != std::string::npos) {
        const size_t bodyStart = headEnd + 4;
        std::string value;
        bool hasLength = GetHeaderValue(text.substr(0, bodyStart), "Content-Length", value);
        // A Content-Length without digits reads as 0, so no body is awaited for it; only a missing
        // header means reading to the end of the connection.
        int64_t length = hasLength ? ParseLength(value) : 0;
        // With a length: read to it. Without: to the end of the connection.
        while (!hasLength || static_cast<int64_t>(text.size() - bodyStart) < length) {
            int want = kRecvBlock;
            if (hasLength && length - static_cast<int64_t>(text.size() - bodyStart) < kRecvBlock)
                want = static_cast<int>(length - static_cast<int64_t>(text.size() - bodyStart));
            int n = read(block.data(), want);
            if (n == -2) return StdString();
            if (n == 0 && !hasLength) break;
            if (n <= 0) {
                Log::Write(Log::kInfo, kHSocketSource, __LINE__, "recv error.the error code is %d",
                           n < 0 ? reader.GetLastError() : 0);
                break;
            }
            text.append(block.data(), static_cast<size_t>(n));
        }
        // The read that brought the head may have brought more than the stated body; the surplus
        // is cut off.
        if (hasLength && static_cast<int64_t>(text.size() - bodyStart) > length)
            text.resize(bodyStart + static_cast<size_t>(length));
    }
    return StdString(Utf8ToWString(text));
}

// Finds the first header of that name, without regard to case; value is left alone when there is
// none. Lines split at their first colon, so "Host: a:80" gives "a:80", and a line that starts
// with a colon is passed over.
bool HSocket::GetHeaderValue(const std::string& head, const std::string& name, std::string& value) {
    // Header lines follow the first line; each ends in LF (CR LF on the wire).
    size_t pos = head.find('\n');
    while (pos != std::string::npos && pos + 1 < head.size()) {
        size_t start = pos + 1;
        size_t end = head.find('\n', start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            std::string key = line.substr(0, colon);
            StrTrim(key);
            if (StrEqualsIgnoreCase(key, name)) {
                value = line.substr(colon + 1);
                StrTrim(value);
                return true;
            }
        }
        // A last line without LF has been looked at by now; its end is npos, which stops the loop.
        pos = end;
    }
    return false;
}

// Reads leading digits only: "12abc" gives 12, while "-5" and an empty text give 0, so the result
// is never negative.
int64_t HSocket::ParseLength(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    int64_t v = 0;
    const int64_t cap = INT64_C(1) << 53;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Testing after each digit rules out overflow: v is at most 2^53 before the next step, and
        // ten times that plus 9 still fits in 64 bits.
        if (v > cap) return cap;
    }
    return v;
}

StdString SendRequestToHS(const std::string& host, int port, const std::string& path) {
    return SendRequestToHS(host, port, path, nullptr);
}

namespace {

// One request on a connection of its own. Each failure before the reply is logged and gives an
// empty string. The path and host are checked before the socket is made, so those early returns
// have nothing to close; after that every branch reaches the close at the end.
StdString SendRequest(const std::string& host, int port, const std::string& path, const std::atomic<bool>* abort,
                      int waitMs) {
    // The path goes on the request line as it is; a line break in it would
    // make a different request.
    if (path.find_first_of("\r\n") != std::string::npos) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "SendRequestToHS: line break in path refused");
        return StdString();
    }
    in_addr addr{};
    if (!ResolveHost(host, addr)) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "SendRequestToHS: host not found:[%s]", host.c_str());
        return StdString();
    }
    SocketHandle s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "SendRequestToHS: socket error, err:[%d]", errno);
        return StdString();
    }
    // With 0 no bound is set and the calls may block without limit. 2500 ms becomes 2 s and 500000
    // microseconds. The bound holds for each call, not for the exchange as a whole, and does not
    // cover the name look-up.
    if (waitMs > 0) {
        // Linux bounds connect by the send time-out; every recv by the
        // receive time-out.
        timeval bound{waitMs / 1000, (waitMs % 1000) * 1000};
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    StdString reply;
    const std::string request = RequestHeadToHS(path);
    if (!HSocket::Connect(s, host, port)) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "SendRequestToHS: connect error:[%d]", errno);
    } else if (!SendAll(s, request.data(), request.size())) {
        Log::Write(Log::kWarning, kHSocketSource, __LINE__, "SendRequestToHS: send error:[%d]", errno);
    } else {
        reply = HSocket::Recv(s, abort);
    }
    close(s);
    return reply;
}

}  // namespace

StdString SendRequestToHS(const std::string& host, int port, const std::string& path, const std::atomic<bool>* abort) {
    return SendRequest(host, port, path, abort, 0);
}

StdString SendRequestToHSWithin(const std::string& host, int port, const std::string& path, int waitMs) {
    return SendRequest(host, port, path, nullptr, waitMs);
}

std::string RequestHeadToHS(const std::string& path) {
    // The path is inserted unchanged and must bring its own leading slash. In HTTP/1.0 the server
    // closes the connection after the reply unless asked otherwise, which lets Recv read a reply
    // without a length to its end.
    return "GET " + path + " HTTP/1.0\r\n\r\n";
}

StdString GetLocalUserName() {
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    // The name is that of the effective user. A user without an entry gives 0 with found null, so
    // both are tested; an entry larger than buf fails and gives an empty name. The strings found
    // points to lie in buf, hence the conversion before returning.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found || !found->pw_name) return StdString();
    return SysToWide(found->pw_name);
}
