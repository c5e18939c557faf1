/*
 * Turns a received head, and the body bytes that came with it, into a request that servlets can
 * query. Both constructors run Construct, which settles the body length, hands surplus bytes back
 * to the reader, takes in a form body and then lets Parse fill the headers and parameters. A
 * multipart body is not read there: GetUploadFileName reads up to the end of the first part head,
 * and SaveFileStream or RejectFileStream takes the rest. These steps share m_nConsumed, the count
 * of body bytes already taken from the connection, so their order matters.
 */
#include "httpd/HttpServletRequest.h"

#include <cstdio>
#include <vector>

#include "utils/HFile.h"
#include "utils/HSocketReader.h"
#include "utils/core/Log.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kHttpServletRequestSource = "src/httpd/HttpServletRequest";

// Browsers on Windows send the whole path with "\": the last component of
// either form. An uploaded name is only ever a file name: "." and ".." are none.
StdString UploadBaseName(const std::string& pathUtf8) {
    StdString name = HFile::GetFileNameFromUtf8(HFile::ToSlashPath(pathUtf8));
    if (name == u"." || name == u"..") name.Clear();
    return name;
}
}  // namespace

// This form owns its reader. m_ownReader is declared before m_pReader in the class and so is built
// first; swapping the two declarations would make m_pReader read an unset pointer. A null buffer
// or a negative count is taken as no bytes received.
HttpServletRequest::HttpServletRequest(const StdString& head, const char* received, int receivedCount,
                                       SocketHandle socket, const StdString& peerAddress, int peerPort)
    : m_socket(socket),
      m_strPeerAddress(peerAddress),
      m_nPeerPort(peerPort),
      m_pReceived(received),
      m_nReceived(received && receivedCount > 0 ? receivedCount : 0),
      m_ownReader(new HSocketReader(socket)),
      m_pReader(m_ownReader.get()) {
    Construct(head);
}

// The reader is borrowed here: m_ownReader stays null, so the destructor leaves the caller's
// reader alone.
HttpServletRequest::HttpServletRequest(const StdString& head, const char* received, int receivedCount,
                                       HSocketReader& reader, const StdString& peerAddress, int peerPort)
    : m_socket(reader.GetSocket()),
      m_strPeerAddress(peerAddress),
      m_nPeerPort(peerPort),
      m_pReceived(received),
      m_nReceived(received && receivedCount > 0 ? receivedCount : 0),
      m_pReader(&reader) {
    Construct(head);
}

// Defined here because the header only forward-declares HSocketReader, and unique_ptr needs the
// full type to delete it.
HttpServletRequest::~HttpServletRequest() = default;

void HttpServletRequest::Construct(const StdString& head) {
    m_strRaw = head;
    m_nConsumed = m_nReceived;
    // Header names in any spelling; the value is a decimal number.
    const std::string narrowHead = WideToUtf8(head);
    std::string value;
    // Without a Content-Length the body counts as empty, and every byte received after the head
    // goes back to the reader.
    int64_t length = HSocket::GetHeaderValue(narrowHead, "Content-Length", value) ? HSocket::ParseLength(value) : 0;
    if (HSocket::GetHeaderValue(narrowHead, "Content-Type", value)) {
        StdString type(SysToWide(value));
        type.ToLower();
        m_bMultipart = type.Find(u"multipart/form-data") != -1;
    }
    // Too large to take: refused unread, never allocated.
    if (length > (m_bMultipart ? kMaxUploadLength : kMaxFormBodyLength)) {
        Log::Write(Log::kWarning, kHttpServletRequestSource, __LINE__, "request body of %lld bytes refused",
                   static_cast<long long>(length));
        m_nErrorStatus = 413;
        // With length zero the code below reads no body, and IsBodyTaken then answers true;
        // GetErrorStatus is what tells that the connection cannot be used again.
        length = 0;
    }
    // The cast cannot overflow: the larger of the two limits is 0x7FFFFFFF.
    m_nContentLength = static_cast<int>(length);
    // Bytes past the body are the connection's next request: back to the
    // reader, which serves them first (multipart bodies stay on the
    // connection, so the same holds for their part of the bytes).
    if (m_nReceived > m_nContentLength) {
        // With a length of 10 and 14 bytes received, the 4 bytes from offset 10 go back and
        // m_nReceived becomes 10.
        m_pReader->Unread(m_pReceived + m_nContentLength, static_cast<size_t>(m_nReceived - m_nContentLength));
        m_nReceived = m_nContentLength;
    }
    m_nConsumed = m_nReceived;
    // A multipart body stays on the connection for the upload steps.
    if (!m_bMultipart && m_nContentLength > 0) {
        // The form text goes behind the head, so that Parse can split the two at the blank line.
        m_strRaw.Append(HSocket::RecvStrBody(m_nReceived, *m_pReader, m_nContentLength, m_pReceived));
        m_nConsumed = m_nContentLength;
    }
    Parse();
}

// A text without a blank line, or a request line that is not three words, ends the parse early:
// method, path, headers and parameters stay empty and the error status is left as it was.
void HttpServletRequest::Parse() {
    StdString raw(m_strRaw);
    raw.ReplaceAll(u"\r\n", u"\n");
    // The first blank line ends the head; later ones belong to the body.
    int split = raw.Find(u"\n\n");
    if (split == -1) return;
    StdString head = raw.SubString(0, split);
    StdString body = raw.SubString(split + 2);

    std::vector<StdString> lines = SplitStringByChar(head, u'\n');
    if (lines.empty()) return;
    std::vector<StdString> words = SplitStringByChar(lines[0], u' ');
    if (words.size() != 3) return;
    m_strMethod = words[0];
    m_strURI = words[1];
    m_strProtocol = words[2];

    for (size_t i = 1; i < lines.size(); ++i) {
        // Only the first colon divides, so "Host: a:8080" keeps its port in the value. A line with
        // no colon or with an empty name is skipped.
        int colon = lines[i].Find(u':');
        if (colon <= 0) continue;
        StdString name = lines[i].SubString(0, colon);
        StdString value = lines[i].SubString(colon + 1);
        name.Trim();
        value.Trim();
        AddHeader(name, value);
    }
    // Two Host lines name two servers; which one the host check reads would decide.
    if (IsHeaderRepeated(StdString(u"Host"))) {
        Log::Write(Log::kWarning, kHttpServletRequestSource, __LINE__, "request with two Host lines refused");
        m_nErrorStatus = 400;
    }

    m_strPath = PathOfTarget(m_strURI);
    if (HasNul(m_strPath)) {
        Log::WriteW(Log::kWarning, kHttpServletRequestSource, __LINE__, u"request path with a NUL refused: [%s]", m_strPath.CStr());
        m_nErrorStatus = 400;
    }
    // Query first, then the body: a body value replaces a query value.
    const bool hasQuery = m_strPath.Length() < m_strURI.Length();
    // For "/a?x=1" the path has 2 characters, so the query starts at index 3, just past the "?".
    ParseParameters(hasQuery ? m_strURI.SubString(m_strPath.Length() + 1) : m_strURI);
    ParseParameters(body);
}

// Splitting at the last "?" makes "/a?b?c=1" the path "/a?b" with the query "c=1".
StdString HttpServletRequest::PathOfTarget(const StdString& target) {
    const int q = target.ReverseFind(u'?');
    return q == -1 ? target : target.SubString(0, q);
}

bool HttpServletRequest::HasNul(const StdString& path) {
    // Decoded as often as a servlet may decode it: a name that ends at a NUL
    // for the file system would still carry the type of its whole text.
    StdString text = path;
    // "%2500" passes the first round, becomes "%00" by decoding and is caught in the second. The
    // fixed number of rounds bounds the work for a text that keeps a "%" however often it is
    // decoded.
    for (int round = 0; round < 4; ++round) {
        if (text.Find(u'\0') >= 0 || text.Find(StdString(u"%00")) >= 0) return true;
        if (text.Find(u'%') < 0) return false;
        text = UrlDecode(text);
    }
    return false;
}

// The text is split before it is decoded, so an encoded "&" or "=" stays part of its name or
// value. Only the first "=" divides: "a=b=c" gives "b=c". A piece without a name or without "=" is
// dropped, and of "a=1&a=2" the later value stays.
void HttpServletRequest::ParseParameters(const StdString& text) {
    for (const StdString& piece : SplitStringByChar(text, u'&')) {
        int eq = piece.Find(u'=');
        if (eq <= 0) continue;
        m_mapParameters[UrlDecode(piece.SubString(0, eq))] = UrlDecode(piece.SubString(eq + 1));
    }
}

void HttpServletRequest::AddHeader(const StdString& name, const StdString& value) {
    // One look-up per line in a set of the names in lower case: the head's
    // lines cost n log n, not n squared.
    StdString lower = name;
    lower.ToLower();
    if (!m_headerNames.insert(lower.Str()).second) {
        m_repeatedHeaders.push_back(name);
        return;
    }
    // The key keeps the spelling the client sent, which is why GetHeader compares names one by one
    // instead of using the map's own look-up.
    m_mapHeaders[name] = value;
}

bool HttpServletRequest::IsBodyTaken() const {
    return m_nConsumed >= m_nContentLength;
}

bool HttpServletRequest::IsHeaderRepeated(const StdString& name) const {
    for (const StdString& repeated : m_repeatedHeaders)
        if (repeated.EqualsIgnoreCase(name)) return true;
    return false;
}

StdString HttpServletRequest::GetHeader(const StdString& name) const {
    for (const auto& h : m_mapHeaders)
        if (h.first.EqualsIgnoreCase(name)) return h.second;
    return StdString();
}

StdString HttpServletRequest::GetParameter(const StdString& name) const {
    auto it = m_mapParameters.find(name);
    return it == m_mapParameters.end() ? StdString() : it->second;
}

void HttpServletRequest::SetParameter(const StdString& name, const StdString& value) {
    m_mapParameters[name] = value;
}

StdString HttpServletRequest::GetAttribute(const StdString& name) const {
    auto it = m_mapAttributes.find(name);
    return it == m_mapAttributes.end() ? StdString() : it->second;
}

void HttpServletRequest::SetAttribute(const StdString& name, const StdString& value) {
    m_mapAttributes[name] = value;
}

// Built from the parameter map, so it follows the map's order, not that of the request, and
// includes form values and those set by SetParameter.
StdString HttpServletRequest::GetQueryString() const {
    StdString query;
    for (const auto& p : m_mapParameters) {
        if (!query.IsEmpty()) query.Append(u"&");
        query.Append(UrlEncode(p.first)).Append(u"=").Append(UrlEncode(p.second));
    }
    return query;
}

int HttpServletRequest::GetBrowserType() const {
    StdString agent = GetUserAgent();
    agent.ToLower();
    // Internet Explorer 11 no longer sends "msie" and is known by its "rv:11.0".
    if (agent.Find(u"msie") != -1 || agent.Find(u"rv:11.0") != -1) return 0;
    if (agent.Find(u"firefox") != -1) return 1;
    // Has to come before the Safari test, as Chrome's agent text names Safari too.
    if (agent.Find(u"chrome") != -1) return 2;
    if (agent.Find(u"safari") != -1) return 3;
    return 4;
}

StdString HttpServletRequest::GetBrowserName() const {
    StdString agent = GetUserAgent();
    agent.ToLower();
    int pos = agent.Find(u"msie");
    if (pos != -1) {
        int end = agent.Find(u';', pos);
        StdString name = end == -1 ? agent.SubString(pos) : agent.SubString(pos, end - pos);
        name.ReplaceChar(u' ', u'/');
        return name;
    }
    if (agent.Find(u"rv:11.0") != -1) return StdString();
    for (const char16_t* browser : {u"firefox", u"chrome", u"safari"}) {
        pos = agent.Find(browser);
        if (pos == -1) continue;
        int end = agent.Find(u' ', pos);
        return end == -1 ? agent.SubString(pos) : agent.SubString(pos, end - pos);
    }
    return StdString();
}

std::string HttpServletRequest::GetUploadFileName() {
    m_nConsumed = m_nReceived;
    m_upload.clear();
    m_strBoundaryLine.clear();
    std::string text;
    if (m_pReceived) text.assign(m_pReceived, static_cast<size_t>(m_nReceived));
    size_t sep;
    char block[1023];
    // The blank line may be cut in two by a piece boundary, so the whole text gathered so far is
    // searched each time.
    while ((sep = text.find("\r\n\r\n")) == std::string::npos && m_nConsumed < m_nContentLength) {
        if (text.size() > static_cast<size_t>(kMaxPartHeadLength)) {
            Log::Write(Log::kWarning, kHttpServletRequestSource, __LINE__, "GetUploadFileName, part head longer than %d bytes",
                       kMaxPartHeadLength);
            return std::string();
        }
        int n = ReadBodyPiece(block, sizeof block, "GetUploadFileName select time out %d",
                              "HttpServletRequest::GetUploadFileName error.the error code is %d");
        if (n == 0) return std::string();
        text.append(block, static_cast<size_t>(n));
    }
    if (sep == std::string::npos) return std::string();
    std::string partHead = text.substr(0, sep);
    size_t lineEnd = partHead.find("\r\n");
    if (lineEnd != std::string::npos) m_strBoundaryLine = partHead.substr(0, lineEnd);
    // These bytes have left the connection but belong to the file; SaveFileStream writes them
    // first. They are kept before the name is looked for, so a part without a name can still be
    // saved or rejected.
    m_upload = text.substr(sep + 4);

    const std::string marker = "filename=\"";
    size_t start = partHead.find(marker);
    if (start == std::string::npos) return std::string();
    start += marker.size();
    size_t end = partHead.find('"', start);
    if (end == std::string::npos) return std::string();
    return SysText(UploadBaseName(partHead.substr(start, end - start)));
}

int64_t HttpServletRequest::GetUploadFileSize() const {
    // The 6 stands for two CR LF pairs and the closing "--". With a length of 1000, a boundary
    // line of 40, 300 bytes consumed and 180 of them in m_upload, the size is 1000 - 40 - 300 - 6
    // + 180 = 834. Ask before SaveFileStream, which moves m_nConsumed on.
    const int64_t size = static_cast<int64_t>(m_nContentLength) - static_cast<int64_t>(m_strBoundaryLine.size()) -
                         m_nConsumed - 6 + static_cast<int64_t>(m_upload.size());
    return size < 0 ? 0 : size;
}

bool HttpServletRequest::SaveFileStream(const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // The file ends before CR LF, the boundary line, "--" and CR LF.
    int64_t remaining =
        static_cast<int64_t>(m_nContentLength) - static_cast<int64_t>(m_strBoundaryLine.size()) - m_nConsumed - 6;
    // Below 1, the end of the file already lies within m_upload and nothing more has to be read
    // for it.
    bool complete = remaining < 1;
    bool written = true;
    if (!m_upload.empty()) {
        // A negative remaining counts the closing bytes at the end of m_upload: with -46 and 500
        // bytes held, 454 are written.
        int64_t n =
            remaining >= 1 ? static_cast<int64_t>(m_upload.size()) : static_cast<int64_t>(m_upload.size()) + remaining;
        if (n > 0 && fwrite(m_upload.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
            Log::Write(Log::kWarning, kHttpServletRequestSource, __LINE__, "write file error:[%s]", path.c_str());
            written = false;
        }
    }
    std::vector<char> block(HSocket::kRecvBlock);
    while (remaining > 0) {
        int n = ReadBodyPiece(block.data(), HSocket::kRecvBlock, "SaveFileStream select time out %d",
                              "HttpServletRequest::SaveFileStream error.the error code is %d");
        if (n == 0) break;
        // ReadBodyPiece stops at the end of the body, not of the file, so the last piece may carry
        // part of the closing boundary; that part is not written.
        size_t use = n < remaining ? static_cast<size_t>(n) : static_cast<size_t>(remaining);
        if (fwrite(block.data(), 1, use, f) != use) {
            Log::Write(Log::kWarning, kHttpServletRequestSource, __LINE__, "write file error:[%s]", path.c_str());
            // Reading goes on after a failed write, so that the body still leaves the connection.
            written = false;
        }
        remaining -= static_cast<int64_t>(use);
        if (remaining == 0) complete = true;
    }
    // Buffered data may reach the disk only here, so a failed close counts as a failed write. The
    // incomplete file is not removed.
    if (fclose(f) != 0) written = false;
    DiscardBody("recv error.the error code is %d");
    return complete && written;
}

void HttpServletRequest::RejectFileStream() {
    DiscardBody("HttpServletRequest::RejectFileStream error.the error code is %d");
}

void HttpServletRequest::DiscardBody(const char* errorText) {
    std::vector<char> block(HSocket::kRecvBlock);
    while (m_nConsumed < m_nContentLength && ReadBodyPiece(block.data(), HSocket::kRecvBlock, nullptr, errorText) > 0) {
    }
}

// The two texts are printf formats with one %d each, for the socket and for the error number.
int HttpServletRequest::ReadBodyPiece(char* buffer, int maxBytes, const char* timeoutText, const char* errorText) {
    int ready = m_pReader->Wait(HSocket::kWaitLongMs);
    if (ready == 0) {
        if (timeoutText) Log::Write(Log::kError, kHttpServletRequestSource, __LINE__, timeoutText, m_socket);
        return 0;
    }
    // Never past the body: what follows is the connection's next request.
    int64_t left = static_cast<int64_t>(m_nContentLength) - m_nConsumed;
    int want = left < maxBytes ? static_cast<int>(left) : maxBytes;
    // A failed wait skips the read and joins the error path, as does a read of 0 bytes.
    int n = ready < 0 ? -1 : m_pReader->Read(buffer, want);
    if (n <= 0) {
        Log::Write(Log::kInfo, kHttpServletRequestSource, __LINE__, errorText, m_pReader->GetLastError());
        return 0;
    }
    // Counting here, after want was capped to what is left, keeps m_nConsumed from passing
    // m_nContentLength.
    m_nConsumed += n;
    return n;
}
