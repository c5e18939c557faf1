// The folder actions in process: what the end-to-end table cannot reach
// (the refresh while the start-up index work runs, read-only mode), the
// other-documents pane and the reply types.
#include <gtest/gtest.h>

#include <string>

#include "LibraryTablesFixture.h"
#include "searchpages/ServletCall.h"
#include "servlet/LibTreeLoadServlet.h"
#include "servlet/LibTreeSaveServlet.h"
#include "servlet/common/LibTableRender.h"
#include "servlet/new/NewHomeAdmServlet.h"
#include "servlet/new/NewKpgManaActionServlet.h"
#include "servlet/new/NewOtherManageContentServlet.h"
#include "servlet/new/NewSaveServlet.h"

namespace {

// The parts of a script reply are joined with exactly this string: eight equals signs, three tabs,
// nine equals signs. The halves differ in length, so a retyped copy is easily wrong. Both
// autoRefresh and loadLibs use it.
const std::string kPartSeparator = "========\t\t\t=========";

}  // namespace

// The reply changes shape with the state of the index work: three parts while it runs, two once it
// has finished. L2 is a Router, so a request for Gateway has something to leave out.
TEST_F(LibraryTablesTest, AutoRefreshWhileTheIndexWorkRuns) {
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    Install(u"L2", u"V1", u"Beta", u"Router", u"R1");
    // Rendering the expected table with the same function keeps this test about the framing of the
    // reply. The markup itself is pinned by the golden tests of the tables.
    const std::string gateway = U8(LibTableRender::WriteLibTable(u"Gateway", StdString()));
    const std::string target = "/newKpgManaAction.cgi?action=autoRefresh&prodType=Gateway";
    {
        // Not finished, seven in total, three left, which the last part of the reply words as "3
        // of 7 still to go". The braces end this state before the finished one is set up below.
        IndexStateScope running(false, 7, 3);
        ServletReply reply = CallServlet<NewKpgManaActionServlet>(target);
        EXPECT_EQ(reply.body,
                  "refreshing" + kPartSeparator + gateway + kPartSeparator + "Loading libraries: 3 of 7 still to go.");
        EXPECT_EQ(reply.contentType, "text/plain;charset=utf-8");
        // The plain-text reply carries library markup, and this header tells the browser not to
        // guess another type for it.
        EXPECT_NE(reply.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    }
    // With the work done, the progress text goes together with its separator. The body ends with
    // the table and has no empty third part.
    IndexStateScope done(true, 7, 0);
    EXPECT_EQ(CallServlet<NewKpgManaActionServlet>(target).body, "loadfinished" + kPartSeparator + gateway);
    // The product arrives escaped twice by the page's script.
    EXPECT_EQ(
        CallServlet<NewKpgManaActionServlet>("/newKpgManaAction.cgi?action=showContent&prodType=G%2525u0061teway").body,
        gateway);
}

// Both save servlets must answer "success" in read-only mode while the tree file keeps its bytes.
// The same request is sent once more at the end, to show that the mode alone held the write back.
TEST_F(LibraryTablesTest, FolderStatusInReadOnlyModeChangesNothing) {
    // The folder has to start as expanded, because the last check looks for "collapsed" as the
    // sign of a write.
    WriteTree("<folder name=\"A\" folderId=\"10\" status=\"expanded\"/>");
    const std::string before = ReadAll(LibTree::GetFilePath());
    // The flag sits in the one Config instance of the process, so it outlasts each call. It must
    // be cleared again before the final request, which is expected to write.
    Config::GetInstance()->GetSysParam().SetReadOnly(true);
    ServletReply classic =
        CallServlet<LibTreeSaveServlet>("/libTreeSave.cgi?saveFolderStatus=1&folderId=10&isExpanded=x");
    // The tree has no folder 404, yet the answer is the same as for folder 10 above.
    ServletReply fresh = CallServlet<NewSaveServlet>("/newSave.cgi?saveFolderStatus=1&folderId=404&isExpanded=x");
    // The read actions still answer.
    ServletReply rows = CallServlet<NewHomeAdmServlet>("/newHomeAdm.cgi?action=loadLibs&folderId=10&timestamp=t");
    Config::GetInstance()->GetSysParam().SetReadOnly(false);
    EXPECT_EQ(classic.body, "success");
    EXPECT_EQ(fresh.body, "success");
    EXPECT_EQ(ReadAll(LibTree::GetFilePath()), before);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the timestamp "t" echoed, the separator, then the table head.
    EXPECT_EQ(rows.body.rfind("t" + kPartSeparator + "<thead>", 0), 0u) << rows.body;
    EXPECT_NE(rows.body.find("id='10'"), std::string::npos);
    // Out of read-only mode the same request writes.
    EXPECT_EQ(CallServlet<LibTreeSaveServlet>("/libTreeSave.cgi?saveFolderStatus=1&folderId=10&isExpanded=x").body,
              "success");
    // The value "x" for isExpanded is stored as "collapsed".
    EXPECT_NE(ReadAll(LibTree::GetFilePath()).find("status=\"collapsed\""), std::string::npos);
}

// The pane is read before anything is installed and must match byte for byte. The second half
// compares the two forms of the tree rows.
TEST_F(LibraryTablesTest, OtherDocumentsPaneAndTheTreeRows) {
    ServletReply pane = CallServlet<NewOtherManageContentServlet>("/newOtherManageContent.cgi");
    EXPECT_EQ(pane.contentType, "text/html;charset=utf-8");
    EXPECT_EQ(pane.head.find("nosniff"), std::string::npos);
    // The page's scripts depend on the ids and function names in here. The form's onsubmit, for
    // one, looks up kpg_vf_srh_input by id, so that name must change in both places or in neither.
    EXPECT_EQ(pane.body,
              "<div class=\"kpg_cnt_right_top\">\n"
              "<div class=\"kpg_list_oper\">\n"
              "<span class=\"kpg_cursor_hand\" onclick=\"uploadVirtualFolder()\"><img class=\"icon_kpg kpg_vAlignMid "
              "icon_kpg_addKPG\" src=\"css/new/images/transparent.gif\" /><span class=\"kpg_span_txt_ML3R10\">Add "
              "documents</span></span>\n"
              "<span class=\"kpg_cursor_hand\" onclick=\"other_delete_all()\"><img class=\"icon_kpg kpg_vAlignMid "
              "icon_kpg_del\" src=\"css/new/images/transparent.gif\" /><span "
              "class=\"kpg_span_txt_ML3R10\">Delete</span></span>\n"
              "</div><!-- $kpg_list_oper -->\n"
              "<div class=\"kpg_vf_srh_wrapper\">\n"
              "<table><tr>\n"
              "<td><span class=\"search_my_tip\">Search in other documents:</span></td>\n"
              "<td><form id=\"vfSearchForm\" name=\"vfSearchForm\" method=\"post\" onsubmit=\"return "
              "newCheckQuery(this,document.getElementById('kpg_vf_srh_input'));\" style=\"vertical-align: bottom;\">\n"
              "<input type=\"hidden\" name=\"lib\" value=\"\" />\n"
              "<input type=\"hidden\" name=\"v\" value=\"productSearch\" />\n"
              "<input type=\"hidden\" name=\"iq\" />\n"
              "<input type=\"hidden\" name=\"userInput\" />\n"
              "<div class=\"kpg_vf_srh_box\">\n"
              "<input type=\"text\" id=\"kpg_vf_srh_input\" class=\"kpg_vf_srh_input\" autocomplete=\"off\" "
              "onfocus=\"onfocus_vf()\" onblur=\"onblur_vf()\" value=\"\" title=\"Please enter a keyword.\" />\n"
              "<input type=\"submit\" id=\"kpg_vf_sumbit\" value=\"\" />\n"
              "<ul id=\"vf-search-words\" class=\"vf-search-words\" style=\"display:none\" "
              "onclick=\"vf_click_search_words('vf-search-words');\"></ul>\n"
              "</div>\n"
              "</form></td>\n"
              "</tr></table>\n"
              "</div><!-- $kpg_list_srh_wrapper -->\n"
              "<div class=\"kpg_clrBoth\"></div>\n"
              "</div><!-- $kpg_cnt_right_top -->\n"
              "<table id=\"kpg_local_list\" class=\"kpg_table\" width=\"99%\" cellpadding=\"1\" cellspacing=\"0\" "
              "border=\"0\" style=\"padding-left:10px;\">\n"
              "<tr><th align=\"center\" width=\"30px\"><input type=\"checkbox\" id=\"otherManage_choose\" "
              "title=\"Select all\" onclick=\"chooseAll(this)\" /></th>\n"
              "<th align=\"left\" width=\"70%\">Documents</th>\n"
              "<th align=\"left\" width=\"15%\">Status</th>\n"
              "<th align=\"left\" width=\"15%\">&nbsp;</th></tr>\n"
              "<tbody id=\"tbody\">\n"
              "<tr><td colspan=\"5\">\t\t <div class=\"kpg_nofound\">\t\t <div class=\"kpg_nofound_content\">\t\t <img "
              "class=\"kpg_icon_nodocument\" src=\"css/images/transparent.gif\" />\t\t <div "
              "class=\"kpg_nofound_text\">You have no other documents yet. <a href=\"javascript:void(0)\" "
              "onclick=\"uploadVirtualFolder();return false;\"><b>Add a folder of documents</b></a>, whose files you "
              "can then read beside your libraries.</div></div></div></td></tr>\n"
              "</tbody>\n"
              "</table><!-- $kpg_local_list -->\n");

    // L1 is installed, but the tree written next holds no item for it.
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    WriteTree("<folder name=\"Empty\" folderId=\"10\" status=\"expanded\"/>");
    ServletReply home = CallServlet<LibTreeLoadServlet>("/libTreeLoad.cgi?type=home");
    ServletReply whole = CallServlet<LibTreeLoadServlet>("/libTreeLoad.cgi");
    EXPECT_EQ(home.contentType, "text/plain;charset=utf-8");
    // The home rows leave the empty folder out; the whole tree has it.
    EXPECT_EQ(home.body.find("Empty"), std::string::npos) << home.body;
    // This also shows that the missing folder above is not merely the result of an empty reply.
    EXPECT_NE(home.body.find("libid='L1'"), std::string::npos) << home.body;
    EXPECT_NE(whole.body.find("Empty"), std::string::npos) << whole.body;
}
