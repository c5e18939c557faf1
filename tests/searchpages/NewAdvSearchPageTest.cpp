// The advanced search form of the new page set in process: the scope list
// of both servlets, its script texts, and the page over libraries and
// virtual folders the test puts in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AdvSearchTestSupport.h"
#include "servlet/new/NewAdvSearchHomeServlet.h"
#include "servlet/new/NewAdvSearchLibServlet.h"
#include "servlet/new/NewAdvSearchPage.h"
#include "servlet/new/NewHomeSearchResultServlet.h"
#include "servlet/new/NewTypeSearchResultServlet.h"
#include "support/TopicIndexFixture.h"

namespace {

using pages_test::Ask;

class NewAdvSearchPageTest : public AdvSearchTest {
protected:
    // Help libraries go into a table of their own, LibraryHelpDTO, and not among the base
    // libraries. The name gets a prefix, so it differs from the id.
    static void AddHelp(const StdString& id, const StdString& version) {
        LibraryDTO lib = MakeLib(id, version, u"0");
        lib.SetLibName(u"Help " + id);
        ASSERT_TRUE(LibraryHelpDTO::GetInstance()->SyncInsertLibrary(std::make_shared<LibraryDTO>(lib)));
    }
    // Turns each scope into "id version" and keeps the order, so comparing the results also checks
    // the sequence. The number in each scope is ignored.
    static std::vector<std::string> Keys(const std::vector<StdStringPairWithInt>& scopes) {
        std::vector<std::string> keys;
        for (const auto& s : scopes) keys.push_back(WideToUtf8(s.first) + " " + WideToUtf8(s.second));
        return keys;
    }
};

TEST_F(NewAdvSearchPageTest, ScopeListsKeepTheirEntriesAligned) {
    AddBase(u"L1", u"V1", u"Lib One");
    PutFolder("f1", "A&B:C/D\\E\"q");
    // The options text must already hold its first entry, because BuildScopeLists appends to it.
    // The other two start empty and are filled from scratch.
    StdString options(u"All"), ids, versions;
    NewAdvSearchPage::BuildScopeLists({{u"L1", u"V1", 0}, {u"GONE", u"V9", 0}, {u"f1", u"virtualFolder", 0}}, options,
                                      ids, versions);
    // The unknown library is left out of all three texts.
    EXPECT_EQ(options, StdString(u"All|Lib One_R1_V1|A\fB_kpg22C_kpg21D_kpg21E\"q"));
    // Ids and versions are joined with an ampersand and options with a bar. The second id belongs
    // to the second version and to the second option after "All", so skipping the unknown library
    // in just one text would shift the pairs.
    EXPECT_EQ(ids, StdString(u"L1&f1"));
    EXPECT_EQ(versions, StdString(u"V1&virtualFolder"));

    options = StdString(u"All");
    // The ids and versions still hold the previous result on purpose: both must come back empty,
    // which shows that they are replaced and not extended.
    NewAdvSearchPage::BuildScopeLists({{u"GONE", u"V9", 0}}, options, ids, versions);
    EXPECT_EQ(options, StdString(u"All"));
    EXPECT_TRUE(ids.IsEmpty());
    EXPECT_TRUE(versions.IsEmpty());
}

TEST_F(NewAdvSearchPageTest, CollectedScopes) {
    AddBase(u"A", u"V1", u"A");
    AddBase(u"Lib", u"V2", u"Lib");
    // The help libraries are present for all rows, so the rows without them prove that they are
    // left out unless the page is opened from one.
    AddHelp(u"help_lib", u"H1");
    AddHelp(u"help_two", u"H2");
    PutFolder("f1", "Docs");
    // The third argument of 3 makes this folder one that is not offered, and no row lists it.
    PutFolder("gone", "Removed", 3);
    // The scope the page was opened from moves to the front and the others keep their order. An
    // unknown one changes nothing. Opening from help_two puts it first, then the other help
    // library, then the base libraries and the folder. Ids and versions match without regard to
    // case, but the stored spelling is returned.
    struct Case {
        const char* what;
        bool fromLibrary;
        const char16_t* lib;
        const char16_t* v;
        std::vector<std::string> keys;
    } cases[] = {
        {"home", false, u"Lib", u"V2", {"A V1", "Lib V2", "f1 virtualFolder"}},
        {"other letter case", true, u"lIB", u"v2", {"Lib V2", "A V1", "f1 virtualFolder"}},
        {"unknown library", true, u"X", u"V", {"A V1", "Lib V2", "f1 virtualFolder"}},
        {"folder", true, u"F1", u"VIRTUALFOLDER", {"f1 virtualFolder", "A V1", "Lib V2"}},
        {"help library",
         true,
         u"help_two",
         u"H2",
         {"help_two H2", "help_lib H1", "A V1", "Lib V2", "f1 virtualFolder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Keys(NewAdvSearchPage::CollectScopes(c.fromLibrary, c.lib, c.v)), c.keys);
    }
}

// The first text of the options list.
std::string AllText() {
    // Read from the bundle in use, so the expected options do not depend on the language.
    return WideToUtf8(Config::GetInstance()->GetSysParam().GetResourceBundle()->GetString(StdString(u"msgph.all")));
}

// The options text as the page's script reads it.
std::string ScriptString(const std::string& body, const std::string& var) {
    const std::string start = "var " + var + " = \"";
    size_t at = body.find(start);
    // A variable that is absent, or not assigned a quoted string, gives a marker that differs from
    // an empty value.
    if (at == std::string::npos) return "<missing>";
    std::string out;
    // Stops at the first quote without a backslash. An escaped quote never reaches this check,
    // because the body steps over the character after a backslash.
    for (size_t i = at + start.size(); i < body.size() && body[i] != '"'; ++i) {
        if (body[i] != '\\') {
            out += body[i];
            continue;
        }
        char e = body[++i];
        if (e == 'u') {
            out += static_cast<char>(std::stoi(body.substr(i + 1, 4), nullptr, 16));
            // Moves from the "u" to the last digit, and the loop's own step then goes past it.
            i += 4;
        } else if (e == 'f') {
            out += '\f';
        } else if (e == 'n') {
            out += '\n';
        } else {
            // Any other escaped character stands for itself, such as a quote or a backslash.
            out += e;
        }
    }
    return out;
}

TEST_F(NewAdvSearchPageTest, OnlyAVirtualFolderGivesThePageInBothModes) {
    // Both the id and the name hold markup, so each must be escaped wherever the page writes it.
    // With no library registered, this folder alone has to be enough for the form.
    PutFolder("f<1>", "A&B:C/D\"</script><script>window.kpgXss=1</script>");
    for (const std::string& target :
         {std::string("/newAdvSearchHome.cgi"), std::string("/newAdvSearchLib.cgi?lib=f%3C1%3E&v=virtualFolder")}) {
        SCOPED_TRACE(target);
        // The servlet is a template argument and cannot be picked by a run-time value, so the path
        // decides between two separate calls.
        const std::string body = target.find("Home") != std::string::npos ? Ask<NewAdvSearchHomeServlet>(target).body
                                                                          : Ask<NewAdvSearchLibServlet>(target).body;
        EXPECT_NE(body.find("advanceSearchForm"), std::string::npos);
        // The ampersand becomes a form feed, the colon _kpg22 and each slash _kpg21. That is why
        // the closing script tag reads "<_kpg21script>" once decoded, while quotes and angle
        // brackets come back unchanged.
        EXPECT_EQ(ScriptString(body, "options"),
                  AllText() + "|A\fB_kpg22C_kpg21D\"<_kpg21script><script>window.kpgXss=1<_kpg21script>");
        EXPECT_EQ(ScriptString(body, "libIds"), "f<1>");
        EXPECT_EQ(ScriptString(body, "libVers"), "virtualFolder");
        EXPECT_EQ(body.find("<script>window"), std::string::npos);
        // The decoded id is "f<1>", yet that text must not occur in the raw page, so it was
        // written in escaped form.
        EXPECT_EQ(body.find("f<1>"), std::string::npos);
    }
}

TEST_F(NewAdvSearchPageTest, ModesAndBrowsers) {
    AddBase(u"L1", u"V1", u"Lib One");
    // Decodes to a quote, a closing script tag, an image tag and an apostrophe, characters that
    // could end a string, a script block or an attribute.
    const std::string hostile = "%22%3C/script%3E%3Cimg%20src=x%3E%27";
    const std::string ie = "Host: 127.0.0.1:8080\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)\r\n";
    struct Case {
        std::string target;
        std::string headers;
        bool home;
        // How often the compatibility line must appear: twice for Internet Explorer, otherwise not
        // at all.
        int ieMetas;
    } cases[] = {
        {"/newAdvSearchHome.cgi", "Host: 127.0.0.1:8080\r\n", true, 0},
        {"/newAdvSearchHome.cgi", ie, true, 2},
        {"/newAdvSearchLib.cgi?lib=" + hostile + "&v=" + hostile, "Host: 127.0.0.1:8080\r\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.headers);
        const std::string body = c.home ? Ask<NewAdvSearchHomeServlet>(c.target, c.headers).body
                                        : Ask<NewAdvSearchLibServlet>(c.target, c.headers).body;
        int metas = 0;
        // Each search starts one character after the last hit, so every occurrence is counted and
        // the loop ends when none is left.
        for (size_t at = body.find("X-UA-Compatible"); at != std::string::npos;
             at = body.find("X-UA-Compatible", at + 1))
            ++metas;
        EXPECT_EQ(metas, c.ieMetas);
        if (c.home) {
            // The home page writes a bare null without quotes, so ScriptString would report these
            // variables as missing. The literal text is compared instead.
            EXPECT_NE(body.find("var lib = null;\nvar v = null;\n"), std::string::npos);
            EXPECT_NE(body.find("createHomeAdvList(\"packageList\",options,\"\")"), std::string::npos);
            EXPECT_NE(body.find("<input type=\"hidden\" name=\"zone\" value=\"\">"), std::string::npos);
            EXPECT_NE(body.find("<tr style=\"line-height:2.2em;\">"), std::string::npos);
        } else {
            // Decoding must give back the exact request value, while the raw image tag must not
            // occur in the page. Together they show that the value is escaped and not cut.
            EXPECT_EQ(ScriptString(body, "lib"), "\"</script><img src=x>'");
            EXPECT_EQ(ScriptString(body, "v"), "\"</script><img src=x>'");
            EXPECT_EQ(body.find("<img src=x"), std::string::npos);
            EXPECT_NE(body.find("createLibAdvList(\"packageList\",options,\"\")"), std::string::npos);
            EXPECT_NE(body.find("name=\"zone\" value=\"3B\""), std::string::npos);
            EXPECT_NE(body.find("&ui=1&fe=1&zone=3B\" target=\"_blank\">"), std::string::npos);
        }
        // The library named in the request does not exist, but the registered one is still
        // offered, so the form appears in both modes.
        EXPECT_EQ(ScriptString(body, "options"), AllText() + "|Lib One_R1_V1");
        EXPECT_NE(body.find("var g_bIsNewPage = true;"), std::string::npos);
        EXPECT_NE(body.find("var sortMap = new HashMap();"), std::string::npos);
        EXPECT_NE(body.find("</html>\n"), std::string::npos);
    }
}

TEST_F(NewAdvSearchPageTest, NothingToOfferGivesTheErrorPage) {
    PutFolder("gone", "Removed", 3);
    AddHelp(u"help_lib", u"H1");  // help libraries count only when opened from one
    // Runs the library servlet first and then the home servlet, as both must answer with the error
    // page instead of an empty form.
    for (int home = 0; home < 2; ++home) {
        const pages_test::Reply reply = home ? Ask<NewAdvSearchHomeServlet>("/newAdvSearchHome.cgi")
                                             : Ask<NewAdvSearchLibServlet>("/newAdvSearchLib.cgi?lib=L&v=V");
        EXPECT_EQ(reply.body.find("advanceSearchForm"), std::string::npos);
        EXPECT_NE(reply.body.find("errorMsg"), std::string::npos);
        EXPECT_NE(reply.body.find("<br/>"), std::string::npos);
    }
    // The same data gives a form once the request names the help library, so the error above came
    // from the scope rules and not from missing entries.
    const std::string fromHelp = Ask<NewAdvSearchLibServlet>("/newAdvSearchLib.cgi?lib=help_lib&v=H1").body;
    EXPECT_EQ(ScriptString(fromHelp, "libIds"), "help_lib");
}

// The result pages over the same folders: the type page's folder scope and
// the home page when no index folder is left.
TEST_F(NewAdvSearchPageTest, ResultPagesOverFoldersAndMissingIndexes) {
    using Type = NewTypeSearchResultServlet;
    // The lib value decodes to "vfSearch===x", which makes the type page search the virtual
    // folders instead of a single library.
    const std::string target = "/newtypeSearch.cgi?lib=vfSearch%3D%3D%3Dx&q=router&userInput=router";
    // The path points to a directory this test never creates, so the folder exists in the table
    // but has no index to search.
    PutFolder("raw", "Not indexed", 1, dir / "no-index");
    EXPECT_NE(Ask<Type>(target).body.find("The virtual folders hold no index yet."), std::string::npos);

    std::filesystem::create_directories(dir / "idx");
    // The single topic contains "router", the word the request asks for, so the same target now
    // gives a result table.
    WriteTopicIndex(dir / "idx", {{u"resources/a.html", u"a", u"router guide"}});
    PutFolder("ready", "Indexed", 0, dir / "idx");
    const std::string body = Ask<Type>(target).body;
    EXPECT_NE(body.find("id=\"resultTable\""), std::string::npos) << body.substr(0, 2000);

    // A library whose index folder is gone, and no folder: the zero-hit page.
    SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
    // The folder table has just been replaced by an empty one, which leaves this library as the
    // only scope for the home search.
    AddBase(u"L1", u"V1", u"Lib One");
    const std::string home = Ask<NewHomeSearchResultServlet>("/newhomeSearch.cgi?q=router&userInput=router").body;
    EXPECT_NE(home.find("No matching topics found."), std::string::npos) << home.substr(0, 2000);
    // A missing index must read as no hits and not as a failure, so the error page's marker has to
    // be absent.
    EXPECT_EQ(home.find("errorMsg"), std::string::npos);
}

}  // namespace
