// The browse entry "kpg.cgi": reads the browse parameters, clears the
// library's marks, resolves the library (or virtual folder), its first
// tree level and first topic, and renders the navigation page, the topic
// alone (ui 1), the home page or the library-does-not-exist page on the
// same request. NewBrowseControlServlet is the new page set's entry.
#pragma once

#include "httpd/HttpServlet.h"
#include "navi/dto/TopicBrowseDTO.h"

class BrowseControlServlet : public HttpServlet {
public:
    BrowseControlServlet() = default;
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    void ReadParameters(HttpServletRequest& request);
    // True when the virtual folder cannot be shown; "errorMsg" is then set.
    bool CheckVirtualFolderTree(const StdString& treeHtml, HttpServletRequest& request);
    const TopicBrowseDTO& GetTopicBrowseDTO() const { return m_dto; }

protected:
    explicit BrowseControlServlet(bool newSet) : m_bNewSet(newSet) {}
    // Steps shared by both entries once the old one decided not to redirect.
    void Browse(HttpServletRequest& request, HttpServletResponse& response);
    void ShowLibNotExist(HttpServletRequest& request, HttpServletResponse& response, const StdString& message,
                         bool newPage);
    void ShowNaviPage(const StdString& ui, const std::string& topicUrl, HttpServletRequest& request,
                      HttpServletResponse& response);

private:
    // The library's new and upgrade marks cleared, unless the request comes
    // from a page the server did not write.
    void ClearLibraryMarks(HttpServletRequest& request);
    void SetPageAttributes(HttpServletRequest& request, const StdString& treeHtml);
    void RenderLibNotExist(HttpServletRequest& request, HttpServletResponse& response, bool newPage);
    bool UsesNewPages() const;

    bool m_bNewSet = false;
    TopicBrowseDTO m_dto;
};
