#include "httpd/HttpServletResponse.h"

#include <sys/socket.h>

#include <cerrno>

#include "httpd/Config.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {
// A line break inside a head value would end the line and start a header or
// body of the sender's choosing: head values never carry one.
// In one pass over the text up to a NUL unit, as a copy of it reads it.
StdString HeadValue(const StdString& text) {
    std::u16string out;
    out.reserve(text.Str().size());
    for (char16_t c : text.Str()) {
        if (c == u'\0') break;
        if (c != u'\r' && c != u'\n') out.push_back(c);
    }
    return StdString(std::move(out));
}

// The head value with "%" and ";" escaped, as EscapePercentSemicolon gives
// it, after the head.
void AppendHeadField(StdString& head, const StdString& text) {
    std::u16string& out = head.Str();
    for (char16_t c : text.Str()) {
        if (c == u'\0') break;
        if (c == u'\r' || c == u'\n') continue;
        if (c == u'%')
            out += u"%25";
        else if (c == u';')
            out += u"%3B";
        else
            out.push_back(c);
    }
}

thread_local HttpServletResponse::ConnectionEnd t_connectionEnd = HttpServletResponse::ConnectionEnd::kUnset;
}  // namespace

void HttpServletResponse::SetConnectionEnd(ConnectionEnd end) {
    t_connectionEnd = end;
}

HttpServletResponse::ConnectionEnd HttpServletResponse::GetConnectionEnd() {
    return t_connectionEnd;
}

StdString HttpServletResponse::GetConnectionLines() {
    // No comma in them: the system's own client splits whole answers at commas.
    switch (t_connectionEnd) {
        case ConnectionEnd::kKeepAlive: {
            static const StdString lines = StdString(u"Keep-Alive: timeout=") +
                                           StdString(Utf8ToWString(std::to_string(HSocket::kKeepAliveSeconds))) +
                                           StdString(u"\r\n");
            return lines;
        }
        case ConnectionEnd::kKeepAliveHttp10: {
            static const StdString lines = StdString(u"Connection: keep-alive\r\nKeep-Alive: timeout=") +
                                           StdString(Utf8ToWString(std::to_string(HSocket::kKeepAliveSeconds))) +
                                           StdString(u"\r\n");
            return lines;
        }
        case ConnectionEnd::kClose: return StdString(u"Connection: close\r\n");
        case ConnectionEnd::kUnset: break;
    }
    return StdString();
}

HttpServletResponse::HttpServletResponse() {
    Reset();
}

void HttpServletResponse::Reset() {
    m_nStatus = -1;
    m_bRawOutput = false;
    m_strRedirectLocation.Clear();
    m_strContentType = u"text/html;charset=utf-8";
}

void HttpServletResponse::SetNoSniffType(const StdString& type) {
    m_strContentType = type;
    AddHeader(u"X-Content-Type-Options", u"nosniff");
}

void HttpServletResponse::AddHeader(const StdString& name, const StdString& value) {
    m_mapHeaders.emplace(name, value);
}

void HttpServletResponse::SendRedirect(const StdString& location) {
    m_strRedirectLocation = location;
    m_vtRedirectNames.clear();
    m_vtRedirectValues.clear();
}

namespace {

// A body that must grow for a piece gets room for half as much again: the
// small pieces after a table of half a megabyte then fit, not copy it anew.
void MakeRoom(std::u16string& body, size_t more) {
    const size_t needed = body.size() + more;
    if (needed > body.capacity()) body.reserve(needed + needed / 2);
}

}  // namespace

HttpServletResponse& HttpServletResponse::Write(const StdString& text) {
    MakeRoom(m_strTextBody.Str(), text.Str().size());
    m_strTextBody.Str() += text.Str();
    return *this;
}

HttpServletResponse& HttpServletResponse::Write(StdString&& text) {
    std::u16string& body = m_strTextBody.Str();
    std::u16string& piece = text.Str();
    if (body.empty()) {
        body.swap(piece);
    } else if (piece.size() > body.size() && piece.capacity() >= body.size() + piece.size()) {
        // A large piece with room for the small body before it (a table
        // written into a buffer reserved for it): the body moves into the
        // piece's buffer, not the piece into a new one.
        piece.insert(0, body);
        body.swap(piece);
    } else {
        Write(static_cast<const StdString&>(text));
    }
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

HttpServletResponse& HttpServletResponse::WriteSharedBytes(std::shared_ptr<const std::string> bytes) {
    if (!bytes) return *this;
    if (m_sharedBody || !m_strByteBody.empty())
        m_strByteBody.append(*bytes);
    else
        m_sharedBody = std::move(bytes);
    return *this;
}

const std::string& HttpServletResponse::GetByteBody() const {
    if (!m_sharedBody) return m_strByteBody;
    m_joinedBody = *m_sharedBody + m_strByteBody;
    return m_joinedBody;
}

size_t HttpServletResponse::GetByteBodySize() const {
    return (m_sharedBody ? m_sharedBody->size() : 0) + m_strByteBody.size();
}

bool HttpServletResponse::SendHeadAndBody(SocketHandle s) const {
    const std::string head = WideToUtf8(BuildHeader());
    const std::string* parts[] = {&head, m_sharedBody.get(), &m_strByteBody};
    return HSocket::SendParts(s, parts, 3);
}

void HttpServletResponse::EncodeBody() {
    // In one piece: pieces could cut a surrogate pair in two.
    if (m_strByteBody.empty() && !m_sharedBody) m_strByteBody = WStringToUtf8(m_strTextBody.Str());
}

bool HttpServletResponse::HasContentLength() const {
    return m_nStatus == -1 && m_strRedirectLocation.IsEmpty();
}

StdString HttpServletResponse::BuildStatusHeader() const {
    if (m_mapHeaders.empty()) return BuildBareHead(m_nStatus);
    // The headers the servlet added (a task's "ErrString") go with the status.
    StdString head;
    head.Format(u"HTTP/1.1 %d\r\n", m_nStatus);
    for (const auto& h : m_mapHeaders) {
        AppendHeadField(head, h.first);
        head.Append(u": ");
        AppendHeadField(head, h.second);
        head.Append(u"\r\n");
    }
    head.Append(u"\r\n");
    return head;
}

StdString HttpServletResponse::BuildBareHead(int status) {
    StdString head;
    head.Format(u"HTTP/1.1 %d\r\n\r\n", status);
    return head;
}

std::string HttpServletResponse::BuildClosingReply(int status, const char* reason, const std::string& extraLines) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extraLines +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

StdString HttpServletResponse::BuildContentHead(int64_t length, const StdString& contentType,
                                                const StdString& attachmentName, const StdString& extraLines) {
    StdString head(u"HTTP/1.1 200 OK\r\n");
    if (!attachmentName.IsEmpty())
        head.Append(u"Content-Disposition: attachment; filename=\"")
            .Append(HeadValue(attachmentName))
            .Append(u"\"\r\n");
    StdString size;
    size.Format(u"%I64d", length);
    head.Append(u"Content-Length: ").Append(size).Append(u"\r\nContent-Type: ").Append(HeadValue(contentType));
    head.Append(u";charset=utf-8\r\n").Append(extraLines).Append(GetConnectionLines()).Append(u"\r\n");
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
    const std::string head = WideToUtf8(BuildContentHead(static_cast<int64_t>(data.size()), GetMimeTypeOf(ext)));
    // The head and the body leave together, in one gathered send.
    const std::string* parts[] = {&head, &data};
    return HSocket::SendParts(s, parts, 2);
}

bool HttpServletResponse::SendFile(SocketHandle s, const std::string& path, const StdString& ext,
                                   const StdString& attachmentName, const StdString& extraLines) {
    int64_t size = HFile::GetFileSize(path);
    if (size < 0) return SendBare(s, 404);
    const std::string head = WideToUtf8(BuildContentHead(size, GetMimeTypeOf(ext), attachmentName, extraLines));
    // A small file is read whole and leaves with its head in one send: for
    // a page's little files the system calls of the copy by the kernel
    // cost more than the bytes.
    constexpr int64_t kSmallFile = 16 * 1024;
    if (size <= kSmallFile) {
        std::string body(static_cast<size_t>(size), '\0');
        // A file cut short meanwhile leaves the reply shorter than its length.
        body.resize(HFile::ReadToBuffer(path, body.data(), body.size()));
        const std::string* parts[] = {&head, &body};
        return HSocket::SendParts(s, parts, 2);
    }
    // The head waits for the file's first bytes (more follows), so both
    // leave in full segments; a file cut short leaves the reply shorter
    // than its length.
    size_t done = 0;
    while (done < head.size()) {
        ssize_t n = send(s, head.data() + done, head.size() - done, MSG_MORE | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return HSocket::SendFile(path, s);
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
    for (const auto& h : m_mapHeaders) {
        AppendHeadField(head, h.first);
        head.Append(u": ");
        AppendHeadField(head, h.second);
        head.Append(u"\r\n");
    }
    for (const auto& c : m_mapCookies) {
        head.Append(u"Set-Cookie: ");
        AppendHeadField(head, c.first);
        head.Append(u"=");
        AppendHeadField(head, c.second);
        head.Append(u"\r\n");
    }
    StdString length;
    length.Format(u"Content-Length: %I64d\r\n",
                  m_nStreamedLength >= 0 ? m_nStreamedLength : static_cast<int64_t>(GetByteBodySize()));
    head.Append(length).Append(GetConnectionLines()).Append(u"\r\n");
    return head;
}
