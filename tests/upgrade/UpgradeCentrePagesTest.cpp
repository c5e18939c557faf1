// The classic upgrade centre (/upgradeList.cgi) and upgrade log
// (/upgradeAction.cgi) in process: the new page set's redirects and the
// visits they record, the login answers with keldomsg as the shell, the
// page in its output order (script texts, login state, dialogs, ways,
// tools, the download assistant's hint, the closing dialog script with the
// import path escaped), the minimum answer time, and the log page: its
// selection of 300 records a page, the corrections of a page past the end,
// deletions, the rows and their state cells, hostile record texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>

#include "ameliorate/dao/AmeliorateManage.h"
#include "httpd/BundleText.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "servlet/UpgradeActionServlet.h"
#include "servlet/UpgradeAtPushServlet.h"
#include "servlet/UpgradeImportServlet.h"
#include "servlet/UpgradeListServlet.h"
#include "servlet/UpgradeLogServlet.h"
#include "support/HostileInputs.h"
#include "support/PipedChild.h"
#include "upgrade/DownloadListFixture.h"
#include "upgrade/UpgradePageSupport.h"
#include "upgrade/dto/DownloadState.h"
#include "upgrade/dto/PushResultMap.h"
#include "upgrade/dto/UpgradeSuggestDTO1.h"
#include "utils/HFile.h"
#include "utils/HtmlEscape.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/ShellWindow.h"

namespace {

using upgrade_page_test::Js;
using upgrade_page_test::T;
using upgrade_page_test::Var;

// Escapes with the wide-text function EscapeHtmlAttribute, hence the conversion there and back.
// Expected markup built with it shows where a page has to escape a text; the rules for single
// characters are taken from that function as they are.
std::string Html(const std::string& text) {
    return WideToUtf8(EscapeHtmlAttribute(SysToWide(text)));
}
// A value in a query.
std::string Q(const std::string& text) {
    // Call puts its target straight into a request line, so a value with a space, an ampersand, a
    // quote or a line break has to go through here first, or it would end the parameter or the
    // line early.
    return WideToUtf8(UrlEncode(SysToWide(text)));
}

// The parts of an answer as UTF-8 copies, so that they outlive the response object, which is local
// to Call. The head is the header block as built, for checks on headers that have no field of
// their own here.
struct Reply {
    std::string body, contentType, location, head;
};

// Runs one servlet's DoGet in process and hands back what it left in the response. The servlet is
// chosen by the template argument, not by the path in the target, so no routing takes part.
template <class Servlet>
Reply Call(const std::string& target) {
    // The request line and the empty line that ends the headers are the whole request. There is no
    // connection behind it (kInvalidSocket), so the answer is read from the response object
    // afterwards.
    HttpServletRequest request(SysToWide("GET " + target + " HTTP/1.1\r\n\r\n"), nullptr, 0, kInvalidSocket,
                               StdString(u"127.0.0.1"), 0);
    HttpServletResponse response;
    // A new servlet object for each call: whatever lasts from one visit to the next in these tests
    // lives in the singletons such as Config, DownloadState and UpgradeLogList.
    Servlet servlet;
    servlet.DoGet(request, response);
    return {WideToUtf8(response.GetTextBody()), WideToUtf8(response.GetContentType()),
            WideToUtf8(response.GetRedirectLocation()), WideToUtf8(response.BuildHeader())};
}

// The text from the first `from` to the end of the next `to` after it;
// empty when either is missing.
std::string Part(const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    if (a == std::string::npos) return "";
    // The search for the end starts behind the whole of `from`, so an end text that also occurs
    // inside the start text is not taken for the end.
    const size_t b = text.find(to, a + from.size());
    // The length counts both markers. In "xAbcBy" with "A" and "B", a is 1 and b is 4, so 4 + 1 -
    // 1 = 4 characters are taken: "AbcB".
    return b == std::string::npos ? "" : text.substr(a, b + to.size() - a);
}

// The "not enough space" text of the folder's drive.
std::string DiskText(const std::string& folder) {
    StdString drive = SysToWide(HFile::GetDriveRoot(folder));
    // The message carries the drive in upper case, so the expected text has to be raised in the
    // same way before it goes into the placeholder.
    drive.ToUpper();
    return WideToUtf8(GetBundleText("msgph.package.space.limited.upgrade", drive));
}

// A task whose address and package name derive from its id. The fixed version 02 agrees with the
// map keys the tests use, such as "P 02" for the id P.
DownloadLibTask Pushed(const std::string& id) {
    return MakeTask(id, "02", "http://dl.example/" + id, id + ".kpg");
}

// Common ground for both page suites. The pages read their state from process-wide singletons, so
// SetUp brings these to a known start and TearDown clears them again, which keeps one test's
// account, pushed packages or window out of the next. The shell is optional: without StartShell
// the parent window stays 0.
class UpgradeCentrePageTest : public DownloadListTest {
protected:
    void SetUp() override {
        // The base fixture comes first here and last in TearDown, so this class changes the
        // configuration only while the base's own preparations are in place.
        DownloadListTest::SetUp();
        SysParam& param = Config::GetInstance()->GetSysParam();
        param.SetLanguage("en_us");
        param.SetReadOnly(false);
        // The texts are read from the install/resource folder of the source tree, so
        // KELDO_SOURCE_DIR has to name a tree that is present when the tests run.
        param.SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
        Config::GetInstance()->SetIsNewPage(false);
        Config::GetInstance()->SetParentHwnd(0);
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        DownloadState::GetInstance()->SetUpgradePatchMap({});
        // Has to be empty at the start: the visits with directShow and patchPush decide by this
        // map and the patch map which time they store.
        PushResultMap::GetInstance()->SetResultMap({});
        AmeliorateManage::GetInstance()->ResetForTest();
    }
    void TearDown() override {
        Config::GetInstance()->SetIsNewPage(false);
        Config::GetInstance()->SetParentHwnd(0);
        // Config outlives the test, so the bundle set by SetUp is taken out of it here, before the
        // base fixture is torn down.
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        DownloadState::GetInstance()->SetUpgradePatchMap({});
        PushResultMap::GetInstance()->SetResultMap({});
        AmeliorateManage::GetInstance()->ResetForTest();
        DownloadListTest::TearDown();
    }
    static void SetAccount() { SetUpgradeAccount(); }
    size_t UsageEvents(const std::string& type) const { return UsageEventCount(Root(), type); }
    // Starts keldomsg as a stand-alone listener. The first line it prints is its window handle,
    // and that becomes the parent window, so messages meant for the shell arrive there and come
    // back as lines of text. The assertions leave just this function, which is why callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    void StartShell() {
        ASSERT_TRUE(m_shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"}));
        const std::string hwnd = m_shell.ReadLine();
        ASSERT_FALSE(hwnd.empty());
        Config::GetInstance()->SetParentHwnd(static_cast<uint32_t>(std::stoul(hwnd)));
    }
    // The next message the shell heard of the kind ("post" or "copydata").
    std::string Next(const std::string& kind) {
        // Lines of another kind are read and dropped on the way. An empty read ends the loop and
        // is returned as it is, so a message that does not come fails the caller's comparison
        // instead of looping on.
        for (;;) {
            const std::string line = m_shell.ReadLine(30000);
            // With start position 0, rfind can match at the beginning of the line and nowhere
            // else. The added space makes the kind a whole word.
            if (line.empty() || line.rfind(kind + " ", 0) == 0) return line;
        }
    }
    // A marker the shell hears after everything sent before it.
    std::string NextAfterMarker(const std::string& kind) {
        // Lets a test show that nothing was sent. Next could tell this only by waiting for its
        // time to run out; here the marker arrives at once, and an empty result means that no
        // message of the kind came before it. When there were several, the first one is returned.
        std::vector<std::string> lines;
        PostMessageToWindow(Config::GetInstance()->GetParentHwnd(), 2999, 7, 7);
        for (;;) {
            const std::string line = m_shell.ReadLine(30000);
            // Compared with the listener's output word for word, so the numbers here have to stay
            // the same as those posted above.
            if (line.empty() || line == "post msg=2999 w=7 l=7") break;
            if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
        }
        return lines.empty() ? "" : lines.front();
    }

    // The test framework builds a new fixture object for each test, so a listener belongs to a
    // single test and none is carried over.
    PipedChild m_shell;
};

// ---- the new page set, the login answers ----

TEST_F(UpgradeCentrePageTest, TheNewPageSetRedirectsTheShellsVisits) {
    Config::GetInstance()->SetIsNewPage(true);
    // The last column says whether the visit counts as a usage event of type 43: the two push
    // visits do, the patch visit and the empty action do not.
    const struct {
        const char* action;
        const char* target;
        bool event;
    } cases[] = {
        {"upgradePatch", "/newindex.cgi?navi=kpg_manage&method=upgrade_patch&time=", false},
        {"directShow", "/newindex.cgi?navi=kpg_manage&method=patchPush&time=", true},
        {"patchPush", "/newindex.cgi?navi=kpg_manage&method=patchPush&time=", true},
        {"", "/newindex.cgi?navi=kpg_manage&time=", false},
    };
    for (const auto& c : cases) {
        // Events pile up over the loop, so each case is judged by the growth since this count and
        // not by the total.
        const size_t events = UsageEvents("43");
        const Reply reply = Call<UpgradeListServlet>(std::string("/upgradeList.cgi?action=") + c.action);
        // The question mark and the dot mean something in a regular expression, so the inner
        // replacement puts a backslash before each: "/newindex.cgi?navi" becomes
        // "/newindex\.cgi\?navi". The address must then end in at least 13 digits; a time in
        // seconds, which has ten, would not do. As regex_match covers the whole text, nothing may
        // follow the digits.
        EXPECT_TRUE(std::regex_match(reply.location, std::regex(std::regex_replace(
                                                         c.target, std::regex(R"([?.])"), R"(\$&)") +
                                                     "[0-9]{13,}")))
            << c.action << ": " << reply.location;
        EXPECT_EQ(reply.body, "") << c.action;
        EXPECT_EQ(UsageEvents("43"), events + (c.event ? 1 : 0)) << c.action;
    }
    // No action at all is the empty one.
    EXPECT_EQ(Call<UpgradeListServlet>("/upgradeList.cgi").location.rfind("/newindex.cgi?navi=kpg_manage&time=", 0), 0u);
    // Another action goes on: the login rule, or the page with its dialog.
    const Reply login = Call<UpgradeListServlet>("/upgradeList.cgi?action=checkLogin");
    // No redirect although the new page set is on. The body is empty because no account is set;
    // with one it would be "refresh".
    EXPECT_EQ(login.location, "");
    EXPECT_EQ(login.body, "");
    const Reply single = Call<UpgradeListServlet>("/upgradeList.cgi?action=singleLib&li=A&lv=01");
    EXPECT_EQ(single.location, "");
    EXPECT_NE(single.body.find("openSingleLibDialog('A','01');"), std::string::npos);
}

// Follows tmLastPushTime and tmLastUpgradeTime through three situations: nothing waiting, patches
// only, and push results. The steps build on each other, as the maps and the configuration keep
// what earlier steps put there unless a line resets them.
TEST_F(UpgradeCentrePageTest, VisitsOfThePushAndPatchResultsStoreTheirTimes) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    DownloadState* state = DownloadState::GetInstance();
    // Taken before the first visit, so a stored time is at least this value. The clock counts
    // whole seconds and both may fall in the same one, hence "greater or equal" in the checks.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    // Nothing pushed: the push-result visit records the event and stores
    // nothing (a stored configuration sends its check times to the shell).
    const size_t events = UsageEvents("43");
    Call<UpgradeListServlet>("/upgradeList.cgi?action=directShow");
    EXPECT_EQ(UsageEvents("43"), events + 1);
    EXPECT_EQ(NextAfterMarker("copydata"), "");
    // A fresh DownloadConfig holds 1 in this field, so 1 means that the visit left the time alone.
    EXPECT_EQ(state->GetDownloadConfig().tmLastPushTime, 1);
    // The patch-push visit stores the configuration in every case.
    Call<UpgradeListServlet>("/upgradeList.cgi?action=patchPush");
    EXPECT_EQ(UsageEvents("43"), events + 2);
    // The message shows that the configuration was stored, although both times keep their 1 below.
    // The visit without results above sent no such message, which is the difference between the
    // two actions.
    EXPECT_EQ(NextAfterMarker("copydata").rfind("copydata code=6 ", 0), 0u);
    EXPECT_EQ(state->GetDownloadConfig().tmLastPushTime, 1);
    EXPECT_EQ(state->GetDownloadConfig().tmLastUpgradeTime, 1);
    // Patches only: the upgrade time.
    state->SetUpgradePatchMap({{u"P 02", Pushed("P")}});
    Call<UpgradeListServlet>("/upgradeList.cgi?action=patchPush");
    EXPECT_EQ(state->GetDownloadConfig().tmLastPushTime, 1);
    EXPECT_GE(state->GetDownloadConfig().tmLastUpgradeTime, before);
    // Push results: the push time, on either visit and either page set.
    PushResultMap::GetInstance()->SetResultMap({{u"Q 02", Pushed("Q")}});
    // Puts both times back to 1. Without it the upgrade time stored by the previous visit would
    // still be there and the check for 1 below would fail.
    state->SetDownloadConfig(DownloadConfig());
    Call<UpgradeListServlet>("/upgradeList.cgi?action=directShow");
    EXPECT_GE(state->GetDownloadConfig().tmLastPushTime, before);
    // The patch map still holds P at this point, yet the upgrade time stays as it was: with push
    // results present, this visit stores the push time alone.
    EXPECT_EQ(state->GetDownloadConfig().tmLastUpgradeTime, 1);
    state->SetDownloadConfig(DownloadConfig());
    Config::GetInstance()->SetIsNewPage(true);
    // This visit is answered by a redirect, and the time is stored all the same, so the storing
    // cannot depend on the classic page being rendered.
    Call<UpgradeListServlet>("/upgradeList.cgi?action=directShow");
    EXPECT_GE(state->GetDownloadConfig().tmLastPushTime, before);
}

TEST_F(UpgradeCentrePageTest, LoginAnswersAndTheShellsMessages) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    // Asks for one action and checks what the three login answers have in common: plain text, the
    // header that stops browsers from guessing another type, and no markup. The checks are EXPECT
    // ones because an ASSERT needs a function returning void, and this one returns the body.
    const auto ask = [](const char* action) {
        const Reply reply = Call<UpgradeListServlet>(std::string("/upgradeList.cgi?action=") + action);
        EXPECT_EQ(reply.contentType, "text/plain;charset=utf-8") << action;
        EXPECT_NE(reply.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << action;
        EXPECT_EQ(reply.body.find("<"), std::string::npos) << action;
        return reply.body;
    };
    // Without an account: the login opens the shell's login window.
    EXPECT_EQ(ask("checkLogin"), "");
    EXPECT_EQ(ask("login"), "");
    // The body alone does not tell checkLogin from login without an account, as both are empty.
    // The message is the difference, and Next also uses it up, so the relogin check below starts
    // from a clean queue.
    EXPECT_EQ(Next("post"), "post msg=4028 w=0 l=0");
    EXPECT_EQ(ask("relogin"), "");
    EXPECT_EQ(Next("post"), "post msg=4036 w=0 l=0");
    // With one: "refresh", and the login asks the shell for nothing (the
    // next message it hears is the relogin after it).
    SetAccount();
    EXPECT_EQ(ask("checkLogin"), "refresh");
    EXPECT_EQ(ask("login"), "refresh");
    EXPECT_EQ(ask("relogin"), "");
    // Next returns the oldest unread post. Had the login above opened the window again, its 4028
    // would be read here in place of 4036 and the comparison would fail.
    EXPECT_EQ(Next("post"), "post msg=4036 w=0 l=0");
    // An account that lacks its password is none.
    DownloadConfig half;
    // A name without a password. The empty answer below shows that the name on its own does not
    // count as a login.
    half.support.strName = "alice";
    DownloadState::GetInstance()->SetDownloadConfig(half);
    EXPECT_EQ(ask("checkLogin"), "");
    // The case of the action counts: another case renders the page.
    EXPECT_NE(Call<UpgradeListServlet>("/upgradeList.cgi?action=CHECKLOGIN").body.find("<html"), std::string::npos);
}

// ---- the page ----

// The ways box and the tools, logged in and not.
std::string Ways(bool in) {
    // Builds one entry of the box. Logged in, the image "query_down" becomes query_down.gif and
    // the click handler follows the class; logged out it becomes query_down_grey.gif with the grey
    // class and no handler. The closing quote of the class sits inside either branch, because the
    // handler has to come after it.
    auto entry = [&](const char* n, const char* image, const char* dialog, const char* key, const char* explain) {
        return std::string("<li><img id=\"upgradeWay_") + n + "_img\" src=\"css/images/upgradeLib/" + image +
               (in ? ".gif" : "_grey.gif") + "\" alt=\"\" /><span id=\"upgradeWay_" + n + "_span\" class=\"" +
               (in ? std::string("upgrade_bold\" onclick=\"openUpgradeResultDialog('") + dialog + "');\""
                   : std::string("upgrade_bold_gray\"")) +
               ">" + T(key) + "</span>\n<ul><li>" + T(explain) + "</li></ul></li>\n";
    };
    // The second entry carries the id 03 but takes its texts from the 04 keys. Ids and text keys
    // are separate numberings, so neither can be worked out from the other.
    return "<div id=\"upgradeWayDiv\">\n<div id=\"upgradeWayDiv_Title\" onclick=\"toggleUpgradeEntry();\"><img "
           "id=\"upgradeWayDiv_Title_img\" src=\"css/images/upgradeLib/entry_close.gif\" alt=\"\" />" +
           T("paramname.upgrade.ways.title") +
           "</div>\n<div id=\"upgradeWayDiv_Data\" style=\"font-size:16px;\">\n<ul id=\"upgradeEntry\">\n" +
           entry("01", "query_down", "query", "paramname.upgrade.ways.data.01", "paramname.upgrade.ways.data.01.explain") +
           entry("03", "get_patch", "upgradePatch", "paramname.upgrade.ways.data.04",
                 "paramname.upgrade.ways.data.04.explain") +
           "</ul>\n</div>\n</div>\n";
}

std::string Tools(bool in) {
    // One of the three buttons start, pause and delete. They are the same in both login states;
    // the ids and classes are passed in full because they follow no common pattern, for example
    // upgrade_list_txt for start but upgrade_list_pause_txt for pause.
    auto tool = [](const char* name, const char* image, const char* textId, const char* textClass, const char* key) {
        return std::string("<span id=\"upgrade_list_") + name + "_span\" class=\"oper_span\" title=\"" + Html(T(key)) +
               "\"><img id=\"upgrade_list_" + name + "\" class=\"operate_span_icon\" src=\"css/images/upgradeLib/" +
               image + "\" alt=\"\" /><span id=\"" + textId + "\" class=\"" + textClass + "\">" + T(key) +
               "</span></span>\n";
    };
    // The one tool that depends on the login. Logged out it is a grey text without a link, so
    // there is nothing to click, although the function onOpenSetting below is written in both
    // states.
    const std::string settings =
        in ? "<span class=\"oper_span\"><img src=\"css/images/upgradeLib/set_upgrade_cfg.gif\" "
             "class=\"operate_span_icon\" alt=\"\" /><a href=\"javascript:void(0);\" onclick=\"onOpenSetting();\">" +
                 T("uicontrol.upgrade.config.param") + "</a></span>\n"
           : "<span class=\"oper_span\"><img src=\"css/images/upgradeLib/set_upgrade_cfg_grey.gif\" "
             "class=\"operate_span_icon_gray\" alt=\"\" /><span class=\"cfgGrey\">" +
                 T("uicontrol.upgrade.config.param") + "</span></span>\n";
    return "<div id=\"oprBtnOuterDiv\">\n<div class=\"oprBtnDiv\">\n" +
           tool("start", "start.gif", "upgrade_list_txt", "opr_txt_start", "uicontrol.upgrade.manual.start") +
           tool("pause", "pause.gif", "upgrade_list_pause_txt", "opr_txt_pause", "uicontrol.upgrade.manual.pause") +
           tool("del", "delete.gif", "upgrade_list_del_txt", "opr_txt_del", "uicontrol.upgrade.manual.del") + settings +
           "<span id=\"delAll\" class=\"oper_span\" title=\"" + Html(T("xhref.clear.all.old")) +
           "\" onclick=\"delAllOldDoc('delallold.cgi');\"><img src=\"css/images/common/brush.gif\" "
           "class=\"operate_span_icon\" alt=\"\" /><span class=\"opr_txt_clear\">" +
           T("button.clear.all.old") +
           "</span></span>\n</div>\n</div>\n<script type=\"text/javascript\">\nfunction onOpenSetting() {\n"
           "    $.post(\"/manageSysParam.cgi\", {action: \"setting\"}, function (data) {});\n}\n</script>\n";
}

TEST_F(UpgradeCentrePageTest, ThePageInItsOrderLoggedOutAndIn) {
    // Style sheets and scripts carry the release tag in their address, so a new tag gives new
    // addresses and a browser does not go on using copies it kept from the release before.
    const std::string stamp = "?time=" + WideToUtf8(kReleaseTag);
    // Logged out has to come first: the account set for the second pass stays until TearDown, so
    // the other order would render both passes logged in.
    for (bool in : {false, true}) {
        if (in) SetAccount();
        const Reply reply = Call<UpgradeListServlet>("/upgradeList.cgi");
        const std::string& page = reply.body;
        EXPECT_EQ(reply.contentType, "text/html;charset=utf-8");
        // The head's files, then the page's texts, then the centre's scripts.
        std::vector<std::string> order = {"<title>" + T("wintitle.upgrade") + "</title>"};
        // These markers include the stamp and the closing quote, so for the style sheets the full
        // address is checked as well as the position.
        for (const char* sheet : {"css/style.css", "css/date/date.css", "css/upgrade.css", "css/ui/jquery.ui.all.css",
                                  "css/upgradeDialog.css"})
            order.push_back(std::string("href=\"") + sheet + stamp + "\"");
        // For the rest a short, telling piece is enough, as this list is about order: libraries,
        // the page's texts, the centre's scripts that come after them, the menu, the dialogs, the
        // ways, the tools and the hint.
        for (const char* script :
             {"js/jquery-1.4.2.js", "js/new/jquery_history.js", "js/ui/jquery.bgiframe-2.1.2.js",
              "js/ui/jquery.ui.core.min.js", "js/ui/jquery.ui.widget.min.js", "js/ui/jquery.ui.mouse.min.js",
              "js/ui/jquery.ui.draggable.min.js", "js/ui/jquery.ui.button.min.js", "js/ui/jquery.ui.position.min.js",
              "js/ui/jquery.ui.resizable.min.js", "js/ui/jquery.ui.dialog.js", "js/ui/jquery.effects.core.min.js",
              "js/ui/jquery.ui.progressbar.min.js", "js/hsgrid.js", "css/flexigrid.css", "js/delOldLibs.js",
              "var isnotlogin", "function onLoginAgain()", "js/upgradeLib/upgradeDialog.js",
              "js/upgradeLib/upgradeLib.js", "js/upgradeLib/upgradeSearch.js", "js/upgradeLib/upgradePatch.js",
              "js/upgradeLib/upgradeActivelyPush.js", "js/upgradeLib/upgradeSingleLib.js",
              "js/upgradeLib/upgradeImport.js", "js/common/iehack.js", "</head>", "<div id=\"kpg_page_outer\">",
              "id=\"kpg_menu_upgrade\"", "<div id=\"kpg_contentend\">", "<li id=\"cur\"><a href=\"/upgradeList.cgi\">",
              "<li><a href=\"/upgradeAction.cgi?action=query\">", "<div id=\"upgradeDiv\"", "id=\"query-dialog-form\"",
              "id=\"query_condition_div\"", "id=\"patchlib-dialog-form\"", "id=\"proc_cnt_div\"",
              "id=\"push-dialog-form\"", "id=\"flex-atPush\"", "id=\"single-dialog-form\"", "id=\"flex-single\"",
              "id=\"import-dialog-form\"", "id=\"flex-import\"", "<div id=\"upgradeWayDiv\">",
              "<div id=\"oprBtnOuterDiv\">", "kpg_keldowisp_tips_msg", "</body>", "</html>"})
            order.push_back(script);
        // Searching goes on from the end of the last match, so a marker that occurs only further
        // up is reported as missing. This turns a list of plain searches into a check of the
        // order.
        size_t at = 0;
        for (const std::string& marker : order) {
            const size_t found = page.find(marker, at);
            // Fatal, because the next position is computed from this one; after a miss the rest of
            // the list would be searched from a meaningless place.
            ASSERT_NE(found, std::string::npos) << in << ": " << marker;
            at = found + marker.size();
        }
        // The closing tag and its line break are 8 characters, so nothing may be written after
        // them.
        EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");

        // The script texts: both groups, one statement each, in their order.
        const std::string texts = Part(page, "var isnotlogin", "function onLoginAgain()");
        // Checks the first five statements with their values, as a prefix. The flag is turned
        // round: 1 stands for logged out. The two space messages may name different drives, the
        // first that of the test's root folder, the second that of the default library folder.
        EXPECT_EQ(texts.rfind(Var("isnotlogin", in ? "0" : "1") + Var("action", "") +
                                  Var("errDiskNotEnough", DiskText(Root())) +
                                  Var("errSpace", DiskText(Config::GetInstance()->GetLibraryDefaultPath())) +
                                  Var("errVersion", T("msgph.package.invalid.version")),
                              0),
                  0u)
            << texts.substr(0, 600);
        std::vector<std::string> names;
        // The first statement opens the text, the later ones follow a line break, so 4 or 5
        // characters are skipped before the name. For "var isnotlogin " p is 0 and the space is at
        // 14, which leaves 14 - 0 - 4 = 10 characters, the name. Asking for the line break keeps a
        // "var " inside a value from counting as a statement.
        for (size_t p = texts.find("var "); p != std::string::npos; p = texts.find("\nvar ", p + 1))
            names.push_back(texts.substr(p + (texts[p] == '\n' ? 5 : 4),
                                         texts.find(' ', p + 5) - p - (texts[p] == '\n' ? 5 : 4)));
        // Compared as a whole, so a text that is added, dropped or moved on the page has to be
        // entered here at the same place.
        const std::vector<std::string> expected = {
            "isnotlogin", "action", "errDiskNotEnough", "errSpace", "errVersion", "errInvalid", "errFileException",
            "noList", "listLength", "noDelete", "strOK", "noPause", "errUnknow", "errType", "errAllreadyExist",
            "errServerMax", "errMess", "errKeldoName", "errCreate", "errSend", "errServer", "errTime", "errProxyName",
            "errSupportName", "errPatch", "errHref", "errHttp", "libDelete", "manualDel", "manualPause", "manualStart",
            "stateDown", "refreshComplete", "refreshServer", "noStart", "stateErr", "errMerge", "stateComplete",
            "stateWait", "stateStop", "refreshLocal", "import_err_content", "errImport_null_tip", "nullKpgiFile_tip",
            "nullKpgiFile", "dialog_range", "dialog_of", "js_reason", "js_prodVer", "js_prodName", "maxTotalNum",
            "js_libSize", "js_availableVer", "js_localVer", "js_libName", "upgradeCancel", "upgradeImm",
            "noOnlineQueryResult", "errKpgiFile", "errKpgi", "noRemindTip", "noUpdateResult", "errUnkonw_tip",
            "errHref_tip", "stateUpLoad", "noDownload", "time_compare", "dialog_page", "divTotal_02", "divTotal_01",
            "flextgridTitle", "upgrade_Cfg_file", "errImport", "monthList", "closeBtnTip", "todayTip", "dayString",
            "prevMonthTip", "selectOtherMonthTip", "selectOtherYearTip", "nextMonthTip", "softLanguage"};
        EXPECT_EQ(names, expected);
        // The name list says nothing about values. These are the ones put together from several
        // texts and markup, plus softLanguage, which is the first half of the language en_us.
        for (const std::string& v :
             {Var("errImport_null_tip", "<ul><li>" + T("paramname.upgrade.search.null.no") + "</li><li>" +
                                            T("paramname.upgrade.search.null.have") + "</li></ul>"),
              Var("nullKpgiFile_tip", "<ul><li>" + T("paramname.import.err.file") + "</li></ul>"),
              Var("noOnlineQueryResult", T("msgph.upgrade.search.onlinequery.noresult") + "\r\n<br>" +
                                             T("msgph.upgrade.search.onlinequery.changeWord") + "\r\n<br>" +
                                             T("msgph.upgrade.search.onlinequery.updateAccount")),
              Var("errUnkonw_tip", "<ul><li>" + T("paramname.sys.save.err.vell") + "</li><li>" +
                                       T("paramname.upgrade.save.err.href") + "</li></ul>"),
              Var("errHref_tip", "<ul><li>" + T("paramname.upgrade.save.err.href") + "</li></ul>"),
              Var("listLength", T("paramname.record")), Var("softLanguage", "en")})
            EXPECT_NE(texts.find(v), std::string::npos) << v;

        // The login state.
        if (in) {
            // A logged-in page asks checkLogin every 2500 milliseconds and reloads when the answer
            // is not "refresh". That answer is given while a complete account is set, so losing
            // the account brings up the logged-out page by itself.
            EXPECT_NE(page.find("<div id=\"upgradeDiv\">\n<script type=\"text/javascript\">\nfunction checkLogin()"),
                      std::string::npos);
            EXPECT_NE(page.find("if (data != \"refresh\") window.location.reload();"), std::string::npos);
            EXPECT_NE(page.find("setInterval(checkLogin, 2500);"), std::string::npos);
            EXPECT_EQ(page.find("upgradeDivCover"), std::string::npos);
        } else {
            // The cover comes first inside the box, followed by the warning with its login link.
            // The link's handler posts the action login, whose answer and shell message are tested
            // further up.
            EXPECT_NE(page.find("<div id=\"upgradeDiv\" style=\"position:relative;\">\n<div class=\"upgradeDivCover\">"
                                "</div>\n<div class=\"upgrade_waring\"><img src=\"css/images/upgradeLib/warning_1.png\" "
                                "class=\"upgrade_waring_img\" alt=\"\" /><span class=\"upgrade_waring_txt\">" +
                                T("msg.upgrade.param.no.warning") +
                                "</span><a href=\"javascript:void(0);\" class=\"upgrade_waring_ref\" "
                                "onclick=\"onLogin();\">" +
                                T("paramname.upgrade.param.login") + "</a></div>\n"),
                      std::string::npos);
            EXPECT_NE(page.find("$.post(\"/upgradeList.cgi\", {action: \"login\"}"), std::string::npos);
            EXPECT_NE(page.find("setInterval(checkLogin, 1000);"), std::string::npos);
        }
        // The dialogs' titles.
        for (const auto& d : {std::make_pair("query-dialog-form", "paramname.upgrade.ways.data.01"),
                              std::make_pair("patchlib-dialog-form", "paramname.upgrade.ways.data.04"),
                              std::make_pair("import-dialog-form", "paramname.upgrade.ways.data.04")})
            EXPECT_NE(page.find(std::string("<div id=\"") + d.first + "\" title=\"" + Html(T(d.second)) + "-" +
                                Html(T("paramname.upgrade.search.dialog.title")) + "\" style=\"overflow:hidden;\">\n"),
                      std::string::npos)
                << d.first;
        // Compared as one block. On a failure just the matching part of the page is printed, since
        // the whole page would bury the difference.
        EXPECT_NE(page.find(Ways(in)), std::string::npos) << Part(page, "<div id=\"upgradeWayDiv\">", "</ul>\n</div>");
        EXPECT_NE(page.find(Tools(in)), std::string::npos) << Part(page, "<div id=\"oprBtnOuterDiv\">", "</script>");
        // Logged out, no entry has a handler.
        if (!in) {
            EXPECT_EQ(page.find("openUpgradeResultDialog("), std::string::npos);
        }
        const std::string link = "<a href=\"javascript:void(0);\" class=\"keldowisp_tips2\" onclick=\"onOpenKeldowisp();\">" +
                                 T("kpg.index.keldowisp.tips2") + "</a>";
        std::string hint = T("kpg.index.keldowisp.tips1");
        // The placeholder is three characters long and gives way to the whole link. The text must
        // contain it: with a failed find, replace would throw and end the test there.
        hint.replace(hint.find("{0}"), 3, link);
        // The image name sits in a quoted url inside a quoted style attribute, so the inner quotes
        // have to be written as &quot; or they would close the attribute.
        EXPECT_NE(page.find("<div class=\"kpg_keldowisp_tips_msg\">" + hint +
                            "</div><div class=\"keldowisp_picstyle\" style=\"background-image:url(&quot;" +
                            Html(T("kpg.keldowisp.img")) + "&quot;);\"></div>"),
                  std::string::npos);
        // No dialog script for the empty action.
        EXPECT_EQ(page.find("showDirectShowDialog"), std::string::npos);
    }
}

TEST_F(UpgradeCentrePageTest, TheChineseWaysAreSmaller) {
    // Changes the language setting but not the bundle, which still holds the English texts from
    // SetUp. The font size and softLanguage therefore have to come from the setting itself.
    Config::GetInstance()->GetSysParam().SetLanguage("zh_cn");
    const std::string page = Call<UpgradeListServlet>("/upgradeList.cgi").body;
    EXPECT_NE(page.find("<div id=\"upgradeWayDiv_Data\" style=\"font-size:14px;\">"), std::string::npos);
    EXPECT_NE(page.find(Var("softLanguage", "zh")), std::string::npos);
}

TEST_F(UpgradeCentrePageTest, TheFragmentsOfThePushAndImportDialogs) {
    // The path is of no account, as Call goes straight to the servlet. The body is compared in
    // full, blank line at the end included.
    EXPECT_EQ(Call<UpgradeAtPushServlet>("/x").body,
              "<script language=\"javascript\">\n</script>\n<table id=\"flex-atPush\" style=\"display:none\"></table>\n\n");
    EXPECT_EQ(Call<UpgradeImportServlet>("/x").body,
              "<script language=\"javascript\">\n</script>\n<div id=\"loadgif_import_div\"><span "
              "class=\"loadgif_import_span\"><img id=\"loadgif_import_img\" /></span></div>\n<div "
              "id=\"error_msg_import_div\"><span id=\"msg_import_span\"></span></div>\n<table id=\"flex-import\" "
              "style=\"display:none\"></table>\n\n");
}

// The closing script of the page for the action's query.
std::string Closing(const std::string& query) {
    // Takes what follows the last end of the body; the 8 is the length of that tag with its line
    // break. If the tag is missing the whole page is returned, so that the failed comparison shows
    // what was rendered.
    const std::string page = Call<UpgradeListServlet>("/upgradeList.cgi?" + query).body;
    const size_t end = page.rfind("</body>\n");
    return end == std::string::npos ? page : page.substr(end + 8);
}

// The call is not made while the page is still loading but handed to addLoadEvent. The closing tag
// is part of the expected text, which rules out a second script after this one.
std::string DialogScript(const std::string& call) {
    return "<script type=\"text/javascript\">\nfunction showDirectShowDialog() {\n    " + call +
           ";\n}\naddLoadEvent(showDirectShowDialog);\n</script>\n</html>\n";
}

TEST_F(UpgradeCentrePageTest, TheDialogOfTheActionOpensOnLoad) {
    // In the import cases a colon turns into %3a, a slash into %2f, a space into %20 and a dot
    // into %2e. Characters that do not fit two hex digits take %u and four of them, as in %u5217.
    // The blanks around the first path are gone before the escaping, otherwise they would show as
    // %20.
    const struct {
        std::string query, call;
    } cases[] = {
        {"action=directShow", "openUpgradeResultDialog('directShow')"},
        {"action=patchPush", "openUpgradeResultDialog('patchPush')"},
        {"action=upgradePatch&desktime=", "openUpgradeResultDialog('upgradePatch')"},
        {"action=singleLib&li=" + Q("A'b\"") + "&lv=" + Q("01</script>"),
         "openSingleLibDialog('A\\'b\\\"','" + Js("01</script>") + "')"},
        // The shell's package list: trimmed, backslashes to slashes, then
        // everything but letters and digits escaped.
        {"action=import&file=" + Q(" C:\\My lists\\pkg.kpgi  "), "openImportDialog('C%3a%2fMy%20lists%2fpkg%2ekpgi')"},
        {"action=import&file=" + Q("/home/u/\xE5\x88\x97\xE8\xA1\xA8.kpgi"),
         "openImportDialog('%2fhome%2fu%2f%u5217%u8868%2ekpgi')"},
        {"action=import", "openImportDialog('')"},
    };
    for (const auto& c : cases) EXPECT_EQ(Closing(c.query), DialogScript(c.call)) << c.query;
    // The action has to match in full and in its case. "import2" opens nothing, so a comparison of
    // beginnings would be wrong, and "query" belongs to the log page.
    for (const char* other : {"action=", "action=query", "action=DIRECTSHOW", "action=import2"})
        EXPECT_EQ(Closing(other), "</html>\n") << other;
}

TEST_F(UpgradeCentrePageTest, HostileActionsLibrariesAndFilesStayInTheirStrings) {
    // Puts each value into every place where the page takes text from the query: the action, the
    // library id, its version and the import file.
    for (const std::u16string& value : HostileInputs()) {
        const std::string v = WideToUtf8(value);
        const std::string page =
            Call<UpgradeListServlet>("/upgradeList.cgi?action=" + Q(v) + "&li=" + Q(v) + "&lv=" + Q(v)).body;
        // The action is written into the page's script texts even when it is unknown, so this
        // place is reached without a dialog being opened.
        EXPECT_NE(page.find(Var("action", v)), std::string::npos) << v.substr(0, 80);
        EXPECT_EQ(page.find("kpgXss=1>"), std::string::npos) << v.substr(0, 80);
        EXPECT_EQ(page.find("</script><script>window"), std::string::npos) << v.substr(0, 80);
        const std::string single =
            Closing("action=singleLib&li=" + Q(v) + "&lv=" + Q(v));
        EXPECT_EQ(single, DialogScript("openSingleLibDialog('" + Js(v) + "','" + Js(v) + "')")) << v.substr(0, 80);
        // Repeats the page's treatment of the file name in the same order: trim, turn the
        // backslashes, then escape. Escaping first would leave no blanks to trim and no
        // backslashes to turn.
        StdString file = SysToWide(v);
        file.Trim();
        file.ReplaceChar(u'\\', u'/');
        const std::string escaped = WideToUtf8(Escape(file));
        // With nothing but letters, digits and percent signs left, the result cannot contain a
        // quote or an angle bracket, and so cannot end the string or the script it is put into.
        EXPECT_EQ(escaped.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%"),
                  std::string::npos);
        EXPECT_EQ(Closing("action=import&file=" + Q(v)), DialogScript("openImportDialog('" + escaped + "')"))
            << v.substr(0, 80);
    }
}

TEST_F(UpgradeCentrePageTest, TheShellsMinimumAnswerTimeIsKeptAndBounded) {
    using Clock = std::chrono::steady_clock;
    // Measures the whole call, rendering included, on the steady clock, which a change of the
    // system time does not move.
    const auto timed = [](const std::string& query) {
        const auto start = Clock::now();
        Call<UpgradeListServlet>("/upgradeList.cgi?" + query);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    EXPECT_GE(timed("action=upgradePatch&desktime=700"), 700);
    // The cost of rendering without a wait, as a measure of how fast this machine is for the upper
    // limit below.
    const auto plain = timed("action=upgradePatch");
    // A huge wait is held to the bound of ten seconds (the page's own
    // rendering comes on top of it).
    const auto huge = timed("action=upgradePatch&desktime=1000000000000");
    EXPECT_GE(huge, 10000);
    // The upper limit is generous to allow for a slow machine: with 50 milliseconds of rendering
    // it is 10000 + 200 + 20000 = 30200. Unbounded, the wait asked for would be a billion seconds,
    // so the limit still tells the two apart.
    EXPECT_LT(huge, 10000 + 4 * plain + 20000);
    // Words are no time; the login answers do not wait.
    EXPECT_LT(timed("action=checkLogin&desktime=5000"), 5000);
}

// ---- the log page ----

DownloadLogItem Logged(const std::string& id, uint8_t state = 35) {
    DownloadLogItem item;
    // The cast assigns just the task part of the item. The fields that belong to the log record
    // are filled one by one afterwards.
    static_cast<DownloadLibTask&>(item) = MakeTask(id, "02", "http://dl.example/" + id + ".zip", id + ".kpg");
    item.btState = state;
    item.oldVersion = u"V100R001C00";
    item.oldLibVersion = u"01";
    // Together with the old version above this is what a restore needs; a record without one of
    // them gets no restore link.
    item.oldLibId = StdString(Utf8ToWString(id));
    // Received in full. With state 35 this makes the record a completed one, while a smaller
    // number would be shown as paused.
    item.zipInfo.lDownloadSize = item.zipInfo.lFileSize;
    item.logKey = "20240102030405006";
    return item;
}

// Adds the log's helpers to the page fixture, whose language, bundle and resets apply here as
// well. The records go through the program's own log functions, so the pages read them the way
// they would in use.
class UpgradeLogPageTest : public UpgradeCentrePageTest {
protected:
    // Records in the log files and the index, in the order given.
    static void AddRecords(size_t n) {
        // A log that has no path yet is loaded before records are added to it. When a test adds
        // records a second time, the log already in memory is kept.
        if (UpgradeLogList::GetInstance()->GetLogPath().empty()) DownloadLibFileList::LoadFromLogFile();
        for (size_t i = 0; i < n; ++i) {
            std::string id = std::to_string(i);
            // Pads the number to four digits: 7 gives L0007 and 300 gives L0300. The min keeps the
            // subtraction from going below zero, which for an unsigned size would be a huge count.
            // Numbering restarts with each call, so two records may share an id, and the tests
            // rely on both being kept.
            id = "L" + std::string(4 - std::min<size_t>(4, id.size()), '0') + id;
            ASSERT_TRUE(DownloadLibFileList::AddLogRecord(Logged(id)));
        }
    }
    static std::string Page(const std::string& query) {
        return Call<UpgradeActionServlet>("/upgradeAction.cgi?" + query).body;
    }
    // Each row has one checkbox of this name. The one in the table's head is called chkAll and
    // mentions n_id in single quotes in its handler, so it is not counted.
    static size_t Rows(const std::string& page) { return CountOccurrences(page, "name=\"n_id\""); }
    static std::string Paging(const std::string& page) {
        return Part(page, "<table id=\"kpg_pageTb1\"", "</table>");
    }
    static std::string Keys(size_t from, size_t to) {
        // Gives the keys at the positions from `from` up to but not including `to`, in the order
        // of the map and joined by commas, the form that upgradeLogId takes. Keys(300, 301) is the
        // 301st key alone.
        std::string keys;
        size_t i = 0;
        for (const auto& e : UpgradeLogList::GetInstance()->GetLogMap()) {
            if (i >= from && i < to) keys += (keys.empty() ? "" : ",") + e.first;
            ++i;
        }
        return keys;
    }
};

TEST_F(UpgradeLogPageTest, AnEmptyLog) {
    // Returns false because there is no log file yet. The call is still needed, since it puts the
    // log in the state the page finds after a start.
    ASSERT_FALSE(DownloadLibFileList::LoadFromLogFile());
    // Page 1 of nothing is page 0; a page past it one page lower.
    for (const auto& c : {std::make_pair("action=query", "0"), std::make_pair("action=query&pageNum=1", "0"),
                          std::make_pair("pageNum=7", "6")}) {
        const char* query = c.first;
        const std::string page = Page(query);
        EXPECT_NE(page.find(Var("pageNum", c.second)), std::string::npos) << query;
        EXPECT_NE(page.find("<tbody id=\"upgradeTbody\">\n<tr><td colspan=\"7\">" + T("paramname.log.index.no") +
                            "</td></tr>\n</tbody>"),
                  std::string::npos)
            << query;
        // The count line is written for an empty log too, with 0 in the placeholder and no page
        // links.
        EXPECT_EQ(Paging(page), "<table id=\"kpg_pageTb1\" width=\"100%\">\n<tr>\n<td align=\"right\">&nbsp;&nbsp;" +
                                    T("paramname.record").replace(T("paramname.record").find("{0}"), 3, "0") +
                                    "&nbsp;&nbsp;</td>\n</tr>\n</table>");
    }
}

TEST_F(UpgradeLogPageTest, ThePageInItsOrder) {
    // One record, so that the table body opens with a row; an empty log would put its message
    // there and the marker for the table would not match.
    AddRecords(1);
    const Reply reply = Call<UpgradeActionServlet>("/upgradeAction.cgi?action=query");
    const std::string& page = reply.body;
    EXPECT_EQ(reply.contentType, "text/html;charset=utf-8");
    const std::string stamp = "?time=" + WideToUtf8(kReleaseTag);
    size_t at = 0;
    // Texts joined with a plus have to stand directly next to each other on the page, while other
    // output may come between two separate markers. The long pieces thus fix the form and the
    // table head character by character.
    for (const std::string& marker :
         {"<title>" + T("wintitle.upgrade") + "</title>", "href=\"css/style.css" + stamp,
          "href=\"css/upgrade.css" + stamp, "src=\"js/jquery-1.4.2.js" + stamp, "src=\"js/upgradeLib/upgradeLog.js" + stamp,
          "href=\"css/smodel/model.css" + stamp,
          "<!--[if lt IE 7]>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"css/smodel/model_ie.css" + stamp +
              "\" />\n<![endif]-->",
          Var("errVersion", T("msgph.package.invalid.version")) + Var("errPatch", T("msgph.package.invalid.target")) +
              Var("errMerge", T("msgph.package.merge.error")) + Var("errInvalid", T("msgph.package.invalid")) +
              Var("errType", T("msgph.package.invalid.type")) + Var("errAllreadyExist", T("msgph.package.duplicate")) +
              Var("errFileException", T("paramname.sys.save.err.file")),
          Var("stateUpLoad", T("uicontrol.upgrade.state.upload")) + Var("noDelete", T("msgph.select.delete.log")) +
              Var("msg_sure", T("msgph.delete.sure")) + Var("pageNum", "1") + Var("libBack", T("paramname.sys.lib.back")),
          std::string("</head>"), std::string("id=\"kpg_menu_upgrade\""),
          std::string("<div id=\"kpg_home_table\" style=\"margin-bottom:-10px;\">"),
          "<li><a href=\"/upgradeList.cgi\">" + T("uicontrol.upgrade.list") + "</a></li>\n<li id=\"cur\"><a "
              "href=\"/upgradeAction.cgi?action=query\">" + T("uicontrol.upgrade.log") + "</a></li>",
          "<div id=\"upgradeLogDiv\">\n<div class=\"oprBtnLogDiv\">\n<span class=\"oper_span\" "
              "onclick=\"deleteSelect();\"><img src=\"css/images/upgradeLib/delete.gif\" class=\"operate_span_icon\" "
              "alt=\"\" /><span class=\"opr_txt_del\">" + T("uicontrol.upgrade.manual.del") + "</span></span>\n</div>\n"
              "<form name=\"upgradeLogForm\" id=\"upgradeLogForm\" action=\"/upgradeAction.cgi?\" method=\"post\">\n"
              "<input type=\"hidden\" name=\"upgradeLogId\" id=\"upgradeLogId\" value=\"\" />\n"
              "<input type=\"hidden\" name=\"action\" id=\"action\" value=\"query\" />\n"
              "<input type=\"hidden\" name=\"pageNum\" id=\"pageNum\" value=\"1\" />\n"
              "<input type=\"hidden\" name=\"backupLibKey\" id=\"backupLibKey\" value=\"\" />\n</form>\n",
          "<table id=\"upgradeListTable\" class=\"kpg_stripe\" width=\"100%\">\n<thead>\n<tr id=\"upgradeHead\">\n"
              "<th width=\"30px\"><input type=\"checkbox\" id=\"chkAll\" onclick=\"checkAll(this, 'n_id')\" /></th>\n"
              "<th width=\"30%\">" + T("paramname.table.libraryName") + "</th>\n<th width=\"35%\">" +
              T("paramname.table.ver.old") + "</th>\n<th width=\"35%\">" + T("paramname.table.ver.after") +
              "</th>\n<th width=\"150px\">" + T("paramname.table.finish.time") + "</th>\n<th width=\"150px\">" +
              T("paramname.table.status") + "</th>\n<th width=\"60px\"></th>\n</tr>\n</thead>\n"
              "<tbody id=\"upgradeTbody\">\n<tr>\n",
          std::string("</tbody>\n</table>\n<table id=\"kpg_pageTb1\""), std::string("</div>\n</div>\n</div>\n</body>\n</html>\n")}) {
        const size_t found = page.find(marker, at);
        ASSERT_NE(found, std::string::npos) << marker;
        at = found + marker.size();
    }
    // The last marker ends exactly where the page does, so nothing follows it.
    EXPECT_EQ(at, page.size());
}

TEST_F(UpgradeLogPageTest, ThreeHundredToAPageAndAPagePastTheEnd) {
    AddRecords(300);
    // Exactly one full page. Together with the 301st record below it checks both sides of the
    // limit.
    EXPECT_EQ(Rows(Page("action=query")), 300u);
    // One page: no page links.
    EXPECT_EQ(Paging(Page("action=query")).find("gotoPage"), std::string::npos);
    // Page 2 of 300 is corrected to page 1.
    std::string page = Page("action=query&pageNum=2");
    EXPECT_EQ(Rows(page), 300u);
    EXPECT_NE(page.find(Var("pageNum", "1")), std::string::npos);

    AddRecords(1);
    page = Page("action=query&pageNum=2");
    // With 301 records the first page takes 300, which leaves 301 - 300 = 1 for the second.
    EXPECT_EQ(Rows(page), 1u);
    EXPECT_NE(page.find(Var("pageNum", "2")), std::string::npos);
    // On the last page there is a link back and one for page 1, the current page is bold without a
    // link, and no link leads forward.
    EXPECT_EQ(Paging(page), "<table id=\"kpg_pageTb1\" width=\"100%\">\n<tr>\n<td align=\"right\">&nbsp;&nbsp;" +
                                T("paramname.record").replace(T("paramname.record").find("{0}"), 3, "301") +
                                "&nbsp;&nbsp;<a href=\"javaScript:gotoPage('1')\">" + T("xhref.prev") +
                                "</a>&nbsp;\n<a href=\"javaScript:gotoPage('1')\">1</a>&nbsp;\n<b>2</b>&nbsp;\n"
                                "</td>\n</tr>\n</table>");
    // The one row is the last record in key order.
    const std::string last = Keys(300, 301);
    EXPECT_NE(page.find("value=\"" + last + "\""), std::string::npos);
    // Page texts that are no numbers show page 1; a jump past the end one
    // page back from it, empty.
    for (const char* text : {"x", "2x", " 2", "", "%2B"}) {
        page = Page(std::string("action=query&pageNum=") + text);
        // Page 2 holds a single row at this point, so 300 rows prove page 1. "2x" is therefore not
        // read as 2, and %2B, a plus sign once decoded, is no number either.
        EXPECT_EQ(Rows(page), 300u) << text;
    }
    page = Page("action=query&pageNum=5");
    // There are two pages, and 5 goes back by one to 4, not to the last page with records. The
    // message for an empty log must not appear, because the log does hold records, just none on
    // this page.
    EXPECT_EQ(Rows(page), 0u);
    EXPECT_NE(page.find(Var("pageNum", "4")), std::string::npos);
    EXPECT_EQ(page.find(T("paramname.log.index.no")), std::string::npos);
    page = Page("action=query&pageNum=99999999999999999999999");
    // The number has 23 digits and fits no 64-bit integer. The request still has to be answered,
    // and without ending up on a page that has rows.
    EXPECT_EQ(Rows(page), 0u);

    // After the last record goes, page 2 shows page 1.
    page = Page("action=del&pageNum=2&upgradeLogId=" + last);
    // The deletion leaves 300 records, so page 2 is now one past the end, and the same step back
    // as above leads to page 1.
    EXPECT_EQ(Rows(page), 300u);
    EXPECT_NE(page.find(Var("pageNum", "1")), std::string::npos);
    EXPECT_EQ(UpgradeLogList::GetInstance()->GetLogMap().size(), 300u);
    // The deletion reached the file: the next start reads 300 records.
    Singleton<UpgradeLogList>::Destroy();
    // The list in memory was thrown away just before, so the count below can come from the log
    // file alone.
    DownloadLibFileList::LoadFromLogFile();
    EXPECT_EQ(UpgradeLogList::GetInstance()->GetLogMap().size(), 300u);
}

TEST_F(UpgradeLogPageTest, DeletionsOfSeveralKeysAndEmptyPieces) {
    AddRecords(4);
    // Both keys are taken before the deletion, because the positions move as soon as a record is
    // gone.
    const std::string first = Keys(0, 1), third = Keys(2, 3);
    // The list has an empty piece in the middle and another at the end. They must be skipped
    // without stopping the deletion, since the third key comes after the first gap.
    Page("action=del&upgradeLogId=" + Q(first + ",," + third + ","));
    EXPECT_EQ(UpgradeLogList::GetInstance()->GetLogMap().size(), 2u);
    EXPECT_EQ(UpgradeLogList::GetInstance()->GetLogMap().count(first), 0u);
    EXPECT_EQ(UpgradeLogList::GetInstance()->GetLogMap().count(third), 0u);
    // Keys the log does not hold, and nothing at all, delete nothing.
    Page("action=del&upgradeLogId=" + Q(",nothere,<b>,"));
    Page("action=del");
    EXPECT_EQ(UpgradeLogList::GetInstance()->GetLogMap().size(), 2u);
    // A restore of a key the log does not hold is only logged.
    const std::string page = Page("action=modify&backupLibKey=nothere");
    // The page is answered as usual with both records in place; the failed restore shows in the
    // log text and not in the rows.
    EXPECT_EQ(Rows(page), 2u);
    EXPECT_NE(m_log.Text().find("BackupDownloadLib, Lib:[nothere] isn't exists in Log list."), std::string::npos);
}

TEST_F(UpgradeLogPageTest, TheShellsProductNameRefresh) {
    // Asks the singleton anew each time, so the same check serves before and after the refresh.
    const auto names = [] {
        const std::vector<StdString> all = UpgradeSuggestDTO1::GetInstance()->GetNames(u"zh_cn");
        return std::find(all.begin(), all.end(), StdString(u"Qzx Refreshed Router")) != all.end();
    };
    // The made-up name has to be absent at first, or finding it at the end would say nothing about
    // the refresh.
    EXPECT_FALSE(names());
    std::filesystem::create_directories(Root() + "userdata/productname");
    for (const char* language : {"zh_cn", "en_us"})
        WriteAll(Root() + "userdata/productname/libproductname_" + language + ".xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<products>\n<p pn=\"Qzx Refreshed Router\"/>\n"
                 "</products>\n");
    // The shell's request answers the log page and reads the files again.
    const std::string page = Page("action=updateproductname");
    EXPECT_NE(page.find("<tbody id=\"upgradeTbody\">"), std::string::npos);
    EXPECT_TRUE(names());
}

// The state cell and the restore cell of a record's row.
struct Cells {
    // The last two cells of a row, cut out of its markup so that the table of states below can
    // compare them separately.
    std::string state, backup;
};
Cells CellsOf(const DownloadLogItem& item) {
    const std::string row = WideToUtf8(UpgradeLogServlet::BuildRow("K1", item));
    // The state cell is the first whose content starts with an image; the checkbox cell has
    // attributes and the text cells start with a span. The search for the next cell begins 4
    // characters on, past this cell's own opening tag. The end adds 5 to keep the closing tag of
    // the restore cell but not the end of the row.
    const size_t state = row.find("<td><img ");
    const size_t backup = row.find("<td>", state + 4);
    return {row.substr(state, backup - state), row.substr(backup, row.find("</td>\n</tr>", backup) + 5 - backup)};
}

std::string StateCell(const char* image, const std::string& title, const std::string& text) {
    return std::string("<td><img src=\"css/images/upgradeLib/") + image +
           "\" style=\"position:relative;top:3px\" title=\"" + Html(title) + "\" alt=\"\" /> <span title=\"" +
           Html(text) + "\">" + Html(text) + "</span></td>\n";
}

TEST_F(UpgradeLogPageTest, TheStateCellsOfTheRows) {
    const std::string back = "<td><span title=\"" + Html(T("uicontrol.upgrade.manual.back")) +
                             "\" style=\"cursor:pointer;\" onclick=\"BackUpLib('K1');\"><img "
                             "src=\"css/images/upgradeLib/back.gif\" alt=\"\" /></span></td>";
    // The three forms of the last cell: a link that restores the record K1, a grey image without a
    // handler, and the grey image with an error mark whose title gives the reason.
    const std::string unback = "<td><img src=\"css/images/upgradeLib/unBack.gif\" alt=\"\" /></td>";
    auto mark = [](const char* key) {
        return "<td><img src=\"css/images/upgradeLib/unBack.gif\" alt=\"\" /><span title=\"" + Html(T(key)) +
               "\"><img src=\"css/images/upgradeLib/error_back.gif\" alt=\"\" /></span></td>";
    };
    const std::string err = T("uicontrol.upgrade.state.err");
    // The state is an int here, as a uint8_t would be printed as a character in a failure message.
    // The percentages are cut to whole numbers against a size of 1234: 1200 gives 97.2 and shows
    // 97%, 617 gives 50%. State 33 shows 99% with everything received, so 100% is kept for
    // finished records.
    const struct {
        int state;
        int64_t received;
        std::string cell, backup;
    } cases[] = {
        {35, 1234, StateCell("complete.gif", T("uicontrol.upgrade.state.complete"), "100%"), back},
        // Complete but short of its size: shown as paused, no restore.
        {35, 1200, StateCell("stop.gif", T("uicontrol.upgrade.state.stop"), "97%"), unback},
        {30, 0, StateCell("stop.gif", T("uicontrol.upgrade.state.stop"), "0%"), unback},
        {32, 617, StateCell("stop.gif", T("uicontrol.upgrade.state.stop"), "50%"), unback},
        {33, 1234, StateCell("upLoad.gif", T("uicontrol.upgrade.state.upload"), "99%"), unback},
        {36, 1234, StateCell("haveBack.gif", T("uicontrol.upgrade.state.back"), T("uicontrol.upgrade.state.back")), unback},
        {3, 0, StateCell("err.gif", err, T("paramname.sys.save.err.server")), unback},
        {21, 0, StateCell("err.gif", err, T("msgph.package.invalid.version")), unback},
        {26, 0, StateCell("err.gif", err, T("paramname.upgrade.err.keldoname")), unback},
        {22, 0, StateCell("err.gif", err, DiskText(Root())), unback},
        {29, 0, StateCell("err.gif", err, DiskText(Config::GetInstance()->GetLibraryDefaultPath())), unback},
        {51, 1234, StateCell("complete.gif", err, "100%"), mark("paramname.sys.save.err.uncomplete")},
        {52, 1234, StateCell("complete.gif", err, "100%"), mark("paramname.sys.save.err.newHaveDel")},
        {53, 1234, StateCell("complete.gif", err, "100%"), mark("paramname.sys.save.err.havemend")},
        {54, 1234, StateCell("complete.gif", err, "100%"), mark("paramname.sys.save.err.oldHaveDel")},
        {55, 1234, StateCell("complete.gif", err, "100%"), mark("msgph.docMgmt.del.fail")},
        {23, 0, StateCell("err.gif", err, T("paramname.sys.save.err.unkonw")), unback},
        {0, 0, StateCell("err.gif", err, T("paramname.sys.save.err.unkonw")), unback},
        {99, 0, StateCell("err.gif", err, T("paramname.sys.save.err.unkonw")), unback},
    };
    for (const auto& c : cases) {
        DownloadLogItem item = Logged("A", static_cast<uint8_t>(c.state));
        // Overrides the full size that Logged fills in, so each case sets its own progress.
        item.zipInfo.lDownloadSize = c.received;
        const Cells cells = CellsOf(item);
        EXPECT_EQ(cells.state, c.cell) << c.state;
        EXPECT_EQ(cells.backup, c.backup) << c.state;
    }
    // No restore without the replaced library's id or version, or the new
    // one's id.
    for (int field = 0; field < 3; ++field) {
        // A new item in each turn, so that exactly one field is missing. The record is complete
        // otherwise and would get its restore link.
        DownloadLogItem item = Logged("A");
        if (field == 0) item.oldLibId = StdString();
        if (field == 1) item.oldLibVersion = StdString();
        if (field == 2) item.SetLibId(StdString());
        EXPECT_EQ(CellsOf(item).backup, unback) << field;
    }
    // A record without a package size has no row.
    DownloadLogItem empty = Logged("A");
    // The progress is a share of this size, so with 0 there is nothing to compute it from. The row
    // is left out altogether and the key is logged instead.
    empty.zipInfo.lFileSize = 0;
    EXPECT_EQ(UpgradeLogServlet::BuildRow("K0", empty), StdString());
    EXPECT_NE(m_log.Text().find("DoGet, The file size of Log Key=[K0] is 0."), std::string::npos);
}

TEST_F(UpgradeLogPageTest, ARowAndHostileRecordTexts) {
    DownloadLogItem item = Logged("A");
    item.SetIssueDate(u"2024-01-02");
    // Each version cell reads version, underscore, library version and the date in brackets, so
    // the old one becomes "V100R001C00_01 (2023-05-06)".
    item.oldLibIssueDate = u"2023-05-06";
    const std::string row = WideToUtf8(UpgradeLogServlet::BuildRow("20240102030405006123", item));
    // The first 14 digits of the key, 20240102030405, written as a date and time; the digits after
    // them do not show in the cell.
    const std::string time = "2024-01-02 03:04:05";
    EXPECT_EQ(row.substr(0, row.find("<td><img ")),
              "<tr>\n<td width=\"30px\" style=\"background:#eee\"><input type=\"checkbox\" name=\"n_id\" "
              "id=\"chk_20240102030405006123\" value=\"20240102030405006123\" onclick=\"checkItem(this, 'chkAll')\" "
              "/></td>\n<td><span title=\"Library A\">Library A</span></td>\n<td><span title=\"V100R001C00_01 "
              "(2023-05-06)\">V100R001C00_01 (2023-05-06)</span></td>\n<td><span title=\"V100R001C00_02 "
              "(2024-01-02)\">V100R001C00_02 (2024-01-02)</span></td>\n<td><span title=\"" +
                  time + "\">" + time + "</span></td>\n");

    for (const std::u16string& value : HostileInputs()) {
        DownloadLogItem hostile = Logged("A");
        hostile.SetLibName(value);
        hostile.oldVersion = value;
        hostile.SetProductVersion(value);
        hostile.SetLibVersion(value);
        // The key is hostile as well, since it ends up in the checkbox and in the restore link's
        // handler.
        const std::string html = WideToUtf8(UpgradeLogServlet::BuildRow(WideToUtf8(value), hostile));
        const std::string v = WideToUtf8(value);
        EXPECT_NE(html.find("<span title=\"" + Html(v) + "\">" + Html(v) + "</span>"), std::string::npos)
            << v.substr(0, 80);
        // The row has images of its own, so the search is for the start of an injected one and not
        // for the tag in general.
        EXPECT_EQ(html.find("<img src=x"), std::string::npos) << v.substr(0, 80);
        EXPECT_EQ(html.find("<script"), std::string::npos) << v.substr(0, 80);
        EXPECT_EQ(html.find("<svg"), std::string::npos) << v.substr(0, 80);
        // The key passes through two layers: escaped first for the script string, then for the
        // attribute around it. A browser undoes them the other way round, so swapping the two
        // would let a quote in the key end the string. The link is present because the record is
        // complete and keeps its ids.
        EXPECT_NE(html.find("onclick=\"BackUpLib('" + WideToUtf8(EscapeHtmlAttribute(EscapeScriptString(value))) +
                            "');\""),
                  std::string::npos)
            << v.substr(0, 80);
    }
}

}  // namespace
