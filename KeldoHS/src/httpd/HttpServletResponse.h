// The reply a servlet writes: UTF-16 page text or raw bytes, content type,
// extra headers, cookies, a bare status or a redirect; and the reply head
// built from them. Every reply head of the server is built here: the
// servlet pages', and the bare status lines, bytes and files that the
// server and the file servlets send themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "utils/HSocket.h"
#include "utils/core/StdString.h"

class HttpServletResponse {
public:
    HttpServletResponse();

    void SetContentType(const StdString& type) { m_strContentType = type; }
    StdString GetContentType() const { return m_strContentType; }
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
    HttpServletResponse& Write(const char16_t* text);
    const StdString& GetTextBody() const { return m_strTextBody; }
    // Bytes sent as they are; once there are any, the page text is not sent.
    HttpServletResponse& WriteBytes(const char* data, size_t length);
    HttpServletResponse& WriteBytes(const std::string& data);
    const std::string& GetByteBody() const { return m_strByteBody; }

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
    // 200 with the length and "<type>;charset=utf-8"; an attachment name
    // (cleaned like every head value) makes the browser offer a download.
    static StdString BuildContentHead(int64_t length, const StdString& contentType,
                                      const StdString& attachmentName = StdString());
    // The type mimetype.ini gives the extension, else application/octet-stream.
    static StdString GetMimeTypeOf(const StdString& ext);

    // The server's own replies. Each returns whether the reply carried its
    // length, i.e. whether the connection may serve another request.
    static bool SendBare(SocketHandle s, int status);
    // The bytes typed by the extension.
    static bool SendBytes(SocketHandle s, const StdString& ext, const std::string& data);
    // The file typed by the extension; a bare 404 when it cannot be read.
    static bool SendFile(SocketHandle s, const std::string& path, const StdString& ext,
                         const StdString& attachmentName = StdString());

private:
    StdString m_strTextBody;
    std::string m_strByteBody;
    bool m_bRawOutput = false;
    std::map<StdString, StdString> m_mapCookies;
    std::map<StdString, StdString> m_mapHeaders;
    int m_nStatus = -1;
    StdString m_strRedirectLocation;
    std::vector<StdString> m_vtRedirectNames;
    std::vector<StdString> m_vtRedirectValues;
    StdString m_strContentType;
};
