// The upgrade centre's page pieces in process: the classic centre's three
// fragments in both languages, the version and error texts of the upgrade
// log, the product-name suggestions (cut, JSON, hostile names), the new
// set's download list page with and without an account and with a drive
// missing, and the new set's actions reaching the upgrade service through
// a recorder in its place.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "ameliorate/dao/AmeliorateManage.h"
#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "searchpages/ServletCall.h"
#include "servlet/UpgradeLogServlet.h"
#include "servlet/UpgradePatchLibServlet.h"
#include "servlet/UpgradeSearchServlet.h"
#include "servlet/UpgradeSingleLibServlet.h"
#include "servlet/new/NewUpgradeLibServlet.h"
#include "servlet/new/NewUpgradeListServlet.h"
#include "servlet/new/NewUpgradeSuggestServlet.h"
#include "support/HostileInputs.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "upgrade/UpgradePageSupport.h"
#include "upgrade/dao/UserDataDAO.h"
#include "upgrade/dto/DownloadState.h"
#include "upgrade/dto/UpgradeSuggestDTO1.h"
#include "utils/HFile.h"
#include "utils/HtmlEscape.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"

namespace {

using upgrade_page_test::Js;
using upgrade_page_test::T;
using upgrade_page_test::Var;

// A bundle text as the pages put it into an attribute.
std::string Attr(const char* key) {
    // The text is escaped while still wide and only then turned into UTF-8, so a quote in a
    // translation appears in the expected attribute as the entity the page must send.
    return WideToUtf8(EscapeHtmlAttribute(GetBundleText(key)));
}

// A value as the pages send it: the script-style escape twice, then the
// form encoding.
std::string Sent(const std::string& text) {
    // Reads from the inside out: wide text, two script escapes, then form encoding. A literal
    // percent sign grows at each step, so "%41" becomes "%2541", then "%252541", and the form
    // encoding wraps its percent sign once more. A servlet that decodes once too often would turn
    // it into "A", which the action test would show.
    return WideToUtf8(UrlEncode(Escape(Escape(SysToWide(text)))));
}

// Content type expected of the HTML replies, meaning the three classic fragments and the new list
// page. The suggestion and action servlets answer with types of their own, which their tests spell
// out.
const char* const kDefaultType = "text/html;charset=utf-8";

// Gives each test a home and a data folder of its own, and puts the process-wide singletons into a
// known state before and after the test, since those outlive the fixture object.
class PagePiecesTest : public ::testing::Test {
protected:
    // Points XDG_DATA_HOME at a folder below the temporary home, so that the user data the search
    // action saves lands there. The last test asserts this before it writes anything.
    PagePiecesTest() : m_scope(m_home.Slash(), "en_us"), m_data("XDG_DATA_HOME", (m_home / "data").c_str()) {}
    void SetUp() override {
        UseLanguage("en_us");
        // A default DownloadConfig is the state without an account. Tests that need one call
        // SetAccount afterwards, and the list page test comes back to this same value for its
        // passes without an account.
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
    }
    // Undoes what the tests change in the singletons. Anything new that a test sets in a singleton
    // needs its reset here, or the tests start to depend on their order.
    void TearDown() override {
        // A test's Recorder is a local of the test body and is already destroyed when this runs.
        // The pointer has to go, or a later test would call into a dead object.
        NewUpgradeLibServlet::SetFacadeForTest(nullptr);
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        AmeliorateManage::GetInstance()->ResetForTest();
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
        // One test puts a LibPath.xml with a relative folder into its home. Forgetting the path
        // keeps that value from reaching the next test, whose home is a different one.
        Config::GetInstance()->ForgetLibraryDefaultPath();
    }
    // Switches two separate settings, the language name and the bundle the texts come from.
    // Expected strings are looked up in the current bundle, so call this before building them.
    // Setting the name alone, as the loop over odd language names does, leaves the texts as they
    // were.
    static void UseLanguage(const char* language) {
        SysParam& param = Config::GetInstance()->GetSysParam();
        param.SetLanguage(language);
        // The bundle is read from the source tree's install/resource folder, so the tests compare
        // against the real resource texts and not against copies kept here.
        param.SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName(language)));
    }
    // A usable support-site account in the download configuration.
    static void SetAccount() { SetUpgradeAccount(); }
    // Counts the recorded usage events of one type below this test's home. Callers compare the
    // count before and after a request, so events from earlier requests in the same test do not
    // matter.
    size_t UsageEvents(const std::string& type) const { return UsageEventCount(m_home.Path(), type); }

    // Members are built in the order of declaration, and both m_scope and m_data take paths from
    // m_home. Moving m_home below them would hand them the path of an object not yet constructed.
    // Destruction runs the other way, so the folder object goes last.
    TempDir m_home;
    ConfigScope m_scope;
    ScopedEnv m_data;
    LogCapture m_log;
};

// A Chinese language puts the English option first and chooses the Chinese
// one; any other language the other way round.
std::string SearchFragment(bool chinese) {
    // Two list items shared by two script variables: err_null_tip adds a third item with further
    // suggestions, errImport_null_tip stops after these two.
    const std::string noResult =
        "<li>" + T("paramname.upgrade.search.null.no") + "</li><li>" + T("paramname.upgrade.search.null.have") + "</li>";
    // Each option string carries its own selected mark, and exactly one of the two gets it for
    // either value of the flag. The order of the options is settled further down, where they are
    // joined.
    const std::string en = std::string("<option value=\"en\"") + (chinese ? "" : " selected=\"selected\"") + ">" +
                           T("paramname.upgrade.search.language.en") + "</option>\n";
    const std::string zh = std::string("<option value=\"zh\"") + (chinese ? " selected=\"selected\"" : "") + ">" +
                           T("paramname.upgrade.search.language.zh") + "</option>\n";
    // Builds the whole expected fragment, which the test compares byte for byte. A change in the
    // servlet's markup, even a space or a line break, has to be repeated here.
    return "<script language=\"javascript\">\n" + Var("err_productType", T("paramname.upgrade.product.err.mess")) +
           Var("err_null", T("paramname.upgrade.search.null")) +
           Var("err_null_tip",
               "<ul>" + noResult + "<li>" + T("paramname.upgrade.search.null.suggestions") + "</li></ul>") +
           Var("errImport_null_tip", "<ul>" + noResult + "</ul>") +
           Var("chk_alert_txt", T("paramname.upgrade.search.chk.higher.alert")) +
           "</script>\n"
           "<div id=\"query_condition_div\">\n"
           "<table id=\"upgradeListSearchTable\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
           "<tr>\n"
           "<td width=\"120px\">" +
           T("detail.title.productType") +
           "</td>\n"
           "<td width=\"175px\"><input type=\"text\" name=\"productType\" id=\"productType\" title=\"" +
           Attr("paramname.upgrade.product.tip") +
           "\" style=\"width:160px;\" onkeyup=\"lookup(this.value,event);\" onfocus=\"inputFocus();\" "
           "onBlur=\"inputBlur();\" /><span style=\"color:red;font-size:18px;font-weight:bold;\">*</span>"
           "<div class=\"suggestionsBox\" id=\"suggestions\" style=\"display:none;\"><div class=\"suggestionsList\" "
           "id=\"autoSuggestionsList\" tabindex=\"0\"></div></div></td>\n"
           "<td width=\"120px\">" +
           T("detail.title.productVer") +
           "</td>\n"
           "<td width=\"255px\"><input type=\"text\" name=\"productVer\" id=\"productVer\" title=\"" +
           Attr("paramname.upgrade.productVer.tip") +
           "\" style=\"width:160px;\" value=\"\" onkeyup=\"lookup2(this.value,event);\" onBlur=\"inputBlur2();\" "
           "onfocus=\"inputFocus2();\" />\n"
           "<div class=\"suggestionsBox\" id=\"suggestions2\" style=\"display:none;\"><div class=\"suggestionsList2\" "
           "id=\"autoSuggestionsList2\" tabindex=\"0\"></div></div></td>\n"
           "</tr>\n"
           "<tr>\n"
           "<td>" +
           T("paramname.upgrade.search.language") +
           "</td>\n"
           "<td><select name=\"select\" id=\"selectLanguage\" style=\"width:165px;height:22px;\">\n"
           "<option value=\"\">" +
           T("msgph.all") + "</option>\n" + (chinese ? en + zh : zh + en) +
           "</select></td>\n"
           "<td colspan=\"2\"><input type=\"checkbox\" id=\"chkHigher\" checked=\"true\" "
           "onclick=\"chkHigherAlert();\" />" +
           T("paramname.upgrade.search.chk.higher") +
           "</td>\n"
           "</tr>\n"
           "<tr>\n"
           "<td>&nbsp;</td>\n"
           "<td colspan=\"3\"><input type=\"button\" name=\"q_search\" id=\"q_search\" value=\"" +
           Attr("uicontrol.submit") + "\" title=\"" + Attr("uicontrol.submit") +
           "\" style=\"height:22px;padding:0 8px;vertical-align:middle;\" onclick=\"javascript:upgradeSearch();\" "
           "/></td>\n"
           "</tr>\n"
           "</table>\n"
           "</div>\n"
           "<div id=\"loadgif_cnt_div\"><span class=\"loadgif_span\"><img id=\"loadgif_img\" /></span></div>\n"
           "<div id=\"error_msg_div\"><span id=\"msg_span\"></span></div>\n"
           "<table id=\"flex-query\" style=\"display:none\"></table>\n\n";
}

}  // namespace

// Compares complete bodies, so extra output fails as well as missing output. The expected texts
// are looked up after UseLanguage has run, which makes both sides use the same bundle in each
// pass.
TEST_F(PagePiecesTest, TheClassicCentresThreeFragmentsInBothLanguages) {
    for (const char* language : {"zh_cn", "en_us"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        ServletReply search = CallServlet<UpgradeSearchServlet>("/");
        EXPECT_EQ(search.body, SearchFragment(std::string(language) == "zh_cn")) << search.body;
        EXPECT_EQ(search.contentType, kDefaultType);

        // This fragment holds no translated text, so the same literal must match in both
        // languages.
        ServletReply single = CallServlet<UpgradeSingleLibServlet>("/");
        EXPECT_EQ(single.body,
                  "<script language=\"javascript\">\n</script>\n<table id=\"flex-single\" style=\"display:none\">"
                  "</table>\n\n");
        EXPECT_EQ(single.contentType, kDefaultType);

        ServletReply patch = CallServlet<UpgradePatchLibServlet>("/");
        EXPECT_EQ(patch.body, "<script language=\"javascript\">\n</script>\n"
                              "<div id=\"proc_cnt_div\"><p id=\"proc_p\">" +
                                  T("msgph.upgrade.procbar.title") +
                                  "</p><div id=\"progressbar\"></div></div>\n"
                                  "<div id=\"msg_des_div\"><div id=\"loadbkg_div\"><img id=\"loadgif_bkg\" /></div>"
                                  "<div id=\"msg_desc_span\"></div></div>\n"
                                  "<div id=\"error_msg_patch_div\"><span id=\"msg_patch_span\"></span></div>\n"
                                  "<table id=\"flex-patch\" style=\"display:none\"></table>\n\n");
        EXPECT_EQ(patch.contentType, kDefaultType);
    }
    // The choice follows the configured language's first two letters.
    for (const auto& [language, chinese] : std::vector<std::pair<const char*, bool>>{
             {"zh_tw", true}, {"zh", true}, {"ja_jp", false}, {"", false}, {"z", false}}) {
        // Changes the language name and leaves the English bundle of the last pass in place, so
        // what is tested is the choice of the option and not the texts. The empty name and "z" are
        // shorter than the two letters compared and must fall to English.
        Config::GetInstance()->GetSysParam().SetLanguage(language);
        const std::string body = CallServlet<UpgradeSearchServlet>("/").body;
        EXPECT_EQ(body.find(chinese ? "<option value=\"zh\" selected=\"selected\">"
                                    : "<option value=\"en\" selected=\"selected\">") != std::string::npos,
                  true)
            << language;
        // The search above proves that the right option is selected. The count of one proves that
        // the other is not selected too.
        EXPECT_EQ(CountOccurrences(body, "selected=\"selected\""), 1u) << language;
    }
}

// Expected form of a text: product, underscore, version, then the issue date in brackets unless
// the version already carries a bracketed date. So "V1", "01" and "2021-01-01" give "V1_01
// (2021-01-01)", while a version of "01 (2021-01-01)" keeps its own date even when the issue date
// differs.
TEST_F(PagePiecesTest, LogVersionTextsAddTheDateOnce) {
    // Columns run old product, version and date, then the new three, then both results. The two
    // sides differ on empty input: with all three old fields empty the old text is empty, while
    // the new text is still the bare underscore. A single filled old field, such as the date, is
    // enough to bring the old text back.
    const struct {
        const char* name;
        const char *oldProduct, *oldVersion, *oldDate;
        const char *product, *version, *date;
        const char *oldText, *newText;
    } cases[] = {
        {"both dated by their issue dates", "V100R001C00", "01", "2021-01-01", "V100R002C00", "02", "2022-02-02",
         "V100R001C00_01 (2021-01-01)", "V100R002C00_02 (2022-02-02)"},
        {"a version dated already gets no second date", "V1", "01 (2021-01-01)", "2021-03-03", "V2",
         "02 (2022-02-02)", "2022-05-05", "V1_01 (2021-01-01)", "V2_02 (2022-02-02)"},
        {"no date, nothing added", "V1", "01", "", "V2", "02", "", "V1_01", "V2_02"},
        {"a bracket that is no date is dated", "V1", "01 (draft)", "2021-01-01", "V2", "02(20220202)", "2022-02-02",
         "V1_01 (draft) (2021-01-01)", "V2_02(20220202) (2022-02-02)"},
        {"all fields empty: the empty old text, the new one never empty", "", "", "", "", "", "", "", "_"},
        {"a date alone still makes an old text", "", "", "2021-01-01", "", "02", "", "_ (2021-01-01)", "_02"},
    };
    for (const auto& c : cases) {
        DownloadLibInfo lib;
        lib.oldVersion = SysToWide(c.oldProduct);
        lib.oldLibVersion = SysToWide(c.oldVersion);
        lib.oldLibIssueDate = SysToWide(c.oldDate);
        lib.SetProductVersion(SysToWide(c.product));
        lib.SetLibVersion(SysToWide(c.version));
        lib.SetIssueDate(SysToWide(c.date));
        // Both outputs start with other content, so the test also proves that BuildVersionTexts
        // replaces what it is given, even where the result is the empty old text.
        StdString oldText(u"before"), newText(u"before");
        UpgradeLogServlet::BuildVersionTexts(lib, oldText, newText);
        EXPECT_EQ(WideToUtf8(oldText), c.oldText) << c.name;
        EXPECT_EQ(WideToUtf8(newText), c.newText) << c.name;
    }
}

// Pins two things: which text belongs to which code, and that the function returns false and
// leaves the caller's text alone for a code without one.
TEST_F(PagePiecesTest, EveryUpgradeErrorCodeHasItsTextOrNone) {
    // Codes 3 to 21 and 26 have a text; 0 to 2, 22 to 25 and 27 upwards have none. Several codes
    // share one: 7 with 12, and 14 with 15 and 17. A new code with a text needs an entry here, or
    // the loop below reports it.
    const std::map<int, const char*> keys = {
        {3, "paramname.sys.save.err.server"},      {4, "paramname.sys.save.err.send"},
        {5, "paramname.sys.save.err.create"},      {6, "paramname.sys.save.err.time"},
        {7, "paramname.sys.save.err.file"},        {8, "paramname.sys.save.err.http"},
        {9, "paramname.upgrade.err.supportname"},  {10, "paramname.sys.save.err.mess"},
        {11, "paramname.sys.save.err.server.max"}, {12, "paramname.sys.save.err.file"},
        {13, "paramname.upgrade.err.proxyname"},   {14, "msgph.package.invalid"},
        {15, "msgph.package.invalid"},             {16, "msgph.package.invalid.target"},
        {17, "msgph.package.invalid"},             {18, "msgph.package.duplicate"},
        {19, "msgph.package.invalid.type"},        {20, "msgph.package.merge.error"},
        {21, "msgph.package.invalid.version"},     {26, "paramname.upgrade.err.keldoname"},
    };
    for (const char* language : {"zh_cn", "en_us"}) {
        UseLanguage(language);
        // Runs past the highest known code, 26, so that gaps and the end of the range are checked
        // in the same way as the known codes.
        for (int code = 0; code <= 30; ++code) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(code));
            // The text is filled beforehand so that an untouched output can be told from one that
            // was cleared.
            StdString text(u"the caller's own text");
            const auto key = keys.find(code);
            EXPECT_EQ(UpgradeLogServlet::GetErrorText(static_cast<uint8_t>(code), text), key != keys.end());
            if (key == keys.end()) {
                EXPECT_EQ(text, u"the caller's own text");
            } else {
                EXPECT_EQ(WideToUtf8(text), T(key->second));
                // Without this, a bundle entry that is empty would compare equal to itself and
                // pass.
                EXPECT_FALSE(text.IsEmpty());
            }
        }
    }
    // 255 is the largest value the uint8_t parameter can hold, and it must behave like any other
    // code without a text.
    StdString text(u"kept");
    EXPECT_FALSE(UpgradeLogServlet::GetErrorText(255, text));
    EXPECT_EQ(text, u"kept");
}

TEST_F(PagePiecesTest, TheTypedTextIsCutToEightyUnitsNeverInsideAPair) {
    // One character outside the basic plane, which takes two UTF-16 units, D83D and DE00. Lengths
    // in the table count units and not characters.
    const std::u16string pair = u"\U0001F600";
    // With 79 letters and the pair the text has 81 units, and a plain cut at 80 would keep half of
    // the pair, so only 79 remain. With 78 letters, the pair and "b" there are 81 units too, but
    // the pair fills places 79 and 80 and stays whole, so 80 remain.
    const struct {
        std::u16string typed;
        size_t kept;
    } cases[] = {
        {std::u16string(80, u'a'), 80},
        {std::u16string(81, u'a'), 80},
        {std::u16string(79, u'a') + pair, 79},
        {std::u16string(78, u'a') + pair + u"b", 80},
        {std::u16string(200, u'z'), 80},
        {u"", 0},
    };
    for (const auto& c : cases) {
        const StdString cut = NewUpgradeSuggestServlet::CutTyped(StdString(c.typed));
        // The result must be an unchanged prefix of the input: the cut may shorten the text but
        // not replace or mark anything.
        EXPECT_EQ(cut.Str(), c.typed.substr(0, c.kept)) << c.typed.size();
    }
}

// The names pass through two layers, HTML escaping inside the list and JSON escaping around the
// whole value. The test undoes the JSON layer with a parser and compares the list below it, then
// checks the raw reply for what may not appear in a script.
TEST_F(PagePiecesTest, SuggestionRepliesAreJsonWithTheNamesEscapedInTheList) {
    const std::vector<std::u16string> hostile = HostileInputs();
    std::vector<StdString> names = {StdString(u"He said \"no\""), StdString(u"it's"), StdString(u"back\\slash"),
                                    StdString(u"two\nlines"), StdString(u"</script><script>window.kpgXss=1</script>")};
    // The shared hostile strings join the hand-picked names, so the list covers quotes, a
    // backslash, a line break and an end tag as well as whatever that collection holds.
    for (const std::u16string& h : hostile) names.push_back(StdString(h));
    // Holds a double quote, an apostrophe, a backslash and an end tag. Each would end a string or
    // a script early if it were copied into the reply as it is.
    const std::string typed = "Ty\"pe'd\\</script>";
    std::string json;
    NewUpgradeSuggestServlet::BuildSuggestJson(json, typed, "en", names);
    // What a script reads with JSON.parse: the typed text and the language as
    // they came, the list with each name escaped in its title and text.
    boost::property_tree::ptree tree;
    std::istringstream in(json);
    // An ASSERT, because after a parse error the tree has no values and the checks that follow
    // would only repeat the failure. The message shows just the first 400 bytes, as the list can
    // be long.
    ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << json.substr(0, 400);
    EXPECT_EQ(tree.get<std::string>("key"), typed);
    EXPECT_EQ(tree.get<std::string>("l"), "en");
    std::string list = "<ul id=\"suggestionsUlnew\">";
    // The number passed to over() is the position in the list, counted from zero. The escaped name
    // stands twice, in the title and as the visible text, so both places have to be escaped alike.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = WideToUtf8(EscapeHtmlAttribute(names[i]));
        list += "<li onclick=\"fill(this);\" onMouseOver=\"over('" + std::to_string(i) +
                "');\" onMouseOut=\"out(this)\" title=\"" + name +
                "\"><a tabindex=\"0\" href=\"javascript:fillA(this);\">&nbsp;</a>" + name + "</li>";
    }
    EXPECT_EQ(tree.get<std::string>("value"), list + "</ul>");
    // The reply may stand in a page's script: no apostrophe, no end tag.
    EXPECT_EQ(json.find('\''), std::string::npos);
    // The list itself contains apostrophes, as in over('0'), and end tags such as </li>, so this
    // holds only if the JSON writer turns those characters into escapes and does not rely on clean
    // names.
    EXPECT_EQ(json.find("</"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the reply begins with the key member.
    EXPECT_EQ(json.rfind("{\"key\":\"", 0), 0u);

    // No suggestion: the empty list.
    json.clear();
    NewUpgradeSuggestServlet::BuildSuggestJson(json, "x", "zh", {});
    EXPECT_EQ(json, "{\"key\":\"x\",\"l\":\"zh\",\"value\":\"\\u003Cul id=\\\"suggestionsUlnew\\\"\\u003E\\u003C/ul\\u003E\"}");
}

TEST_F(PagePiecesTest, TheSuggestionServletEchoesTheCutTextAsJson) {
    // Names of the shell's list that only the typed text below matches.
    UpgradeSuggestDTO1::GetInstance()->ParseProdNameXml(
        "<list><p pn=\"Qzx&quot;one\"/><p pn=\"Qzx'two\"/><p pn=\"Qzx&lt;/script&gt;\"/></list>", u"en_us");
    // The first case is one unit over the limit and comes back with 80. The third gets all three
    // names although none contains its backslash, apostrophe and quote in a row, so these
    // characters must not spoil the match, while the echoed text has to keep them.
    const struct {
        std::string typed;  // as the box holds it
        std::string echoed;
        bool named;  // the three names suggested
    } cases[] = {
        {std::string(81, 'y'), std::string(80, 'y'), false},
        {"Qzx", "Qzx", true},
        {"Qzx\\'\"", "Qzx\\'\"", true},
    };
    for (const auto& c : cases) {
        // Goes through the whole servlet: decoding of the parameters, the cut, the lookup in the
        // names loaded above and the JSON reply. The tests before this one call the middle steps
        // directly.
        ServletReply r = CallServlet<NewUpgradeSuggestServlet>("/newUpgradeSuggest.cgi?pt=" + Sent(c.typed) +
                                                              "&l=" + Sent("en"));
        boost::property_tree::ptree tree;
        std::istringstream in(r.body);
        ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << r.body;
        EXPECT_EQ(tree.get<std::string>("key"), c.echoed);
        EXPECT_EQ(tree.get<std::string>("l"), "en");
        const std::string value = tree.get<std::string>("value");
        // The XML parser has already turned &quot; into a real quote, so the entity seen here was
        // put in by the reply's own escaping. With named false the same search must find nothing.
        EXPECT_EQ(value.find("title=\"Qzx&quot;one\"") != std::string::npos, c.named) << value;
        EXPECT_EQ(value.find("title=\"Qzx&#39;two\"") != std::string::npos, c.named) << value;
        EXPECT_EQ(value.find("&lt;/script&gt;</li>") != std::string::npos, c.named) << value;
        EXPECT_EQ(r.contentType, "application/json;charset=utf-8");
        // The nosniff header tells a browser to keep to the declared type. The reply carries
        // markup in a string, which should not be taken for a page.
        EXPECT_NE(r.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    }
}

namespace {
// Builds the whole expected list page in the current language. space goes into errSpace and
// rootSpace into errDiskNotEnough; loginHint chooses between the login notice and the bare marker.
// As the comparison is exact, the page and this function have to change together.
std::string ListPage(bool loginHint, const std::string& space, const std::string& rootSpace) {
    std::string out =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/new/style.css\" />\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/new/upgradeaddlib.css\" />\n"
        "<script type=\"text/javascript\" src=\"js/jquery-1.4.2.js\" charset=\"utf-8\"></script>\n"
        "<script type=\"text/javascript\" src=\"js/new/downloadLib.js\" charset=\"utf-8\"></script>\n"
        "<script language=\"javascript\">\nvar g_bIsNewPage = true;\n";
    // The order is part of the expectation, since the variables are written one after another into
    // the page. A variable added to the page needs its entry at the same place here.
    const std::pair<const char*, const char*> vars[] = {
        {"errSend", "paramname.sys.save.err.send"},
        {"stateDown", "uicontrol.upgrade.state.down"},
        {"stateStop", "uicontrol.upgrade.state.stop"},
        {"errTime", "paramname.sys.save.err.time"},
        {"stateWait", "uicontrol.upgrade.state.wait"},
        {"stateComplete", "uicontrol.upgrade.state.complete"},
        {"stateErr", "uicontrol.upgrade.state.err"},
        {"stateUpLoad", "uicontrol.upgrade.state.upload"},
        {"errProxyName", "paramname.sys.save.err.proxyname"},
        {"manualStart", "uicontrol.upgrade.manual.start"},
        {"manualPause", "uicontrol.upgrade.manual.pause"},
        {"manualDel", "uicontrol.upgrade.manual.del"},
        {"errServerMax", "paramname.sys.save.err.server.max"},
        {"errServer", "paramname.sys.save.err.server"},
        {"errAllreadyExist", "msgph.package.duplicate"},
        {"errCreate", "paramname.sys.save.err.create"},
        {"errHttp", "paramname.sys.save.err.http"},
        {"errHref", "paramname.upgrade.save.err.href"},
        {"errSupportName", "paramname.sys.save.err.supportname"},
        {"errKeldoName", "paramname.sys.save.err.keldoname"},
        {"errMess", "paramname.sys.save.err.mess"},
        {"errUnknow", "paramname.sys.save.err.unkonw"},
        {"errFileException", "paramname.sys.save.err.file"},
        {"errType", "msgph.package.invalid.type"},
        {"errInvalid", "msgph.package.invalid"},
        {"errMerge", "msgph.package.merge.error"},
        {"errPatch", "msgph.package.invalid.target"},
        {"listLength", "paramname.record"},
        {"err_null", "paramname.upgrade.search.null"},
        {"errVersion", "msgph.package.invalid.version"},
        {"noPause", "paramname.select.pause"},
        {"libDelete", "new.kpg.download.table.ask.lib.delete"},
        {"noStart", "new.kpg.download.select.start"},
        {"strOK", "uicontrol.button.ok"},
        {"noDelete", "msgph.select.delete.task"},
        {"noList", "paramname.lib.index.no"},
    };
    for (const auto& [name, key] : vars) {
        // The page and the expectation read the same bundle, so a text that is empty on both sides
        // would match unnoticed. This check makes such a key fail by name.
        EXPECT_FALSE(T(key).empty()) << key;
        out += Var(name, T(key));
    }
    out += Var("errSpace", space) + Var("errDiskNotEnough", rootSpace);
    out += "</script>\n<title>Keldo Vell-DownLoad</title>\n</head>\n<div id=\"download_kpg_cnt_right\">";
    // The marker says whether there is an account: "false" together with the notice, "true"
    // without it. The checkLogin action answers the opposite question, whether the account is
    // empty, so for the same state its words are reversed.
    if (loginHint)
        out += "\n<div id=\"kpg_maintn_login\">\n" + T("new.kpg.download.login.tip") +
               "\n<a onmouseout=\"this.style.color='#069'\" onmousemove=\"this.style.color='#ff9933'\" "
               "onclick=\"onLogin();return false;\" href=\"javascript:void(0);\">" +
               T("new.kpg.download.login") + "</a>\n" + T("new.kpg.download.login.tip.end") +
               "\n</div>\n<div id=\"check_login\" style=\"display:none\">false</div>";
    else
        out += "<div id=\"check_login\" style=\"display:none\">true</div>";
    // Builds one button of the toolbar from its element id, its icon class and the key of its
    // text. The three buttons differ in nothing else.
    auto tool = [](const char* id, const char* icon, const char* key) {
        return std::string("<span class=\"kpg_cursor_hand\" id=\"") + id +
               "\"><img class=\"icon_kpg kpg_vAlignMid " + icon +
               "\" src=\"css/new/images/transparent.gif\" alt=\"\" /><span class=\"kpg_span_txt_ML3R10\">" + T(key) +
               "</span></span>\n";
    };
    // Shared by both tables. It ends with the closing bracket and a line break, so it must come
    // last in the opening tag.
    const std::string attrs =
        " width=\"99%\" cellpadding=\"1\" cellspacing=\"0\" border=\"0\" style=\"margin-left:10px;\">\n";
    // The table body is expected empty and the record count is filled with "0": the page as
    // delivered lists no tasks.
    out += "<div class=\"download_kpg_cnt_right_top\">\n<div class=\"download_kpg_list_oper\">\n" +
           tool("upgrade_list_start_span", "icon_kpg_start", "new.kpg.download.start") +
           tool("upgrade_list_pause_span", "icon_kpg_pause", "new.kpg.download.pause") +
           tool("upgrade_list_del_span", "icon_kpg_del", "new.kpg.download.delete") +
           "</div>\n<div class=\"kpg_clrBoth\"></div>\n"
           "<table id=\"kpg_local_list\" class=\"download_kpg_table\"" +
           attrs +
           "<thead>\n<tr>\n<th width=\"30px\" align=\"center\"><input type=\"checkbox\" id=\"chkAll\" "
           "onclick=\"checkAll(this, 'n_id');\" /></th>\n"
           "<th width=\"30%\" align=\"left\">" +
           T("new.kpg.download.table.libraryName") + "</th>\n<th width=\"20%\" align=\"left\">" +
           T("new.kpg.download.table.ver.old") + "</th>\n<th width=\"20%\" align=\"left\">" +
           T("new.kpg.download.table.ver.after") + "</th>\n<th width=\"95px\" align=\"left\">" +
           T("new.kpg.download.table.size") + "</th>\n<th width=\"10%\" align=\"left\">" +
           T("new.kpg.download.table.status") +
           "</th>\n<th width=\"10%\" align=\"left\">&nbsp;</th>\n</tr>\n</thead>\n<tbody id=\"upgradeTbody\">\n"
           "</tbody>\n</table>\n"
           "<table class=\"download_kpg_pagination_table\"" +
           attrs +
           "<tr style=\"background:rgb(247, 247, 247);\">\n"
           "<td align=\"left\" style=\"font-size:12px;color:RGB(252,131,1)\">" +
           T("new.kpg.download.tip") +
           "</td>\n<td align=\"right\" id=\"myListLength\"><span class=\"kpg_color_999 kpg_mrgLeft20\">" +
           WideToUtf8(GetBundleText("paramname.record", StdString(u"0"))) +
           "</span></td>\n</tr>\n</table>\n"
           "</div>\n<div class=\"kpg_clrLeft\"></div>\n</div>\n";
    return out;
}

// Works in a folder of its own while the object lives.
class ScopedCwd {
public:
    // If getcwd fails, m_old stays empty and the destructor will not try to go back. The check is
    // an EXPECT because googletest's fatal assertions cannot be used in a constructor.
    explicit ScopedCwd(const std::string& dir) {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) m_old = buf;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // Runs at the end of the test body, before the fixture destroys its temporary home, so the
    // process has left that folder by then. A failure to return is reported, because later tests
    // would start in the wrong folder.
    ~ScopedCwd() {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_old;
    }

private:
    std::string m_old;
};
}  // namespace

TEST_F(PagePiecesTest, TheDownloadListPageWithAndWithoutAnAccount) {
    // The messages about missing space name the drive of the library folder, which in this test
    // belongs to the temporary home.
    const std::string drive = HFile::GetDriveRoot(m_home.Slash());
    ASSERT_FALSE(drive.empty());
    std::string upper = drive;
    // The page is expected to show the drive in capitals. The cast to unsigned char is needed
    // because toupper is undefined for negative values, which a plain char can have for bytes
    // above 127.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const char* language : {"zh_cn", "en_us"}) {
        UseLanguage(language);
        const std::string space =
            WideToUtf8(GetBundleText("msgph.package.space.limited.upgrade", SysToWide(upper)));
        // Makes sure the bundle text really has a place for the drive. Otherwise the page
        // comparison would pass without showing that the right drive was found.
        ASSERT_NE(space.find(upper), std::string::npos);
        // The pass without an account sets the empty configuration explicitly, because the second
        // language starts right after a pass that had set an account.
        for (bool account : {false, true}) {
            SCOPED_TRACE(std::string(language) + (account ? " with an account" : " without an account"));
            if (account)
                SetAccount();
            else
                DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
            ServletReply r = CallServlet<NewUpgradeListServlet>("/newUpgradeList.cgi");
            // Both messages about space name the same drive here, so the same text is passed
            // twice.
            EXPECT_EQ(r.body, ListPage(!account, space, space));
            EXPECT_EQ(r.contentType, kDefaultType);
            // The marker and the page's "checkLogin" agree.
            EXPECT_EQ(CallServlet<NewUpgradeLibServlet>("/newUpgradeLib.cgi?method=checkLogin").body,
                      account ? "false" : "true");
        }
    }
    // Only Internet Explorer gets its compatibility mode.
    const std::string ie = CallServlet<NewUpgradeListServlet>(
                               "/newUpgradeList.cgi", "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0)\r\n")
                               .body;
    // The tag must come first in the head, ahead of the content type. The exact comparisons above
    // were made without this browser's User-Agent and so already prove that the tag is absent for
    // others.
    EXPECT_NE(ie.find("<head>\n<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7; IE=8\" />\n"
                      "<meta http-equiv=\"Content-Type\""),
              std::string::npos);
}

TEST_F(PagePiecesTest, ADriveThatCannotBeKnownGivesTheNullTextAndAnErrorLine) {
    // A library folder given without a drive (a relative path) has no drive.
    ScopedCwd cwd(m_home.Slash());
    // The path configuration goes into the test's own home, so the relative folder applies to this
    // test alone.
    std::filesystem::create_directories(m_home / "appearance");
    WriteAll(m_home / "appearance/LibPath.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><library_default_path value=\"relative-libraries/\"/>"
             "</config>");
    // The default library path may have been looked up already; forgetting it makes the next
    // request read the file just written.
    Config::GetInstance()->ForgetLibraryDefaultPath();
    ServletReply r = CallServlet<NewUpgradeListServlet>("/newUpgradeList.cgi");
    const std::string none = T("msgph.package.space.limited.null.upgrade");
    // Checked first, because an empty text would let the search below succeed on two empty
    // variables and prove nothing.
    ASSERT_FALSE(none.empty());
    // Both variables must fall back to the text without a drive, and they are searched as one
    // string, so they also have to stand next to each other in this order.
    EXPECT_NE(r.body.find(Var("errSpace", none) + Var("errDiskNotEnough", none)), std::string::npos) << r.body;
    EXPECT_TRUE(m_log.Contains("disk file path:[relative-libraries/][" + m_home.Slash() + "] is error"))
        << m_log.Text();
}

namespace {
// Stands in for the upgrade service: notes each call with its values.
class Recorder : public NewUpgradeLibServlet::Facade {
public:
    // The values are recorded in the order of the parameters: text, library name, start date, end
    // date, language, check flag. A search without name or dates therefore shows a run of bars, as
    // in "StartSearch(Router||||zh|1)".
    StdString StartSearch(const StdString& text, const StdString& libName, const StdString& startDate,
                          const StdString& endDate, const StdString& language, const StdString& checkFlag) override {
        return Note("StartSearch", {text, libName, startDate, endDate, language, checkFlag});
    }
    StdString GetSearchState(const StdString& key) override { return Note("GetSearchState", {key}); }
    // The extended flag is recorded as 1 or 0 after the key, so a test can see which form of the
    // result the servlet asked for.
    StdString GetQueryResult(const StdString& key, bool extended) override {
        return Note("GetQueryResult", {key, Flag(extended)});
    }
    StdString StartPatchUpgrade() override { return Note("StartPatchUpgrade", {}); }
    StdString GetPatchUpgradeState(const StdString& counter) override {
        return Note("GetPatchUpgradeState", {counter});
    }
    StdString GetPatchUpgradeResult(bool extended) override {
        return Note("GetPatchUpgradeResult", {Flag(extended)});
    }
    StdString GetSingleLibResult(const StdString& id, const StdString& version, bool extended) override {
        return Note("GetSingleLibResult", {id, version, Flag(extended)});
    }
    // Notes the call like the others but drops the JSON that Note returns, since the servlet needs
    // a yes or no here. The test sets the answer through noAccount.
    bool IsServerAccountEmpty() override {
        Note("IsServerAccountEmpty", {});
        return noAccount;
    }
    // Grows with each call and is not emptied by the recorder. A test either clears it before a
    // request or looks at the last entry only.
    std::vector<std::string> calls;
    bool noAccount = true;

private:
    static StdString Flag(bool b) { return StdString(b ? u"1" : u"0"); }
    // Records a call as its name with the values in brackets, separated by bars, for example
    // "GetQueryResult(Search4|1)". Bars inside a value are not escaped, so test values should not
    // contain any. The returned JSON names the method, which lets a test see that the servlet
    // passed on the answer of the right call.
    StdString Note(const char* name, const std::vector<StdString>& values) {
        std::string call = std::string(name) + "(";
        for (size_t i = 0; i < values.size(); ++i) call += (i ? "|" : "") + WideToUtf8(values[i]);
        calls.push_back(call + ")");
        return SysToWide("{\"from\":\"" + std::string(name) + "\"}");
    }
};
}  // namespace

TEST_F(PagePiecesTest, EveryActionReachesTheServiceWithItsDecodedValues) {
    Recorder recorder;
    // From here on the servlet talks to the recorder. TearDown takes it out again after the test,
    // so the body needs no cleanup even when an assertion ends it early.
    NewUpgradeLibServlet::SetFacadeForTest(&recorder);
    // Mixes characters that one of the decoding steps could damage: a backslash, both kinds of
    // quotes, the literal text "%41" and a Chinese character in UTF-8. The service is expected to
    // get them unchanged except for the backslash, which arrives doubled.
    const std::string product = "Router \\ V100 'R' \"x\" %41 \xE4\xB8\xAD";
    // The last three queries give a method in the wrong case, a name the servlet does not serve
    // and no method at all. Each must end with no call, an empty body and no usage event, yet with
    // the usual headers. The search and the patch run are the two actions that record an event,
    // "41" and "42".
    const struct {
        std::string query;
        const char* call;  // null: none
        std::string reply;
        const char* event;  // usage event, or null
    } cases[] = {
        {"method=search&pt=" + Sent(product) + "&l=" + Sent("zh") + "&chk=1",
         "StartSearch(Router \\\\ V100 'R' \"x\" %41 \xE4\xB8\xAD||||zh|1)", "{\"from\":\"StartSearch\"}", "41"},
        {"method=getSearch&searchKey=" + Sent("Search 3%"), "GetSearchState(Search 3%)",
         "{\"from\":\"GetSearchState\"}", nullptr},
        {"method=getQueryResult&searchKey=" + Sent("Search4"), "GetQueryResult(Search4|1)",
         "{\"from\":\"GetQueryResult\"}", nullptr},
        {"method=upPatch", "StartPatchUpgrade()", "{\"from\":\"StartPatchUpgrade\"}", "42"},
        // procVar as sent (the form decoding only).
        {"method=getupPatchState&procVar=%2541", "GetPatchUpgradeState(%41)", "{\"from\":\"GetPatchUpgradeState\"}",
         nullptr},
        {"method=getupPatchResult", "GetPatchUpgradeResult(1)", "{\"from\":\"GetPatchUpgradeResult\"}", nullptr},
        {"method=getSingleLibResult&li=" + Sent("LIB \"1\"") + "&lv=" + Sent("01 (2021-01-01)"),
         "GetSingleLibResult(LIB \"1\"|01 (2021-01-01)|1)", "{\"from\":\"GetSingleLibResult\"}", nullptr},
        {"method=checkLogin", "IsServerAccountEmpty()", "true", nullptr},
        {"method=SEARCH&pt=x", nullptr, "", nullptr},
        {"method=getAllLib", nullptr, "", nullptr},
        {"pt=x", nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Emptied for each case, so the comparison below is with the complete list and also
        // catches a second or an unexpected call.
        recorder.calls.clear();
        // Both counts are taken for each case, so an action that records the other event, or
        // records one when it should not, fails too.
        const size_t before41 = UsageEvents("41"), before42 = UsageEvents("42");
        ServletReply r = CallServlet<NewUpgradeLibServlet>("/newUpgradeLib.cgi?" + c.query);
        EXPECT_EQ(recorder.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(r.body, c.reply);
        EXPECT_EQ(r.contentType, "text/plain;charset=utf-8");
        EXPECT_NE(r.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
        EXPECT_EQ(UsageEvents("41"), before41 + (c.event && std::string(c.event) == "41" ? 1 : 0));
        EXPECT_EQ(UsageEvents("42"), before42 + (c.event && std::string(c.event) == "42" ? 1 : 0));
    }
    // Turning the answer round shows that checkLogin reports what the service says and not a fixed
    // word.
    recorder.noAccount = false;
    EXPECT_EQ(CallServlet<NewUpgradeLibServlet>("/newUpgradeLib.cgi?method=checkLogin").body, "false");
}

// Follows one choice through two places: the flag stored in the user data and the flag handed to
// the service.
TEST_F(PagePiecesTest, TheSearchKeepsTheHigherVersionsChoiceInTheUserData) {
    Recorder recorder;
    NewUpgradeLibServlet::SetFacadeForTest(&recorder);
    const std::string path = UserDataDAO::GetFilePath();
    ASSERT_FALSE(path.empty());
    // Stops the test before anything is written if the user data file does not lie in the
    // temporary folder; otherwise the searches below would change the data of whoever runs the
    // tests.
    ASSERT_EQ(path.rfind(m_home / "data", 0), 0u) << path;
    // The cases build on each other and must stay in this order. An empty chk keeps the stored
    // choice, so it reads true after "1" and false after "0"; the last case shows that the choice
    // can be switched on again.
    const struct {
        const char* chk;
        bool online;  // what Load reads afterwards
    } cases[] = {{"1", true}, {"", true}, {"0", false}, {"", false}, {"1", true}};
    for (const auto& c : cases) {
        CallServlet<NewUpgradeLibServlet>(std::string("/newUpgradeLib.cgi?method=search&pt=") + Sent("Router") +
                                          "&chk=" + c.chk);
        EXPECT_EQ(UserDataDAO::Load(), c.online) << c.chk;
        // The service gets chk exactly as it was sent. An empty one is passed on empty and is not
        // replaced by the stored choice. The earlier calls are still in the list, hence the look
        // at the last entry.
        EXPECT_EQ(recorder.calls.back(), std::string("StartSearch(Router|||||") + c.chk + ")");
    }
}
