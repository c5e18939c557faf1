// One parsed HTTP request: request line, headers, query and form
// parameters, attributes that servlets pass to each other, the browser, and
// the step-by-step reading of one uploaded file from a multipart body.
// Further bytes of the connection are read through an HSocketReader, so a
// request can be fed from memory as well as from a socket.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "utils/HSocket.h"
#include "utils/core/StdString.h"

class HSocketReader;

class HttpServletRequest {
public:
    // Form bodies are held in memory: larger ones are refused unread.
    static constexpr int64_t kMaxFormBodyLength = 32 * 1024 * 1024;
    // Multipart uploads are streamed to a file: up to the 32-bit length field.
    static constexpr int64_t kMaxUploadLength = 0x7FFFFFFF;
    // A part head that grows past this without its blank line is refused.
    static constexpr int kMaxPartHeadLength = 64 * 1024;

    // head: as HSocket::RecvHead returned it; received/receivedCount: the body
    // bytes that came with it (borrowed, valid while the request lives).
    HttpServletRequest(const StdString& head, const char* received, int receivedCount, SocketHandle socket,
                       const StdString& peerAddress, int peerPort);
    // The same, reading further bytes through reader (borrowed, outlives the request).
    HttpServletRequest(const StdString& head, const char* received, int receivedCount, HSocketReader& reader,
                       const StdString& peerAddress, int peerPort);
    ~HttpServletRequest();
    HttpServletRequest(const HttpServletRequest&) = delete;
    HttpServletRequest& operator=(const HttpServletRequest&) = delete;

    StdString GetParameter(const StdString& name) const;
    void SetParameter(const StdString& name, const StdString& value);
    const std::map<StdString, StdString>& GetParameters() const { return m_mapParameters; }
    StdString GetAttribute(const StdString& name) const;
    void SetAttribute(const StdString& name, const StdString& value);

    StdString GetPath() const { return m_strPath; }
    // The shortcut aliases are applied this way (the path as requested stays
    // in the request URI).
    void SetPath(const StdString& path) { m_strPath = path; }
    StdString GetRequestURI() const { return m_strURI; }
    // The path of a request target, as routing reads it: up to its last "?".
    static StdString PathOfTarget(const StdString& target);
    StdString GetMethod() const { return m_strMethod; }
    StdString GetProtocol() const { return m_strProtocol; }
    SocketHandle GetSocket() const { return m_socket; }
    StdString GetPeerAddress() const { return m_strPeerAddress; }
    int GetPeerPort() const { return m_nPeerPort; }
    int GetContentLength() const { return m_nContentLength; }
    bool IsMultipart() const { return m_bMultipart; }

    // Header value by name, matched without regard to case; empty when absent.
    StdString GetHeader(const StdString& name) const;
    StdString GetReferer() const { return GetHeader(u"Referer"); }
    StdString GetUserAgent() const { return GetHeader(u"User-Agent"); }
    StdString GetHost() const { return GetHeader(u"Host"); }
    const std::map<StdString, StdString>& GetHeaders() const { return m_mapHeaders; }
    // The header came more than once (the first value is the one kept).
    bool IsHeaderRepeated(const StdString& name) const;

    // Every parameter as name=value, URL-encoded, joined by "&".
    StdString GetQueryString() const;
    // 0 Internet Explorer, 1 Firefox, 2 Chrome, 3 Safari, 4 other.
    int GetBrowserType() const;
    StdString GetBrowserName() const;

    // Non-zero when the request must be refused before any servlet runs:
    // 413 for a Content-Length above the limits (the body is left unread, so
    // the connection has to be closed after the reply), 400 for a path with
    // a NUL in it, written or encoded, or for a head with two Host lines.
    int GetErrorStatus() const { return m_nErrorStatus; }

    // Whether the whole body has been taken from the connection, so that its
    // next bytes are the next request (a multipart body no servlet read is not).
    bool IsBodyTaken() const;

    // Upload: GetUploadFileName first, then exactly one of SaveFileStream and
    // RejectFileStream; afterwards the whole body has been taken from the
    // connection and it is ready for the next request.
    // The file name reduced to its last path component, as narrow system
    // text (UTF-8); empty when absent, unreadable or only "." or "..".
    std::string GetUploadFileName();
    // True when the whole file was received and written.
    bool SaveFileStream(const std::string& path);
    // After GetUploadFileName: the size of the file the body carries, as its
    // Content-Length tells (the file runs to the closing boundary).
    int64_t GetUploadFileSize() const;
    void RejectFileStream();

private:
    void Construct(const StdString& head);
    void Parse();
    void ParseParameters(const StdString& text);
    void AddHeader(const StdString& name, const StdString& value);
    static bool HasNul(const StdString& path);
    // Reads and drops the rest of the body (less when the connection fails).
    void DiscardBody(const char* errorText);
    // Waits for the connection and takes at most maxBytes of the body still
    // unread: their number, or 0 when it stays silent (timeoutText logged
    // when given) or fails (errorText logged with the error number).
    int ReadBodyPiece(char* buffer, int maxBytes, const char* timeoutText, const char* errorText);

    StdString m_strRaw;
    SocketHandle m_socket;
    StdString m_strPeerAddress;
    int m_nPeerPort;
    const char* m_pReceived;
    int m_nReceived;
    int m_nContentLength = 0;
    std::string m_upload;
    std::string m_strBoundaryLine;
    int m_nConsumed = 0;
    StdString m_strMethod;
    StdString m_strURI;
    StdString m_strProtocol;
    std::map<StdString, StdString> m_mapHeaders;
    std::vector<StdString> m_repeatedHeaders;
    std::set<std::u16string> m_headerNames;
    StdString m_strPath;
    std::map<StdString, StdString> m_mapParameters;
    std::map<StdString, StdString> m_mapAttributes;

    bool m_bMultipart = false;
    int m_nErrorStatus = 0;
    std::unique_ptr<HSocketReader> m_ownReader;
    HSocketReader* m_pReader;
};
