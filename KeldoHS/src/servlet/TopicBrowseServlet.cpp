/*
 * Answers requests for a documentation topic: finds the entry inside a library package, sends it
 * with a content type, and adds scripts and links that tie the page to the frames around it. DoGet
 * parts folder documents, which get a wrapper page, from package topics, which are classified by
 * file ending, given a topic id and then answered with a wrapper, a frame or the content. HTML
 * content is decoded and keyword-marked where needed and goes out under a script nonce; other
 * kinds go out unchanged with guarding headers. Entries too large to read whole are streamed in
 * two passes. The policy header and the added scripts must carry the same nonce.
 */
#include "servlet/TopicBrowseServlet.h"

#include <CLucene.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "ameliorate/dao/AmeliorateManage.h"
#include "ameliorate/dao/TopicFeatureData.h"
#include "httpd/BundleText.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "navi/service/NaviService.h"
#include "platform/RegExprFind.h"
#include "platform/ZipFile.h"
#include "search-core/LuceneText.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/dao/SearchDao.h"
#include "search/dao/SearchQuery.h"
#include "search/index/IndexFields.h"
#include "search/util/highlight/CommonHighlight.h"
#include "servlet/NaviOthersServlet.h"
#include "utils/EntryCache.h"
#include "utils/HFile.h"
#include "utils/RandomToken.h"
#include "utils/HtmlEscape.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/core/Utf8Checker.h"
#include "utils/HSocket.h"

REGISTER_SERVLET(TopicBrowseServlet)

namespace {
const char* const kTopicBrowseServletSource = "TopicBrowseServlet";
// Joins the text pieces for the highlighter: no word characters, so no
// token spans two pieces, and the highlighter leaves it as it is.
const char16_t* const kSeparator = u"=\t\r=";
// Collection stops past this many units of joined text: a long page costs
// no more than this.
const int kJoinedLimit = 85525;
// Charset detection looks at no more than the page's first bytes.
const size_t kMetaBytes = 4096;
// An exclusive limit used by GetContentTypeFromMeta: 49 bytes pass, 50 give the fallback type. It
// bounds how much of a page's own meta text can reach the response header.
const int kMaxContentTypeLength = 50;
const char16_t* const kWrapperMeta = u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\">";

// A value as a double-quoted script string, after the text.
void AppendQuoted(StdString& out, const StdString& text) {
    out.Str() += u'"';
    AppendScriptString(out.Str(), text.Str());
    out.Str() += u'"';
}

StdString Quoted(const StdString& text) {
    StdString quoted;
    AppendQuoted(quoted, text);
    return quoted;
}

// The release tag in the query gives each release its own URL, so a browser does not reuse a
// script cached from another one. The whole is attribute-escaped because the host part comes from
// the request.
StdString ScriptUrl(const StdString& hostPrefix, const char16_t* path) {
    return EscapeHtmlAttribute(hostPrefix + StdString(path) + StdString(u"?time=") + StdString(kReleaseTag));
}

// The element must begin with exactly "<script", in lower case: that is what WithNonce and
// NoncedMarkup look for, and a script without a nonce is not run under the topic policy.
StdString ScriptElement(const StdString& hostPrefix, const char16_t* path) {
    return StdString(u"<script type=\"text/javascript\" src=\"") + ScriptUrl(hostPrefix, path) +
           StdString(u"\"></script>\n");
}

// "http://" and the Host header, in front of the insert's files; without a
// Host (the system's own requests) the paths stay root-relative.
StdString HostPrefix(HttpServletRequest& request) {
    StdString host = request.GetHost();
    return host.IsEmpty() ? StdString() : StdString(u"http://") + host;
}

bool IsCompareView(HttpServletRequest& request) {
    // Decoded twice, so that a value the pages' scripts escaped a second time still compares
    // equal.
    return UnEscape(UnEscape(request.GetParameter(u"action"))) == u"compare";
}

// A bare statement without script tags; each caller puts it inside an element of its own.
StdString KeywordsFlag(const StdString& keyword) {
    return StdString(u"parent.g_containKeyWords = ") + (keyword.IsEmpty() ? u"false;" : u"true;");
}

// Writes a call with five quoted arguments, in the order hib, topic id, topic path, contents
// library id and contents library version, for example controlNavi("true","n1","","",""). An
// argument left unset is still written as "", so the positions never shift. The parent's functions
// are tested before use because the page may be opened outside the frames.
StdString ControlNaviCall(const StdString args[5], bool isHtml, const StdString& keyword) {
    StdString script(u"<script type=\"text/javascript\">\nif (parent.controlNavi) {parent.controlNavi(");
    for (int i = 0; i < 5; ++i) {
        if (i > 0) script.Append(u",");
        AppendQuoted(script, args[i]);
    }
    script.Append(u");}\nif (parent.oTopic) {parent.oTopic.isHtml=").Append(isHtml ? u"true" : u"false");
    script.Append(u";}\n").Append(KeywordsFlag(keyword)).Append(u"\n</script>\n");
    return script;
}

// Takes everything behind "charset=", which is 8 characters long, in lower case:
// "text/html;charset=GBK" gives "gbk". Nothing is cut off at the end, so a further parameter
// behind the name would keep it from matching in IsGbkContentType.
std::string CharsetOf(const std::string& contentType) {
    std::string lower = AsciiLower(contentType);
    size_t at = lower.find("charset=");
    return at == std::string::npos ? std::string() : lower.substr(at + 8);
}

// Reduces a piece cut from a meta element to its plain value. With the quotes dropped first,
// text/html;charset=utf-8"/ becomes text/html;charset=utf-8/ and then loses the slash of the
// self-closed element.
void CleanMetaValue(std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '"' && c != '\'' && c != '>') out += c;
    StrTrim(out);
    size_t lead = 0;
    while (lead < out.size() && out[lead] == '=') ++lead;
    out.erase(0, lead);
    while (!out.empty() && out.back() == '/') out.pop_back();
    text = out;
}

// Keeps a logged message on one line even when the user's keyword or the engine's message holds
// line breaks.
std::string WithoutLineBreaks(const StdString& text) {
    StdString out(text);
    out.ReplaceAll(u"\r", u"");
    out.ReplaceAll(u"\n", u"");
    return WideToUtf8(out);
}

// Call it after the content type has been set, as the type is read back from the response. The
// first header holds the browser to the declared type; the second makes it treat the document as a
// foreign origin without scripts. PDF gets only the first. GetBytesGuardHeaders writes the same
// rule as text, so the two must be changed together.
void AddBytesGuards(HttpServletResponse& response) {
    StdString type = response.GetContentType();
    response.AddHeader(u"X-Content-Type-Options", u"nosniff");
    if (!type.StartsWithIgnoreCase(StdString(u"application/pdf")))
        response.AddHeader(u"Content-Security-Policy", u"sandbox");
}

// browsed must not be null; ServePackageTopic has returned by then if the library is unknown. The
// language comes from the browsed library, but name, size and product come from the library whose
// contents tree is shown, which can be another one. If that one is not registered, these fields
// keep their initial values.
void RecordTopicView(const TopicBrowseDTO& dto, const StdString& topicId, const LibraryDTOPtr& browsed) {
    TopicFeatureData record;
    record.m_strTopicId = topicId;
    record.m_strLibId = dto.GetTocLibId();
    record.m_strLibVersion = dto.GetTocLibVersion();
    record.m_strLibLanguage = browsed->GetLibLanguage();
    if (LibraryDTOPtr toc = LibraryDataDTO::GetInstance()->GetLibrary(dto.GetTocLibId(), dto.GetTocLibVersion())) {
        record.m_strLibName = toc->GetLibName();
        record.m_nLibSize = static_cast<uint64_t>(toc->GetLibSize());
        record.m_strProductType = toc->GetProductType();
        record.m_strProductVersion = toc->GetProductVersion();
    }
    AmeliorateManage::GetInstance()->RecordFeature(record);
}

// The frame URL of a document: the path behind "resources/" escaped so
// that it names the same entry again ("%" first: nothing escaped twice).
StdString DocumentFrameUrl(const StdString& decodedPath, const StdString& topicId) {
    StdString url = decodedPath;
    const StdString resources(u"resources/");
    int at = decodedPath.Find(resources);
    // Only the part behind "resources/" is escaped: "resources/a+b#1.pdf" becomes
    // "resources/a%2Bb%231.pdf". A path without that folder is passed on as it is.
    if (at >= 0) {
        StdString rest = decodedPath.SubString(at + resources.Length());
        rest.ReplaceAll(u"%", u"%25");
        rest.ReplaceAll(u"+", u"%2B");
        rest.ReplaceAll(u"#", u"%23");
        rest.ReplaceAll(u"&", u"%26");
        url = decodedPath.SubString(0, at + resources.Length()) + rest;
    }
    // The ft=1 marks the frame's own request, so ServePackageTopic answers it with the document's
    // bytes instead of another frame.
    return url + StdString(u"?ft=1&id=") + UrlEncode(topicId);
}

// Whether an entry's bytes are UTF-8, asked once per entry and thread: the
// bytes of an unpacked entry never change, so the answer is kept beside a
// weak hold of them. The hold keeps their control block, so an entry that
// has gone can never be taken for a new one.
bool IsUtf8Entry(const EntryCache::Bytes& bytes) {
    struct Known {
        std::weak_ptr<const std::string> bytes;
        bool utf8 = false;
    };
    // Each thread remembers its last 16 entries and overwrites the oldest slot first. As the table
    // belongs to the thread, no lock is needed.
    constexpr size_t kKept = 16;
    thread_local std::array<Known, kKept> known;
    thread_local size_t next = 0;
    for (const Known& k : known) {
        // Two holds share a control block when neither orders before the other, which can be asked
        // without locking the weak pointer. An unused slot has no control block and so cannot
        // match an entry that is held.
        if (!k.bytes.owner_before(bytes) && !bytes.owner_before(k.bytes)) return k.utf8;
    }
    Utf8Checker utf8;
    utf8.Feed(bytes->data(), bytes->size());
    const bool valid = utf8.IsValid();
    known[next] = Known{bytes, valid};
    // Slot 15 is followed by slot 0.
    next = (next + 1) % kKept;
    return valid;
}
}  // namespace

void TopicBrowseServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void TopicBrowseServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    if (request.GetPath().Find(u"/virtualFolder/") > 0)
        ServeFolderDocument(request, response);
    else
        ServePackageTopic(request, response);
}

// Adds the policy headers and returns the nonce that the servlet's own scripts must carry. Call it
// once for an answer: browsers enforce every policy they receive, so a second call with another
// nonce would leave no script able to satisfy both.
StdString TopicBrowseServlet::SetTopicPolicy(HttpServletResponse& response, const StdString& ownOrigin) {
    // A fresh nonce for each answer: a package page cannot know it ahead.
    const StdString nonce = Utf8ToStdString(RandomHexToken(16));
    // Four policies, each enforced (header fields carry no ";"): requests
    // stay here, scripts need the nonce, and neither a base nor a form can
    // lead elsewhere.
    StdString sources(u"'self' 'unsafe-inline' data: blob:");
    // The extra origin widens only the default sources; scripts from it still need the nonce.
    if (!ownOrigin.IsEmpty()) sources.Append(u" ").Append(ownOrigin);
    // The 'unsafe-inline' of the first policy does not open the page to inline scripts, because a
    // script has to pass the script-src policy as well. The servlet's inline scripts pass the
    // first through 'unsafe-inline' and the second through their nonce.
    response.AddHeader(u"Content-Security-Policy", StdString(u"default-src ") + sources +
                                                       StdString(u", script-src 'nonce-") + nonce +
                                                       StdString(u"', base-uri 'self', form-action 'self'"));
    return nonce;
}

// Give it only markup made by the servlet, never the package's page: a script that receives the
// nonce is allowed to run. With the nonce "ab12", "<script>" becomes "<script nonce="ab12">".
StdString TopicBrowseServlet::WithNonce(const StdString& ownHtml, const StdString& nonce) {
    StdString out = ownHtml;
    out.ReplaceAll(u"<script", StdString(u"<script nonce=\"") + nonce + StdString(u"\""));
    return out;
}

// Adds text and records in m_points the offset just behind each "<script". The offsets ascend, and
// AppendTo relies on that order to copy the text in one run.
void NoncedMarkup::Append(const StdString& ownHtml) {
    static const std::string kScript = "<script";
    const size_t before = m_text.size();
    m_text += WStringToUtf8(ownHtml.Str());
    // As the text's own conversion: it ends at a NUL unit, the only unit
    // that gives a zero byte.
    const size_t nul = m_text.find('\0', before);
    if (nul != std::string::npos) m_text.resize(nul);
    // A "<script" may begin in the markup before; none overlaps another.
    size_t from = before >= kScript.size() - 1 ? before - (kScript.size() - 1) : 0;
    // The search starts up to six bytes before the new text, so "<scr" followed by "ipt>" is found
    // although it came in two calls. It never starts before the last recorded point, so one tag is
    // not recorded twice.
    if (!m_points.empty() && m_points.back() > from) from = m_points.back();
    for (size_t at = m_text.find(kScript, from); at != std::string::npos; at = m_text.find(kScript, at + kScript.size()))
        m_points.push_back(at + kScript.size());
}

// Leaves the markup unchanged, so one kept object can serve many answers with different nonces.
void NoncedMarkup::AppendTo(std::string& out, const std::string& nonce) const {
    // The 9 is the length of the text around the nonce: eight characters for the space, the name,
    // the equals sign and the opening quote, and one for the closing quote.
    out.reserve(out.size() + m_text.size() + m_points.size() * (nonce.size() + 9));
    size_t from = 0;
    for (size_t point : m_points) {
        out.append(m_text, from, point - from).append(" nonce=\"").append(nonce).append(1, '"');
        from = point;
    }
    // The rest behind the last point, or the whole text when it holds no script.
    out.append(m_text, from, std::string::npos);
}

std::string NoncedMarkup::WithNonce(const std::string& nonce) const {
    std::string out;
    AppendTo(out, nonce);
    return out;
}

// The rule of AddBytesGuards as finished header lines, each closed by its own line break, for a
// caller that puts a header together as text.
StdString TopicBrowseServlet::GetBytesGuardHeaders(const StdString& contentType) {
    StdString lines(u"X-Content-Type-Options: nosniff\r\n");
    if (!contentType.StartsWithIgnoreCase(StdString(u"application/pdf")))
        lines.Append(u"Content-Security-Policy: sandbox\r\n");
    return lines;
}

bool TopicBrowseServlet::IsGbkContentType(const std::string& contentType) {
    const std::string charset = CharsetOf(contentType);
    return charset == "gb2312" || charset == "gbk" || charset == "gb18030";
}

// Drops the two bytes of the byte-order mark, so the caller must have found one. Type 3 has the
// high byte first and is swapped into the order that BytesToUtf16 takes: FE FF 00 41 leaves 00 41,
// which becomes 41 00, the letter A. An odd last byte is not swapped.
StdString TopicBrowseServlet::DecodeUtf16(const std::string& bytes, int bom) {
    std::string body = bytes.substr(2);
    if (bom == 3)
        for (size_t i = 0; i + 1 < body.size(); i += 2) std::swap(body[i], body[i + 1]);
    return StdString(BytesToUtf16(body));
}

// The id depends on nothing but the path, so the same topic gets the same id at each visit.
// "a-b.html" and "a_b.html" share one id, since hyphens are replaced before hashing.
// GetTopicNaviScript recognises such ids by the "n_t_" prefix.
StdString TopicBrowseServlet::MakeTopicId(const std::string& topicPath) {
    std::string path = topicPath;
    StrReplaceAll(path, "-", "_");
    return StdString(u"n_t_") + SysToWide(HashText(path));
}

// Works in a fixed order: parse the path, find the library, classify the file, settle the topic
// id. Then it gives one of four answers: the no-topic page, the wrapper for nonhtmljs=1, a frame
// for document kinds, or the content itself. The topic id must be settled before any of the last
// three, because their scripts and URLs carry it.
void TopicBrowseServlet::ServePackageTopic(HttpServletRequest& request, HttpServletResponse& response) {
    TopicReadScope once;
    response.SetContentType(u"text/html;charset=utf-8");
    const StdString rawPath = request.GetParameter(u"path");
    const StdString hib = request.GetParameter(u"hib");
    const StdString id = request.GetParameter(u"id");
    const StdString ft = request.GetParameter(u"ft");
    const StdString fe = request.GetParameter(u"fe");
    const StdString keyword = request.GetParameter(u"keyword");
    // A "+" of a file name must survive the decoding.
    StdString decoded = rawPath;
    decoded.ReplaceAll(u"+", u"%2B");
    decoded = UrlDecode(decoded);

    NaviService* navi = NaviService::GetInstance();
    TopicBrowseDTO dto = navi->ParseTopicUrl(WideToUtf8(decoded));
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    LibraryDTOPtr browsed = registry->GetLibrary(dto.GetLibId(), dto.GetLibVersion());
    // An unknown library ends the request with an empty body.
    if (!browsed) return;
    registry->UpdateLastVisitTime(dto.GetLibId(), dto.GetLibVersion());
    // Only a request that names a topic id counts as a view; one that has just a path is not
    // recorded.
    if (!id.IsEmpty()) RecordTopicView(dto, id, browsed);
    dto.SetFe(fe);
    dto.SetHib(hib);

    const StdString nonHtmlJs = request.GetParameter(u"nonhtmljs");
    // With nonhtmljs given, the classification is skipped, because it would replace the HTML type
    // with the document's own type or add a download header to what is a wrapper page.
    const int kind = nonHtmlJs.IsEmpty() ? ClassifyTopicFile(response, dto.GetTopicPath()) : kKindText;
    if (kind >= 0 && !dto.GetTopicPath().empty()) {
        SetPageParamGbk(u"_topicURL", dto.GetTopicPath());
        SetPageParam(u"_tocLib", dto.GetTocLibId());
        SetPageParam(u"_tocV", dto.GetTocLibVersion());
    }
    // The URL names no topic. An id that came with it is still passed on, so that the navigation
    // can be told which node was meant; the text "null" counts as no id.
    if (!dto.IsTopicPathParsed()) {
        if (!id.IsEmpty() && id != u"null") dto.SetTopicId(id);
        WriteNoTopicPage(dto, keyword, response);
        return;
    }
    const bool homePage =
        dto.GetTopicPath() == "resources/homepage.html" || dto.GetTopicPath() == "resources/keldo-homepage.html";
    // Without a usable id, the topic is looked up by its path. The text "null" counts as missing
    // except on the two home pages, which keep it as their id.
    if (id.IsEmpty() || (id == u"null" && !homePage))
        navi->FillTopicByPath(&dto);
    else
        dto.SetTopicId(id);
    SetPageParam(u"_topicId", dto.GetTopicId());

    if (nonHtmlJs == u"1") {
        // The document wrapper: the browser asks for the document itself.
        const StdString naviScript = GetNaviScript(dto, keyword, false, false);
        StdString target = rawPath;
        target.ReplaceAll(u"%2525", u"%");
        target.ReplaceAll(u"%2526", u"&");
        target.ReplaceAll(u"%2523", u"#");
        const bool compare = IsCompareView(request);
        StdString page(u"<!DOCTYPE html><head>\n");
        page.Append(kWrapperMeta).Append(u"\n");
        if (compare) page.Append(u"<script>parent.setBft99();</script>\n");
        page.Append(naviScript).Append(u"\n<script>\n");
        // Without a hib value the document is requested 300 milliseconds later. The same test
        // closes the function further down, so both must stay alike or the script is left
        // unbalanced.
        if (dto.GetHib().IsEmpty()) page.Append(u"setTimeout(function(){\n");
        const StdString src =
            target + (compare ? StdString(u"?nonhtml=1&action=compare&keyword=") : StdString(u"?nonhtml=1&keyword=")) +
            UrlEncode(keyword);
        // The address holds request text, so it enters the script only as a quoted string.
        page.Append(u"var src = ").Append(Quoted(src)).Append(u";\n");
        // The compare view loads the document into its own window. Otherwise the address goes to
        // the content frame two levels up, or to the window itself when the wrapper is not inside
        // a frame.
        if (compare)
            page.Append(u"window.location=src;\n");
        else
            page.Append(
                u"if (parent==window) {window.location=src;}else{parent.parent.document.getElementById('kpg_"
                u"contentFrame').src = src;}\n");
        if (dto.GetHib().IsEmpty()) page.Append(u"},300);\n");
        page.Append(u"</script>\n</head><body>\n");
        response.Write(WithNonce(page, SetTopicPolicy(response)));
        return;
    }
    // Kinds above 100 are shown inside a frame page. The frame then asks for the URL made by
    // DocumentFrameUrl, whose ft=1 fails this test and leads on to the content; without the check
    // the frame would load itself again and again.
    if (kind > 100 && ft != u"1") {
        request.SetAttribute(u"topicURL", DocumentFrameUrl(decoded, dto.GetTopicId()));
        // The policy goes on this response and its nonce into the script attribute. Both must be
        // in place before the frame servlet is run on the same request and response.
        request.SetAttribute(u"naviScript",
                             WithNonce(GetNaviScript(dto, keyword, false, false), SetTopicPolicy(response)));
        NaviOthersServlet frame;
        frame.DoGet(request, response);
        return;
    }
    SendTopicContent(kind, dto, keyword, request, response);
}

// Sends no document bytes itself: it writes a wrapper whose script sends the content frame, or the
// window, to the document's address. The folder id stands for both the library and the contents
// library, with "virtualFolder" as their version, and the file path serves as the topic id.
void TopicBrowseServlet::ServeFolderDocument(HttpServletRequest& request, HttpServletResponse& response) {
    const StdString path = request.GetPath();
    const StdString pages(u"/pages/"), folder(u"/virtualFolder/"), resources(u"/resources/");
    const int p = path.Find(pages), v = path.Find(folder);
    StdString folderId;
    // For "/pages/F1/virtualFolder/resources/a.doc", p is 0 and v is 9, so two characters from
    // position 7 give "F1". The test on v keeps the length from going negative when the two parts
    // overlap or come in the other order; the id then stays empty.
    if (p >= 0 && v >= p + pages.Length()) folderId = path.SubString(p + pages.Length(), v - p - pages.Length());
    const int r = path.Find(resources);
    StdString filePath = r >= 0 ? path.SubString(r + resources.Length()) : StdString();
    // Protects a plus sign in the file name, which the decoding would otherwise turn into a blank.
    filePath.ReplaceAll(u"+", u"%2B");
    filePath = UrlDecode(filePath);

    TopicBrowseDTO dto;
    dto.SetLibId(folderId);
    dto.SetTocLibId(folderId);
    dto.SetLibVersion(u"virtualFolder");
    dto.SetTocLibVersion(u"virtualFolder");
    dto.SetTopicId(filePath);
    dto.SetTopicUrl(WideToGbk(filePath));
    SetPageParamGbk(u"_lib", WideToGbk(folderId));
    SetPageParam(u"_v", u"virtualFolder");
    SetPageParamGbk(u"_topicURL", WideToGbk(filePath));
    SetPageParam(u"_tocLib", folderId);
    SetPageParam(u"_tocV", u"virtualFolder");
    SetPageParam(u"_topicId", filePath);

    const StdString keyword = request.GetParameter(u"keyword");
    const StdString naviScript = GetNaviScript(dto, keyword, false, false);
    const StdString target =
        path + StdString(u"?ft=1&id=") + UrlEncode(filePath) + StdString(u"&nonhtml=1&keyword=") + UrlEncode(keyword);
    // One nonce serves both the request attribute and the page written below, so the policy is set
    // only once.
    const StdString nonce = SetTopicPolicy(response);
    request.SetAttribute(u"topicURL", target);
    request.SetAttribute(u"naviScript", WithNonce(naviScript, nonce));
    StdString page(u"<!DOCTYPE html><head>\n");
    page.Append(kWrapperMeta).Append(u"\n").Append(naviScript).Append(u"\n");
    page.Append(u"<script>var src = ").Append(Quoted(target)).Append(u";\n");
    page.Append(
        u"if (parent==window) {window.location=src;}else{parent.parent.document.getElementById('kpg_contentFrame')"
        u".src = src;}</script>\n</head><body>\n");
    response.Write(WithNonce(page, nonce));
}

// Finds the kind by the path's ending, ignoring case, and sets the matching content type. The dot
// is part of each ending, so "A.DOCX" does not match ".doc" but does match ".docx". An empty path
// gives kKindOther and leaves the response untouched.
int TopicBrowseServlet::ClassifyTopicFile(HttpServletResponse& response, const std::string& topicPath) {
    if (topicPath.empty()) return kKindOther;
    const std::string lowerUtf8 = AsciiLower(topicPath);
    const StdString lower = Utf8ToStdString(lowerUtf8);
    struct Rule {
        // Slots that a rule does not fill are null and are skipped by the loop; a rule with more
        // than four endings needs a larger array.
        const char16_t* endings[4];
        // Null leaves the type that the response already has.
        const char16_t* type;
        int kind;
    };
    static const Rule kRules[] = {
        {{u".html", u".htm"}, u"text/html", kKindHtml},
        {{u".css"}, u"text/css", kKindCss},
        {{u".pdf"}, u"application/pdf", kKindPdf},
        {{u".doc", u".docx", u".docm"}, u"application/msword", kKindWord},
        {{u".xls", u".xlsx", u".xlsm", u".xlsb"}, u"application/msexcel", kKindExcel},
        {{u".ppt", u".pptx", u".pptm"}, u"application/msppt", kKindPowerPoint},
        {{u".gif"}, u"image/gif", kKindImage},
        {{u".jpg", u".jpeg"}, u"image/jpeg", kKindImage},
        {{u".png"}, nullptr, kKindImage},
        {{u".wmf"}, nullptr, kKindWmf},
        {{u".js"}, u"application/x-javascript", kKindScript},
        {{u".txt"}, u"text/plain;charset=GBK", kKindText},
        {{u".xml"}, u"text/xml", kKindOther},
    };
    for (const Rule& rule : kRules) {
        for (const char16_t* ending : rule.endings) {
            if (!ending || !lower.EndsWith(StdString(ending))) continue;
            if (rule.type) response.SetContentType(rule.type);
            return rule.kind;
        }
    }
    // Paths that name no file are treated as pages, so that a missing entry leads to the no-topic
    // page and not to a download.
    if (lower == u"resources/" || lower == u"resources/null" || lower == u"null") {
        response.SetContentType(u"text/html");
        return kKindHtml;
    }
    // An unlisted ending is offered as a download. The name is URL-encoded, which keeps line
    // breaks and non-ASCII characters out of the header.
    response.SetContentType(u"application/x-download");
    response.AddHeader(u"Content-Disposition", StdString(u"attachment;filename=") + UrlEncode(lower));
    return kKindOther;
}

// Looks the path up in the package and hands the entry found to WriteTopicContent. If there is
// none, the no-topic page is sent, except for negative kinds, which end with an empty body.
void TopicBrowseServlet::SendTopicContent(int kind, TopicBrowseDTO& dto, const StdString& keyword,
                                          HttpServletRequest& request, HttpServletResponse& response) {
    const std::string entry = NaviService::GetInstance()->FindTopicEntry(dto, dto.GetTopicPath(), dto.GetFe() != u"1");
    if (!entry.empty())
        WriteTopicContent(kind, entry, dto, keyword, request, response);
    else if (kind >= 0)
        WriteNoTopicPage(dto, keyword, response);
}

// Picks one way of sending by size, kind and encoding. A page goes out as its own bytes where
// possible and is decoded only for UTF-16 or for marking keywords. The insert follows the page in
// the same encoding as the declared type: UTF-8 on the UTF paths, GBK on the last one.
void TopicBrowseServlet::WriteTopicContent(int kind, const std::string& entry, TopicBrowseDTO& dto,
                                           const StdString& keyword, HttpServletRequest& request,
                                           HttpServletResponse& response) {
    const StdString key = MakeLibKey(dto.GetTocLibId(), dto.GetTocLibVersion());
    LibraryDTOPtr lib;
    // One look-up, not a copy of the whole map at every page.
    if (LibraryDataDTO::GetInstance()->SyncFindLibrary(key, lib)) {
        // A registered library that is not a package file ends the request with an empty body. The
        // help libraries are asked only when the key is not registered at all.
        if (!lib || !EntryCache::IsPackageFile(lib->GetLibPath())) return;
    } else {
        lib = LibraryHelpDTO::GetInstance()->FindByKey(key);
        if (!lib) return;
    }
    // The entry as the package holds it, shared with the cache of unpacked
    // entries: it is copied only where its bytes must change. A page too
    // large to be read whole goes out in pieces.
    bool tooLarge = false;
    EntryCache::Bytes shared = lib->GetPackageEntry(entry, &tooLarge, kWholeTopicBytes);
    if (!shared && tooLarge) {
        // The insert gets no page bytes here, so the flash search finds nothing in a streamed
        // page. Only HTML takes the nonce policy; StreamTopicContent adds the guards for the other
        // kinds.
        StdString insert = BuildInsert(kind, std::string(), dto, keyword, request);
        if (kind == kKindHtml) insert = WithNonce(insert, SetTopicPolicy(response));
        if (!keyword.IsEmpty())
            Log::Write(Log::kInfo, kTopicBrowseServletSource, __LINE__, "[%s] is too large to mark its search words", entry.c_str());
        // A page that cannot be read is no empty page.
        if (!StreamTopicContent(kind, lib, entry, insert, request, response)) response.SetStatus(500);
        return;
    }
    // Neither bytes nor the too-large mark: the entry could not be read, which is reported as an
    // error and not as an empty page.
    if (!shared) {
        response.SetStatus(500);
        return;
    }
    // The entry as unpacked, kept while the page's NULs are blanked.
    const EntryCache::Bytes entryBytes = shared;
    const std::string& raw = *entryBytes;

    if (kind != kKindHtml) {
        const StdString insert = BuildInsert(kind, raw, dto, keyword, request);
        // Other kinds keep their provisional type; their bytes go out as
        // they are, sandboxed.
        AddBytesGuards(response);
        response.WriteSharedBytes(shared);
        // For these kinds the insert can hold only the flash texts, and it is empty unless the
        // browser type is 0 and the bytes contain such an object.
        if (!insert.IsEmpty()) response.WriteBytes(WideToUtf8(insert));
        return;
    }
    // Set once, ahead of the branches below, because all of them put the same nonce into their
    // insert.
    const StdString nonce = SetTopicPolicy(response);
    // The insert as text, for the pages that are not sent as they came.
    auto insertText = [&]() { return WithNonce(BuildInsert(kind, raw, dto, keyword, request), nonce); };
    // 1 stands for a UTF-8 mark, 2 for UTF-16 with the low byte first and 3 for UTF-16 with the
    // high byte first. This has to be asked before the NULs are blanked, as that would destroy
    // UTF-16 text.
    const int bom = GetBomType(raw);
    if (bom == 2 || bom == 3) {
        // A UTF-16 page is text with NULs in every other byte: decoded, not
        // blanked.
        response.SetContentType(u"text/html;charset=utf-8");
        StdString text = DecodeUtf16(raw, bom);
        if (!keyword.IsEmpty()) GetHtmlHighlight(text, keyword);
        response.Write(text).Write(insertText());
        return;
    }
    // Only a page that really holds a NUL is copied; any other goes on sharing the cached bytes.
    const bool hasNul = memchr(raw.data(), '\0', raw.size()) != nullptr;
    if (hasNul) {
        std::string blanked = raw;
        for (char& c : blanked)
            if (c == '\0') c = ' ';
        // Replaces the shared pointer and not the cached entry, which other requests may be using.
        // The reference raw stays valid because entryBytes still holds the original.
        shared = std::make_shared<const std::string>(std::move(blanked));
    }
    const std::string& bytes = *shared;
    // As IsUtf8Text (the bytes hold no NUL any more), its answer kept per entry.
    if (GetBomType(bytes) == 1 || IsUtf8Entry(shared)) {
        response.SetContentType(u"text/html;charset=utf-8");
        if (keyword.IsEmpty()) {
            // The page's own bytes: no round trip through UTF-16.
            response.WriteSharedBytes(shared);
            response.WriteBytes(BuildNoncedInsert(raw, dto, keyword, request, WideToUtf8(nonce)));
            return;
        }
        StdString text(Utf8ToWString(bytes));
        GetHtmlHighlight(text, keyword);
        response.Write(text).Write(insertText());
        return;
    }
    // With no mark and no valid UTF-8, the page's own meta element decides, and it is looked for
    // in the first 4096 bytes only.
    const std::string contentType = GetContentTypeFromMeta(bytes.substr(0, kMetaBytes));
    response.SetContentType(SysToWide(contentType));
    // Marking needs decoded text, and here that is done only for the GBK family. A page that
    // declares another charset goes out unmarked, with its own bytes.
    if (!keyword.IsEmpty() && IsGbkContentType(contentType)) {
        StdString text(GbkToWString(bytes));
        GetHtmlHighlight(text, keyword);
        response.WriteBytes(WideToGbk(text));
    } else {
        response.WriteSharedBytes(shared);
    }
    response.WriteBytes(WideToGbk(insertText()));
}

namespace {
// The pieces of a UTF-16 page (byte-order mark given) as UTF-8, with a
// byte or a surrogate cut by a piece boundary kept for the next piece.
class Utf16Pieces {
public:
    explicit Utf16Pieces(int bom) : m_bom(bom) {}
    // Converts one piece and remembers what its end cuts off. If a piece ends after the 41 of the
    // pair 41 00, that byte is held and put before the next piece, whose leading 00 completes the
    // letter A. The pieces must come in page order and from a single pass, as the object keeps
    // state between calls.
    std::string Take(const char* data, size_t length, bool last) {
        std::u16string units;
        units.reserve((m_odd.size() + length) / 2 + 1);
        // The held surrogate goes before the held byte: when a cut leaves both, the surrogate
        // stood first in the page.
        if (m_high) units.push_back(m_high);
        m_high = 0;
        std::string bytes = m_odd + std::string(data, length);
        m_odd.clear();
        if (bytes.size() % 2) {
            m_odd = bytes.substr(bytes.size() - 1);
            bytes.pop_back();
        }
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(m_bom == 3 ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a));
        }
        // A high surrogate converted alone would lose its partner, so it waits for the next piece.
        // In the last piece nothing can follow, and it is converted as it stands.
        if (!last && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
            m_high = units.back();
            units.pop_back();
        }
        return WStringToUtf8(units);
    }

private:
    int m_bom;
    // At most one byte: the first half of a unit cut by the piece boundary. One left over after
    // the last piece is not output.
    std::string m_odd;
    // Zero means nothing is held, which is unambiguous because zero is not a surrogate.
    char16_t m_high = 0;
};
}  // namespace

// Reads the entry twice, because the header must state the length and the charset before the first
// body byte leaves. It returns false only while nothing has been sent, so the caller can still
// answer with an error; after that it returns true and records trouble in the status.
bool TopicBrowseServlet::StreamTopicContent(int kind, const LibraryDTOPtr& lib, const std::string& entry,
                                            const StdString& insert, HttpServletRequest& request,
                                            HttpServletResponse& response) {
    // A package of its own for the page: the library's is not held while a
    // slow client takes the pieces.
    ZipFile zip;
    if (!zip.Open(lib->GetLibPath())) return false;
    // 256 KiB, the most that is asked for in one piece.
    const size_t kPiece = 256 * 1024;
    // Each pass reads the entry from its start; false once it cannot be read.
    auto each = [&](const std::function<bool(const char*, size_t, bool)>& take) {
        // A damaged package is reported by an exception; turned into false here, it takes the same
        // way out as an ordinary read failure.
        try {
            return zip.ReadPieces(entry, -1, kPiece, take);
        } catch (const ZipException& e) {
            Log::Write(Log::kError, kTopicBrowseServletSource, __LINE__, "reading [%s] failed: %s", entry.c_str(), e.what());
            return false;
        }
    };
    // First pass: what the whole page is (its charset and its length as sent).
    int bom = -1;
    std::string start;
    Utf8Checker utf8;
    int64_t length = 0;
    std::unique_ptr<Utf16Pieces> wide;
    bool read = each([&](const char* data, size_t n, bool last) {
        // The first piece decides how the whole entry is treated. Only an HTML page is decoded
        // from UTF-16; a text file with such a mark keeps its bytes.
        if (bom < 0) {
            bom = GetBomType(std::string(data, std::min<size_t>(n, 3)));
            if (kind == kKindHtml && (bom == 2 || bom == 3)) wide.reset(new Utf16Pieces(bom));
        }
        // Collects up to 4096 bytes, across pieces if necessary, for the search of the meta
        // element.
        if (start.size() < kMetaBytes) start.append(data, std::min(n, kMetaBytes - start.size()));
        if (wide) {
            // Counts the UTF-8 bytes that will be sent and not the bytes read: a UTF-16 letter A
            // is two bytes in the package and one in the answer.
            length += static_cast<int64_t>(wide->Take(data, n, last).size());
            return true;
        }
        // NULs of a page go out as blanks, as in a page read whole; other
        // kinds go as they are.
        if (kind == kKindHtml) {
            std::string blanked(data, n);
            for (char& c : blanked)
                if (c == '\0') c = ' ';
            utf8.Feed(blanked.data(), blanked.size());
        }
        // Blanking swaps one byte for one byte, so the length of the piece does not change.
        length += static_cast<int64_t>(n);
        return true;
    });
    if (!read) return false;
    std::string tail;
    if (kind != kKindHtml) {
        AddBytesGuards(response);
        tail = WideToUtf8(insert);
    } else if (wide || bom == 1 || utf8.IsValid()) {
        response.SetContentType(u"text/html;charset=utf-8");
        tail = WideToUtf8(insert);
    } else {
        response.SetContentType(SysToWide(GetContentTypeFromMeta(start)));
        tail = WideToGbk(insert);
    }
    // The second pass needs a fresh decoder: the first may have ended with an odd byte held, which
    // would shift every unit that follows.
    if (wide) wide.reset(new Utf16Pieces(bom));
    response.SetRawOutput();
    // The stated length covers the page as converted and the insert behind it. The insert must
    // therefore be encoded before this point and not be changed after it.
    response.SetStreamedLength(length + static_cast<int64_t>(tail.size()));
    const SocketHandle s = request.GetSocket();
    // Built last, because content type, guards and length all have to be in it.
    const std::string head = WideToUtf8(response.BuildHeader());
    bool sent = HSocket::SendBytes(s, head);
    int64_t sentBody = 0;
    // Second pass: the pieces as they unpack.
    read = sent && each([&](const char* data, size_t n, bool last) {
               std::string piece = wide ? wide->Take(data, n, last) : std::string(data, n);
               // The same blanking as in the first pass, so that the bytes sent are those that
               // were checked and counted.
               if (!wide && kind == kKindHtml)
                   for (char& c : piece)
                       if (c == '\0') c = ' ';
               sentBody += static_cast<int64_t>(piece.size());
               return HSocket::SendBytes(s, piece);
           });
    // A page that changed between the passes, or a client gone: the answer
    // is cut short, so its connection must end.
    if (!read || sentBody != length || !HSocket::SendBytes(s, tail)) response.SetStatus(500);
    return true;
}

// Resets the parent's topic properties and path display, so that the frames do not go on showing
// the topic before. When an id is known, the navigation is called with that id but with empty path
// and library arguments.
void TopicBrowseServlet::WriteNoTopicPage(const TopicBrowseDTO& dto, const StdString& keyword,
                                          HttpServletResponse& response) {
    response.SetContentType(u"text/html;charset=utf-8");
    StdString page(
        u"<script type=\"text/javascript\">\n"
        u"if (parent.oTopic) {parent.oTopic.setProperties('','','',''); parent.oTopic.isHtml=true;}\n"
        u"if (parent.clearPath) {parent.clearPath(false);}\n</script>\n");
    if (!dto.GetTopicId().IsEmpty()) page.Append(GetNaviScript(dto, keyword, true, true));
    response.Write(WithNonce(page, SetTopicPolicy(response)));
}

// The call for wrapper and no-topic pages, with the id as the dto holds it. A missing hib counts
// as "true". With emptyArguments set, path, library and version are sent as "".
StdString TopicBrowseServlet::GetNaviScript(const TopicBrowseDTO& dto, const StdString& keyword, bool emptyArguments,
                                            bool isHtml) {
    StdString args[5] = {dto.GetHib().IsEmpty() ? StdString(u"true") : dto.GetHib(), dto.GetTopicId()};
    if (!emptyArguments) {
        args[2] = Utf8ToStdString(dto.GetTopicPath());
        args[3] = dto.GetTocLibId();
        args[4] = dto.GetTocLibVersion();
    }
    return ControlNaviCall(args, isHtml, keyword);
}

// The call that an HTML topic itself makes. If the id is missing, "null" or a generated one, it is
// made anew from the path and the first argument becomes "false"; a real id is passed with the hib
// value, as in GetNaviScript. Without a path no id can be made, so the given one is used even when
// empty.
StdString TopicBrowseServlet::GetTopicNaviScript(const TopicBrowseDTO& dto, const StdString& keyword) {
    const StdString& id = dto.GetTopicId();
    StdString args[5];
    if (!dto.GetTopicPath().empty() && (id.IsEmpty() || id == u"null" || id.StartsWith(StdString(u"n_t_")))) {
        args[0] = u"false";
        args[1] = MakeTopicId(dto.GetTopicPath());
    } else {
        args[0] = dto.GetHib().IsEmpty() ? StdString(u"true") : dto.GetHib();
        args[1] = id;
    }
    args[2] = Utf8ToStdString(dto.GetTopicPath());
    args[3] = dto.GetTocLibId();
    args[4] = dto.GetTocLibVersion();
    return ControlNaviCall(args, true, keyword);
}

// Blanks the top and list frames two levels up. Frames that do not exist are passed over, and the
// try block swallows the error a browser raises when the outer document belongs to another origin.
StdString TopicBrowseServlet::GetClearTopicScript() {
    return StdString(
        u"<script type=\"text/javascript\">\ntry {var kpgDoc = parent.parent.document;"
        u"var kpgTop = kpgDoc.getElementById('kpg_topIframe'); if (kpgTop) {kpgTop.src = '';}"
        u"var kpgList = kpgDoc.getElementById('kpg_listIframe'); if (kpgList) {kpgList.src = '';}} catch (e) {}\n"
        u"</script>\n");
}

StdString TopicBrowseServlet::GetTopicCssLink(const StdString& hostPrefix) {
    return StdString(u"<link rel=\"stylesheet\" type=\"text/css\" href=\"") + ScriptUrl(hostPrefix, u"/css/topic.css") +
           StdString(u"\" />\n");
}

// In the compare view each link gets the action parameter, so the next page is answered in that
// view too: "b.html" becomes "b.html?ft=99&action=compare", and "b.html?x=1" gets the same text
// behind "&". Anchors within the page are left alone. The library must be loaded first, as the
// script uses it at once.
StdString TopicBrowseServlet::GetLinkScript(HttpServletRequest& request, const StdString& hostPrefix) {
    if (!IsCompareView(request)) return ScriptElement(hostPrefix, u"/js/topicreplacehref.js");
    return ScriptElement(hostPrefix, u"/js/jquery-1.4.2.js") +
           StdString(
               u"<script type=\"text/javascript\">\n$(document).ready(function(){$('a').each(function(){"
               u"var h = $(this).attr('href'); if (!h) {return;}"
               u"if (h.indexOf('http://') >= 0) {$(this).attr('target', '_blank');}"
               u"if (h.charAt(0) != '#') {$(this).attr('href', h + (h.indexOf('?') >= 0 ? '&ft=99&action=compare' : "
               u"'?ft=99&action=compare'));}});});\n</script>\n");
}

// Gives an HTML topic the hidden fields and script for notes, and hands the requested note id to
// the note frame. The id comes from the request and is therefore written as a quoted string. The
// compare view has no notes, so InsertHead can leave the note id out of its key there.
StdString TopicBrowseServlet::GetNoteScript(HttpServletRequest& request, const StdString& hostPrefix) {
    if (IsCompareView(request)) return StdString();
    return StdString(
               u"<input type=\"hidden\" id=\"hidden_pos\" value=\"\" />"
               u"<input type=\"hidden\" id=\"hidden_noteId\" value=\"\" />\n") +
           ScriptElement(hostPrefix, u"/js/notes/note_position.js") +
           StdString(
               u"<script type=\"text/javascript\">\ntry {var kpgNoteFrame = parent.frames['cFrame_110'];"
               u"if (kpgNoteFrame && kpgNoteFrame.document) {"
               u"var kpgNoteId = kpgNoteFrame.document.getElementById('hidden_noteId');"
               u"if (kpgNoteId) {kpgNoteId.value = ") +
           Quoted(request.GetParameter(u"noteId")) +
           StdString(
               u";}"
               u"if (navigator.userAgent.indexOf('MSIE') >= 0) {kpgNoteFrame.document.body.onclick = function(){"
               u"var p = kpgNoteFrame.document.getElementById('hidden_pos'); if (p) {p.value = getNotePosition();}};}"
               u"}} catch (e) {}\n</script>\n");
}

StdString TopicBrowseServlet::GetHighlightScript(const StdString& hostPrefix) {
    // The file has to stand before the call, since gotoFirstKeyword must be loaded when the inline
    // script runs.
    return ScriptElement(hostPrefix, u"/js/search/common/highlight.js") +
           StdString(u"<script type=\"text/javascript\">gotoFirstKeyword();</script>\n");
}

// The insert's style link and its link and note scripts: the same for every
// topic of a host, view and note, so kept for the next pages (a few hosts and
// views; an odd note id goes in a new entry, and the whole goes at 64).
std::shared_ptr<const TopicBrowseServlet::InsertHeadText> TopicBrowseServlet::InsertHead(HttpServletRequest& request,
                                                                                        const StdString& host) {
    static std::mutex lock;
    static std::map<StdString, std::shared_ptr<const InsertHeadText>> kept;
    const bool compare = IsCompareView(request);
    StdString key = host;
    key.Append(compare ? u"\n1\n" : u"\n0\n").Append(compare ? StdString() : request.GetParameter(u"noteId"));
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = kept.find(key);
        if (it != kept.end()) return it->second;
    }
    // Built without the lock, so a slow build holds up no other page. Two threads may build the
    // same head; the first one stored stays, and the other returns its own equal copy.
    auto head = std::make_shared<InsertHeadText>();
    head->text = GetTopicCssLink(host);
    head->text.Append(GetLinkScript(request, host)).Append(GetNoteScript(request, host));
    head->markup.Append(head->text);
    std::lock_guard<std::mutex> g(lock);
    // Pages still using a dropped head are not affected, as each holds it by a shared pointer.
    if (kept.size() >= 64) kept.clear();
    kept.emplace(std::move(key), head);
    return head;
}

namespace {
// The insert after its head: the navigation call, the frame clearing, the
// keyword marks (HTML topics) and the flash texts.
StdString InsertTail(int kind, const std::string& bytes, const TopicBrowseDTO& dto, const StdString& keyword,
                     HttpServletRequest& request, const StdString& host) {
    StdString insert;
    if (kind == TopicBrowseServlet::kKindHtml) {
        // With showtop=1 the page only tells the parent whether there are keywords and leaves the
        // navigation as it is.
        if (request.GetParameter(u"showtop") == u"1")
            insert.Append(u"<script>").Append(KeywordsFlag(keyword)).Append(u"</script>\n");
        else
            insert.Append(TopicBrowseServlet::GetTopicNaviScript(dto, keyword));
        insert.Append(TopicBrowseServlet::GetClearTopicScript());
        if (!keyword.IsEmpty()) insert.Append(TopicBrowseServlet::GetHighlightScript(host));
    }
    // The browser type is asked first because the flash search converts and scans the whole page.
    if (request.GetBrowserType() == 0 && TopicBrowseServlet::HasFlashObject(bytes)) {
        insert.Append(u"<script>var flashUninstall=")
            .Append(Quoted(GetBundleText("msgph.flash.plugin.unintall")))
            .Append(u";var versionLow=")
            .Append(Quoted(GetBundleText("msgph.flash.plugin.version.low")))
            .Append(u";</script>\n")
            .Append(ScriptElement(host, u"/js/navi/swf.js"));
    }
    return insert;
}
}  // namespace

// The whole insert without nonces; the caller adds them through WithNonce for HTML. Other kinds
// get no head, only what InsertTail gives them.
StdString TopicBrowseServlet::BuildInsert(int kind, const std::string& bytes, const TopicBrowseDTO& dto,
                                          const StdString& keyword, HttpServletRequest& request) {
    const StdString host = HostPrefix(request);
    StdString insert;
    if (kind == kKindHtml) insert = InsertHead(request, host)->text;
    insert.Append(InsertTail(kind, bytes, dto, keyword, request, host));
    return insert;
}

// Gives an HTML page the same insert as BuildInsert followed by WithNonce, but in UTF-8 and
// without searching the head for scripts again. The two must keep the same parts in the same
// order.
std::string TopicBrowseServlet::BuildNoncedInsert(const std::string& bytes, const TopicBrowseDTO& dto,
                                                  const StdString& keyword, HttpServletRequest& request,
                                                  const std::string& nonce) {
    const StdString host = HostPrefix(request);
    // A copy, because the kept head is shared between requests and the tail is added to it here.
    NoncedMarkup insert = InsertHead(request, host)->markup;
    insert.Append(InsertTail(kKindHtml, bytes, dto, keyword, request, host));
    return insert.WithNonce(nonce);
}

// Works on the text without blanks, so that differently spaced elements look alike. From <meta
// http-equiv="Content-Type" content="text/html; charset=GBK"> it returns text/html;charset=GBK.
// The older form is tried first and, once found, decides alone: if it is cut off or names no
// text/html, the result is the fallback and the charset form is not tried.
std::string TopicBrowseServlet::GetContentTypeFromMeta(const std::string& head) {
    const std::string fallback = "text/html;charset=gb2312";
    std::string text;
    text.reserve(head.size());
    for (char c : head)
        if (c != ' ') text += c;
    int at = StrFindIgnoreCase(text, "http-equiv=\"content-type\"");
    if (at < 0) at = StrFindIgnoreCase(text, "http-equiv=content-type");
    if (at > 0) {
        size_t close = text.find('>', static_cast<size_t>(at));
        if (close == std::string::npos) return fallback;
        std::string meta = text.substr(static_cast<size_t>(at), close - static_cast<size_t>(at));
        int type = StrFindIgnoreCase(meta, "text/html");
        if (type <= 0) return fallback;
        std::string value = meta.substr(static_cast<size_t>(type));
        CleanMetaValue(value);
        return value.size() < static_cast<size_t>(kMaxContentTypeLength) ? value : fallback;
    }
    // With the blanks gone, <meta charset="utf-8"/> reads <metacharset="utf-8"/. What follows the
    // equals sign is cleaned to utf-8.
    int meta = StrFindIgnoreCase(text, "<metacharset");
    if (meta < 0) return fallback;
    size_t close = text.find('>', static_cast<size_t>(meta));
    if (close == std::string::npos) return fallback;
    std::string element = text.substr(static_cast<size_t>(meta), close - static_cast<size_t>(meta));
    size_t eq = element.find('=');
    if (eq == std::string::npos) return fallback;
    std::string value = element.substr(eq + 1);
    CleanMetaValue(value);
    // The text in front is 18 bytes long, so a charset name of up to 31 bytes stays below the
    // limit of 50.
    std::string type = "text/html;charset=" + value;
    return type.size() < static_cast<size_t>(kMaxContentTypeLength) ? type : fallback;
}

bool TopicBrowseServlet::HasFlashObject(const std::string& bytes) {
    // Static, so the expression is compiled once and not for each page.
    static const RegExprFind kFlash(std::string("(?i)<object[\\s\\S]+\".*\\.swf\"[\\s\\S]+</object>"));
    try {
        return kFlash.Find(SysToWide(bytes), 0);
    } catch (...) {
        // A failure to convert or match counts as no flash object: the page is still sent, just
        // without the flash texts.
        return false;
    }
}

// Tells whether the text from start up to the "<" at end is worth marking. Pieces shorter than two
// characters and blank ones are refused, as are the bodies of style and script elements, where
// inserted marks would break the code.
bool TopicBrowseServlet::GetTextBetweenTags(const StdString& text, int start, int end) {
    if (end - start < 2) return false;
    StdString segment = text.SubString(start, end - start);
    segment.Trim();
    if (segment.IsEmpty()) return false;
    // Ten characters are enough to hold "</script>", which has nine; near the end of the text
    // fewer are taken.
    StdString next = text.SubString(end, text.Length() - end < 10 ? text.Length() - end : 10);
    next.ToLower();
    if (next.StartsWith(StdString(u"</style>"))) {
        if (start >= 7) {
            // The seven characters before the piece hold either "<style>" in full or, for a tag
            // ending in type="text/css", the text t/css"> with "/css" in it.
            StdString before = text.SubString(start - 7, 7);
            before.ToLower();
            if (before.EndsWith(StdString(u"<style>")) || before.Find(u"/css") >= 0) return false;
        }
    } else if (next.StartsWith(StdString(u"</script>"))) {
        if (start >= 8) {
            // Eight characters cover "<script>" as well as script">, the end of a tag with
            // type="text/javascript".
            StdString before = text.SubString(start - 8, 8);
            before.ToLower();
            if (before.Find(u"script") >= 0) return false;
        }
    }
    return true;
}

void TopicBrowseServlet::GetHtmlHighlight(StdString& text, const StdString& keyword) {
    GetHtmlHighlight(text, keyword, kTopicBrowseServletSource);
}

// Marks the keyword in the visible text of a page and leaves the tags alone. The text pieces are
// joined with a separator, highlighted in one go, split again and put back at their places.
// Whenever a step fails, the text stays as it was, so a page is shown unmarked rather than not at
// all.
void TopicBrowseServlet::GetHtmlHighlight(StdString& text, const StdString& keyword, const char* logSource) {
    // Parallel lists: starts[k] and ends[k] bound the piece that is number k in the joined text.
    std::vector<int> starts, ends;
    StdString joined;
    int gt = text.Find(u'>');
    if (gt < 0) return;
    for (;;) {
        const int start = gt + 1;
        const int lt = text.Find(u'<', start);
        if (lt < 0) break;
        if (GetTextBetweenTags(text, start, lt)) {
            starts.push_back(start);
            ends.push_back(lt);
            joined.Append(text.SubString(start, lt - start)).Append(kSeparator);
            // Tested after the piece has been added, so the last one is always whole. Text beyond
            // it stays unmarked.
            if (joined.Length() > kJoinedLimit) break;
        }
        // From the "<" on: a ">" inside the text would start a second,
        // overlapping piece, and splicing both would repeat text.
        gt = text.Find(u'>', lt);
        if (gt < 0) break;
    }
    if (starts.empty()) return;

    using namespace lucene;
    // Shared like the searches: the index is our own, the engine's shared
    // objects are only read.
    HSharedReadGuard lock(SearchDao::GetLock());
    analysis::Analyzer* analyzer = AnalysisFactory::GetAnalyzer();
    if (!analyzer) return;
    const std::wstring field = searchcore::ToLuceneText(FIELD_TITLE());
    // A small index of this one page, held in memory. The query is rewritten against it, so
    // wildcard terms expand to words that occur in the page.
    store::RAMDirectory directory;
    try {
        index::IndexWriter writer(&directory, analyzer, true);
        document::Document doc;
        // The document takes over the field and deletes it.
        doc.add(*_CLNEW document::Field(field.c_str(), searchcore::ToLuceneText(text).c_str(),
                                        document::Field::STORE_NO | document::Field::INDEX_TOKENIZED));
        writer.addDocument(&doc);
        // Closing writes the document out; the searcher opened below would not see it before.
        writer.close();
    } catch (CLuceneError& e) {
        Log::Write(Log::kError, logSource, __LINE__, "create RAMDirectory failed. message is '%s'", e.what());
        return;
    }
    std::unique_ptr<search::Query> query;
    // Rewriting may return the very query it was given. This owner is filled only when the result
    // is a new object, otherwise the same query would be deleted twice.
    std::unique_ptr<search::Query> rewrittenOwner;
    search::Query* rewritten = nullptr;
    {
        search::IndexSearcher searcher(&directory);
        try {
            query.reset(BuildQuery(keyword, analyzer, true, {FIELD_TITLE()}));
        } catch (CLuceneError& e) {
            Log::Write(Log::kError, logSource, __LINE__, "parse query failed. message is '%s', keyword is '%s'",
                       WithoutLineBreaks(SysToWide(e.what())).c_str(), WithoutLineBreaks(keyword).c_str());
            searcher.close();
            return;
        }
        try {
            rewritten = searcher.rewrite(query.get());
            if (rewritten != query.get()) rewrittenOwner.reset(rewritten);
        } catch (CLuceneError& e) {
            Log::Write(Log::kError, logSource, __LINE__, "rewrite query failed. message is '%s'", e.what());
            searcher.close();
            return;
        }
        try {
            searcher.close();
        } catch (CLuceneError& e) {
            Log::Write(Log::kError, logSource, __LINE__, "close searcher failed. message is '%s'", e.what());
            return;
        }
    }
    StdString marked;
    try {
        CommonHighlight highlight;
        // The rewritten query is used after the searcher has been closed, so both owners above
        // must live until this call is done.
        marked = highlight.GetAllHighlight(rewritten, joined, analyzer);
    } catch (CLuceneError& e) {
        Log::Write(Log::kError, logSource, __LINE__, "highlight failed. message is '%s'", e.what());
        return;
    }
    std::vector<StdString> pieces = SplitString(marked, kSeparator);
    if (pieces.size() > starts.size()) {
        Log::Write(Log::kWarning, logSource, __LINE__, "slipt highlight pieces are more than pos");
        // Extra pieces have no position to go back to, and using their index would read past the
        // end of both lists.
        pieces.resize(starts.size());
    }
    // Runs from the last piece to the first: a marked piece is longer than the original and moves
    // all that follows, but the positions before it stay right.
    for (size_t k = pieces.size(); k-- > 0;) {
        const int length = ends[k] - starts[k];
        // Marking only adds characters, so an equal length means an unchanged piece. In
        // "<p>cat</p>" the piece runs from 3 to 6; if it comes back with ten characters, three are
        // erased at 3 and ten inserted there.
        if (pieces[k].Length() == length) continue;
        text.Erase(starts[k], length);
        text.Insert(starts[k], pieces[k]);
    }
}
