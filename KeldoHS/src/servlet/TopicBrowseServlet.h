// One topic of an installed library for the browse page's content frame,
// run in place by the library file browser: the topic file out of the
// package with the style sheet and the scripts that tie it to the browse
// page's frames appended, the search keyword marked in its text; the small
// page that frames a document; the page for a request without a topic file.
//
// Every value of the request reaches the scripts escaped for a script
// string, and the frame source for an attribute. HTML topics share our
// origin, so that the browse page's scripts and ours in the topic reach
// each other (keyword marks, note positions, search in the selection,
// printing, the arrows): their answer runs none of the package's own
// scripts and keeps every request on this machine; other package bytes
// are sandboxed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "httpd/HttpServlet.h"
#include "libraries/dto/LibraryDTO.h"
#include "navi/dto/TopicBrowseDTO.h"
#include "navi/service/NaviService.h"
#include "utils/EntryCache.h"

// What one request that reads a library's topics and files asks of the
// disk and of the libraries, asked once: each package and navigation file
// is looked at once and each package question answered once.
struct TopicReadScope {
    EntryCache::IdentityScope identities;
    NaviService::EntryScope entries;
};

// Our own markup as UTF-8 with the points where an answer's nonce goes (the
// end of each "<script"), found once: each answer then only splices its
// nonce in. The bytes are those of WithNonce's text in UTF-8.
class NoncedMarkup {
public:
    NoncedMarkup() = default;
    explicit NoncedMarkup(const StdString& ownHtml) { Append(ownHtml); }
    // More markup after this one, its points found as in the joined text.
    void Append(const StdString& ownHtml);
    // The markup with ` nonce="<nonce>"` after each "<script".
    void AppendTo(std::string& out, const std::string& nonce) const;
    std::string WithNonce(const std::string& nonce) const;

private:
    std::string m_text;
    std::vector<size_t> m_points;
};

class TopicBrowseServlet : public HttpServlet {
public:
    // Kind codes of a topic path: negative for files that are not topic
    // pages, 0 an HTML topic, above 100 a document shown in a frame page.
    enum {
        kKindHtml = 0,
        kKindCss = -1,
        kKindImage = -2,
        kKindScript = -3,
        kKindOther = -100,
        kKindWmf = -101,
        kKindPdf = 101,
        kKindWord = 102,
        kKindExcel = 103,
        kKindPowerPoint = 104,
        kKindText = 105,
    };

    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    void ServePackageTopic(HttpServletRequest& request, HttpServletResponse& response);
    void ServeFolderDocument(HttpServletRequest& request, HttpServletResponse& response);
    // Sets the provisional content type (and for unknown kinds the download
    // disposition) and gives the kind code of the UTF-8 topic path.
    static int ClassifyTopicFile(HttpServletResponse& response, const std::string& topicPath);
    void SendTopicContent(int kind, TopicBrowseDTO& dto, const StdString& keyword, HttpServletRequest& request,
                          HttpServletResponse& response);
    void WriteTopicContent(int kind, const std::string& entry, TopicBrowseDTO& dto, const StdString& keyword,
                           HttpServletRequest& request, HttpServletResponse& response);
    // A page too large to be read whole (kWholeTopicBytes): sent in pieces
    // as it unpacks, with the insert after it, unmarked; false when the
    // package cannot be read (nothing sent).
    bool StreamTopicContent(int kind, const LibraryDTOPtr& lib, const std::string& entry, const StdString& insert,
                            HttpServletRequest& request, HttpServletResponse& response);
    static void WriteNoTopicPage(const TopicBrowseDTO& dto, const StdString& keyword, HttpServletResponse& response);

    // Pages up to this size are read whole (and kept in the entry cache);
    // larger ones are streamed.
    static constexpr size_t kWholeTopicBytes = size_t(8) << 20;

    static StdString GetNaviScript(const TopicBrowseDTO& dto, const StdString& keyword, bool emptyArguments,
                                   bool isHtml);
    static StdString GetTopicNaviScript(const TopicBrowseDTO& dto, const StdString& keyword);
    static StdString GetClearTopicScript();
    static StdString GetTopicCssLink(const StdString& hostPrefix);
    static StdString GetLinkScript(HttpServletRequest& request, const StdString& hostPrefix);
    static StdString GetNoteScript(HttpServletRequest& request, const StdString& hostPrefix);
    static StdString GetHighlightScript(const StdString& hostPrefix);
    // The insert's head for the host, view and note: its text and its
    // UTF-8 with the nonce points, kept for the next pages.
    struct InsertHeadText {
        StdString text;
        NoncedMarkup markup;
    };
    static std::shared_ptr<const InsertHeadText> InsertHead(HttpServletRequest& request, const StdString& host);
    // The whole insert appended to a topic of the kind.
    static StdString BuildInsert(int kind, const std::string& bytes, const TopicBrowseDTO& dto,
                                 const StdString& keyword, HttpServletRequest& request);
    // The insert of an HTML topic as UTF-8 with the nonce on each of its
    // scripts: the bytes of WithNonce(BuildInsert(...)) in UTF-8.
    static std::string BuildNoncedInsert(const std::string& bytes, const TopicBrowseDTO& dto,
                                         const StdString& keyword, HttpServletRequest& request,
                                         const std::string& nonce);

    // The content type a page declares in its first bytes;
    // "text/html;charset=gb2312" when it declares none that fits.
    static std::string GetContentTypeFromMeta(const std::string& head);
    static bool HasFlashObject(const std::string& bytes);
    // Whether a page of the content type can be decoded as GBK (gb2312,
    // gbk, gb18030): read as GBK, a page of another charset loses letters.
    static bool IsGbkContentType(const std::string& contentType);
    // The text of a UTF-16 page whose byte-order mark GetBomType gave
    // (2 little-, 3 big-endian), without the mark.
    static StdString DecodeUtf16(const std::string& bytes, int bom);
    // Marks the keyword's hits in the page's visible text, in place; the
    // text stays as it came on any failure.
    void GetHtmlHighlight(StdString& text, const StdString& keyword);
    // The same for other pages that mark search words (the command and alarm
    // reference), with their own log source.
    static void GetHtmlHighlight(StdString& text, const StdString& keyword, const char* logSource);
    // Whether the text between a tag's end (start) and the next tag (end)
    // is visible text worth marking.
    static bool GetTextBetweenTags(const StdString& text, int start, int end);

    // The generated id of a topic that has none in the navigation.
    static StdString MakeTopicId(const std::string& topicPath);
    // The policy of the pages of the topic frame, which share our origin
    // with the package's bytes: only the scripts we add run, each marked
    // with the answer's nonce (returned), so a package page can neither act
    // as the user nor read our answers; nothing leaves this machine. The
    // page may load from another address of this server as well
    // (ownOrigin, "http://host:port"; none when empty).
    static StdString SetTopicPolicy(HttpServletResponse& response, const StdString& ownOrigin = StdString());
    // Our own markup with the nonce on each of its script elements; never
    // for package bytes.
    static StdString WithNonce(const StdString& ownHtml, const StdString& nonce);
    // The guards of other package bytes of the type: no guessing of another
    // type, and no scripts (the PDF viewer needs its own).
    static StdString GetBytesGuardHeaders(const StdString& contentType);
};
