// The page heads of both page sets: the classic head's menu, top links and
// remembered library, the document-type selects, and the new set's library
// head bar; every request value escaped for its place.
#include <gtest/gtest.h>

#include <string>

#include "httpd/Config.h"
#include "httpd/HttpServlet.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "servlet/PageRender.h"
#include "support/TextHas.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

// Fills the process-wide configuration and library registry with two libraries: "typed" has
// infotype entries and "ops" only operate entries. TearDown empties the registry and the page
// parameters again, because later tests would otherwise find these libraries.
class PageHead : public ::testing::Test {
protected:
    void SetUp() override {
        SysParam& param = Config::GetInstance()->GetSysParam();
        // The texts come from the resource files under install/resource in en_us, so the English
        // wording expected in these tests follows those files.
        param.SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
        param.SetLanguage("en_us");
        param.SetReadOnly(false);
        ClearPageParams();
        LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
        // An entry with an empty last field names the whole group and becomes the title in front
        // of the select; one with a value names a single option. The angle brackets must come out
        // as &lt; and &gt;.
        registry->AddSearchType(tagSearchType(u"en", u"infotype", u""), u"Info <type>");
        registry->AddSearchType(tagSearchType(u"en", u"infotype", u"task"), u"Task <b>");
        registry->AddSearchType(tagSearchType(u"en", u"operate", u""), u"Operation");
        LibraryDTO typed;
        typed.SetLibId(u"typed");
        typed.SetLibVersion(u"1.0");
        typed.AddSearchSmallTypeKey(tagSearchType(u"en", u"infotype", u"task"));
        // This value has no text registered above, so the select falls back to the key itself,
        // which then has to be escaped too.
        typed.AddSearchSmallTypeKey(tagSearchType(u"en", u"infotype", u"a\"b"));
        registry->SyncInsertLibrary(typed);
        LibraryDTO operateOnly;
        operateOnly.SetLibId(u"ops");
        operateOnly.SetLibVersion(u"2.0");
        operateOnly.AddSearchSmallTypeKey(tagSearchType(u"en", u"operate", u"install"));
        registry->SyncInsertLibrary(operateOnly);
    }
    void TearDown() override {
        LibraryDataDTO::GetInstance()->SyncClearAll();
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
        ClearPageParams();
    }
};

// The module is the page's own choice, not a request value. It decides which menu entry is current
// and which search form is written.
std::string Head(const std::string& query, const char16_t* module) {
    HttpServletRequest request(SysToWide("GET /index.cgi?" + query + " HTTP/1.1\r\n\r\n"), nullptr, 0, kInvalidSocket,
                               StdString(u"127.0.0.1"), 0);
    HttpServletResponse response;
    PageRender::WriteCommonHeader(request, response, StdString(module));
    return WideToUtf8(response.GetTextBody());
}

std::string LibHead(const std::string& query) {
    HttpServletRequest request(SysToWide("GET /newkpg.cgi?" + query + " HTTP/1.1\r\n\r\n"), nullptr, 0,
                               kInvalidSocket, StdString(u"127.0.0.1"), 0);
    HttpServletResponse response;
    PageRender::WriteLibHeader(request, response);
    return WideToUtf8(response.GetTextBody());
}

// Each row gives a module and what the head must show for it. An empty module counts as the home
// page for the menu, but keeps the search form that "Home" lacks.
TEST_F(PageHead, ModuleChoosesTheCurrentEntryAndTheTopLinks) {
    struct Case {
        const char16_t* module;
        const char* current;  // span id of the current entry, "" for none
        bool versionSwitch;
        const char* buttonTip;
        bool typeSelect;
    } cases[] = {
        {u"", "kpg_menu_home", false, "Search every library", false},
        {u"Home", "kpg_menu_home", true, "", false},
        {u"HomeSearch", "", false, "Search every library", false},
        {u"Libraries", "kpg_menu_lib", false, "Search in the chosen topics", true},
        {u"LibrariesNo", "kpg_menu_lib", false, "Search every library", true},
        {u"Notes", "kpg_menu_notes", false, "Search every library", false},
        {u"Admin", "kpg_menu_admin", false, "Search every library", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(StdString(c.module)));
        const std::string head = Head("lib=typed&v=1.0", c.module);
        const size_t current = head.find("<li id=\"kpg_current\">");
        if (*c.current) {
            ASSERT_NE(current, std::string::npos);
            // Both searches must meet at the same place: the first span after the current list
            // item has to be the expected one. Looking for the id alone would not do, since the
            // other entries' spans are in the menu as well.
            EXPECT_EQ(head.find(std::string("<span id=\"") + c.current + "\">"),
                      head.find("<span id=", current));
        } else {
            EXPECT_EQ(current, std::string::npos);
        }
        EXPECT_EQ(Has(head, "css/new/images/newversion_en.gif"), c.versionSwitch);
        // The version switch and the search form exclude each other, which is why the "Home" row
        // has no button tip to check.
        EXPECT_EQ(Has(head, "id=\"kpg_HeadSrhForm\""), !c.versionSwitch);
        if (*c.buttonTip) {
            EXPECT_TRUE(Has(head, std::string("id=\"kpg_HeadSrhSubmitBtn\" value=\" \" title=\"") + c.buttonTip));
        }
        EXPECT_EQ(Has(head, "id=\"doctypeselect\""), c.typeSelect);
        EXPECT_TRUE(Has(head, "var module = \"" + WideToUtf8(StdString(c.module)) + "\";"));
        EXPECT_TRUE(Has(head, "</nobr>\n</form>\n</div>\n</div>\n"));
        // True for both "Libraries" and "LibrariesNo". The libraries link leads nowhere while it
        // is the current entry.
        const bool libsCurrent = std::u16string(c.module).rfind(u"Libraries", 0) == 0;
        EXPECT_EQ(Has(head, "<a href=\"javascript:void(0);\"><span id=\"kpg_menu_lib\">"), libsCurrent);
    }
}

// The libraries entry leads back to the library last seen. An empty id, or the word null in any
// mix of case, counts as no library and leads to the libnotexist page.
TEST_F(PageHead, RemembersTheLibraryForTheLibrariesEntry) {
    struct Case {
        const char* query;
        const char* address;
    } cases[] = {
        {"lib=&v=1", "libnotexist.cgi?HistoryNullError=true"},
        {"lib=NuLl&v=1", "libnotexist.cgi?HistoryNullError=true"},
        {"lib=a%20b&v=1.0", "kpg.cgi?fe=0&lib=a%20b&v=1%2e0&tocLib=&tocV=&tocURL=&id="},
    };
    for (const Case& c : cases) {
        // The parameters outlive a request, so a library remembered from the previous row would
        // otherwise show up in this one.
        ClearPageParams();
        EXPECT_TRUE(Has(Head(c.query, u"Home"), std::string("document.location.href = \"") + c.address + "\";"))
            << c.query;
    }
    // A topic shown before the head: its place comes back, the address
    // escaped twice.
    ClearPageParams();
    SetPageParam(u"_lib", u"typed");
    SetPageParam(u"_v", u"1.0");
    SetPageParam(u"_tocLib", u"typed");
    SetPageParam(u"_tocV", u"1.0");
    SetPageParam(u"_topicId", u"t 1");
    SetPageParamGbk(u"_topicURL", "pages/a b.html");
    // The query is empty, so each value comes from the stored parameters. Escaped once, the path
    // is pages%2fa%20b%2ehtml; the second pass turns each % into %25. The id is escaped only once:
    // "t 1" gives t%201.
    EXPECT_TRUE(Has(Head("", u"Home"), "kpg.cgi?fe=0&lib=typed&v=1%2e0&tocLib=typed&tocV=1%2e0&"
                                       "tocURL=pages%252fa%2520b%252ehtml&id=t%201\";"));
}

// The same lib value appears in two places with two escapes: as &quot;&gt;&lt; in the hidden field
// and as %22%3e%3c in the link.
TEST_F(PageHead, RequestValuesAndTextsEscaped) {
    // Read-only mode is what gives the script message its text, checked as not empty below. SetUp
    // turns the mode off again for the next test.
    Config::GetInstance()->GetSysParam().SetReadOnly(true);
    const std::string head =
        Head("lib=L%22%3E%3Cscript%3Ex&v=1%27%20onclick%3D%27y&queryString=%22%3E%3Cimg%20src%3Dx%3E", u"HomeSearch");
    for (const char* part :
         {"<input type=\"hidden\" name=\"lib\" value=\"L&quot;&gt;&lt;script&gt;x\" />",
          "<input type=\"hidden\" name=\"v\" value=\"1&#39; onclick=&#39;y\" />",
          "value=\"&quot;&gt;&lt;img src=x&gt;\" />", "lib=L%22%3e%3cscript%3ex&v=1%27%20onclick%3d%27y&",
          "var msg_msgph_servlet_readonly = \"", "src=\"js/search/common/search_common.js?time=",
          "href=\"css/header.css?time=", "coords=\"139,5,208,52,194,64,124,10\"", "src=\"css/images/mp3.png \""})
        EXPECT_TRUE(Has(head, part)) << part << "\n" << head;
    EXPECT_FALSE(Has(head, "var msg_msgph_servlet_readonly = \"\";"));
    EXPECT_FALSE(Has(head, "<script>x"));
    EXPECT_FALSE(Has(head, "<img src=x>"));
    // The contact address keeps the blanks of its subject and body.
    const size_t mail = head.find("mailto:");
    ASSERT_NE(mail, std::string::npos);
    const std::string address = head.substr(mail, head.find('"', mail) - mail);
    // In a mailto address a + stands for itself and not for a blank, so form encoding would show
    // plus signs in the mail.
    EXPECT_EQ(address.find('+'), std::string::npos) << address;
    EXPECT_TRUE(Has(address, "?subject=Saving a page&body=")) << address;
}

// The select starts with "All", followed by the library's values in the order they were added.
TEST_F(PageHead, DocumentTypeSelects) {
    const StdString en(u"en_us");
    const std::string select = WideToUtf8(PageRender::GetDocTypeSelect(en, StdString(u"typed")));
    EXPECT_EQ(select,
              "<span class=\"doctype\"><span class=\"doctypetitle\">Info &lt;type&gt;:</span>\n"
              "<span style=\"vertical-align: bottom;\">\n"
              "<select id=\"doctypeselect\" class=\"doctypeselect\" width=\"100px\" style=\"width:100px\" "
              "name=\"infotype\">\n<option value=\"All\" selected=\"selected\">All</option>\n"
              "<option value=\"task\" title=\"Task &lt;b&gt;\">Task &lt;b&gt;</option>\n"
              "<option value=\"a&quot;b\" title=\"a&quot;b\">a&quot;b</option>\n</select>\n</span>\n</span>\n");
    struct Case {
        const char16_t* lib;
        const char16_t* version;
        bool select;
    } cases[] = {
        {u"", u"2.0", false},             // the registry's first library, "ops", lists no infotype
        {u"typ", u"1.0", true},           // the first key that begins with the id
        {u"nothing", u"1.0", false},      // no such library
        {u"ops", u"2.0", false},          // operate entries only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(StdString(c.lib)));
        // The two functions must agree on whether there is a select at all, though only the second
        // one is given a version.
        EXPECT_EQ(!PageRender::GetDocTypeSelect(en, StdString(c.lib)).IsEmpty(), c.select);
        EXPECT_EQ(!PageRender::GetLibDocTypeSelect(en, StdString(c.lib), StdString(c.version)).IsEmpty(), c.select);
    }
    // The library has infotype entries, but the version virtualFolder alone is enough to leave the
    // select out.
    EXPECT_TRUE(PageRender::GetLibDocTypeSelect(en, StdString(u"typed"), StdString(u"virtualFolder")).IsEmpty());
    EXPECT_TRUE(PageRender::GetDocTypeSelect(StdString(u"xx_yy"), StdString(u"ops")).IsEmpty());
}

// The head bar shows the infotype select under another id and without the title that stands before
// the classic one. For a virtual folder the select is gone and the search box takes its own "-vf"
// class.
TEST_F(PageHead, LibraryHeadBar) {
    const std::string typed = LibHead("lib=typed&v=1.0");
    for (const char* part : {"<select id=\"kpg_srh_cnt_slt\" class=\"kpg_srh_cnt_slt\" name=\"infotype\">",
                             "class=\"single-pack-search-words\"", "onclick=\"libHeadLogin();return false;\"",
                             "/newkpg.cgi?fe=0&lib=", "href=\"css/new/libheader.css?time=",
                             "src=\"js/new/libheader.js?time=", "src=\"js/new/massData.js\"",
                             "onfocus=\"onfocus_Singlepack()\"", "onclick=\"displayAdvSearchPageByLib();\""})
        EXPECT_TRUE(Has(typed, part)) << part << "\n" << typed;
    EXPECT_FALSE(Has(typed, "doctypetitle"));
    const std::string folder = LibHead("lib=typed&v=virtualFolder");
    EXPECT_TRUE(Has(folder, "class=\"single-pack-search-words-vf\""));
    EXPECT_FALSE(Has(folder, "kpg_srh_cnt_slt"));
}

}  // namespace
