// "/newindex.cgi": the home page of the new page set. Its left column is
// the menu (custom tree, library management, other documents, annotations,
// download assistant), its right column one container per tab, of which
// the request's "navi" opens one, the search layers, dialogs and footer.
// "/index.cgi" runs it while the new set is configured, "/newkpg.cgi" when
// no library is named.
#pragma once

#include <atomic>

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"

class NewHomeServlet : public HttpServlet {
public:
    // Tab numbers: no "navi" chooses the download assistant.
    static constexpr int kTabManage = 1;
    static constexpr int kTabOtherDoc = 2;
    static constexpr int kTabNote = 3;
    static constexpr int kTabWisp = 4;
    static constexpr int kTabCustom = 5;

    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The tab of a "navi" value; the custom tree for anything unknown.
    static int TabOfNavi(const StdString& navi);
    // The show-tips flag: true from the start until a request with
    // "display" "0"; the over-size notice shows only while it is set.
    static bool IsShowTips();
    static void SetShowTipsForTest(bool show);

    // The pieces of the page, each returned as text.
    StdString GetNoteNaviHtml(int tab) const;
    StdString GetCustomTabHtml(int tab) const;
    // Shows the cloud-restore panel (without checkserver) and then resets
    // the restore flags, so the panel is offered once.
    StdString GetManageTabHtml(int tab, const StdString& searchflag, const StdString& checkserver) const;
    StdString GetOtherDocTabHtml(int tab) const;
    StdString GetNoteTabHtml(int tab) const;
    StdString GetWispPanelHtml() const;
    StdString GetBackHomeTipHtml() const;
    StdString GetCustomSearchBarHtml() const;
    StdString GetLibSearchBarHtml() const;
    StdString GetOtherDocSearchBarHtml() const;
    StdString GetOnlineSearchLayerHtml() const;
    StdString GetPageScriptsHtml() const;

private:
    // False for a request of another site or page: it gets the page, but
    // the restore flags stay as they are.
    bool m_bMayStore = true;
    static std::atomic<bool> s_bShowTips;
};
