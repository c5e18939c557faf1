// The page on which one library (or virtual folder) is read: the tree pane,
// the tool bar above the topic frame, the note pane, the floating frames
// and the script values the static page scripts work with. Rendered by the
// browse entry from its request attributes; NewNaviPageServlet is the new
// page set's version, which differs in head, tool order and start-up.
#pragma once

#include "httpd/HttpServlet.h"
#include "libraries/dto/LibraryDTO.h"

class NaviPageServlet : public HttpServlet {
public:
    NaviPageServlet() = default;
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Tabs, print menu, tree and PDF holder.
    StdString WriteLeftPane(bool virtualFolder, const StdString& libId, const StdString& escEscVersion,
                            const StdString& treeHtml) const;
    // Tool bar (unless ui is "2"), note pane and topic frame.
    StdString WriteRightPane(HttpServletRequest& request, const StdString& ui, bool virtualFolder,
                             const StdString& libId, const StdString& escEscVersion,
                             const StdString& topicTotal) const;
    // The ids and versions before the fifth "/" of a topic or home page URL
    // escaped for a second decoding; the rest unchanged.
    static StdString EscapeUrlHead(const StdString& text);
    // "%", "&", "#" of a version as "%25", "%26", "%23" (twice: "%2525" ...).
    static StdString EscapeVersion(const StdString& version);
    static StdString EscapeVersionTwice(const StdString& version);
    // A topic address of this server's own pages: relative, without a scheme
    // ("javascript:", "http:") and not leading to another host ("//").
    static bool IsOwnRelativeUrl(const StdString& url);

protected:
    explicit NaviPageServlet(bool newSet) : m_bNewSet(newSet) {}
    // Extra script values of the new set (the library and the one before it).
    virtual void WriteLibraryValues(HttpServletResponse&, const LibraryDTOPtr&) const {}

private:
    void WriteToolSpan(std::u16string& out, const char16_t* id, const StdString& onClick, const char* titleKey,
                       const char* labelKey, const char16_t* iconClasses, const char16_t* imageId = nullptr) const;

    bool m_bNewSet = false;
};
