// The folder actions through the real KeldoHS: three kpgbuild packages (two
// products, one Chinese), a server list with two libraries not installed
// and a tree of two folders; each action as a row of one table (request,
// reply bytes, file state after), run in order on one server. Requests of
// another site to the routes that change state are refused.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "librarypages/HomeServerSuite.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace server_test;

// Divides the parts of one text reply: a timestamp or load state from the table, or the product
// menu from the table. The rows below look for it at the exact place where the parts meet.
const std::string kSeparator = "========\t\t\t=========";

// TinyXML returns null for an attribute that is not there, and a std::string must not be built
// from null. A missing attribute and an empty one therefore look the same to the tests.
std::string Attr(const TiXmlElement* el, const char* name) {
    const char* v = el->Attribute(name);
    return v ? v : "";
}

// The tree file as text: folder name{children}, id/version for a library,
// ~id:name for a virtual folder; "*" after a collapsed folder's name.
std::string Shape(const TiXmlElement* el) {
    // Children are written in file order, so a changed order shows as well as a changed parent.
    // The tree at the start of the suite reads root{Servers{SB/1.0},Work{GW/V1}}.
    std::string out;
    for (const TiXmlElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (!out.empty()) out += ",";
        if (c->ValueStr() == "folder")
            out += Attr(c, "name") + (Attr(c, "status") == "collapsed" ? "*" : "") + "{" + Shape(c) + "}";
        else if (c->ValueStr() == "item")
            out += Attr(c, "libid") + "/" + Attr(c, "libversion");
        else
            out += "~" + Attr(c, "virtualId") + ":" + Attr(c, "virtualName");
    }
    return out;
}

// The root's name is part of the text because saving a tree can change it, as "My tree" does
// below. A file that cannot be read gives a text no expectation equals, so the comparison fails
// and does not crash.
std::string FileShape(const std::string& path) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement()) return "<unreadable>";
    return Attr(doc.RootElement(), "name") + "{" + Shape(doc.RootElement()) + "}";
}

// The folderId of the folder of that name, empty when there is none.
std::string FolderIdOf(const std::string& path, const std::string& name) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement()) return "";
    // A std::function because the search calls itself, which a plain lambda cannot do by name. It
    // goes depth first, the first folder of that name wins, and the root is not looked at itself.
    std::function<std::string(const TiXmlElement*)> find = [&](const TiXmlElement* el) -> std::string {
        for (const TiXmlElement* c = el->FirstChildElement("folder"); c; c = c->NextSiblingElement("folder")) {
            if (Attr(c, "name") == name) return Attr(c, "folderId");
            std::string below = find(c);
            if (!below.empty()) return below;
        }
        return "";
    };
    return find(doc.RootElement());
}

// Script-style escape of the page's tree text (every "&" already carried as
// a form feed), then URL-encoded, as the page's request carries it.
std::string TreeTextParameter(const std::string& rowsUtf8) {
    // Two layers, because the server takes one off when it reads the query. A line feed becomes
    // %0A in the first step and %250A in the second, so the server still finds the script escape
    // in the parameter.
    std::string escaped = WideToUtf8(Escape(StdString(Utf8ToWString(rowsUtf8))));
    return WideToUtf8(UrlEncode(StdString(Utf8ToWString(escaped))));
}

}  // namespace

class FolderActionsEndToEnd : public ::testing::Test {
protected:
    // One server serves both tests, and its files carry over from row to row and from the first
    // test to the second. As in the classic suite, all files are written before Start.
    static void SetUpTestSuite() {
        s_suite = std::make_unique<HomeServerSuite>();
        s_server = s_suite->server.get();
        s_kpg = s_suite->kpg.get();
        const std::string libs = s_server->Root() + "libraries/";
        // Build returns 0 on success. GW is the one package that the tree below already places in
        // a folder.
        ASSERT_EQ(s_kpg->Build(libs + "gw.kpg", "GW", "V1",
                               {"--field", "productType=Gateway", "--field", "productVersion=R1", "--field",
                                "issueDate=2013-01-01"}),
                  0);
        // The customer name and the issue date come back in the loadLibs row as "V2,ACME
        // (2014-02-02)", so they have to change together with that expectation.
        ASSERT_EQ(s_kpg->Build(libs + "rt.kpg", "RT", "V2",
                               {"--field", "productType=Router", "--field", "productVersion=R2", "--field",
                                "issueDate=2014-02-02", "--field", "customerName=ACME"}),
                  0);
        // The name is given as UTF-8 bytes, and the loadLibs row looks for the same bytes. Type
        // and version equal those of RT, so the table of Router R2 has two records.
        ASSERT_EQ(
            s_kpg->Build(libs + "zh.kpg", "ZH", "V1",
                         {"--language", "zh_cn", "--field", "libName=\xE8\xB7\xAF\xE7\x94\xB1\xE6\x8C\x87\xE5\x8D\x97",
                          "--field", "productType=Router", "--field", "productVersion=R2"}),
            0);
        std::filesystem::create_directories(s_server->Root() + "userdata");
        // SA has a download address and stands in no folder; SB has no address and stands in
        // "Servers". Deleting that folder can therefore take SB off the list and leave SA for the
        // download rows.
        WriteAll(s_server->Root() + "userdata/serverliblist.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><liblist>"
                 "<item libid=\"SA\" libversion=\"5.0\" libname=\"Switch Guide\" "
                 "browseurl=\"http://support.invalid/sa?x=1&amp;y=2\" downloadurl=\"http://download.invalid/sa.zip\" "
                 "productversion=\"R5\" downloadstatus=\"0\" strpath=\"sa/sa.kpg\" date=\"2020-05-05\" "
                 "producttype=\"Switch\"/>"
                 "<item libid=\"SB\" libversion=\"1.0\" libname=\"Old Switch Guide\" browseurl=\"\" downloadurl=\"\" "
                 "productversion=\"R4\" downloadstatus=\"0\" date=\"2019-04-04\" producttype=\"Switch\"/>"
                 "</liblist>");
        // RT and ZH are installed but left out on purpose: the first folder deletion brings the
        // tree in line and has to put them at the root.
        WriteAll(TreePath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><folder name=\"root\">"
                 "<folder name=\"Servers\" folderId=\"200\" status=\"expanded\"><item libid=\"SB\" "
                 "libversion=\"1.0\"/></folder>"
                 "<folder name=\"Work\" folderId=\"100\" status=\"expanded\"><item libid=\"GW\" "
                 "libversion=\"V1\"/></folder></folder>");
        s_port = s_suite->Start();
        ASSERT_NE(s_port, 0) << s_server->Log() << s_server->Stdout();
    }
    // s_server and s_kpg point into the suite object and are not valid after this.
    static void TearDownTestSuite() { s_suite.reset(); }
    // Every task file for the download assistant, one after the other.
    static std::string TaskFilesText() {
        std::string text;
        const std::string folder = s_suite->data.Slash() + "Tavrel/keldovell/temp/";
        // The folder may not be there before a task has been written, and the directory iterator
        // throws on a missing one. The order of the files is not defined, so the joined text is
        // only good for searching.
        if (std::filesystem::is_directory(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder)) text += ReadAll(e.path());
        return text;
    }

    static std::string TreePath() { return s_server->Root() + "appearance/LibTree.xml"; }
    static std::string ServerListPath() { return s_server->Root() + "userdata/serverliblist.xml"; }
    static std::string ConfigPath() { return s_server->Root() + "config.xml"; }
    static std::string UsagePath() { return s_server->Root() + "log/feature_newtemp.log"; }
    static size_t UsageEvents82() {
        // The line feed put in front lets an event on the first line count like the others. With
        // the tab or carriage return after it, only a first field of exactly 82 matches, not 182
        // or 820.
        std::string log = ReadAll(UsagePath());
        return CountOccurrences("\n" + log, "\n82\t") + CountOccurrences("\n" + log, "\n82\r");
    }

    static std::unique_ptr<HomeServerSuite> s_suite;
    // Borrowed from s_suite, which owns both fixtures; they are not deleted on their own.
    static ServerFixture* s_server;
    static KpgFixture* s_kpg;
    static int s_port;
};

std::unique_ptr<HomeServerSuite> FolderActionsEndToEnd::s_suite;
ServerFixture* FolderActionsEndToEnd::s_server = nullptr;
KpgFixture* FolderActionsEndToEnd::s_kpg = nullptr;
int FolderActionsEndToEnd::s_port = 0;

// Runs one table in which each row starts from the files the row before it left. A row added,
// removed or moved changes the expected trees of the rows after it.
TEST_F(FolderActionsEndToEnd, EachActionAsARow) {
    // Ids the server gives while the table runs.
    std::string newId, innerId;
    // The empty text has to be ruled out first, because find_first_not_of finds nothing wrong in
    // it and it would pass as a number.
    auto digits = [](const std::string& body) {
        return !body.empty() && body.find_first_not_of("0123456789") == std::string::npos;
    };
    auto startsWith = [](const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; };
    // The two table heads differ from the first column on, so the start of a reply already tells
    // which of the two tables the server chose.
    const std::string libraryTableHead = "<thead><tr><th width=\"30px\" align=\"center\">";
    const std::string customTableHead = "<thead><tr><th width=\"45%\" align=\"left\">";

    struct Row {
        const char* name;
        // A function and not a text, because several requests contain an id the server gives out
        // only while the table runs. It is called when its row has its turn.
        std::function<std::string()> path;
        // The reply body; the whole head is checked for every row.
        std::function<void(const std::string&)> reply;
        // The files after; "same" rows compare them with before.
        std::function<void()> after;
        // Compares tree, server list and config.xml with their bytes before the request. A row
        // without this mark and without an "after" would leave the files unchecked.
        bool filesUnchanged = false;
    };
    std::vector<Row> rows = {
        {"create under the root", [] { return "/newHomeAdm.cgi?action=createFolder&folderName=New%20one"; },
         [&](const std::string& body) {
             EXPECT_TRUE(digits(body)) << body;
             // Kept for the rows that move libraries into this folder, fold it and save it again.
             newId = body;
         },
         [&] {
             // The new folder goes in front of the root's other folders.
             EXPECT_EQ(FileShape(TreePath()), "root{New one{},Servers{SB/1.0},Work{GW/V1}}");
             // The number in the reply is the folderId in the file, so the page can use it for its
             // next request without loading the tree again.
             EXPECT_EQ(FolderIdOf(TreePath(), "New one"), newId);
         }},
        {"create under a folder",
         [] { return "/newHomeAdm.cgi?action=createFolder&folderName=Inner&parentFolderId=100"; },
         [&](const std::string& body) {
             EXPECT_TRUE(digits(body)) << body;
             EXPECT_NE(body, newId);
             innerId = body;
         },
         [] { EXPECT_EQ(FileShape(TreePath()), "root{New one{},Servers{SB/1.0},Work{GW/V1,Inner{}}}"); }},
        {"create under an unknown parent",
         [] { return "/newHomeAdm.cgi?action=createFolder&folderName=Lost&parentFolderId=999"; },
         [](const std::string& body) { EXPECT_EQ(body, "error"); }, nullptr, true},
        {"rename", [] { return "/newHomeAdm.cgi?action=renamefolder&folderId=100&folderName=Work%20%E4%B8%AD"; },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [] { EXPECT_EQ(FileShape(TreePath()), "root{New one{},Servers{SB/1.0},Work \xE4\xB8\xAD{GW/V1,Inner{}}}"); }},
        {"delete a folder holding a server library", [] { return "/newHomeAdm.cgi?action=delfolder&folderId=200"; },
         [](const std::string& body) { EXPECT_EQ(body, "\r\n"); },
         [] {
             // Brought in line with the registry: the libraries no folder
             // holds are at the root.
             EXPECT_EQ(FileShape(TreePath()), "root{New one{},Work \xE4\xB8\xAD{GW/V1,Inner{}},RT/V2,ZH/V1}");
             std::string list = ReadAll(ServerListPath());
             // SB stood in the deleted folder and leaves the server list with it. SA stood in no
             // folder and stays.
             EXPECT_EQ(list.find("\"SB\""), std::string::npos) << list;
             EXPECT_NE(list.find("\"SA\""), std::string::npos) << list;
         }},
        {"move a library", [&] { return "/newHomeAdm.cgi?action=movelib&folderId=" + newId + "&libId=RT&libVer=V2"; },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [] { EXPECT_EQ(FileShape(TreePath()), "root{New one{RT/V2},Work \xE4\xB8\xAD{GW/V1,Inner{}},ZH/V1}"); }},
        {"move a virtual folder",
         [&] {
             // For a virtual folder, libVer carries the word "virtualFolder" followed directly by
             // the display name. "virtualFolderMy docs" thus gives the entry ~vf1:My docs.
             return "/newHomeAdm.cgi?action=movelib&folderId=" + newId + "&libId=vf1&libVer=virtualFolderMy%20docs";
         },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [] {
             EXPECT_EQ(FileShape(TreePath()),
                       "root{New one{RT/V2,~vf1:My docs},Work \xE4\xB8\xAD{GW/V1,Inner{}},ZH/V1}");
         }},
        {"move to a folder that no longer exists",
         [] { return "/newHomeAdm.cgi?action=movelib&folderId=999&libId=ZH&libVer=V1"; },
         [](const std::string& body) { EXPECT_EQ(body, ""); }, nullptr, true},
        {"rename a virtual folder",
         [] { return "/newHomeAdm.cgi?action=renamediskfolder&folderId=vf1&folderName=Docs%202"; },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [] {
             EXPECT_EQ(FileShape(TreePath()),
                       "root{New one{RT/V2,~vf1:Docs 2},Work \xE4\xB8\xAD{GW/V1,Inner{}},ZH/V1}");
         }},
        {"delete a folder holding installed libraries", [] { return "/newHomeAdm.cgi?action=delfolder&folderId=100"; },
         [](const std::string& body) { EXPECT_EQ(body, "GW\r\nV1"); },
         [] {
             // The synchronisation drops a virtual folder that does not exist.
             EXPECT_EQ(FileShape(TreePath()), "root{New one{RT/V2},ZH/V1}");
         }},
        {"loadLibs with timestamp", [] { return "/newHomeAdm.cgi?action=loadLibs&folderId=&timestamp=1234567"; },
         [&](const std::string& body) {
             // The timestamp is sent back in front of the separator, so a page can tell which of
             // its requests the answer belongs to.
             EXPECT_TRUE(startsWith(body, "1234567" + kSeparator + customTableHead)) << body;
             // GW is listed although its folder was deleted and the tree no longer holds it, and
             // SA although it is known only from the server list. An empty folderId stands for no
             // limit to one folder.
             for (const char* lib : {"libid='RT'", "libid='ZH'", "libid='GW'", "libid='SA'"})
                 EXPECT_NE(body.find(lib), std::string::npos) << lib;
             EXPECT_NE(body.find("V2,ACME (2014-02-02)"), std::string::npos);
             EXPECT_NE(body.find(">\xE8\xB7\xAF\xE7\x94\xB1\xE6\x8C\x87\xE5\x8D\x97</a>"), std::string::npos);
         },
         nullptr, true},
        {"loadLibs of one folder without timestamp",
         [&] { return "/newHomeAdm.cgi?action=loadLibs&folderId=" + newId; },
         [&](const std::string& body) {
             // Without a timestamp the separator still comes first. A page that splits the reply
             // there gets the table as its second part in both cases.
             EXPECT_TRUE(startsWith(body, kSeparator + customTableHead)) << body;
             EXPECT_NE(body.find("libid='RT'"), std::string::npos);
             // ZH stands at the root, so the table of one folder leaves it out.
             EXPECT_EQ(body.find("libid='ZH'"), std::string::npos);
         },
         nullptr, true},
        {"query_libs_all type 1", [] { return "/newHomeAdm.cgi?action=query_libs_all&type=1"; },
         [&](const std::string& body) { EXPECT_TRUE(startsWith(body, customTableHead)) << body; }, nullptr, true},
        {"query_libs_all type 01", [] { return "/newHomeAdm.cgi?action=query_libs_all&type=01"; },
         [&](const std::string& body) {
             // The type is compared as text: "01" is not "1" and gets the library table, like a
             // request without a type.
             EXPECT_TRUE(startsWith(body, libraryTableHead)) << body;
             // Installed libraries and the server's, one numbering.
             EXPECT_NE(body.find(">4 records<"), std::string::npos) << body;
         },
         nullptr, true},
        {"query_libs_all without type", [] { return "/newHomeAdm.cgi?action=query_libs_all"; },
         [&](const std::string& body) {
             EXPECT_TRUE(startsWith(body, libraryTableHead)) << body;
             // A library that is not installed is marked by this class in its row.
             EXPECT_NE(body.find("<tr class=\"no_download_lib kpg_even\" libid=\"SA\""), std::string::npos) << body;
         },
         nullptr, true},
        {"folder status with blanks-only saveFolderStatus saves the tree text",
         [&] {
             // Blanks alone count as no saveFolderStatus, so the tree text is saved although
             // folderId and isExpanded are sent too. Rows end with a carriage return and fields
             // with a line feed: row id, class, library id, version, name, folder id. r0 names the
             // root, r2 belongs to r1 through "child-of-r1", and r3 without such a class goes to
             // the root.
             return "/libTreeSave.cgi?saveFolderStatus=%20%20&folderId=" + newId + "&isExpanded=true&htmltext=" +
                    TreeTextParameter("r0\n\n\n\nMy tree\n\rr1\nparent\n\n\nA\fB\n" + newId +
                                      "\rr2\nchild-of-r1 x\nRT\nV2\nRouter Guide\n\rr3\n\nZH\nV1\nzh\n\r");
         },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [&] {
             // The form feed arrived as "&".
             EXPECT_EQ(FileShape(TreePath()), "My tree{A&B{RT/V2},ZH/V1}");
             // The id is taken over from the saved text, so the rows after this one can go on
             // using newId.
             EXPECT_EQ(FolderIdOf(TreePath(), "A&B"), newId);
         }},
        {"folder status \"True\" collapses",
         [&] { return "/libTreeSave.cgi?saveFolderStatus=1&folderId=" + newId + "&isExpanded=True"; },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [] { EXPECT_EQ(FileShape(TreePath()), "My tree{A&B*{RT/V2},ZH/V1}"); }},
        {"folder status \"true\" expands",
         [&] { return "/newSave.cgi?saveFolderStatus=x&folderId=" + newId + "&isExpanded=true"; },
         [](const std::string& body) { EXPECT_EQ(body, "success"); },
         [] { EXPECT_EQ(FileShape(TreePath()), "My tree{A&B{RT/V2},ZH/V1}"); }},
        {"folder status of an unknown id",
         [] { return "/libTreeSave.cgi?saveFolderStatus=1&folderId=999&isExpanded=true"; },
         [](const std::string& body) { EXPECT_EQ(body, "fail"); }, nullptr, true},
        {"a tree text without rows", [] { return "/libTreeSave.cgi?htmltext=" + TreeTextParameter("\r\r"); },
         [](const std::string& body) { EXPECT_EQ(body, "fail"); }, nullptr, true},
        {"autoRefresh once the index initialisation is done", [] { return "/newKpgManaAction.cgi?action=autoRefresh"; },
         [&](const std::string& body) {
             // "loadfinished" stands where loadLibs has its timestamp and tells the page that the
             // index initialisation is over.
             EXPECT_TRUE(startsWith(body, "loadfinished" + kSeparator + libraryTableHead)) << body;
             // Exactly one separator means two parts, so no further part follows the table.
             EXPECT_EQ(CountOccurrences(body, kSeparator), 1u);
         },
         nullptr, true},
        {"product menu and table", [] { return "/newKpgManaAction.cgi?action=showNaviAndCont"; },
         [&](const std::string& body) {
             EXPECT_TRUE(startsWith(body, "<div class=\"kpg_left_menu_child\">")) << body;
             EXPECT_NE(body.find("</div>" + kSeparator + libraryTableHead), std::string::npos) << body;
             // "Switch" comes from SA alone, which shows that the menu includes products of
             // libraries not installed.
             for (const char* type : {">Gateway</div>", ">Router</div>", ">Switch</div>"})
                 EXPECT_NE(body.find(type), std::string::npos) << type;
         },
         nullptr, true},
        {"the table of one product",
         [] { return "/newKpgManaAction.cgi?action=showContent&prodType=Router&prodVersion=R2"; },
         [&](const std::string& body) {
             EXPECT_TRUE(startsWith(body, libraryTableHead)) << body;
             EXPECT_NE(body.find("id=\"RT\""), std::string::npos);
             EXPECT_NE(body.find("id=\"ZH\""), std::string::npos);
             // Searches the whole reply, so GW may not appear in it in any form, not just as a
             // row.
             EXPECT_EQ(body.find("GW"), std::string::npos);
             EXPECT_NE(body.find(">2 records<"), std::string::npos);
         },
         nullptr, true},
        {"SetIsNeedTip saved in config.xml", [] { return "/newHomeAdm.cgi?action=SetIsNeedTip&isNeedTip=false"; },
         [](const std::string& body) { EXPECT_EQ(body, ""); },
         [] { EXPECT_NE(ReadAll(ConfigPath()).find("<isneedtip value=\"false\""), std::string::npos); }},
        {"SetIsNeedTip back on", [] { return "/newHomeAdm.cgi?action=SetIsNeedTip&isNeedTip=true"; },
         [](const std::string& body) { EXPECT_EQ(body, ""); },
         [] { EXPECT_NE(ReadAll(ConfigPath()).find("<isneedtip value=\"true\""), std::string::npos); }},
        {"start the download of a server library",
         [] { return "/newHomeAdm.cgi?action=downloadingLib&libId=SA&libVer=5.0"; },
         [](const std::string& body) { EXPECT_EQ(body, "ok"); },
         [] {
             // The status goes from 0 to 1 in the file as the request is answered, and the next
             // row finds it as the download icon in the table.
             EXPECT_NE(ReadAll(ServerListPath()).find("downloadstatus=\"1\""), std::string::npos);
             // No download assistant runs: the task waits in a task file.
             EXPECT_NE(TaskFilesText().find(" url=\"http://download.invalid/sa.zip\""), std::string::npos)
                 << TaskFilesText() << s_server->Log();
         }},
        {"the running download in the table", [] { return "/newHomeAdm.cgi?action=query_libs_all"; },
         [](const std::string& body) { EXPECT_NE(body.find("downloading_icon"), std::string::npos) << body; }, nullptr,
         true},
        {"drop a server library", [] { return "/newHomeAdm.cgi?action=del_no_dllib&libId=SA&libVer=5.0"; },
         [](const std::string& body) { EXPECT_EQ(body, "delete_ok"); },
         [] { EXPECT_EQ(ReadAll(ServerListPath()).find("\"SA\""), std::string::npos); }},
        {"the move pop-up", [] { return "/newHomeAdm.cgi?action=loadtreeInfo"; },
         [](const std::string& body) {
             EXPECT_EQ(body.rfind("<div class=\"pop_up_tree_head\" style=\"height:40px;\">", 0), 0u) << body;
             // The folder is called "A&B", so this also checks that a name is escaped in the
             // pop-up; the navigation row below does the same for its own markup.
             EXPECT_NE(body.find(">A&amp;B</li>"), std::string::npos) << body;
         },
         nullptr, true},
        {"the folder navigation", [] { return "/newHomeAdm.cgi?action=loadNavi"; },
         [](const std::string& body) {
             EXPECT_EQ(body.rfind("<ul class=\"kpg_nav_tree_open\">", 0), 0u) << body;
             EXPECT_NE(body.find(">A&amp;B</span>"), std::string::npos) << body;
         },
         nullptr, true},
        {"the classic tree rows", [] { return "/libTreeLoad.cgi?type=home"; },
         [](const std::string& body) { EXPECT_NE(body.find("libid='RT'"), std::string::npos) << body; }, nullptr, true},
        {"an unknown action writes nothing", [] { return "/newHomeAdm.cgi?action=LOADLIBS&folderId=&timestamp=1"; },
         [](const std::string& body) { EXPECT_EQ(body, ""); }, nullptr, true},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the request, for the rows that must leave the files as they were.
        const std::string tree = ReadAll(TreePath()), list = ReadAll(ServerListPath()), config = ReadAll(ConfigPath());
        const size_t events = UsageEvents82();
        // Called once and kept, since both the request and the event rule below need the same
        // text.
        const std::string path = row.path();
        // A download start looks for the download assistant's window for a
        // few seconds.
        const std::string reply = Request(s_port, "GET " + path + " HTTP/1.1\r\n\r\n", 60000);
        // Stops the whole table: later rows build on this one, and their failures would only hide
        // the first. A refused action such as "error" or "fail" still comes with status 200.
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << "\n" << reply;
        // The 2 keeps the line end of the last header, so the searches below, which include it,
        // also work when the wanted header is the last one.
        const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
        EXPECT_NE(head.find("Content-Type: text/plain;charset=utf-8\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << head;
        // The reply is checked before the files because the first row stores newId here and
        // compares it with the tree file in its "after".
        row.reply(BodyOf(reply));
        if (row.after) row.after();
        if (row.filesUnchanged) {
            EXPECT_EQ(ReadAll(TreePath()), tree);
            EXPECT_EQ(ReadAll(ServerListPath()), list);
            EXPECT_EQ(ReadAll(ConfigPath()), config);
        }
        // Every folder administration request is a usage event; the save
        // servlets count the tree saves only.
        size_t expected = events;
        // Creating a folder adds one event and a folder status alone adds none. The row with the
        // blank saveFolderStatus counts because of its htmltext, and so does the tree text that is
        // answered with "fail".
        if (path.rfind("/newHomeAdm.cgi", 0) == 0 || path.find("htmltext=") != std::string::npos) ++expected;
        // Waits because the event may reach the log after the reply. Waiting here also keeps a
        // late event from being counted in the next row.
        EXPECT_TRUE(Eventually([&] { return UsageEvents82() == expected; }, 5000)) << UsageEvents82();
    }

    // The other-documents pane keeps its page type.
    const std::string pane = Get(s_port, "/newOtherManageContent.cgi");
    EXPECT_NE(pane.find("Content-Type: text/html;charset=utf-8\r\n"), std::string::npos) << pane;
    EXPECT_NE(pane.find("<table id=\"kpg_local_list\""), std::string::npos);
}

TEST_F(FolderActionsEndToEnd, RequestsOfAnotherSiteChangeNothing) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(s_port) + "\r\n";
    // Covers the folder administration and both save routes. The folder "A&B" and its id come from
    // the tree the first test left behind.
    const std::vector<std::string> paths = {
        "/newHomeAdm.cgi?action=createFolder&folderName=evil",
        "/newHomeAdm.cgi?action=delfolder&folderId=" + FolderIdOf(TreePath(), "A&B"),
        "/newHomeAdm.cgi?action=SetIsNeedTip&isNeedTip=false",
        "/newHomeAdm.cgi?action=downloadingLib&libId=SB&libVer=1.0",
        "/libTreeSave.cgi?htmltext=" + TreeTextParameter("r0\n\n\n\nevil\n\r"),
        "/libTreeSave.cgi?saveFolderStatus=1&folderId=" + FolderIdOf(TreePath(), "A&B") + "&isExpanded=false",
        "/newSave.cgi?htmltext=" + TreeTextParameter("r0\n\n\n\nevil\n\r"),
    };
    // Three ways in which a browser shows that a request comes from elsewhere: a foreign Origin,
    // the fetch metadata without an Origin, and the "null" a page without an origin of its own
    // sends. Host is the server's own in each.
    for (const std::string& headers :
         {host + "Origin: http://evil.example\r\n",
          host + "Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n", host + "Origin: null\r\n"}) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(path + " with " + headers);
            // The usage log is compared too, so the request has to be refused before the action
            // counts it as an event.
            const std::string tree = ReadAll(TreePath()), list = ReadAll(ServerListPath()),
                              config = ReadAll(ConfigPath()), usage = ReadAll(UsagePath());
            const std::string reply = Get(s_port, path, headers);
            EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
            EXPECT_EQ(ReadAll(TreePath()), tree);
            EXPECT_EQ(ReadAll(ServerListPath()), list);
            EXPECT_EQ(ReadAll(ConfigPath()), config);
            EXPECT_EQ(ReadAll(UsagePath()), usage);
        }
    }
    // The same request from the server's own page passes.
    const std::string own =
        Get(s_port, "/newHomeAdm.cgi?action=createFolder&folderName=own",
            host + "Origin: http://127.0.0.1:" + std::to_string(s_port) +
                "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" + std::to_string(s_port) +
                "/newindex.cgi\r\n");
    EXPECT_EQ(own.rfind("HTTP/1.1 200", 0), 0u) << own;
    // The folder has to be in the tree file as well, since the status line alone does not prove
    // that the action ran.
    EXPECT_FALSE(FolderIdOf(TreePath(), "own").empty());
}
