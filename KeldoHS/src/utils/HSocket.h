// The socket functions the local HTTP server stands on, and the one client
// call with which every program sends a GET request to the server. Free
// functions over plain socket handles; they keep no state and may be called
// from many threads at once. Failures are logged and reported as false or as
// an empty text; nothing throws, and writing to a closed peer never raises
// SIGPIPE.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <string>

#include "utils/core/StdString.h"

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

class HSocketReader;

class HSocket {
public:
    static constexpr int kRecvBlock = 8191;  // receive buffer of 8192 with room for a NUL
    static constexpr int kSendPiece = 1023;
    static constexpr int kWaitLongMs = 30000;  // each piece of a body or an upload
    // An idle kept-alive connection waits this long for its next request
    // (announced to the client with "Keep-Alive: timeout=5"): a client that
    // sends its next request a little later must not find it closed.
    static constexpr int kKeepAliveSeconds = 5;
    static constexpr int kWaitShortMs = kKeepAliveSeconds * 1000;
    // Bounds of a request head: beyond them it is answered with the status
    // (431 for the header lines, 414 for the request line) unread. The
    // request line has a bound of its own: the pages send queries with long
    // search texts and lists in their addresses.
    static constexpr int kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxHeaderLines = 100;
    static constexpr int kMaxRequestLineBytes = 1024 * 1024;
    // A whole request head must arrive within this time (the server's
    // setting, this by default): a client that sends it byte by byte cannot
    // keep a connection and its thread for longer.
    static constexpr int kHeadTimeoutMs = 10000;

    // Kept for the callers' start and end sequence; there is nothing to set up.
    static void StartupWSA();
    static void CleanupWSA();

    // TCP socket with a 1 MiB send buffer; true when the socket is valid.
    static bool CreateSocket(SocketHandle& s);
    // Binds 127.0.0.1:port (never every interface), with SO_REUSEADDR so a
    // restart finds its port free. Port 0 takes a free port (see GetLocalPort).
    static bool Bind(SocketHandle s, int port);
    // Client side: connects to a dotted address (or host name) and port;
    // false with errno kept for the caller's log line.
    static bool Connect(SocketHandle s, const std::string& host, int port);
    static bool Listen(SocketHandle s);  // backlog 1000
    static bool Accept(SocketHandle listenSocket, SocketHandle& s);
    static void CloseSocket(SocketHandle s);
    // Dotted peer address; port as the address record holds it (network order).
    static bool GetPeerAddress(SocketHandle s, StdString& address, int& port);
    // The bound local port (host order), for a socket bound to port 0.
    static bool GetLocalPort(SocketHandle s, int& port);
    // A reply leaves as a head and pieces of body: without this each small
    // write would wait for the peer's delayed acknowledgement.
    static bool SetNoDelay(SocketHandle s);
    // While corked, writes are held back until they fill whole segments;
    // uncorking sends what is left.
    static bool SetCork(SocketHandle s, bool on);

    // Every send goes on until all bytes are written or the peer is gone.
    static bool SendString(SocketHandle s, const char* text);
    static bool SendText(const StdString& text, SocketHandle s);  // as UTF-8
    static bool SendBytes(SocketHandle s, const char* data, int length);
    static bool SendBytes(SocketHandle s, const std::string& data);
    // The texts one after the other in as few system calls as the socket
    // takes (null parts are skipped): a head and its body leave together.
    static bool SendParts(SocketHandle s, const std::string* const* parts, size_t count);
    // From the offset (its beginning) to its end.
    static bool SendStream(SocketHandle s, std::istream& stream, std::streamoff from = 0);
    static bool SendFile(const std::string& path, SocketHandle s);
    // A UTF-16 file (2-byte BOM first) sent as UTF-8; bomType 3 is big-endian.
    static bool SendUnicodeFile(const std::string& path, SocketHandle s, int bomType);

    // Server side: one request head (up to and including its blank line) and
    // the bytes that came after it (the body, or the next request of a
    // pipelining client). The head must be whole within headTimeoutMs in
    // all, however its pieces come: a connection's first head counted from
    // the call, a later one from its first byte, before which the connection
    // waits kWaitShortMs as an idle kept-alive one.
    // Empty head: nothing came in that time or the peer closed, the
    // connection ends without an answer. Non-zero: the status that refuses
    // the head, head empty: 408 for a head begun and not ended in time, 431,
    // 414, 400 for a NUL byte.
    static int RecvHead(SocketHandle s, StdString& head, std::string& body, bool firstRequest,
                        int headTimeoutMs = kHeadTimeoutMs);
    static int RecvHead(HSocketReader& reader, StdString& head, std::string& body, bool firstRequest,
                        int headTimeoutMs = kHeadTimeoutMs);
    // After a refusal sent on a connection whose request was left unread:
    // ends the sending side and reads the rest (at most a few seconds and
    // megabytes), so that the peer gets the answer instead of a reset.
    static void DrainAndClose(HSocketReader& reader);
    // Completes a form body to contentLength bytes (never reads past it).
    static StdString RecvStrBody(int receivedCount, SocketHandle s, int contentLength, const char* received);
    static StdString RecvStrBody(int receivedCount, HSocketReader& reader, int contentLength, const char* received);
    // Client side: one whole reply, to its Content-Length or to the end of
    // the connection when it has none.
    // With an abort flag, empty once the flag turns true (looked at every
    // kAbortLookMs while the server is silent).
    static StdString Recv(SocketHandle s, const std::atomic<bool>* abort = nullptr);
    static constexpr int kAbortLookMs = 100;

    // Head helpers shared by the server's request and the client: the value
    // of a header (name matched without regard to case, first one wins).
    static bool GetHeaderValue(const std::string& head, const std::string& name, std::string& value);
    // A length value: leading blanks skipped, decimal digits up to the first
    // other character; no digits give 0. Saturates instead of overflowing.
    static int64_t ParseLength(const std::string& text);
};

// GET path from host:port with "HTTP/1.0" and no further header lines; the
// whole reply (head and body) decoded from UTF-8, empty on any failure.
StdString SendRequestToHS(const std::string& host, int port, const std::string& path);
// The same, given up (empty) within 100 ms once *abort turns true, so that
// a worker that must stop does not wait for the server's answer.
StdString SendRequestToHS(const std::string& host, int port, const std::string& path, const std::atomic<bool>* abort);
// The same, each step (connect, send, every read) given up after waitMs
// (empty, or the part of the reply that came): for a window's thread, which
// must not hang on a server that stopped answering.
StdString SendRequestToHSWithin(const std::string& host, int port, const std::string& path, int waitMs);
// The exact request head SendRequestToHS sends for the path.
std::string RequestHeadToHS(const std::string& path);

// The user name of the process; empty on failure.
StdString GetLocalUserName();
