// The new home page (/newindex.cgi) in process: the tab a "navi" opens,
// "display" "0" and the tips it ends, the request values in the script
// block, the language, the browser, the back-home tip, the self-check, the
// cloud-restore states, the over-size notice, the compare operation, the
// annotations tab over an empty store, the login bar, the saved online
// choice, the read-only text and the feedback address; and the requests of
// other sites, which get the page but store nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ameliorate/dao/AmeliorateManage.h"
#include "httpd/BundleText.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/Resource.h"
#include "icloud/dao/RestoreLibsConfig.h"
#include "note/dao/NoteDao.h"
#include "librarypages/LibraryTablesFixture.h"
#include "platform/RegistryStore.h"
#include "servlet/NewHomeServlet.h"
#include "support/HostileInputs.h"
#include "support/HtmlTags.h"
#include "support/ScopedEnv.h"
#include "support/TextHas.h"
#include "upgrade/UpgradePageSupport.h"
#include "upgrade/dao/UserDataDAO.h"
#include "upgrade/dto/DownloadState.h"
#include "utils/UserUtils.h"

namespace {

// One answer of the servlet, with both parts already converted to UTF-8. Get fills it by position,
// so the order of the two members matters.
struct Page {
    std::string body, contentType;
};

// The attributes of the first tag with that id; empty when there is none.
std::map<std::string, std::string> TagById(const std::string& html, const std::string& id) {
    // Walks the parsed tags, not the raw text. Callers index the returned map directly, for
    // example with "style", so a missing tag and a missing attribute both read as "".
    for (const HtmlTag& tag : HtmlTags(html)) {
        std::map<std::string, std::string> attrs(tag.attrs.begin(), tag.attrs.end());
        // The count test comes first because operator[] would insert an empty "id" into a tag that
        // has none.
        if (attrs.count("id") && attrs["id"] == id) return attrs;
    }
    return {};
}
// Counts matching id attributes over the whole page, so a test can ask for exactly one element,
// for a pair shared by two tabs, or for none.
size_t IdCount(const std::string& html, const std::string& id) {
    size_t n = 0;
    for (const HtmlTag& tag : HtmlTags(html))
        for (const auto& a : tag.attrs)
            if (a.first == "id" && a.second == id) ++n;
    return n;
}
// The text from the start tag of the element with the id up to the start
// of the next container's id.
std::string Section(const std::string& html, const std::string& id, const std::string& nextId) {
    // The closing quote is part of the search text, so "kpg_manage" does not stop at
    // "kpg_manage_app". The result starts at the id attribute, not at the opening bracket of its
    // tag.
    const size_t a = html.find("id=\"" + id + "\"");
    if (a == std::string::npos) return "";
    // The search for the end starts at the first match, so an earlier element with the next id is
    // ignored. If the next id never follows, the section runs to the end of the page.
    const size_t b = html.find("id=\"" + nextId + "\"", a);
    return html.substr(a, b == std::string::npos ? std::string::npos : b - a);
}
// Gives the form in which a value is expected inside a script string. It calls EscapeScriptString
// instead of spelling the escapes out, so a test that uses it checks that the page applies the
// escaping, not which escapes are chosen.
std::string Js(const std::u16string& value) {
    return WideToUtf8(EscapeScriptString(StdString(value)));
}

}  // namespace

// Runs NewHomeServlet directly on request text, without a server or a socket. Most of what the
// page depends on sits in process-wide objects such as Config, DownloadState, AmeliorateManage and
// the servlet's static tip switch. SetUp therefore brings them to a known state and TearDown puts
// them back, so that one test cannot change the page another test sees. A test that changes
// further global state has to restore it itself.
class NewHomePageTest : public LibraryTablesTest {
protected:
    void SetUp() override {
        LibraryTablesTest::SetUp();
        std::filesystem::create_directories(dir / "userdata");
        std::filesystem::create_directories(dir / "log");
        Config::GetInstance()->SetIndexInitDone(true);
        Config::GetInstance()->SetIsNeedTip(true);
        // The configured port is kept for TearDown and replaced by a fixed one, because the
        // Referer headers in RequestsOfOtherSitesStoreNothing name port 7890 as the server's own.
        m_port = Config::GetInstance()->GetSysParam().GetServerPort();
        Config::GetInstance()->GetSysParam().SetServerPort(7890);
        // A request with "display=0" turns this static switch off for the whole process. Without
        // the reset, the notice tests would depend on which test ran before them.
        NewHomeServlet::SetShowTipsForTest(true);
        // A default configuration drops a bClearOverTimeDoc value left by SetClearOverTimeDoc.
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        AmeliorateManage::GetInstance()->ResetForTest();
    }
    void TearDown() override {
        NewHomeServlet::SetShowTipsForTest(true);
        Config::GetInstance()->GetSysParam().SetServerPort(m_port);
        Config::GetInstance()->SetIndexInitDone(false);
        Config::GetInstance()->SetIsNeedTip(true);
        // SetUp does not touch this limit, so the tests that set it rely on this line to keep it
        // from the tests that follow.
        Config::GetInstance()->GetSysParam().SetOverTimeLibSize(0);
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        AmeliorateManage::GetInstance()->ResetForTest();
        // The base class goes last here and first in SetUp, so its environment surrounds
        // everything this fixture changes.
        LibraryTablesTest::TearDown();
    }

    // The query carries its own "?" or is empty, and each header line must end with "\r\n",
    // because only the blank line that closes the head is added here. Headers passed in replace
    // the default browser line instead of adding to it.
    static Page Get(const std::string& query, const std::string& headers = "User-Agent: Mozilla/5.0 Chrome/120\r\n") {
        HttpServletRequest request(SysToWide("GET /newindex.cgi" + query + " HTTP/1.1\r\n" + headers + "\r\n"), nullptr,
                                   0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
        HttpServletResponse response;
        NewHomeServlet page;
        // The handler is called directly and the text is then read from the response object, so
        // nothing has to be sent.
        page.DoGet(request, response);
        return {WideToUtf8(response.GetTextBody()), WideToUtf8(response.GetContentType())};
    }
    // The "restart" value is written as "-1" each time, so a different value found later must have
    // come from a page request.
    static void WriteRestoreFile(const std::string& rec, const std::string& multi) {
        WriteAll(RestoreLibsConfig::GetFilePath(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><config rec=\"" + rec +
                                                       "\" mutils_libs=\"" + multi + "\" restart=\"-1\"/>");
    }
    static void SetClearOverTimeDoc(bool on) {
        // Works on a copy of the current configuration and stores it back whole, so the other
        // settings keep their values.
        DownloadConfig config = DownloadState::GetInstance()->GetDownloadConfig();
        config.bClearOverTimeDoc = on;
        DownloadState::GetInstance()->SetDownloadConfig(config);
    }
    // The message bundle with the given texts in front of the installed ones.
    void UseBundle(const std::string& language, const std::string& overrides) {
        // The base path has no language or extension. For "en_us" the file written is
        // bundle/resource_en_us.properties, while MessageBundle gets the base and the locale
        // separately.
        const std::string base = dir / "bundle/resource";
        std::filesystem::create_directories(dir / "bundle");
        WriteAll(base + "_" + language + ".properties",
                 overrides + "\n" + ReadAll(std::string(KELDO_SOURCE_DIR) + "/install/resource_" + language +
                                            ".properties"));
        SysParam& param = Config::GetInstance()->GetSysParam();
        // Language and bundle are changed together, so the language the page reports and the texts
        // it shows agree.
        param.SetLanguage(language);
        param.SetResourceBundle(new MessageBundle(base, Locale::FromName(language)));
    }
    // The server port found by SetUp, put back by TearDown.
    int m_port = 0;
    void InstallThree() {
        Install(u"GW", u"V1", u"Gateway Guide", u"Gateway", u"R1");
        Install(u"RT", u"V2", u"Router Guide", u"Router", u"R2");
        Install(u"SW", u"V3", u"Switch Guide", u"Switch", u"R3");
        // The tree files just GW under "Work"; RT and SW are installed but stand in no folder. The
        // tab test looks for RT, so it also covers a library outside the folders.
        WriteTree("<folder name=\"Work\" folderId=\"100\" status=\"expanded\"><item libid=\"GW\" libversion=\"V1\"/>"
                  "</folder>");
    }
};

TEST_F(NewHomePageTest, NaviChoosesTheOpenTab) {
    InstallThree();
    struct Row {
        const char* query;
        const char* open;       // the one open container
        const char* current;    // the menu entry marked current
        bool libraryRows;       // the management table filled
        bool customRows;        // the custom table filled
    };
    // A missing or unknown "navi" opens the custom tab. The comparison is case-sensitive, so
    // "KPG_MANAGE" counts as unknown, while "kpg_download" leads to the management tab. "kpgwisp"
    // also ends at the custom tab.
    const Row rows[] = {
        {"", "kpg_def_manager", "kpg_cus_behavior", false, true},
        {"?navi=kpg_custom_behavior", "kpg_def_manager", "kpg_cus_behavior", false, true},
        {"?navi=nonsense", "kpg_def_manager", "kpg_cus_behavior", false, true},
        {"?navi=KPG_MANAGE", "kpg_def_manager", "kpg_cus_behavior", false, true},
        {"?navi=kpg_manage", "kpg_manage", "kpg_manage_app", true, false},
        {"?navi=kpg_download", "kpg_manage", "kpg_manage_app", true, false},
        {"?navi=kpgwisp", "kpg_def_manager", "kpg_cus_behavior", false, true},
        {"?navi=kpg_other_manage", "kpg_other_manage", "navi_kpg_other_manage", false, false},
        {"?navi=kpg_annotate", "kpg_annotate", "navi_kpg_annotate", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        const Page page = Get(row.query);
        EXPECT_EQ(page.contentType, "text/html;charset=utf-8");
        // All four containers are in the page for each row, and the style decides which one shows.
        // Checking each of them catches a second open tab as well as a missing one.
        for (const char* id : {"kpg_def_manager", "kpg_manage", "kpg_other_manage", "kpg_annotate"}) {
            const std::string style = TagById(page.body, id)["style"];
            EXPECT_EQ(style, std::string(id) == row.open ? "display:block;" : "display:none;") << id;
        }
        EXPECT_EQ(TagById(page.body, "kpg_keldowisp")["style"], "display:none;");
        for (const char* id : {"kpg_cus_behavior", "kpg_manage_app", "navi_kpg_other_manage", "navi_kpg_annotate"})
            EXPECT_EQ(Has(TagById(page.body, id)["class"], "kpg_navi_current"), std::string(id) == row.current) << id;
        // The download assistant's entry is never current.
        EXPECT_TRUE(Has(page.body, "<div navi_name=\"kpgwisp\" onclick=\"keldowisp_show(this)\""));
        // Both tables can list the same libraries, so each is cut out before the search for "RT".
        // The cuts rely on the page order: custom tab, management tab, then the other-manage tab.
        const std::string manage = Section(page.body, "kpg_mana_local_list", "kpg_other_manage");
        const std::string custom = Section(page.body, "kpg_def_mana_local_list", "kpg_manage");
        EXPECT_EQ(Has(manage, "RT"), row.libraryRows);
        EXPECT_EQ(Has(custom, "RT"), row.customRows);
        // The custom container is always marked; the toolbars are always there.
        EXPECT_EQ(TagById(page.body, "kpg_def_manager")["class"], std::string(row.open) == "kpg_def_manager" ? "mark_show" : "");
        EXPECT_EQ(IdCount(page.body, "listSearchForm"), 1u);
        EXPECT_EQ(IdCount(page.body, "customerlistSearchForm"), 1u);
        // This element exists only while its own tab is open, unlike the two search forms, which
        // are there for each row.
        EXPECT_EQ(Has(page.body, "id=\"otherManage_choose\""), std::string(row.open) == "kpg_other_manage");
    }
    // "cloud" marks the open management container.
    EXPECT_EQ(TagById(Get("?navi=kpg_manage&searchflag=cloud").body, "kpg_manage")["class"], "mark_show");
    // The flag is compared with its case, so "Cloud" leaves the container unmarked.
    EXPECT_EQ(TagById(Get("?navi=kpg_manage&searchflag=Cloud").body, "kpg_manage")["class"], "");
}

TEST_F(NewHomePageTest, DisplayZeroEndsTheOverSizeNoticeUntilRestart) {
    // 20 shifted left by 30 is 20 GiB, exactly the limit set on the next line, so the notice is
    // due before the tips are ended.
    Install(u"A", u"1", u"A", u"T", u"1")->SetLibSize(20ULL << 30);
    Config::GetInstance()->GetSysParam().SetOverTimeLibSize(20);
    SetClearOverTimeDoc(true);
    // The fixture does not reset this flag. It is cleared here so that the true value seen later
    // must come from "jumpto=new".
    Config::GetInstance()->SetIsNewPage(false);
    const Page before = Get("");
    EXPECT_EQ(IdCount(before.body, "kpg_ClearOvertimeLib"), 1u);
    EXPECT_EQ(IdCount(before.body, "kpg_ClearOvertimeLib_def"), 1u);

    // One request carries three parameters: "display=0" leaves the body empty and ends the tips,
    // "jumpto=new" is stored all the same, and the "navi" produces no page.
    const Page zero = Get("?display=0&jumpto=new&navi=kpg_manage");
    EXPECT_EQ(zero.body, "");
    EXPECT_TRUE(Config::GetInstance()->IsNewPage());
    EXPECT_FALSE(NewHomeServlet::IsShowTips());

    const Page after = Get("?navi=kpg_manage");
    EXPECT_EQ(IdCount(after.body, "kpg_ClearOvertimeLib"), 0u);
    EXPECT_EQ(IdCount(after.body, "kpg_ClearOvertimeLib_def"), 0u);
    // Nothing else changed.
    EXPECT_EQ(IdCount(after.body, "kpg_mana_local_list"), 1u);
    // Ending the tips must not alter the first-time variable, which later scripts of the page read
    // separately.
    EXPECT_TRUE(Has(after.body, "var g_isFistTime = true;"));
    // "display" other than "0" is a page.
    EXPECT_NE(Get("?display=00").body, "");
}

TEST_F(NewHomePageTest, OverSizeNoticeAtTheConfiguredGibibytes) {
    LibraryDTOPtr a = Install(u"A", u"1", u"A", u"T", u"1");
    LibraryDTOPtr b = Install(u"B", u"1", u"B", u"T", u"1");
    a->SetLibSize(10ULL << 30);
    b->SetLibSize(10ULL << 30);
    SysParam& param = Config::GetInstance()->GetSysParam();
    // Library A stays at 10 GiB, lastBytes is the size of library B, and limit is in GiB.
    struct Row {
        uint64_t lastBytes;
        int limit;
        bool clearSetting;
        bool notice;
    };
    // With both libraries at 10 GiB the sum is 20 GiB: limits 20 and 19 give the notice and 21
    // does not, so reaching the limit is enough. One byte less fails against 20, so the sum is not
    // rounded up. The last row meets the limit but has the setting off.
    const Row rows[] = {
        {10ULL << 30, 20, true, true},   {10ULL << 30, 19, true, true},  {10ULL << 30, 21, true, false},
        {(10ULL << 30) - 1, 20, true, false}, {10ULL << 30, 20, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.lastBytes) + " / " + std::to_string(row.limit));
        b->SetLibSize(row.lastBytes);
        param.SetOverTimeLibSize(row.limit);
        SetClearOverTimeDoc(row.clearSetting);
        const std::string body = Get("?navi=kpg_manage").body;
        // The notice stands once in the management tab and once, with the "_def" ids, in the
        // custom tab, whichever of them is open.
        EXPECT_EQ(IdCount(body, "kpg_ClearOvertimeLib"), row.notice ? 1u : 0u);
        EXPECT_EQ(IdCount(body, "kpg_ClearOvertimeLib_def"), row.notice ? 1u : 0u);
        EXPECT_EQ(IdCount(body, "close_Overtime_Amind_def"), row.notice ? 1u : 0u);
        if (row.notice) {
            EXPECT_TRUE(Has(body, "<span class=\"clearOvertime\" onclick=\"customer_manage_clear()\">Clean up </span>"));
        }
    }
}

TEST_F(NewHomePageTest, RequestValuesStayInsideTheirScriptStrings) {
    std::vector<std::u16string> values = HostileInputs();
    // Joins what could end a script string early: both kinds of quote, a line break, U+2028, which
    // older JavaScript treats as a line end, and a script end tag, which an HTML parser obeys even
    // inside a string.
    values.push_back(u"a\"b'c\r\nd\u2028</script>");
    for (const std::u16string& value : values) {
        // Encoding keeps characters such as "&" or "#" inside the value, so the servlet decodes
        // the same text that Js escapes below.
        const std::string q = WideToUtf8(UrlEncode(StdString(value)));
        const Page page = Get("?method=" + q + "&msk=" + q + "&msl=" + q + "&navi=kpg_manage&searchflag=cloud");
        const std::string js = Js(value);
        EXPECT_TRUE(Has(page.body, "var method = \"" + js + "\";\nvar method_search_key = \"" + js +
                                       "\";\nvar method_search_lang = \"" + js + "\";\n"));
        // The page holds exactly one script end per script element it opens.
        EXPECT_EQ(CountOccurrences(page.body, "</script>"), CountOccurrences(page.body, "<script"));
    }
    // The "%20" must arrive as a blank in the search key, and the search parameters must not
    // disturb the opening of the tab.
    const Page search = Get("?navi=kpg_manage&method=search&searchflag=cloud&msk=router%20guide");
    EXPECT_TRUE(Has(search.body, "var method = \"search\";\nvar method_search_key = \"router guide\";\n"));
    EXPECT_EQ(TagById(search.body, "kpg_manage")["class"], "mark_show");
}

TEST_F(NewHomePageTest, DirectOnlineAndTheLastStatements) {
    // The expected text includes the script's end tag, which proves that these are the last
    // statements of the block and that the online flag comes before the first-time variable.
    EXPECT_TRUE(Has(Get("?direct_online=1").body, "var g_direct_online = 1;\nvar g_isFistTime = true;\n</script>"));
    const std::string without = Get("").body;
    EXPECT_FALSE(Has(without, "g_direct_online"));
    EXPECT_TRUE(Has(without, "var g_isFistTime = true;\n</script>"));
}

TEST_F(NewHomePageTest, LanguageAndBrowser) {
    struct Row {
        const char* language;
        const char* prefix;
        const char* tabWidth;
        const char* back;
        const char* onlineLanguage;
    };
    // The page shortens the language to its first part, "en_us" to "en", and uses that in three
    // script variables. Tab width, back image and the preselected online language also depend on
    // it.
    const Row rows[] = {
        {"en_us", "en", "120px", "css/new/images/back_en.png", "paramname.upgrade.search.language.en"},
        {"zh_cn", "zh", "65px", "css/new/images/back.png", "paramname.upgrade.search.language.zh"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        // No overrides are needed; the call switches the process to the installed texts of this
        // row's language, which GetBundleText below then reads too.
        UseBundle(row.language, "");
        const std::string body = Get("?navi=kpg_annotate").body;
        EXPECT_TRUE(Has(body, std::string("var language = \"") + row.prefix + "\";"));
        EXPECT_TRUE(Has(body, std::string("var gLan = \"") + row.prefix + "\";"));
        EXPECT_TRUE(Has(body, std::string("var softLanguage = \"") + row.prefix + "\";"));
        EXPECT_EQ(TagById(body, "LocalFile")["style"], std::string("width:") + row.tabWidth + ";");
        EXPECT_EQ(TagById(body, "OnlineFile")["style"], std::string("width:") + row.tabWidth + ";");
        EXPECT_TRUE(Has(body, std::string("<div id=\"kpg_return\"><img src=\"") + row.back + "\""));
        EXPECT_TRUE(Has(body, "<div id=\"select_option_current\" onclick=\"showSelectedList();\"><span>" +
                                  U8(GetBundleText(row.onlineLanguage)) + "</span>"));
    }
    const char* meta = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7; IE=8\" />";
    // The compatibility line depends on the User-Agent header: an MSIE 8 browser gets it, and the
    // default Chrome header of Get does not.
    EXPECT_TRUE(Has(Get("", "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)\r\n").body, meta));
    EXPECT_FALSE(Has(Get("").body, meta));
}

TEST_F(NewHomePageTest, BackHomeTipOrItsScriptTwice) {
    Config::GetInstance()->SetIsNeedTip(true);
    std::string body = Get("").body;
    EXPECT_EQ(IdCount(body, "back_home_tip"), 2u);
    // The script has no blanks around "=", unlike the "var g_isFistTime = true;" at the end of the
    // page, so this search cannot hit that statement.
    EXPECT_FALSE(Has(body, "g_isFistTime=false;"));
    Config::GetInstance()->SetIsNeedTip(false);
    body = Get("").body;
    EXPECT_EQ(IdCount(body, "back_home_tip"), 0u);
    // With the tip off, each of its two places holds this small script instead.
    EXPECT_EQ(CountOccurrences(body, "<script type=\"text/javascript\">\ng_isFistTime=false;\n</script>"), 2u);
}

TEST_F(NewHomePageTest, RestoreStatesPanelsAndFlags) {
    const std::string panelOpen = "<div class=\"dl-online-libs\" style=\"display:block\">";
    const std::string panelHidden = "<div class=\"dl-online-libs\" style=\"display:none\">";
    // open and hidden are the expected numbers of online panels in each display state, and reset
    // tells whether the request may change the restore file.
    struct Row {
        const char* rec;
        const char* multi;
        const char* query;
        size_t open, hidden;
        bool reset;
    };
    // Both panels open when "rec" and "mutils_libs" are "1". With "rec" alone they stay hidden,
    // yet the file is still reset, so the reset follows "rec" and not what was shown.
    const Row rows[] = {
        {"1", "1", "?navi=kpg_manage", 2, 0, true},
        {"1", "0", "?navi=kpg_manage", 0, 2, true},
        {"0", "0", "?navi=kpg_manage", 0, 2, false},
        // The self-check leaves the flags and the management tab's panel out;
        // the custom tab still shows its own.
        {"1", "1", "?navi=kpg_manage&checkserver=1", 1, 0, false},
        {"1", "0", "?checkserver=1", 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rec) + row.multi + row.query);
        WriteRestoreFile(row.rec, row.multi);
        // Taken after writing and before the request, so that the rows without a reset can be
        // compared byte for byte.
        const std::string before = ReadAll(RestoreLibsConfig::GetFilePath());
        const std::string body = Get(row.query).body;
        EXPECT_EQ(CountOccurrences(body, panelOpen), row.open);
        EXPECT_EQ(CountOccurrences(body, panelHidden), row.hidden);
        if (row.reset) {
            // The file was written with "-1", so this value shows that the page request itself
            // updated the state.
            EXPECT_EQ(RestoreLibsConfig::GetInstance()->GetState("restart"), "504");
            // Offered once: the next page shows both panels hidden.
            EXPECT_EQ(CountOccurrences(Get(row.query).body, panelHidden), 2u);
        } else {
            EXPECT_EQ(ReadAll(RestoreLibsConfig::GetFilePath()), before);
        }
    }
    // Without the file: hidden, nothing written.
    std::filesystem::remove(RestoreLibsConfig::GetFilePath());
    // The earlier rows leave a file behind, hence the removal first. A request must then neither
    // fail nor create a new one.
    EXPECT_EQ(CountOccurrences(Get("?navi=kpg_manage").body, panelHidden), 2u);
    EXPECT_FALSE(std::filesystem::exists(RestoreLibsConfig::GetFilePath()));
}

TEST_F(NewHomePageTest, CheckserverGivesTheWholePage) {
    InstallThree();
    const std::string body = Get("?checkserver=1").body;
    // The end tag shows that the page was written to its end, and the ids sample its parts from
    // header to footer.
    EXPECT_TRUE(Has(body, "</html>\n"));
    for (const char* id : {"kpg_header", "kpg_def_manager", "kpg_manage", "kpg_footer", "online-search-layer"})
        EXPECT_EQ(IdCount(body, id), 1u) << id;
}

TEST_F(NewHomePageTest, CompareOnlyWithThePlugIn) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        SetComparePluginInstalled(installed);
        const std::string body = Get("?navi=kpg_manage").body;
        // The opening quote belongs to the search text; without it the custom tab's
        // "customer_compareChoose" handler would satisfy this check too.
        EXPECT_EQ(Has(body, "onclick=\"compareChoose(event)\""), installed);
        EXPECT_EQ(Has(body, "onclick=\"customer_compareChoose(event)\""), installed);
        // One icon for each of the two tabs makes 2.
        EXPECT_EQ(CountOccurrences(body, "icon_kpg_compare"), installed ? 2u : 0u);
    }
}

TEST_F(NewHomePageTest, AnnotationsTabOverAnEmptyStore) {
    DataBaseManage& db = Resource::GetInstance()->GetDataBaseManage();
    // The store is opened in the "userdata" directory made by SetUp. An assertion is used because
    // the rest of the test means nothing without an open store.
    ASSERT_TRUE(db.Open(dir.Slash() + "userdata/", false));
    const std::string body = Get("?navi=kpg_annotate").body;
    // The page text is already copied, so the store can be closed before the checks. The request
    // for another tab further down therefore runs with the store closed.
    db.Close();
    EXPECT_TRUE(Has(body, "<div class=\"notenavilist\" style=\"display:none;\"></div>"));
    // The download frame follows the annotations container directly, so its id marks the end of
    // the tab.
    const std::string tab = Section(body, "kpg_annotate", "kpg_note_download");
    EXPECT_EQ(TagById(body, "kpg_annotate")["style"], "display:block;");
    EXPECT_TRUE(Has(tab, U8(NoteToolBarHtml())));
    EXPECT_TRUE(Has(tab, "<div class=\"kpg_note_table_and_pagination\">"));
    EXPECT_EQ(IdCount(body, "kpg_note_download"), 1u);
    // Another tab: the container empty, the frame still there.
    const std::string other = Get("").body;
    EXPECT_TRUE(Has(other, "<div id=\"kpg_annotate\" class=\"kpg_annotate\" style=\"display:none;\"></div>\n"
                           "<iframe id=\"kpg_note_download\""));
}

TEST_F(NewHomePageTest, LoginBarWithAndWithoutAccount) {
    std::string body = Get("").body;
    EXPECT_TRUE(Has(body, "onclick=\"loginIndex();return false;\">" + U8(GetBundleText("newwintitle.login")) + "</a>"));
    EXPECT_TRUE(Has(body, "var g_isNotLogin = \"1\";"));

    // The account library names the user: outside text, HTML-escaped.
    TempDir accounts;
    // Points the configuration directory at a temporary one. It is declared after that directory,
    // so the variable is restored before the directory is destroyed.
    ScopedEnv env("XDG_CONFIG_HOME", accounts.Path().c_str());
    // The library is copied into the directory that is passed to UserUtils::Init below, so this
    // has to come first.
    std::filesystem::copy_file(std::string(KELDO_BIN_DIR) + "/libAccountInfo.so", dir / "libAccountInfo.so");
    // The path continues the XDG_CONFIG_HOME set above, so the name is written under the
    // redirected directory and not into the real user's settings.
    plat::RegistryStore store(accounts / "keldo/accountinfo");
    // The name contains markup and an ampersand, so an unescaped one would show up as an element
    // of the page.
    ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"<b>al&ice</b>"));
    ASSERT_TRUE(UserUtils::Init(dir.Slash()));
    SetUpgradeAccount();
    body = Get("").body;
    EXPECT_TRUE(Has(body, "<span class=\"kpg_hd_top_spantxt\">&lt;b&gt;al&amp;ice&lt;/b&gt;</span>"));
    EXPECT_FALSE(Has(body, "loginIndex();"));
    EXPECT_TRUE(Has(body, "var g_isNotLogin = \"0\";"));
}

TEST_F(NewHomePageTest, SavedOnlineChoiceAndReadOnlyText) {
    TempDir data;
    // An empty data directory means that no choice is saved yet, which must read as '0'.
    ScopedEnv env("XDG_DATA_HOME", data.Path().c_str());
    EXPECT_TRUE(Has(Get("").body, "var g_bCheckBox = '0';"));
    UserDataDAO::Save(u"1");
    EXPECT_TRUE(Has(Get("").body, "var g_bCheckBox = '1';"));
    // Saving "0" after "1" shows that a stored choice can be taken back and is read again for each
    // page.
    UserDataDAO::Save(u"0");
    EXPECT_TRUE(Has(Get("").body, "var g_bCheckBox = '0';"));

    EXPECT_TRUE(Has(Get("").body, "var msg_msgph_servlet_readonly = '';"));
    Config::GetInstance()->GetSysParam().SetReadOnly(true);
    const std::string body = Get("").body;
    // The flag is cleared right after the request, before the checks, because TearDown does not
    // reset it.
    Config::GetInstance()->GetSysParam().SetReadOnly(false);
    const std::string text = Js(GetBundleText("msgph.servlet.readonly").Str());
    // An empty text would make the read-only statement look the same as the normal one, and the
    // count below would prove nothing.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(CountOccurrences(body, "var msg_msgph_servlet_readonly = '" + text + "';"), 2u);
}

TEST_F(NewHomePageTest, BundleTextsKeepTheirMeaningInScriptsAndAddresses) {
    // The texts are chosen to collide with where they end up: "+" and "&" in a mail address,
    // quotes in script strings and attributes, and a script end tag.
    UseBundle("en_us",
              "common.mailto=a+b@example.com\ncommon.mailto.subject=Sub+ject \"x\"\ncommon.mailto.body=B<o>dy&\n"
              "admin.compare.js.title=It's \"quoted\" </script>\n"
              "msgph.upgrade.search.onlinequery.noresult=None\n"
              "userforum.address=https://forum.example.com/a?b=1&c=\"2\"\n");
    // In the mail link the "+" of the subject becomes "%2B", while its blank stays a blank and is
    // not turned into "+". In the body the angle brackets and "&" become "%3C", "%3E" and "%26".
    const std::string body = Get("").body;
    // A "+" of the mail texts is a blank; the address is attribute-escaped.
    EXPECT_TRUE(Has(body, "href=\"mailto:a b@example.com?subject=Sub%2Bject %22x%22&amp;body=B%3Co%3Edy%26\""))
        << body.substr(body.find("mailto:"), 200);
    for (const HtmlTag& tag : HtmlTags(body))
        for (const auto& a : tag.attrs)
            if (a.first == "href") {
                // The forum address contains c="2"; a raw quote there would end the attribute
                // early.
                EXPECT_EQ(a.second.find('"'), std::string::npos) << a.second;
            }
    EXPECT_TRUE(Has(body, "var compareDialogTitle = '" + Js(u"It's \"quoted\" </script>") + "';"));
    // The no-result text: its "\r\n" are line breaks of the value.
    EXPECT_TRUE(Has(body, "var noOnlineQueryResult = \"" + Js(u"None\r\n<br>") + Js(GetBundleText("msgph.upgrade.search.onlinequery.changeWord").Str())));
    // The expectation above is built with Js itself, so this checks separately that no raw
    // carriage return survives the escaping.
    EXPECT_EQ(Js(u"\r\n").find('\r'), std::string::npos);
    // The forum address is encoded twice because it travels as a parameter: ":" becomes "%3A" and
    // then "%253A", and "/" becomes "%252F".
    EXPECT_TRUE(Has(body, "/loginSupport.cgi?desktime=700&amp;action=AutoLogin&amp;url=https%253A%252F%252F"));
}

TEST_F(NewHomePageTest, RequestsOfOtherSitesStoreNothing) {
    // The first entry is marked cross-site, the second has just a foreign Origin, and the third
    // comes from this server but from a library page under /pages/, which does not count as one of
    // the server's own pages.
    const std::string foreign[] = {
        "Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n",
        "Origin: http://evil.example\r\n",
        "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:7890/pages/L/1/a.html\r\n",
    };
    for (const std::string& headers : foreign) {
        SCOPED_TRACE(headers);
        Config::GetInstance()->SetIsNewPage(false);
        EXPECT_NE(Get("?jumpto=new", headers).body, "");
        // The page is delivered, but the "jumpto=new" it carried leaves no trace.
        EXPECT_FALSE(Config::GetInstance()->IsNewPage());

        EXPECT_EQ(Get("?display=0", headers).body, "");
        // The answer to "display=0" is still empty, yet the tip switch stays on.
        EXPECT_TRUE(NewHomeServlet::IsShowTips());

        WriteRestoreFile("1", "1");
        const std::string before = ReadAll(RestoreLibsConfig::GetFilePath());
        const std::string body = Get("?navi=kpg_manage", headers).body;
        // The panels are shown from the restore file as usual. In RestoreStatesPanelsAndFlags the
        // same file is reset by such a request; here it must stay byte for byte the same.
        EXPECT_EQ(CountOccurrences(body, "<div class=\"dl-online-libs\" style=\"display:block\">"), 2u);
        EXPECT_EQ(ReadAll(RestoreLibsConfig::GetFilePath()), before);
    }
    EXPECT_TRUE(log.Contains("not stored for a request of another site or page"));
    // The server's own page may.
    Get("?jumpto=new", "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:7890/index.cgi\r\n");
    // The loop left the flag false, so a true value here comes from this last request, whose
    // Referer is /index.cgi on the server's own port.
    EXPECT_TRUE(Config::GetInstance()->IsNewPage());
}
