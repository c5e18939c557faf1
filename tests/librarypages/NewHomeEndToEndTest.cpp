// The new home page through the real KeldoHS: kpgbuild libraries in a
// folder of the tree, a library of the server list and a note. The three addresses
// that lead to it answer the same page; the element ids the page fixes
// stand once (the back-home tip twice); "desktime" holds the answer back,
// within its bound; the hostile values in every parameter come back
// escaped; and a page switch asked by another site serves the page but
// leaves config.xml as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "librarypages/HomeServerSuite.h"
#include "support/HostileInputs.h"
#include "support/HtmlTags.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace server_test;

std::map<std::string, size_t> IdCounts(const std::string& html) {
    std::map<std::string, size_t> counts;
    for (const HtmlTag& tag : HtmlTags(html))
        for (const auto& a : tag.attrs)
            if (a.first == "id") ++counts[a.second];
    return counts;
}

// Whether the text holds a character that would leave its place in mark-up
// or a script string.
bool HasSpecial(const std::string& value) {
    return value.find_first_of("<>\"'\r\n\\&") != std::string::npos;
}

// The ids the page fixes, on every tab.
const char* const kPageIds[] = {
    "kpg_page_outer", "kpg_header", "kpg_emptyDiv", "loginsupportframe", "kpg_hd_top_txt", "kpg_spt_link_menu",
    "kpg_spt_menu_span", "kpg_spt_link", "uploadSetWay", "kpg_logo", "kpg_search", "kpg_srh_tab", "LocalFile",
    "OnlineFile", "homeSearchForm", "kpg_srh_box", "kpg_query_home", "drop-down-options", "drop-down-search-words",
    "kpg_srh_sumbit", "kpg_adv_srh", "kpg_srh_online_box", "kpg_srh_select_box", "select_option_current",
    "kpg_spt_menu_img", "methodsearchlang", "methodsearchlangen", "methodsearchlangzh", "kpg_srh_input_box",
    "productType", "suggestions", "autoSuggestionsList", "suggestions2", "autoSuggestionsList2", "msgTips", "tipsmsg",
    "kpg_srh_online_sumbit", "kpg_return", "classic", "kpg_content", "kpg_cnt_left", "kpg_cus_behavior",
    "kpg_cus_create_icon", "kpg_left_navi_customer_tree", "kpg_manage_app", "navi_kpg_other_manage",
    "navi_kpg_annotate", "download_img", "numspan", "libnum", "kpg_cnt_right", "kpg_def_manager", "customerlistSearchForm",
    "customer_kpg_list_srh_input", "customer_classification-search-words", "kpg_def_mana_local_list", "kpg_manage",
    "listSearchForm", "kpg_list_srh_input", "classification-search-words", "kpg_mana_local_list", "kpg_other_manage",
    "kpg_annotate", "kpg_note_download", "kpg_keldowisp", "kpg_SearchResult", "leftnavShrinkIcon", "close_search_floor",
    "kpgcustomger_toolbar", "customerlistSearchFormForBar", "kpg_customer_searchresult_input",
    "kpg_customer_srh_sumbit", "classification_customer_searchresult_words", "kpgmanage_toolbar",
    "listSearchFormForBar", "kpg_searchresult_input", "kpg_list_srh_sumbit", "classification-searchresult-words",
    "vfkpgmanage_toolbar", "vfSearchFormForBar", "kpg_vf_searchresult_input", "kpg_vf_srh_sumbit",
    "vf-searchresult-words", "kpg_SearchContent", "online-search-layer", "rightGuessLibsnav", "upgrade_layer",
    "layer_mask", "layer_popup", "kpg_footer", "scrollTop", "ad_keldo_vell", "ad_msg_keldo_vell", "rec_tip_info",
    "support_ad", "collect_lib",
};
// Ids of the other documents tab, written only when it is open.
const char* const kOtherDocIds[] = {"vfSearchForm", "kpg_vf_srh_input", "kpg_vf_sumbit", "vf-search-words",
                                     "kpg_local_list", "otherManage_choose", "tbody"};

}  // namespace

class NewHomeEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_suite = std::make_unique<HomeServerSuite>();
        s_server = s_suite->server.get();
        const std::string libs = s_suite->Libraries();
        ASSERT_EQ(s_suite->kpg->Build(libs + "gw.kpg", "GW", "V1",
                                      {"--field", "productType=Gateway", "--field", "productVersion=R1"}),
                  0);
        ASSERT_EQ(s_suite->kpg->Build(libs + "rt.kpg", "RT", "V2",
                                      {"--field", "productType=Router", "--field", "productVersion=R2"}),
                  0);
        std::filesystem::create_directories(s_server->Root() + "userdata");
        WriteAll(s_server->Root() + "userdata/serverliblist.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><liblist>"
                 "<item libid=\"SA\" libversion=\"5.0\" libname=\"Switch Guide\" browseurl=\"\" "
                 "downloadurl=\"http://download.invalid/sa.zip\" productversion=\"R5\" downloadstatus=\"0\" "
                 "strpath=\"sa/sa.kpg\" date=\"2020-05-05\" producttype=\"Switch\"/></liblist>");
        WriteAll(s_server->Root() + "appearance/LibTree.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><folder name=\"root\">"
                 "<folder name=\"Work\" folderId=\"100\" status=\"expanded\"><item libid=\"GW\" libversion=\"V1\"/>"
                 "</folder></folder>");
        s_port = s_suite->Start();
        ASSERT_NE(s_port, 0) << s_server->Log() << s_server->Stdout();
        // A note on a topic of GW, for the annotations tab.
        const std::string own = "Host: 127.0.0.1:" + std::to_string(s_port) + "\r\nReferer: http://127.0.0.1:" +
                                std::to_string(s_port) + "/newkpg.cgi?lib=GW\r\nOrigin: http://127.0.0.1:" +
                                std::to_string(s_port) + "\r\n";
        const std::string form = "action=add&libId=GW&libVersion=V1&topicId=t1&topicLibId=GW&topicLibVersion=V1"
                                 "&topicURL=resources%2Findex.html&title=First%20note&content=c&position=1%23x%231%232";
        const std::string reply =
            Request(s_port, "POST /noteaction.cgi HTTP/1.1\r\n" + own +
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form);
        ASSERT_NE(reply.find("kpg_showRes"), std::string::npos) << reply;
    }
    static void TearDownTestSuite() { s_suite.reset(); }
    static std::string ConfigPath() { return s_server->Root() + "config.xml"; }
    static std::string Page(const std::string& path, const std::string& headers = "") {
        const std::string reply = Get(s_port, path, headers);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << "\n" << reply.substr(0, 300);
        return BodyOf(reply);
    }
    static std::string Host() { return "Host: 127.0.0.1:" + std::to_string(s_port) + "\r\n"; }

    static std::unique_ptr<HomeServerSuite> s_suite;
    static ServerFixture* s_server;
    static int s_port;
};

std::unique_ptr<HomeServerSuite> NewHomeEndToEnd::s_suite;
ServerFixture* NewHomeEndToEnd::s_server = nullptr;
int NewHomeEndToEnd::s_port = 0;

TEST_F(NewHomeEndToEnd, ThreeAddressesAnswerTheSamePage) {
    const std::string page = Page("/newindex.cgi?jumpto=new");
    ASSERT_NE(page.find("</html>\n"), std::string::npos);
    for (const char* path : {"/newindex.cgi", "/index.cgi", "/newkpg.cgi", "/newkpg.cgi?lib=&v=", "/index.cgi?checkserver="})
        EXPECT_EQ(Page(path), page) << path;
    // The product title, by which the shell tells this server from another
    // program at the port.
    EXPECT_NE(page.find("Keldo Vell"), std::string::npos);
    // The library rows link to their browse pages.
    EXPECT_NE(page.find("libid='GW'"), std::string::npos);
    EXPECT_NE(page.find("kpg.cgi?fe=0&lib=RT&v=V2"), std::string::npos);
}

TEST_F(NewHomeEndToEnd, EveryFixedIdStandsOnce) {
    const std::string dflt = Page("/newindex.cgi");
    for (const char* navi : {"", "kpg_manage", "kpg_other_manage", "kpg_annotate"}) {
        SCOPED_TRACE(navi);
        const std::string body = Page(std::string("/newindex.cgi?navi=") + navi);
        const std::map<std::string, size_t> counts = IdCounts(body);
        auto count = [&](const std::string& id) {
            auto it = counts.find(id);
            return it == counts.end() ? 0u : it->second;
        };
        for (const char* id : kPageIds) EXPECT_EQ(count(id), 1u) << id;
        const bool other = std::string(navi) == "kpg_other_manage";
        for (const char* id : kOtherDocIds) EXPECT_EQ(count(id), other ? 1u : 0u) << id;
        // The tip stands in the search result block and in the online layer;
        // both library tabs name their submit button alike.
        EXPECT_EQ(count("back_home_tip"), 2u);
        EXPECT_EQ(count("kpg_list_sumbit"), 2u);
        // The index notices are gone once the libraries are loaded.
        EXPECT_EQ(count("kpg_checklib"), 0u);
    }
    EXPECT_FALSE(dflt.empty());
    // The annotations tab: the note's product in the menu's tree, the note
    // in the table.
    const std::string notes = Page("/newindex.cgi?navi=kpg_annotate");
    EXPECT_NE(notes.find("<div class=\"notenavilist\">"), std::string::npos);
    EXPECT_NE(notes.find(">First&nbsp;note</a>"), std::string::npos);
}

TEST_F(NewHomeEndToEnd, DeskTimeHoldsTheAnswerWithinItsBound) {
    using Clock = std::chrono::steady_clock;
    auto elapsedMs = [](const std::string& path) {
        const Clock::time_point start = Clock::now();
        const std::string reply = Request(s_port, "GET " + path + " HTTP/1.1\r\n\r\n", 60000);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    EXPECT_GE(elapsedMs("/newindex.cgi?desktime=700&timestamp=1"), 700);
    EXPECT_GE(elapsedMs("/index.cgi?desktime=700"), 700);
    EXPECT_LT(elapsedMs("/newindex.cgi?desktime=abc"), 700);
    // A day asked for: the bound of ten seconds holds.
    const auto huge = elapsedMs("/newindex.cgi?desktime=1000000000");
    EXPECT_GE(huge, 10000);
    EXPECT_LT(huge, 30000);
}

TEST_F(NewHomeEndToEnd, HostileValuesInEveryParameterComeBackEscaped) {
    const char* params[] = {"navi", "method", "msk", "msl", "searchflag", "checkserver", "direct_online", "jumpto",
                            "desktime", "display", "timestamp"};
    const std::string config = ReadAll(ConfigPath());
    for (const std::string& value : HostileValues()) {
        if (value.size() > 4096) continue;  // the long one is refused with the request head
        const std::string q = WideToUtf8(UrlEncode(StdString(Utf8ToWString(value))));
        const std::string escaped = WideToUtf8(EscapeScriptString(StdString(Utf8ToWString(value))));
        for (const char* param : params) {
            SCOPED_TRACE(std::string(param) + "=" + value);
            const std::string body = Page(std::string("/newindex.cgi?navi=kpg_manage&") + param + "=" + q);
            ASSERT_FALSE(body.empty());
            std::string rest = body;
            const std::map<std::string, std::string> vars = {
                {"method", "method"}, {"msk", "method_search_key"}, {"msl", "method_search_lang"}};
            const auto var = vars.find(param);
            if (var != vars.end()) {
                // The value stands in its script string, escaped, and nowhere else.
                const std::string line = "var " + var->second + " = \"" + escaped + "\";";
                const size_t at = rest.find(line);
                EXPECT_NE(at, std::string::npos);
                if (at != std::string::npos) rest.erase(at, line.size());
            }
            if (HasSpecial(value)) {
                EXPECT_EQ(rest.find(value), std::string::npos);
            }
        }
    }
    EXPECT_EQ(ReadAll(ConfigPath()), config);
}

TEST_F(NewHomeEndToEnd, APageSwitchOfAnotherSiteStoresNothing) {
    Page("/newindex.cgi?jumpto=new");
    const std::string config = ReadAll(ConfigPath());
    ASSERT_NE(config.find("<isnewpage value=\"1\""), std::string::npos);
    for (const std::string& headers : {Host() + "Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n",
                                       Host() + "Origin: http://evil.example\r\n",
                                       Host() + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" +
                                           std::to_string(s_port) + "/pages/GW/V1/a.html\r\n"}) {
        SCOPED_TRACE(headers);
        const std::string old = Page("/index.cgi?jumpto=old", headers);
        EXPECT_NE(old.find("id=\"kpg_cus_behavior\""), std::string::npos);  // still the new page
        EXPECT_EQ(ReadAll(ConfigPath()), config);
        Page("/newindex.cgi?jumpto=new", headers);
        EXPECT_EQ(ReadAll(ConfigPath()), config);
    }
    EXPECT_NE(s_server->Log().find("jumpto not stored for a request of another site or page"), std::string::npos);
    // From the server's own page the switch is made and saved.
    const std::string own = Host() + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" +
                            std::to_string(s_port) + "/newindex.cgi\r\n";
    Page("/index.cgi?jumpto=old", own);
    EXPECT_NE(ReadAll(ConfigPath()).find("<isnewpage value=\"0\""), std::string::npos);
    Page("/newindex.cgi?jumpto=new", own);
    EXPECT_NE(ReadAll(ConfigPath()).find("<isnewpage value=\"1\""), std::string::npos);
}
