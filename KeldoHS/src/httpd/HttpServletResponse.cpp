#include "httpd/HttpServletResponse.h"

#include "httpd/Config.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {
// A line break inside a head value would end the line and start a header or
// body of the sender's choosing: head values never carry one.
StdString HeadValue(const StdString& text) {
    StdString r(text);
    r.ReplaceAll(u"\r", u"");
    r.ReplaceAll(u"\n", u"");
    return r;
}

StdString HeadField(const StdString& text) {
    return EscapePercentSemicolon(HeadValue(text));
}
}  // namespace

HttpServletResponse::HttpServletResponse() {
    Reset();
}

void HttpServletResponse::Reset() {
    m_nStatus = -1;
    m_bRawOutput = false;
    m_strRedirectLocation.Clear();
    m_strContentType = u"text/html;charset=utf-8";
}

void HttpServletResponse::AddHeader(const StdString& name, const StdString& value) {
    m_mapHeaders.emplace(name, value);
}

void HttpServletResponse::SendRedirect(const StdString& location) {
    m_strRedirectLocation = location;
    m_vtRedirectNames.clear();
    m_vtRedirectValues.clear();
}

HttpServletResponse& HttpServletResponse::Write(const StdString& text) {
    m_strTextBody.Str() += text.Str();
    return *this;
}

HttpServletResponse& HttpServletResponse::Write(const char16_t* text) {
    if (text) m_strTextBody.Str() += text;
    return *this;
}

HttpServletResponse& HttpServletResponse::WriteBytes(const char* data, size_t length) {
    if (data) m_strByteBody.append(data, length);
    return *this;
}

HttpServletResponse& HttpServletResponse::WriteBytes(const std::string& data) {
    m_strByteBody += data;
    return *this;
}

void HttpServletResponse::EncodeBody() {
    // In one piece: pieces could cut a surrogate pair in two.
    if (m_strByteBody.empty()) m_strByteBody = WStringToUtf8(m_strTextBody.Str());
}

bool HttpServletResponse::HasContentLength() const {
    return m_nStatus == -1 && m_strRedirectLocation.IsEmpty();
}

StdString HttpServletResponse::BuildStatusHeader() const {
    if (m_mapHeaders.empty()) return BuildBareHead(m_nStatus);
    // The headers the servlet added (a task's "ErrString") go with the status.
    StdString head;
    head.Format(u"HTTP/1.1 %d\r\n", m_nStatus);
    for (const auto& h : m_mapHeaders)
        head.Append(HeadField(h.first)).Append(u": ").Append(HeadField(h.second)).Append(u"\r\n");
    head.Append(u"\r\n");
    return head;
}

StdString HttpServletResponse::BuildBareHead(int status) {
    StdString head;
    head.Format(u"HTTP/1.1 %d\r\n\r\n", status);
    return head;
}

StdString HttpServletResponse::BuildContentHead(int64_t length, const StdString& contentType,
                                                const StdString& attachmentName) {
    StdString head(u"HTTP/1.1 200 OK\r\n");
    if (!attachmentName.IsEmpty())
        head.Append(u"Content-Disposition: attachment; filename=\"")
            .Append(HeadValue(attachmentName))
            .Append(u"\"\r\n");
    StdString size;
    size.Format(u"%I64d", length);
    head.Append(u"Content-Length: ").Append(size).Append(u"\r\nContent-Type: ").Append(HeadValue(contentType));
    head.Append(u";charset=utf-8\r\n\r\n");
    return head;
}

StdString HttpServletResponse::GetMimeTypeOf(const StdString& ext) {
    StdString mime = Config::GetInstance()->GetMimeType(ext);
    return mime.IsEmpty() ? StdString(u"application/octet-stream") : mime;
}

bool HttpServletResponse::SendBare(SocketHandle s, int status) {
    HSocket::SendText(BuildBareHead(status), s);
    return false;
}

bool HttpServletResponse::SendBytes(SocketHandle s, const StdString& ext, const std::string& data) {
    StdString head = BuildContentHead(static_cast<int64_t>(data.size()), GetMimeTypeOf(ext));
    // The head and the body leave in full segments.
    HSocket::SetCork(s, true);
    bool sent = HSocket::SendText(head, s) && HSocket::SendBytes(s, data);
    HSocket::SetCork(s, false);
    return sent;
}

bool HttpServletResponse::SendFile(SocketHandle s, const std::string& path, const StdString& ext,
                                   const StdString& attachmentName) {
    int64_t size = HFile::GetFileSize(path);
    if (size < 0) return SendBare(s, 404);
    StdString head = BuildContentHead(size, GetMimeTypeOf(ext), attachmentName);
    HSocket::SetCork(s, true);
    // A file cut short leaves the reply shorter than its length.
    bool sent = HSocket::SendText(head, s) && HSocket::SendFile(path, s);
    HSocket::SetCork(s, false);
    return sent;
}

StdString HttpServletResponse::BuildRedirectHeader() const {
    StdString head(u"HTTP/1.1 302\r\nLocation: ");
    head.Append(HeadValue(m_strRedirectLocation));
    if (!m_vtRedirectNames.empty()) {
        StdString query;
        for (size_t i = 0; i < m_vtRedirectNames.size(); ++i) {
            if (i > 0) query.Append(u"&");
            query.Append(UrlEncode(m_vtRedirectNames[i])).Append(u"=");
            if (i < m_vtRedirectValues.size()) query.Append(UrlEncode(m_vtRedirectValues[i]));
        }
        head.Append(u"?").Append(query);
    }
    head.Append(u"\r\n\r\n");
    return head;
}

StdString HttpServletResponse::BuildHeader() const {
    if (m_nStatus != -1) return BuildStatusHeader();
    if (!m_strRedirectLocation.IsEmpty()) return BuildRedirectHeader();
    // Built by appending: a formatted line would be cut at the formatter's bound.
    StdString head(u"HTTP/1.1 200 OK\r\nContent-Type: ");
    head.Append(HeadValue(m_strContentType)).Append(u"\r\n");
    for (const auto& h : m_mapHeaders)
        head.Append(HeadField(h.first)).Append(u": ").Append(HeadField(h.second)).Append(u"\r\n");
    for (const auto& c : m_mapCookies)
        head.Append(u"Set-Cookie: ")
            .Append(HeadField(c.first))
            .Append(u"=")
            .Append(HeadField(c.second))
            .Append(u"\r\n");
    StdString length;
    length.Format(u"Content-Length: %d\r\n\r\n", static_cast<int>(m_strByteBody.size()));
    head.Append(length);
    return head;
}
