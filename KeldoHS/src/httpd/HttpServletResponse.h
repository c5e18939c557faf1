// The reply a servlet writes: UTF-16 page text or raw bytes, content type,
// extra headers, cookies, a bare status or a redirect; and the reply head
// built from them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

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
    StdString BuildStatusHeader() const;    // "HTTP/1.1 <status>\r\n\r\n"
    StdString BuildRedirectHeader() const;  // 302 with Location
    // False for the bare status and redirect heads: they carry no length, so
    // the server closes the connection after sending the reply.
    bool HasContentLength() const;
    void Reset();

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
