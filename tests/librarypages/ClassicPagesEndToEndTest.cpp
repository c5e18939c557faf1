// The classic home page and the classic library management page through the
// real KeldoHS with the classic set configured: kpgbuild libraries in two
// folders and one at the top, a virtual folder and a server library not
// installed; the pages as a person's browser gets them, the switch between
// the sets kept across a restart, and the hostile values as library and
// folder names and in every parameter only escaped in the bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/HostileInputs.h"
#include "support/KpgFixture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TextHas.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace server_test;

// One id ties three places together: the tmId in VirtualFolderConfig.xml, the virtualItem in
// LibTree.xml and the home page link the first test looks for. That test spells out lib=5100
// itself, so a new value here has to be changed there too.
const char kTmId[] = "5100";

// Lets a value stand inside a double-quoted attribute of the XML written below. A raw quote mark
// or "<" would end the attribute or break the tree file, and the server would then not get the
// name the test means to give it.
std::string XmlAttr(const std::string& text) {
    return WideToUtf8(EscapeHtmlAttribute(StdString(Utf8ToWString(text))));
}
// Encodes the whole value, so that an "&", "=" or "#" in it stays inside its parameter instead of
// cutting the query into other parameters.
std::string Q(const std::string& text) {
    return WideToUtf8(UrlEncode(StdString(Utf8ToWString(text))));
}
// A hostile value that would be markup when it stood raw in a page (the
// names also stand as text, where quote marks are harmless).
bool Acts(const std::string& value) {
    return Has(value, "<");
}

}  // namespace

class ClassicPagesEndToEnd : public ::testing::Test {
protected:
    // Everything the server reads has to be on disk before StartServing: the packages, the edited
    // config.xml, the server list, the virtual folder and the tree. The tests then share this one
    // server.
    static void SetUpTestSuite() {
        s_run = std::make_unique<TempDir>();
        // The XDG base directory specification asks for a runtime directory that only its owner
        // can enter, hence mode 0700. The variable is set before the server fixture is made, so a
        // process started afterwards inherits it.
        chmod(s_run->Path().c_str(), 0700);
        s_runEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", s_run->Path().c_str());
        s_server = std::make_unique<ServerFixture>();
        s_kpg = std::make_unique<KpgFixture>();
        s_docs = std::make_unique<TempDir>();
        const std::string root = s_server->Root();
        const std::string libs = root + "libraries/";
        // The third library carries markup as its name: the "x\">" at its start would close an
        // attribute and a tag if it were written raw. Its id HX is also the one library in each of
        // the hostile folders below.
        for (const auto& lib : {std::pair<const char*, const char*>{"GW", "Gateway Guide"},
                                {"RT", "Router Guide"},
                                {"HX", "x\"><img src=x onerror=window.kpgXss=1>"}})
            ASSERT_EQ(s_kpg->Build(libs + lib.first + ".kpg", lib.first, "V1",
                                   {"--field", std::string("libName=") + lib.second, "--field", "productType=Gateway",
                                    "--field", "productVersion=R1"}),
                      0);
        // The classic set.
        std::string config = ReadAll(root + "config.xml");
        const size_t at = config.find("<isnewpage value=\"1\"/>");
        // Without this stop a missing element would give npos to replace, which throws. The 22 in
        // the next line is the length of the searched text, so the two have to change together.
        ASSERT_NE(at, std::string::npos);
        config.replace(at, 22, "<isnewpage value=\"0\"/>");
        WriteAll(root + "config.xml", config);
        std::filesystem::create_directories(root + "userdata");
        // SA is known only from this list and has no package in the libraries folder. The tree
        // below still places it in "Work", so the home page has to leave it out by itself.
        WriteAll(root + "userdata/serverliblist.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><liblist>"
                 "<item libid=\"SA\" libversion=\"5.0\" libname=\"Switch Guide\" browseurl=\"\" "
                 "downloadurl=\"http://download.invalid/sa.zip\" productversion=\"R5\" downloadstatus=\"0\" "
                 "strpath=\"sa/sa.kpg\" date=\"2020-05-05\" producttype=\"Switch\"/></liblist>");
        WriteAll(root + "appearance/VirtualFolderConfig.xml",
                 std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><virtualFolders><folder folderPath=\"") +
                     s_docs->Slash() + "\" tmId=\"" + kTmId + "\" directory=\"" + kTmId + "/direc.xml\" indexPath=\"" +
                     kTmId + "/index\" correctIndexPath=\"" + kTmId + "/spellChecker\" /></virtualFolders>");
        std::string hostile;
        int id = 700;
        // Makes one folder for each value below 200 bytes, numbered from 700 upwards, so the ids
        // do not meet the 100 and 200 of the fixed folders. The id advances only for a value that
        // is used.
        for (const std::string& v : HostileValues())
            if (v.size() < 200)
                hostile += "<folder name=\"" + XmlAttr(v) + "\" folderId=\"" + std::to_string(id++) +
                           "\" status=\"expanded\"><item libid=\"HX\" libversion=\"V1\"/></folder>";
        // One folder is expanded and one collapsed because the first test looks for both forms in
        // the page. "Tools" mixes an installed library with the virtual folder.
        WriteAll(root + "appearance/LibTree.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><folder name=\"root\">"
                 "<folder name=\"Work\" folderId=\"100\" status=\"expanded\"><item libid=\"GW\" libversion=\"V1\"/>"
                 "<item libid=\"SA\" libversion=\"5.0\"/></folder>"
                 "<folder name=\"Tools\" folderId=\"200\" status=\"collapsed\"><item libid=\"RT\" "
                 "libversion=\"V1\"/><virtualItem virtualId=\"" +
                     std::string(kTmId) + "\" virtualName=\"My documents\"/></folder>" + hostile + "</folder>");
        s_port = s_server->StartServing();
        // Port 0 stands for a server that did not start; its log is printed as the reason.
        ASSERT_NE(s_port, 0) << s_server->Log();
        // The pages are asked for only after the index initialisation, since the classic pages
        // show a notice while it runs.
        ASSERT_TRUE(s_server->WaitInitIndex()) << s_server->Stdout();
    }
    // The server goes first, while the folders and the environment variable it was started with
    // still exist. The variable is taken back before the folder it points to is removed.
    static void TearDownTestSuite() {
        s_server.reset();
        s_kpg.reset();
        s_docs.reset();
        s_runEnv.reset();
        s_run.reset();
    }
    // As a person's browser asks.
    static std::string Page(const std::string& path) {
        // "Sec-Fetch-Site: none" is what a browser sends for an address typed by its user, so this
        // request counts as the person's own. The switch test sends "cross-site" instead to get
        // the opposite treatment.
        return Get(s_port, path,
                   "Host: 127.0.0.1:" + std::to_string(s_port) +
                       "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0\r\nSec-Fetch-Site: none\r\n");
    }

    static std::unique_ptr<TempDir> s_run, s_docs;
    static std::unique_ptr<ScopedEnv> s_runEnv;
    static std::unique_ptr<ServerFixture> s_server;
    static std::unique_ptr<KpgFixture> s_kpg;
    // Not constant during the suite: the switch test restarts the server and stores the new port
    // here for the tests that follow.
    static int s_port;
};

std::unique_ptr<TempDir> ClassicPagesEndToEnd::s_run, ClassicPagesEndToEnd::s_docs;
std::unique_ptr<ScopedEnv> ClassicPagesEndToEnd::s_runEnv;
std::unique_ptr<ServerFixture> ClassicPagesEndToEnd::s_server;
std::unique_ptr<KpgFixture> ClassicPagesEndToEnd::s_kpg;
int ClassicPagesEndToEnd::s_port = 0;

TEST_F(ClassicPagesEndToEnd, ThePagesAsAPersonGetsThem) {
    const std::string home = Page("/index.cgi");
    ASSERT_TRUE(Has(home, "HTTP/1.1 200")) << home.substr(0, 300);
    const std::string body = BodyOf(home);
    // The fragments are compared byte for byte, including the mixed quote marks and the two blanks
    // in 'parent  collapsed'.
    for (const char* part : {"id=\"homeLibTable\"", "Gateway Guide", "Router Guide", "My documents",
                             "<span class=\"folder\" title=\"Work\" id='100'>", "class='parent  collapsed'",
                             "kpg.cgi?fe=0&lib=5100&v=virtualFolder"})
        EXPECT_TRUE(Has(body, part)) << part;
    EXPECT_FALSE(Has(body, "Switch Guide")) << "a library offered for download is no home row";
    // With libraries to open, the page has no place for the get-libraries entry, and its bundle
    // key must not show either.
    EXPECT_FALSE(Has(body, "xhref.get.lib"));

    std::string manage = BodyOf(Page("/manageLib.cgi"));
    for (const char* part : {"id=\"magLibTable\"", "Gateway Guide", "Router Guide", "My documents",
                             "<tbody id=\"tbody\">", "id='node--1'"})
        EXPECT_TRUE(Has(manage, part)) << part;
    // The refresh gives the page's rows. Right after the start a loaded
    // machine may still change what a row shows between the two asks: they
    // are asked again until two of them agree.
    std::string rows;
    const bool same = Eventually(
        [&] {
            // The reply is a count text, a form feed and the rows. Only the part after the form
            // feed has to stand in the page, so the search begins at feed + 1.
            rows = BodyOf(Page("/manageLib.cgi?action=getLibNumsAndConents"));
            const size_t feed = rows.find('\f');
            if (feed != std::string::npos && Has(manage, rows.substr(feed + 1))) return true;
            // On a mismatch the page is read again as well. Comparing new rows with the first page
            // would go on failing after a row had really changed.
            manage = BodyOf(Page("/manageLib.cgi"));
            return false;
        },
        30000);
    EXPECT_TRUE(same) << "the refresh gives the page's rows:\n" << rows << "\n---- the page:\n" << manage;
    EXPECT_NE(rows.find('\f'), std::string::npos) << rows;
}

TEST_F(ClassicPagesEndToEnd, TheSwitchBetweenTheSetsIsKept) {
    struct Step {
        const char* path;
        bool classic;
    };
    // The steps build on each other, starting from the classic set of config.xml. The first moves
    // the server to the new set, the next three show that it stays there even after a cross-site
    // jumpto=old, and the fifth brings the classic set back for the last two.
    const Step steps[] = {{"/newindex.cgi?jumpto=new", false}, {"/index.cgi", false},
                          {"cross-site /index.cgi?jumpto=old", false}, {"/index.cgi", false},
                          {"/index.cgi?jumpto=old", true}, {"/index.cgi", true}, {"/index.cgi?timestamp=1", true}};
    for (const Step& s : steps) {
        std::string path = s.path;
        std::string body;
        if (path.rfind("cross-site ", 0) == 0) {
            // Another site's link switches nothing.
            path = path.substr(11);
            body = BodyOf(Get(s_port, path,
                              "Host: 127.0.0.1:" + std::to_string(s_port) + "\r\nSec-Fetch-Site: cross-site\r\n"));
        } else {
            body = BodyOf(Page(path));
        }
        // Tests the path after the mark is cut off, so the cross-site step is checked too. The
        // /newindex.cgi step is only there for its effect on the next one.
        if (path.rfind("/index.cgi", 0) == 0) {
            EXPECT_EQ(Has(body, "id=\"homeLibTable\""), s.classic) << s.path;
        }
    }
    // Read while the server still runs, so the choice is on disk when it is made and does not
    // depend on an orderly exit.
    EXPECT_TRUE(Has(ReadAll(s_server->Root() + "config.xml"), "<isnewpage value=\"0\""));
    s_server->Console("exit\n");
    // The first process has to be gone before the restart, and its exit code 0 shows that it ended
    // normally.
    ASSERT_EQ(s_server->WaitExit(20000), 0);
    s_port = s_server->RestartServing();
    ASSERT_NE(s_port, 0) << s_server->Log();
    EXPECT_TRUE(Has(BodyOf(Page("/index.cgi")), "id=\"homeLibTable\"")) << "classic after a restart";
}

// The management page's actions change state (the settings reach the
// shell): another site's request is refused.
TEST_F(ClassicPagesEndToEnd, TheManagementPageRefusesOtherSites) {
    // Host is the server's own address in both requests, so the refusal can only come from the one
    // header added here. Either header is enough alone.
    for (const char* headers : {"Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n"}) {
        const std::string reply = Get(s_port, "/manageLib.cgi?action=setting",
                                      "Host: 127.0.0.1:" + std::to_string(s_port) + "\r\n" + headers);
        EXPECT_TRUE(Has(reply, "HTTP/1.1 403")) << headers << reply.substr(0, 200);
    }
}

TEST_F(ClassicPagesEndToEnd, HostileValuesOnlyEscaped) {
    // These three bodies show the stored library and folder names. The loop below then sends the
    // same values as parameters, which is the other way into a page.
    const std::string pages[] = {BodyOf(Page("/index.cgi")), BodyOf(Page("/manageLib.cgi")),
                                 BodyOf(Page("/manageLib.cgi?action=getLibNumsAndConents"))};
    for (const std::string& value : HostileValues()) {
        // The 200 byte limit is the one used when the tree was written; longer values have no
        // folder in it.
        if (!Acts(value) || value.size() >= 200) continue;
        for (const std::string& page : pages) EXPECT_FALSE(Has(page, value)) << value;
        const std::string q = Q(value);
        for (const std::string& path :
             {"/index.cgi?jumpto=" + q + "&timestamp=" + q + "&desktime=" + q + "&lib=" + q + "&v=" + q +
                  "&queryString=" + q,
              "/manageLib.cgi?action=" + q + "&libId=" + q + "&libVer=" + q + "&entry=" + q + "&lib=" + q}) {
            const std::string reply = Page(path);
            // Odd parameters still get the normal page: an action the servlet does not know falls
            // through to it and is not answered with an error.
            EXPECT_TRUE(Has(reply, "HTTP/1.1 200")) << path.substr(0, 80);
            EXPECT_FALSE(Has(BodyOf(reply), value)) << path.substr(0, 80);
        }
    }
    // The checks above would also hold for a page that dropped the names. This one shows that the
    // name of HX did reach the home page, in its escaped form.
    EXPECT_TRUE(Has(pages[0], "x&quot;&gt;&lt;img src=x onerror=window.kpgXss=1&gt;"));
}
