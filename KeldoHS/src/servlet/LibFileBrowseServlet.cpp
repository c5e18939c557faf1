#include "servlet/LibFileBrowseServlet.h"

#include <mutex>
#include <vector>

#include "ameliorate/dao/AmeliorateManage.h"
#include "ameliorate/dao/OtherFeatureData.h"
#include "httpd/Config.h"
#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "navi/dto/TopicBrowseDTO.h"
#include "navi/service/NaviService.h"
#include "platform/ZipFile.h"
#include "search/dao/SearchQueryText.h"
#include "servlet/TopicBrowseServlet.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/StrUtils.h"
#include "utils/core/HLock.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(LibFileBrowseServlet)

namespace {
const char* const kSource = "LibFileBrowseServlet";
// Entries leave in pieces of this size: few system calls, little memory.
const size_t kPieceSize = 256 * 1024;
// The spreadsheet application's version until the spreadsheet layer
// answers: 12, so unconverted Office files are attachments.
const double kOfficeVersion = 12;

std::mutex g_stateMutex;
bool g_firstRequest = true;
double g_officeVersion = 0;

const char16_t* const kDocumentSet[] = {u"txt",  u"pdf", u"doc",  u"docx", u"docm", u"ppt", u"pptx",
                                        u"pptm", u"xls", u"xlsx", u"xlsm", u"xlsb", u"csv"};
const char16_t* const kOfficeSet[] = {u"doc",  u"docx", u"docm", u"ppt",  u"pptx",
                                      u"pptm", u"xls",  u"xlsx", u"xlsm", u"xlsb"};

template <size_t N>
bool InSet(const char16_t* const (&set)[N], const StdString& ext) {
    for (const char16_t* member : set)
        if (ext == member) return true;
    return false;
}

bool IsWholeEntryText(const StdString& ext) {
    return ext.EqualsIgnoreCase(StdString(u"txt")) || ext.EqualsIgnoreCase(StdString(u"js")) ||
           ext.EqualsIgnoreCase(StdString(u"css"));
}

StdString LowerExt(const std::string& utf8Path) {
    StdString ext = HFile::GetFileExtFromUtf8(utf8Path);
    ext.ToLower();
    return ext;
}

StdString HeadText(const StdString& text) {
    StdString r(text);
    r.ReplaceAll(u"\r", u"");
    r.ReplaceAll(u"\n", u"");
    return r;
}

// The four library pieces of "lib/v/tocLib/tocV/", decoded; false with
// fewer than four.
bool SplitLibraryPart(const StdString& libraryPart, StdString pieces[4]) {
    std::vector<StdString> parts = SplitStringByChar(libraryPart, u'/');
    if (parts.size() < 4) return false;
    for (int i = 0; i < 4; ++i) pieces[i] = UrlDecode(parts[static_cast<size_t>(i)]);
    return true;
}

bool SendHeadAndBody(SocketHandle s, const StdString& head, const char* data, size_t length) {
    HSocket::SetCork(s, true);
    bool sent = HSocket::SendText(head, s) && (length == 0 || HSocket::SendBytes(s, data, static_cast<int>(length)));
    HSocket::SetCork(s, false);
    return sent;
}

// An answer that ends before its length: the connection must close, as
// the client still waits for the rest.
void EndConnectionAfter(HttpServletResponse& response) {
    response.SetStatus(500);
}

void SendEmptyHtm(SocketHandle s) {
    SendHeadAndBody(s, LibFileBrowseServlet::BuildRawHead(0, HttpServletResponse::GetMimeTypeOf(u"htm"), u"utf-8"),
                    nullptr, 0);
}
}  // namespace

void LibFileBrowseServlet::ResetForTest() {
    std::lock_guard<std::mutex> g(g_stateMutex);
    g_firstRequest = true;
    g_officeVersion = 0;
}

double LibFileBrowseServlet::GetOfficeVersion() {
    std::lock_guard<std::mutex> g(g_stateMutex);
    if (g_officeVersion == 0) g_officeVersion = kOfficeVersion;
    return g_officeVersion;
}

StdString LibFileBrowseServlet::BuildRawHead(int64_t length, const StdString& mimeType, const StdString& charset) {
    StdString size;
    size.Format(u"%I64d", length);
    StdString head(u"HTTP/1.1 200 OK\r\nContent-Length: ");
    head.Append(size).Append(u"\r\nContent-Type: ").Append(HeadText(mimeType)).Append(u";charset=");
    head.Append(HeadText(charset)).Append(u"\r\n").Append(TopicBrowseServlet::GetBytesGuardHeaders(mimeType));
    head.Append(u"\r\n");
    return head;
}

StdString LibFileBrowseServlet::BuildDispositionHead(const StdString& disposition, const StdString& fileName,
                                                     int64_t length, const StdString& mimeType,
                                                     const StdString& charset) {
    StdString head(u"HTTP/1.1 200 OK\r\nContent-Disposition: ");
    head.Append(HeadText(disposition)).Append(u"; filename=\"").Append(HeadText(fileName)).Append(u"\"\r\n");
    head.Append(BuildRawHead(length, mimeType, charset).SubString(17));
    return head;
}

void LibFileBrowseServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void LibFileBrowseServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    {
        std::lock_guard<std::mutex> g(g_stateMutex);
        if (g_firstRequest) {
            InitQueryTextTables();
            g_firstRequest = false;
        }
    }
    const StdString path = request.GetPath();
    const StdString pages(u"/pages/"), resources(u"/resources/");
    const int p = path.Find(pages);
    const int r = p < 0 ? -1 : path.Find(resources, p + pages.Length() - 1);
    if (p < 0 || r < 0) {
        // Not a library file path at all.
        response.SetStatus(404);
        return;
    }
    const int libraryStart = p + pages.Length();
    const StdString libraryPart =
        r + 1 > libraryStart ? path.SubString(libraryStart, r + 1 - libraryStart) : StdString();
    const StdString rest = path.SubString(r + resources.Length());
    StdString filePath = rest;
    filePath.ReplaceAll(u"+", u"%2B");
    filePath = UrlDecode(filePath);

    const int folderPos = path.Find(u"/virtualFolder/");
    if (folderPos > 0) {
        ServeVirtualFolderFile(request, response, path, libraryStart, folderPos, libraryPart, rest, rest);
        return;
    }
    if (IsConvertedResource(filePath)) {
        SendConvertedResource(filePath, request, response);
        return;
    }
    const StdString ext = LowerExt(WideToUtf8(filePath));
    if (filePath.IsEmpty() || ext == u"html" || ext == u"htm") {
        ServeTopicPage(request, response, libraryPart, filePath, rest);
        return;
    }
    if (request.GetBrowserType() != 0 && ext == u"wmf") return;
    const StdString nonHtml = request.GetParameter(u"nonhtml");
    if (nonHtml.IsEmpty() && InSet(kDocumentSet, ext)) {
        ServeDocumentFrame(request, response);
        return;
    }
    RecordDocumentView(nonHtml, ext);
    ServePackageFile(request, response, libraryPart, filePath);
}

void LibFileBrowseServlet::ServeTopicPage(HttpServletRequest& request, HttpServletResponse& response,
                                          const StdString& libraryPart, const StdString& filePath,
                                          const StdString& rest) {
    StdString pieces[4];
    if (!SplitLibraryPart(libraryPart, pieces)) {
        response.SetStatus(404);
        return;
    }
    TopicBrowseDTO dto;
    dto.SetLibId(pieces[0]);
    dto.SetLibVersion(pieces[1]);
    dto.SetTocLibId(pieces[2]);
    dto.SetTocLibVersion(pieces[3]);
    NaviService::GetInstance()->FindTopicEntry(dto, "resources/" + WideToUtf8(filePath), true);
    StdString target(u"/pages/");
    target.Append(dto.GetLibId()).Append(u"/").Append(dto.GetLibVersion()).Append(u"/");
    target.Append(dto.GetTocLibId()).Append(u"/").Append(dto.GetTocLibVersion()).Append(u"/resources/").Append(rest);
    request.SetParameter(u"path", target);
    TopicBrowseServlet topic;
    topic.DoGet(request, response);
}

void LibFileBrowseServlet::ServeDocumentFrame(HttpServletRequest& request, HttpServletResponse& response) {
    request.SetParameter(u"nonhtmljs", u"1");
    request.SetParameter(u"path", request.GetPath());
    TopicBrowseServlet topic;
    topic.DoGet(request, response);
}

void LibFileBrowseServlet::RecordDocumentView(const StdString& nonHtml, const StdString& ext) {
    if (nonHtml != u"1" || !InSet(kDocumentSet, ext)) return;
    OtherFeatureData record;
    record.m_nType = 863;
    AmeliorateManage::GetInstance()->RecordFeature(record);
}

void LibFileBrowseServlet::ServePackageFile(HttpServletRequest& request, HttpServletResponse& response,
                                            const StdString& libraryPart, const StdString& filePath) {
    StdString pieces[4];
    if (!SplitLibraryPart(libraryPart, pieces)) {
        response.SetStatus(404);
        return;
    }
    for (int i : {1, 3}) {
        pieces[i].ReplaceAll(u"%23", u"#");
        pieces[i].ReplaceAll(u"%26", u"&");
        pieces[i].ReplaceAll(u"%25", u"%");
    }
    TopicBrowseDTO dto;
    dto.SetLibId(pieces[0]);
    dto.SetLibVersion(pieces[1]);
    dto.SetTocLibId(pieces[2]);
    dto.SetTocLibVersion(pieces[3]);
    const std::string entry = "resources/" + WideToUtf8(filePath);
    NaviService::GetInstance()->FindTopicEntry(dto, entry, true);
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->GetLibrary(dto.GetTocLibId(), dto.GetTocLibVersion());
    if (!lib || !HFile::IsFileExist(lib->GetLibPath())) {
        response.SetStatus(404);
        return;
    }
    lib->FillContentCache();
    ZipFile zip;
    if (!zip.Open(lib->GetLibPath())) {
        response.SetStatus(404);
        return;
    }
    response.SetRawOutput();
    SendPackageEntry(request, response, zip, entry, lib);
    zip.Close();
}

void LibFileBrowseServlet::SendPackageEntry(HttpServletRequest& request, HttpServletResponse& response, ZipFile& zip,
                                            const std::string& entry, const LibraryDTOPtr& lib) {
    const SocketHandle s = request.GetSocket();
    int index = -1;
    int64_t size = -1;
    {
        HAutoLock lock(LibraryDTO::GetLock());
        size = zip.GetFileSize(entry, index, lib->GetFolderCache(), lib->GetFileCache());
    }
    if (size < 0) {
        SendEmptyHtm(s);
        return;
    }
    const StdString ext = LowerExt(entry);
    const StdString mime = HttpServletResponse::GetMimeTypeOf(ext);
    if (!IsWholeEntryText(ext)) {
        SendPackageDocument(request, response, zip, entry, lib, size, index);
        return;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t filled = 0;
    try {
        zip.UnzipFileToMemory(entry, index, bytes.empty() ? nullptr : &bytes[0], bytes.size(), filled);
    } catch (const ZipException& e) {
        // Nothing sent yet: the client gets the empty answer of a missing entry.
        Log::Write(Log::kError, kSource, __LINE__, "reading [%s] failed: %s", entry.c_str(), e.what());
        SendEmptyHtm(s);
        return;
    }
    bytes.resize(filled);
    const StdString charset = IsUtf8Text(bytes) ? u"utf-8" : u"gb2312";
    SendHeadAndBody(s, BuildRawHead(static_cast<int64_t>(bytes.size()), mime, charset), bytes.data(), bytes.size());
}

void LibFileBrowseServlet::SendPackageDocument(HttpServletRequest& request, HttpServletResponse& response, ZipFile& zip,
                                               const std::string& entry, const LibraryDTOPtr& lib, int64_t size,
                                               int index) {
    const SocketHandle s = request.GetSocket();
    const StdString showDoc = request.GetParameter(u"showdoc");
    StdString name = HFile::GetFileNameFromUtf8(entry);
    if (request.GetBrowserType() == 0) name = UrlEncodeFileName(name);
    const StdString ext = LowerExt(entry);
    const StdString mime = HttpServletResponse::GetMimeTypeOf(ext);
    const bool office = InSet(kOfficeSet, ext);
    if (office) {
        std::string htmlPath;
        bool running = false;
        if (ConvertLibraryDocument(request, response, zip, entry, lib, htmlPath, running)) return;
        const bool original = showDoc == u"openoriginaldoc";
        if (!original && !htmlPath.empty() && HFile::IsFileExist(htmlPath)) {
            SendLocalFile(htmlPath, request, response, HttpServletResponse::GetMimeTypeOf(u"htm"));
            return;
        }
    }
    const StdString disposition = office && GetOfficeVersion() >= 12 ? u"attachment" : u"inline";
    const StdString head = BuildDispositionHead(disposition, name, size, mime, u"utf-8");
    std::vector<char> buffer(kPieceSize);
    uint64_t sent = 0;
    bool ok = true;
    HSocket::SetCork(s, true);
    ok = HSocket::SendText(head, s);
    try {
        bool more = true;
        while (ok && more) {
            size_t filled = 0;
            more = zip.UnzipFileToMemory(entry, index, buffer.data(), buffer.size(), filled);
            if (filled > 0) ok = HSocket::SendBytes(s, buffer.data(), static_cast<int>(filled));
            sent += filled;
        }
    } catch (const ZipException& e) {
        Log::Write(Log::kError, kSource, __LINE__, "reading [%s] ended after %llu of %lld bytes: %s", entry.c_str(),
                   static_cast<unsigned long long>(sent), static_cast<long long>(size), e.what());
        ok = false;
    }
    HSocket::SetCork(s, false);
    if (!ok || sent != static_cast<uint64_t>(size)) EndConnectionAfter(response);
}

bool LibFileBrowseServlet::FindConvertedResource(const StdString& filePath, std::string& localPath) {
    localPath.clear();
    StdString path = filePath;
    path.ReplaceAll(u"+", u"%2B");
    path = UrlDecode(path);
    int marker = path.Find(u".files");
    if (marker < 0) marker = path.Find(u"_files");
    if (marker < 0) marker = path.Find(u".imgs");
    if (marker < 0) return false;
    const int slash = marker > 0 ? path.ReverseFind(StdString(u"/"), marker - 1) : -1;
    const StdString name = slash >= 0 ? path.SubString(slash + 1) : path;
    const std::string base = Config::GetInstance()->GetRootPath() + "doc_root/officetmp/libofficetmp/";
    // A name that climbs out of the folder, or a link leading out, names nothing.
    const std::string resolved = HFile::ResolveUnder(base, SysText(name));
    if (resolved.empty() || !HFile::IsFileExist(resolved)) return false;
    localPath = resolved;
    return true;
}

bool LibFileBrowseServlet::IsConvertedResource(const StdString& filePath) {
    if (filePath.Find(u".files") < 0 && filePath.Find(u"_files") < 0 && filePath.Find(u".imgs") < 0) return false;
    std::string localPath;
    return FindConvertedResource(filePath, localPath);
}

bool LibFileBrowseServlet::SendConvertedResource(const StdString& filePath, HttpServletRequest& request,
                                                 HttpServletResponse& response) {
    std::string localPath;
    if (!FindConvertedResource(filePath, localPath)) return false;
    const StdString ext = LowerExt(localPath);
    if (request.GetBrowserType() != 0 && ext == u"wmf") return false;
    SendLocalFile(localPath, request, response, HttpServletResponse::GetMimeTypeOf(ext));
    return true;
}

StdString LibFileBrowseServlet::GetKeywordFromReferer(HttpServletRequest& request) {
    const StdString referer = request.GetReferer();
    const StdString name(u"keyword=");
    const int at = referer.Find(name);
    if (at < 0) return StdString();
    const int end = referer.Find(u'&', at + 1);
    const int start = at + name.Length();
    return UrlDecode(end < 0 ? referer.SubString(start) : referer.SubString(start, end - start));
}

void LibFileBrowseServlet::SendLocalFile(const std::string& localPath, HttpServletRequest& request,
                                         HttpServletResponse& response, const StdString& mimeType) {
    response.SetRawOutput();
    const SocketHandle s = request.GetSocket();
    const int64_t size = HFile::GetFileSize(localPath);
    std::string bytes;
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(HFile::ReadToBuffer(localPath, &bytes[0], bytes.size()));
    }
    if (bytes.empty()) {
        // Empty or unreadable: an empty answer rather than none.
        SendEmptyHtm(s);
        return;
    }
    const int bom = GetBomType(bytes);
    if (bom == 2 || bom == 3) {
        const std::string text = WideToUtf8(TopicBrowseServlet::DecodeUtf16(bytes, bom));
        SendHeadAndBody(s, BuildRawHead(static_cast<int64_t>(text.size()), mimeType, u"utf-8"), text.data(),
                        text.size());
        return;
    }
    const bool utf8 = IsUtf8Text(bytes);
    StdString keyword = request.GetParameter(u"keyword");
    if (keyword.IsEmpty() &&
        (localPath.find(".files/") != std::string::npos || localPath.find("_files/") != std::string::npos))
        keyword = GetKeywordFromReferer(request);
    const bool html = StrEndsWith(localPath, "htm") || StrEndsWith(localPath, "html");
    // Only GBK text can be decoded as GBK: another charset would lose letters.
    const bool decodable =
        utf8 || TopicBrowseServlet::IsGbkContentType(TopicBrowseServlet::GetContentTypeFromMeta(bytes.substr(0, 4096)));
    if (!keyword.IsEmpty() && html && decodable) {
        StdString text(utf8 ? Utf8ToWString(bytes) : GbkToWString(bytes));
        TopicBrowseServlet highlighter;
        highlighter.GetHtmlHighlight(text, keyword);
        const std::string out = WideToUtf8(text);
        SendHeadAndBody(s, BuildRawHead(static_cast<int64_t>(out.size()), mimeType, u"utf-8"), out.data(), out.size());
        return;
    }
    SendHeadAndBody(s, BuildRawHead(static_cast<int64_t>(bytes.size()), mimeType, utf8 ? u"utf-8" : u"gb2312"),
                    bytes.data(), bytes.size());
}

bool LibFileBrowseServlet::ConvertLibraryDocument(HttpServletRequest&, HttpServletResponse&, ZipFile&,
                                                  const std::string&, const LibraryDTOPtr&, std::string& htmlPath,
                                                  bool& running) {
    // Not built yet: no HTML view exists and no conversion runs.
    htmlPath.clear();
    running = false;
    return false;
}

void LibFileBrowseServlet::ServeVirtualFolderFile(HttpServletRequest&, HttpServletResponse& response,
                                                  const StdString& path, int, int, const StdString&, const StdString&,
                                                  const StdString&) {
    // Not built yet: virtual-folder files are not served.
    Log::WriteW(Log::kWarning, kSource, __LINE__, u"virtual-folder file not served yet: [%s]", path.CStr());
    response.SetStatus(404);
}
