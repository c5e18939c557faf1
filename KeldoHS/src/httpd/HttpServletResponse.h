// The reply a servlet writes: UTF-16 page text or raw bytes, content type,
// extra headers, cookies, a bare status or a redirect; and the reply head
// built from them. Every reply head of the server is built here: the
// servlet pages', and the bare status lines, bytes and files that the
// server and the file servlets send themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utils/HSocket.h"
#include "utils/core/StdString.h"

class HttpServletResponse {
public:
    HttpServletResponse();

    void SetContentType(const StdString& type) { m_strContentType = type; }
    StdString GetContentType() const { return m_strContentType; }
    // The type of an action reply that carries package, user or request text
    // for a page's script to read: plain UTF-8 text unless given, and the
    // browser told never to sniff it into markup.
    void SetNoSniffType(const StdString& type = StdString(u"text/plain;charset=utf-8"));
    // A second value for the same name is ignored.
    void AddHeader(const StdString& name, const StdString& value);
    // Any status other than -1 makes the reply a bare status line.
    void SetStatus(int code) { m_nStatus = code; }
    int GetStatus() const { return m_nStatus; }
    // Stores the location and empties both redirect parameter lists.
    void SendRedirect(const StdString& location);
    StdString GetRedirectLocation() const { return m_strRedirectLocation; }
    // The servlet wrote its whole reply to the socket; the server sends nothing.
    void SetRawOutput(bool raw = true) { m_bRawOutput = raw; }
    bool IsRawOutput() const { return m_bRawOutput; }

    // The page text, sent as UTF-8 unless bytes were written.
    HttpServletResponse& Write(const StdString& text);
    // A whole page taken over without a copy when nothing was written yet.
    HttpServletResponse& Write(StdString&& text);
    HttpServletResponse& Write(const char16_t* text);
    const StdString& GetTextBody() const { return m_strTextBody; }
    // Room for a page of about this many UTF-16 units, so that a long page
    // written piece by piece grows its text once.
    void ReserveText(size_t units) { m_strTextBody.Str().reserve(units); }
    // Bytes sent as they are; once there are any, the page text is not sent.
    HttpServletResponse& WriteBytes(const char* data, size_t length);
    HttpServletResponse& WriteBytes(const std::string& data);
    // Bytes that others keep (a cached package entry) as the start of the
    // byte body, sent from where they lie; only while no bytes were written.
    HttpServletResponse& WriteSharedBytes(std::shared_ptr<const std::string> bytes);
    // The whole byte body (the shared start and the bytes written after it).
    const std::string& GetByteBody() const;
    size_t GetByteBodySize() const;
    // A body the servlet sends itself after the head (a page streamed in
    // pieces): the head's length is this instead of the byte body's.
    void SetStreamedLength(int64_t length) { m_nStreamedLength = length; }
    // The reply head and its body, in one gathered send; false once the peer is gone.
    bool SendHeadAndBody(SocketHandle s) const;

    // Filled by servlets directly.
    std::map<StdString, StdString>& GetCookies() { return m_mapCookies; }
    std::vector<StdString>& GetRedirectParamNames() { return m_vtRedirectNames; }
    std::vector<StdString>& GetRedirectParamValues() { return m_vtRedirectValues; }

    // The text body as UTF-8 into the byte body, when that is still empty.
    void EncodeBody();
    StdString BuildHeader() const;
    // "HTTP/1.1 <status>\r\n", the added headers, "\r\n".
    StdString BuildStatusHeader() const;
    StdString BuildRedirectHeader() const;  // 302 with Location
    // False for the bare status and redirect heads: they carry no length, so
    // the server closes the connection after sending the reply.
    bool HasContentLength() const;
    void Reset();

    // "HTTP/1.1 <status>\r\n\r\n": no length, the connection ends with it.
    static StdString BuildBareHead(int status);
    // A whole answer without a body on a connection the server ends before
    // serving a request (a head that took too long, a connection beyond the
    // bound): the status with its reason, the extra lines (each ending in
    // CR LF), a zero length and "Connection: close".
    static std::string BuildClosingReply(int status, const char* reason, const std::string& extraLines = std::string());
    // 200 with the length and "<type>;charset=utf-8"; an attachment name
    // (cleaned like every head value) makes the browser offer a download.
    // The extra lines (each ending in CR LF) go after the type.
    static StdString BuildContentHead(int64_t length, const StdString& contentType,
                                      const StdString& attachmentName = StdString(),
                                      const StdString& extraLines = StdString());
    // The type mimetype.ini gives the extension, else application/octet-stream.
    static StdString GetMimeTypeOf(const StdString& ext);

    // How the connection of the answer being written goes on, set by the
    // server on the connection's thread before each request is served.
    // Heads with a length end with the matching lines: "Keep-Alive:
    // timeout=N" (with "Connection: keep-alive" for an HTTP/1.0 client that
    // asked for it) while the connection stays, "Connection: close" on its
    // last answer; nothing while unset (heads built outside a connection).
    enum class ConnectionEnd { kUnset, kKeepAlive, kKeepAliveHttp10, kClose };
    static void SetConnectionEnd(ConnectionEnd end);
    static ConnectionEnd GetConnectionEnd();
    static StdString GetConnectionLines();

    // The server's own replies. Each returns whether the reply carried its
    // length, i.e. whether the connection may serve another request.
    static bool SendBare(SocketHandle s, int status);
    // The bytes typed by the extension.
    static bool SendBytes(SocketHandle s, const StdString& ext, const std::string& data);
    // The file typed by the extension, with the extra head lines; a bare
    // 404 when it cannot be read.
    static bool SendFile(SocketHandle s, const std::string& path, const StdString& ext,
                         const StdString& attachmentName = StdString(), const StdString& extraLines = StdString());

private:
    StdString m_strTextBody;
    std::string m_strByteBody;
    std::shared_ptr<const std::string> m_sharedBody;
    mutable std::string m_joinedBody;
    int64_t m_nStreamedLength = -1;
    bool m_bRawOutput = false;
    std::map<StdString, StdString> m_mapCookies;
    std::map<StdString, StdString> m_mapHeaders;
    int m_nStatus = -1;
    StdString m_strRedirectLocation;
    std::vector<StdString> m_vtRedirectNames;
    std::vector<StdString> m_vtRedirectValues;
    StdString m_strContentType;
};
