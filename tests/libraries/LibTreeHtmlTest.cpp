// The library tree rendered as the home, plain and management tables and
// the management fragments.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LibDaoTestSupport.h"
#include "LibraryTestSupport.h"
#include "LibraryTreeFiles.h"
#include "httpd/Config.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dao/LibTreeRender.h"
#include "libraries/dao/ServerLibList.h"
#include "support/HtmlTags.h"
#include "utils/HFile.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace {

std::string U8(const StdString& s) {
    return WideToUtf8(s);
}

// A virtual-folder table whose folder of downloaded non-package documents
// is the one with type "NonKpg", empty or not as the test says.
class NonKpgTable : public VirtualFolderTable {
public:
    // An id the table does not know answers false, because the result of FindFolder is tested
    // before the type is read.
    bool IsNonKpgDocFolder(const std::string& tmId) const override {
        VirtualFolderInfo f;
        return FindFolder(tmId, f) && f.type == "NonKpg";
    }
    bool IsNonKpgDocFolderEmpty() const override { return nonKpgEmpty; }
    // Starts as true, so a test that wants the folder's row in its tables must set it to false
    // through the fixture's table pointer.
    bool nonKpgEmpty = true;
};

using Tag = HtmlTag;

std::vector<Tag> Tags(const std::string& html) {
    return HtmlTags(html);
}

// Nothing a value brought in became mark-up: no script element, no event
// handler or image of its own.
[[maybe_unused]] void ExpectInert(const std::string& html, const std::string& what) {
    // The handlers the renderers write themselves. An attribute that starts with "on" and is
    // missing here, such as the onerror used in InsertedValuesStayInert, fails the check. A
    // renderer that starts to write a new handler needs it added here.
    static const std::set<std::string> handlers = {"onclick", "onmouseover", "onmouseout", "ondblclick"};
    for (const Tag& t : Tags(html)) {
        EXPECT_NE(t.name, "script") << what;
        for (const auto& a : t.attrs) {
            if (a.first.rfind("on", 0) == 0) {
                EXPECT_TRUE(handlers.count(a.first)) << what << ": " << a.first;
            }
            // The search from position 0 asks whether the source starts with "css/", where the
            // page's own pictures lie. A picture with src=x gives npos instead of 0 and fails.
            if (t.name == "img" && a.first == "src") {
                EXPECT_EQ(a.second.rfind("css/", 0), 0u) << what;
            }
            // An escaped value holds &lt; at this place, so a bare bracket means that some value
            // reached the attribute without passing through the escaping.
            EXPECT_EQ(a.second.find('<'), std::string::npos) << what << ": " << a.first << "=" << a.second;
        }
    }
}

// Renders library trees in a temporary folder. Install, PutVirtualFolder, LoadServerList and
// WriteTree set the scene; Home, Plain, Manage and VirtualTable return the pages as UTF-8; RowIds
// and RowLibIds reduce a page to its row order. The library registry and the virtual-folder table
// are shared by the whole process, so SetUp and TearDown must leave them as they were for the next
// test.
class LibTreeHtmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current table must be fetched before the test's own one is set, or TearDown would
        // have nothing to put back.
        m_savedTable = GetVirtualFolderTable();
        table = std::make_shared<NonKpgTable>();
        SetVirtualFolderTable(table);
        // Each test starts from an empty server list, so rows from that list appear only where a
        // test loads its own.
        LoadServerList("");
    }
    // Runs before the fixture's members are destroyed, so the temporary folder and the scopes
    // built on it still stand while the registry is emptied and the server list is reset.
    void TearDown() override {
        // The registry is a single instance that outlives the test. Libraries left in it would
        // still be there for the next test, which reuses ids such as L1.
        for (const LibraryDTOPtr& lib : registered) {
            reg->SyncEraseBaseLib(lib);
            reg->SyncEraseLibrary(*lib);
        }
        SetVirtualFolderTable(m_savedTable);
        LoadServerList("");
    }

    // Registers a visible library with a fixed issue date, which is why the expected version cells
    // read "V1 (2012-01-01)". Tests keep working with the registered object: through the returned
    // pointer or the registered list they hide a library or give it a customer name after the
    // installation.
    LibraryDTOPtr Install(const StdString& id, const StdString& version, const StdString& name,
                          const StdString& productVersion = u"PV1") {
        LibraryDTO lib = MakeLib(id, version, u"0", dir.Slash() + "libs/" + U8(id) + ".kpg");
        lib.SetLibName(name);
        lib.SetProductVersion(productVersion);
        lib.SetIssueDate(u"2012-01-01");
        lib.SetHomePage("resources/index.html");
        lib.SetVisible(true);
        LibraryDTOPtr p = RegisterBaseLibrary(lib);
        EXPECT_TRUE(p);
        registered.push_back(p);
        // Read already: no "new" mark unless a test sets it.
        LibTreeProperty marks(id, version);
        LibTreeProperty::GetInstance()->WriteProperty(marks, false);
        return p;
    }
    static void WriteTree(const std::string& inner) { WriteLibTreeFile(inner); }
    static void LoadServerList(const std::string& items) { WriteServerLibList(items); }
    // Puts a visible or hidden folder into the table and keeps a record of it in folders. The
    // returned reference points into that vector, so it may be used only until the next call,
    // which can move the elements. A test that changes a record hands it to PutFolder again.
    VirtualFolderInfo& PutVirtualFolder(const std::string& tmId, const std::string& name, bool visible = true) {
        VirtualFolderInfo f;
        f.tmId = tmId;
        f.name = name;
        f.folderPath = dir.Slash() + "vf/" + tmId + "/";
        f.visible = visible;
        folders.push_back(f);
        table->PutFolder(f);
        return folders.back();
    }
    // The second argument of GetLibTreeHtml chooses the table: true gives the home table, false
    // the plain one. The check inside the helper reports a failed rendering even when the caller
    // looks only at part of the text.
    std::string Home() {
        StdString out;
        EXPECT_TRUE(LibTree::GetLibTreeHtml(out, true));
        return U8(out);
    }
    std::string Plain() {
        StdString out;
        EXPECT_TRUE(LibTree::GetLibTreeHtml(out, false));
        return U8(out);
    }
    // An empty folder id gives the rows from the root on, with the root's own row first; an id
    // such as "10" gives that folder's row and what lies below it.
    std::string Manage(const StdString& folderId = StdString()) {
        StdString out;
        LibTree::GetFolderRowsHtml(out, folderId);
        return U8(out);
    }
    std::string VirtualTable() {
        StdString out;
        EXPECT_TRUE(LibTree::GetVirtualFolderTableHtml(out));
        return U8(out);
    }
    // The ids of the rows in order.
    static std::vector<std::string> RowIds(const std::string& html) {
        // Rows without an id attribute add nothing, so the list may be shorter than the number of
        // rows, as with the message row of an empty home page.
        std::vector<std::string> ids;
        for (const Tag& t : Tags(html))
            if (t.name == "tr")
                for (const auto& a : t.attrs)
                    if (a.first == "id") ids.push_back(a.second);
        return ids;
    }
    // Folder rows carry an empty libid and so appear as "" in the list, while virtual folders
    // appear with their tmId. A list like {"", "L1", "L2"} therefore shows a folder followed by
    // its two libraries.
    static std::vector<std::string> RowLibIds(const std::string& html) {
        std::vector<std::string> ids;
        for (const Tag& t : Tags(html))
            if (t.name == "tr")
                for (const auto& a : t.attrs)
                    if (a.first == "libid") ids.push_back(a.second);
        return ids;
    }

    // Must be declared before config and pages, whose initializers call dir.Slash(). Members are
    // destroyed in reverse order, so the folder also outlasts both scopes.
    TempDir dir;
    ConfigScope config{dir.Slash()};
    LibraryTablesScope pages{dir.Slash() + "libs/"};
    LogCapture log;
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    // Holds the libraries in the order of the Install calls, so that registered[2] is the third
    // one installed. TearDown walks this list, so a library registered by other means would not be
    // erased.
    std::vector<LibraryDTOPtr> registered;
    std::shared_ptr<NonKpgTable> table;
    // The records in the order of the PutVirtualFolder calls. Tests copy one from here, change the
    // copy and put it into the table under the same tmId.
    std::vector<VirtualFolderInfo> folders;

private:
    std::shared_ptr<VirtualFolderTable> m_savedTable;
};

// Compares whole pages byte for byte, so a change to any blank, quote or attribute order in the
// renderers shows up here. The same library gets a different row id in each page, because an id is
// the path of positions from the first row: node--1-1 below its folder, but node--1-1-1 in the
// plain table, where a root row stands above the folder.
TEST_F(LibTreeHtmlTest, GoldenRowsOfASmallTree) {
    Install(u"L1", u"V1", u"abc");
    WriteTree(
        "<folder name=\"My docs\" folderId=\"10\" status=\"expanded\"><item libid=\"L1\" libversion=\"V1\"/>"
        "</folder>");
    // The home table has no root row and starts with the top folder itself. Its detail link passes
    // "true" as the third argument, where the plain table passes "false".
    EXPECT_EQ(Home(),
              "\n<tr id='node--1' class='parent  expanded' libid='' libversion=\"\" ><td class=\"kpg_td_ellipsis\">"
              "<span class=\"folder\" title=\"My&nbsp;docs\" id='10'>My&nbsp;docs</span><td></td><td></td><td></td>"
              "</tr>"
              "\n<tr id='node--1-1' class='child-of-node--1  ' libid='L1' libversion=\"V1\" ><td title=\"abc\" "
              "class=\"kpg_td_ellipsis\"><span class=\"file\"><a href=\"kpg.cgi?fe=0&lib=L1&v=V1&homepage=resources/"
              "index.html\" style=\"text-decoration : none; \">abc</a></span></td><td title=\"PV1\" "
              "class=\"kpg_td_ellipsis\">PV1</td><td title=\"V1 (2012-01-01)\" class=\"kpg_td_ellipsis\">V1 "
              "(2012-01-01)</td><td align=\"center\" nowrap><a href=\"javascript:void(0);\" "
              "onclick=\"javaScript:detail(&quot;L1&quot;,&quot;V1&quot;,&quot;true&quot;);return false;\" "
              "title=\"Details\"><img  class=\"detailimg\" src=\"css/images/common/detail_3.gif\" "
              "style=\"margin:0;padding:0;margin-right:10px;width:16px;height:16px;border:none;\" /></a></td></tr>");
    // The plain table puts a "libraries" root row above the tree. The checkbox is named view3
    // because the library is the third row, after the root and the folder.
    EXPECT_EQ(Plain(),
              "\n<tr id='node--1' class='parent ' libid='' libversion=\"\"><td class=\"kpg_td_ellipsis\"><span "
              "class='folder' title=\"libraries\" >libraries</span></td><td></td><td></td><td></td><td></td><td></td>"
              "<td nowrap></td></tr>"
              "\n<tr id='node--1-1' class='parent child-of-node--1  expanded' libid='' libversion=\"\"><td "
              "class=\"kpg_td_ellipsis\"><span class='folder' title=\"My&nbsp;docs\"  id='10'>My&nbsp;docs</span>"
              "</td><td></td><td></td><td></td><td></td><td></td><td nowrap align=\"center\"><a "
              "href=\"javaScript:delFolder('node--1-1')\" title=\"Delete\"><img src=\"css/images/note/del_note.gif\" "
              "style=\"margin:0;padding:0;width:16px;height:16px;border:none;\" /></a></td></tr>"
              "\n<tr id='node--1-1-1' class='child-of-node--1-1  ' libid='L1' libversion=\"V1\"><td "
              "class=\"kpg_td_ellipsis\"><span class='file' title=\"abc\" >abc</span></td><td title=\"PV1\" "
              "class=\"kpg_td_ellipsis\">PV1</td><td title=\"Base library\" class=\"kpg_td_ellipsis\">Base "
              "library</td><td title=\"V1 (2012-01-01)\" class=\"kpg_td_ellipsis\">V1 (2012-01-01)</td><td "
              "title=\"Usable\" class=\"kpg_td_ellipsis\">Usable</td><td><input type=\"checkbox\" id=\"view3\" "
              "value=\"Shown\" title=\"Shown on the home page; click to hide it\" checked "
              "onclick=\"chk_active('view3','L1',&quot;V1&quot;)\" /></td><td nowrap align=\"center\"><a "
              "href=\"javascript:void(0);\" "
              "onclick=\"javaScript:detail(&quot;L1&quot;,&quot;V1&quot;,&quot;false&quot;);return false;\" "
              "title=\"Details\"><img  class=\"detailimg\" src=\"css/images/common/detail_3.gif\" "
              "style=\"margin:0;padding:0;width:16px;height:16px;border:none;\" /></a>&nbsp;&nbsp;<a "
              "href=\"javascript:void(0);\" onclick=\"javaScript:delLib(&quot;L1&quot;,&quot;V1&quot;,&quot;&quot;);"
              "return false;\" title=\"Delete\"><img src=\"css/images/note/del_note.gif\" "
              "style=\"margin:0;padding:0;width:16px;height:16px;border:none;margin-left:10px;\" /></a></td></tr>");
    // With a folder id the fragment starts at that folder, which becomes node--1. These rows name
    // the version attribute libver, not libversion, and encode the slash of the home page as %2F,
    // which the home table leaves as it is.
    EXPECT_EQ(Manage(u"10"),
              "<tr id='node--1' class='new_kpg_folder_table parent  expanded' libid='' libver=\"\"><td "
              "class=\"kpg_td_ellipsis\" ondblclick=\"vfclick(this)\" colspan=\"4\"><span class=\"folder\" "
              "id='10'title=\"My&nbsp;docs\">My&nbsp;docs</span></td></tr>"
              "<tr onmouseover=\"show_del(this)\" onmouseout=\"hide_del(this)\" id='node--1-1' "
              "class='new_kpg_table_lib child-of-node--1  ' libid='L1' libver=\"V1\"><td align=\"left\"><input "
              "type='checkbox' onclick=\"customer_cancelChooseKPGAll();\"><img class=\"kpg_def_out_of_date "
              "column_icon_kpg\" src=\"css/images/transparent.gif\" title=\"Read\"><div class=\"nm-wrap-ctn\"><a "
              "class=\"kpg_lib_a\" onclick='kpgModifyIcons(this)' title=\"abc\" "
              "href=\"kpg.cgi?fe=0&lib=L1&v=V1&homepage=resources%2Findex.html\" target=\"_blank\"style=\"text-"
              "decoration:none;\" >abc</a></div></td>\n<td align=\"left\" title=\"PV1\">PV1</td>\n<td align=\"left\" "
              "title=\"V1 (2012-01-01)\">V1 (2012-01-01)</td>\n<td align=\"left\" class=\"kpg_customer_opers\">\n<a "
              "href=\"javascript:void(0);\" onclick=\"javascript:customer_detail(&quot;L1&quot;,&quot;V1&quot;);"
              "return false;\" title=\"Details\">\n<img class=\"icon_kpg icon_kpg_detail_read\" "
              "src=\"css/images/transparent.gif\" />\n</a>\n<a href=\"javascript:void(0); \" "
              "onclick=\"javascript:moveLibtoFolder(&quot;L1&quot;,&quot;V1&quot;,this); return false;\" "
              "title=\"Move to a folder\" >\n<img class=\"icon_kpg icon_kpg_move\" src=\"css/images/transparent.gif\" "
              "style=\"margin-left:5px;\"/ >\n</a>\n<a href=\"javascript:void(0);\" "
              "onclick=\"javascript:customer_delLib(&quot;L1&quot;,&quot;V1&quot;,&quot;&quot;);return false;\" "
              "title=\"Delete\" >\n<img class=\"icon_kpg  icon_kpg_del icon_kpg_hide\" "
              "src=\"css/images/transparent.gif\" style=\"margin-left:5px;\"/ >\n</a>\n</td>\n</tr>\n");
}

TEST_F(LibTreeHtmlTest, EmptyTreesAndTheirFragments) {
    WriteTree("");
    // An empty home page is a single message row with links to add or download libraries. The
    // plain table still writes its root row, and the move dialog still offers the root as a
    // target.
    EXPECT_EQ(Home(),
              "<tr><td colspan=\"4\">No library is installed yet. <a href=\"/manageLib.cgi\">Add a library</a> or "
              "<a href=\"/upgradeList.cgi?action=fromhome\">download libraries</a>.</td></tr>");
    EXPECT_EQ(RowIds(Plain()), std::vector<std::string>{"node--1"});
    EXPECT_NE(Plain().find(">libraries</span>"), std::string::npos);
    EXPECT_EQ(U8(LibTree::GetLeftNaviHtml()), "");
    EXPECT_EQ(U8(LibTree::GetMoveToTreeHtml()),
              "<div class=\"pop_up_tree_head\" style=\"height:40px;\"><span class=\"pop_up_move_title\">Move to "
              "folder</span><span class=\"pop_up_move_close\" onclick=\"hidePopupTree();\"></span></div><div "
              "id=\"mtree\"><ul><li  data-folder-id=\"\" onclick=\"onSpreadOrShutNode(this)\">root</li></ul></div>"
              "<div class=\"pop_up_tree_btm\"><input type=\"button\" onclick=\"doMoveLibtoFolder(this)\" "
              "value=\"OK\"/></div>");
    // A file that does not load: false, out untouched; the dialog ends early.
    WriteAll(LibTree::GetFilePath(), "<folder");
    // The text set beforehand tells an untouched string from one that was cleared or partly
    // written when loading fails.
    StdString out(u"kept");
    EXPECT_FALSE(LibTree::GetLibTreeHtml(out, true));
    EXPECT_EQ(U8(out), "kept");
    // The dialog has no result to report a failure with, so the check looks at its end: the last
    // 22 characters are exactly the empty list element, with no OK button after it.
    EXPECT_EQ(U8(LibTree::GetMoveToTreeHtml()).substr(U8(LibTree::GetMoveToTreeHtml()).size() - 22),
              "<div id=\"mtree\"></div>");
}

TEST_F(LibTreeHtmlTest, CollapsedFoldersHideTheirRowsAndLeavesSortByName) {
    Install(u"L1", u"V1", u"abc");
    Install(u"L2", u"V1", u"ABD");
    Install(u"L3", u"V1", u"zeta");
    WriteTree(
        "<folder name=\"b\" folderId=\"2\" status=\"collapsed\"><folder name=\"inner\" folderId=\"3\" "
        "status=\"expanded\"><item libid=\"L3\" libversion=\"V1\"/></folder></folder>"
        "<folder name=\"A\" folderId=\"1\" status=\"expanded\"><item libid=\"L2\" libversion=\"V1\"/>"
        "<item libid=\"L1\" libversion=\"V1\"/></folder>");
    // The tree file lists b before A and L2 before L1, so the expected order can come only from
    // sorting. By character code "ABD" would precede "abc", as A is 65 and a is 97; with case
    // ignored, abc comes first.
    std::string home = Home();
    // Folders by lower-cased name, leaves abc before ABD.
    EXPECT_EQ(RowLibIds(home), (std::vector<std::string>{"", "L1", "L2", "", "", "L3"}));
    EXPECT_EQ(RowIds(home),
              (std::vector<std::string>{"node--1", "node--1-1", "node--1-2", "node--2", "node--2-1", "node--2-1-1"}));
    // The collapsed folder keeps its own row visible, and only the rows below it get display:none.
    EXPECT_NE(home.find("<tr id='node--2' class='parent  collapsed' libid='' libversion=\"\" >"), std::string::npos);
    EXPECT_NE(home.find("<tr id='node--2-1' class='parent child-of-node--2  expanded' libid='' libversion=\"\"  "
                        "style=\"display:none;\">"),
              std::string::npos);
    // The library zeta sits in the folder "inner", which is itself expanded. It is hidden all the
    // same, because a collapsed folder further up is enough.
    EXPECT_NE(home.find("libversion=\"V1\"  style=\"display:none;\"><td title=\"zeta\""), std::string::npos);
    EXPECT_NE(home.find("<tr id='node--1-1' class='child-of-node--1  ' libid='L1' libversion=\"V1\" >"),
              std::string::npos);
    // The plain table shows the whole tree: the stored state of folder b neither appears in its
    // class nor hides a row.
    std::string plain = Plain();
    EXPECT_EQ(plain.find("collapsed"), std::string::npos);
    EXPECT_EQ(plain.find("display:none"), std::string::npos);
    EXPECT_NE(plain.find("class='parent child-of-node--1  expanded' libid=''"), std::string::npos);
    // Hidden libraries leave the home page, and so do their emptied folders.
    registered[2]->SetVisible(false);
    // The hidden library is L3, the only one below "inner" and b. Both folders disappear with it,
    // so emptiness is judged through all levels.
    EXPECT_EQ(RowLibIds(Home()), (std::vector<std::string>{"", "L1", "L2"}));
}

TEST_F(LibTreeHtmlTest, ServerListLibrariesFollowLocalOnesAndShowTheirState) {
    // The name sorts after both server-list names, so its place before them shows that local
    // libraries come first whatever their name.
    Install(u"L1", u"V1", u"zz local");
    // S1 has no downloadurl and is shown as archived; S2 has one, and its downloadstatus of 1
    // shows it as downloading. The tree names S2 first, but the rows follow the names, aa before
    // bb.
    LoadServerList(
        "<item libid=\"S1\" libversion=\"1.0\" libname=\"aa archived\" productversion=\"P\" date=\"2020-02-02\"/>"
        "<item libid=\"S2\" libversion=\"2.0\" libname=\"bb loading\" downloadurl=\"http://dl/s2.kpg\" "
        "browseurl=\"http://up/s2?a=1&amp;b=2\" downloadstatus=\"1\" productversion=\"P\" date=\"2020-03-03\"/>");
    WriteTree("<item libid=\"S2\" libversion=\"2.0\"/><item libid=\"S1\" libversion=\"1.0\"/>");
    ServerLibList::GetInstance()->Load();  // the items the tree names now
    std::string manage = Manage();
    EXPECT_EQ(RowLibIds(manage), (std::vector<std::string>{"", "L1", "S1", "S2"}));
    EXPECT_NE(manage.find("class='child-of-node--1   no_download_lib ' libid='S1'"), std::string::npos);
    // Archived: the archived name and only a delete action.
    size_t s1 = manage.find("libid='S1'"), s2 = manage.find("libid='S2'");
    std::string archived = manage.substr(s1, s2 - s1), loading = manage.substr(s2);
    EXPECT_NE(archived.find("<a title=\"aa archived(Archived, no longer offered for download)\" "
                            "href='javascript:void(0);' style='cursor:default;text-decoration:none;'>aa archived "
                            "(archived)</a>"),
              std::string::npos);
    EXPECT_NE(archived.find("customer_delNoDlLib(&quot;S1&quot;,&quot;1.0&quot;,&quot;&quot;)"), std::string::npos);
    EXPECT_EQ(archived.find("downloadNoDlLib"), std::string::npos);
    EXPECT_NE(archived.find("title=\"1.0 (2020-02-02) \">1.0 (2020-02-02)</td>"), std::string::npos);
    // Downloading: the picture before the download link, the browse url encoded twice.
    size_t picture = loading.find(
        "<img class=\"downloading_icon\" src=\"css/new/images/upLoad.gif\" "
        "title=\"Downloading\" />");
    ASSERT_NE(picture, std::string::npos);
    EXPECT_LT(picture, loading.find("downloadNoDlLib(&quot;S2&quot;,&quot;2.0&quot;, this)"));
    EXPECT_NE(loading.find("data-dlurl=\"http://dl/s2.kpg\""), std::string::npos);
    // The first encoding turns the colon into %3A, and the second encodes the percent sign, which
    // gives %253A. The &amp; of the list file is a plain & once parsed and ends as %2526.
    EXPECT_NE(loading.find("url=http%253A%252F%252Fup%252Fs2%253Fa%253D1%2526b%253D2'"), std::string::npos);
    // The home and plain tables show no server-list row.
    EXPECT_EQ(RowLibIds(Home()), std::vector<std::string>{"L1"});
    EXPECT_EQ(RowLibIds(Plain()), (std::vector<std::string>{"", "L1"}));
}

// A version text that already ends in a date in brackets keeps that date and gets no issue date.
// The customer name goes in before the date, so "V1 (2011-05-06)" with customer C becomes "V1,C
// (2011-05-06)". A year of two digits does not count as a date, so "V1 (11-05-06)" gets the issue
// date added.
TEST_F(LibTreeHtmlTest, VersionTexts) {
    struct Case {
        const char16_t* version;
        const char16_t* customer;
        const char* text;
    } cases[] = {
        {u"V1", u"", "V1 (2012-01-01)"},
        {u"V1", u"C", "V1,C (2012-01-01)"},
        {u"V1 (2011-05-06)", u"", "V1 (2011-05-06)"},
        {u"V1 (2011-05-06)", u"C", "V1,C (2011-05-06)"},
        {u"V1(2011-05-06) ", u"C", "V1(2011-05-06) ,C (2012-01-01)"},  // the date must end the text
        {u"V1 (11-05-06)", u"", "V1 (11-05-06) (2012-01-01)"},
    };
    for (const Case& c : cases) {
        // The library is not registered: VersionText works from the version text and the object
        // passed to it.
        LibraryDTO lib = MakeLib(u"L", c.version, u"0");
        lib.SetIssueDate(u"2012-01-01");
        lib.SetCustomerName(c.customer);
        EXPECT_EQ(U8(libtree::VersionText(c.version, lib)), c.text) << U8(c.version);
    }
    // The bracket may follow the text directly, with no blank between, but nothing may come after
    // it, not even a blank.
    EXPECT_TRUE(LibTree::IsDateSuffixed("x(2020-01-02)"));
    EXPECT_FALSE(LibTree::IsDateSuffixed("x(2020-01-02) "));
    EXPECT_FALSE(LibTree::IsDateSuffixed(""));
}

TEST_F(LibTreeHtmlTest, TheNonPackageFolderRowComesFirst) {
    Install(u"L1", u"V1", u"abc");
    // The reference is used up before the next PutVirtualFolder call, which may move the records.
    VirtualFolderInfo& nonKpg = PutVirtualFolder("nk", "Downloads");
    nonKpg.type = "NonKpg";
    // The type was set after the helper had put the folder into the table, so the folder is put
    // again for the table to know it as the one for downloads.
    table->PutFolder(nonKpg);
    PutVirtualFolder("v1", "Mine");
    WriteTree(
        "<virtualItem virtualId=\"nk\" virtualName=\"Downloads\"/><virtualItem virtualId=\"v1\" "
        "virtualName=\"Mine\"/>");
    // An empty folder of downloads is left out.
    EXPECT_EQ(RowLibIds(Home()), (std::vector<std::string>{"L1", "v1"}));
    // A folder that is left out takes no number: the first row shown is still node--1.
    EXPECT_EQ(RowIds(Home()).front(), "node--1");
    table->nonKpgEmpty = false;
    std::string home = Home();
    EXPECT_EQ(RowIds(home), (std::vector<std::string>{"node--1", "node--2", "node--3"}));
    // The folder of downloads stands even before the library, while an ordinary virtual folder
    // such as v1 comes after it.
    EXPECT_EQ(RowLibIds(home), (std::vector<std::string>{"nk", "L1", "v1"}));
    EXPECT_EQ(RowIds(Plain()), (std::vector<std::string>{"node--1", "node--1-1", "node--1-2", "node--1-3"}));
    // No checkbox, no hover handlers, no move or delete link.
    std::string manage = Manage();
    size_t at = manage.find("libid='nk'");
    // Searches back from the libid to the start of its row and forward to the row's end, so the
    // checks below cannot be met by a neighbouring row.
    std::string row = manage.substr(manage.rfind("<tr", at), manage.find("</tr>", at) - manage.rfind("<tr", at));
    EXPECT_EQ(row.find("<tr id='node--1-1' class='new_kpg_lib_table child-of-node--1 undrageable vfile  noreadfile '"),
              0u);
    for (const char* absent : {"checkbox", "onmouseover", "movePathtoFolder", "customer_delPath"})
        EXPECT_EQ(row.find(absent), std::string::npos) << absent;
    EXPECT_NE(row.find("none-kpg-folder"), std::string::npos);
    std::string vtable = VirtualTable();
    size_t nk = vtable.find("libid='nk'");
    std::string vrow = vtable.substr(nk, vtable.find("</tr>", nk) - nk);
    // Both events call hide_del, where a library row of the management table calls show_del on
    // onmouseover, so pointing at this row does not bring up its actions.
    EXPECT_NE(vrow.find("onmouseover=\"hide_del(this)\" onmouseout=\"hide_del(this)\""), std::string::npos);
    EXPECT_NE(vrow.find("icon_kpg_nonkpgdoc"), std::string::npos);
    EXPECT_EQ(vrow.find("ondblclick"), std::string::npos);
}

// The kept left navigation follows every change of the tree file: after
// each change the answer is the one written afresh.
TEST_F(LibTreeHtmlTest, KeptNavigationFollowsEveryFolderChange) {
    WriteTree("<folder name=\"one\" folderId=\"1\"/>");
    // Drops the kept text and builds a new one. The new text is kept in turn, so the next round
    // starts from it.
    const auto fresh = [] {
        LibTree::ForgetLeftNaviHtml();
        return U8(LibTree::GetLeftNaviHtml());
    };
    // Filled by the first change with the id of the created folder and read by the deletion, so
    // the changes must run in the order listed. The lambdas capture it by reference, because it is
    // still empty when the list is built.
    StdString second;
    // What changes and whether the navigation shows it (not a folder's state).
    struct Change {
        const char* what;
        std::function<void()> make;
        // False means that the text must stay the same although the tree file was written: the
        // navigation does not show whether a folder is expanded.
        bool shown;
    };
    const std::vector<Change> changes = {
        {"new folder", [&] { second = LibTree::CreateFolder(u"two", u"1"); }, true},
        {"rename", [] { LibTree::RenameFolder(u"1", u"uno"); }, true},
        {"folder state", [] { LibTree::SetFolderStatus(u"1", true); }, false},
        {"deleted folder", [&] { LibTree::DeleteFolder(second); }, true},
        // Written by another hand, of the same length.
        {"file rewritten", [] { WriteTree("<folder name=\"dos\" folderId=\"1\"/>"); }, true},
        {"emptied", [] { WriteTree(""); }, true},
    };
    std::string before = U8(LibTree::GetLeftNaviHtml());
    EXPECT_NE(before.find(">one</span>"), std::string::npos);
    for (const Change& change : changes) {
        EXPECT_EQ(U8(LibTree::GetLeftNaviHtml()), before) << change.what;  // kept before the change
        change.make();
        // Must be fetched before fresh() runs. That call discards the kept text, so in the other
        // order a stale answer would go unnoticed.
        const std::string after = U8(LibTree::GetLeftNaviHtml());
        EXPECT_EQ(after, fresh()) << change.what;
        EXPECT_EQ(after != before, change.shown) << change.what;
        before = after;
    }
    EXPECT_EQ(before, "");
}

// The fourth folder lies one level too deep for either list. Both the navigation and the move
// dialog stop at "three".
TEST_F(LibTreeHtmlTest, NavigationListsStopAtThreeLevels) {
    WriteTree(
        "<folder name=\"one\" folderId=\"1\"><folder name=\"two\" folderId=\"2\"><folder name=\"three\" "
        "folderId=\"3\"><folder name=\"four\" folderId=\"4\"/></folder></folder></folder>");
    std::string navi = U8(LibTree::GetLeftNaviHtml());
    EXPECT_NE(navi.find("nav_t_lv3\" onclick=\"onOpenOrCloseFolder(this)\" data-folder-id=\"3\" data-parent-id=\"2\""),
              std::string::npos);
    EXPECT_NE(navi.find("icons_items_close nav_t_lv1\" onclick=\"onOpenOrCloseFolder(this)\" data-folder-id=\"1\" "
                        "data-parent-id=\"\""),
              std::string::npos);
    EXPECT_NE(navi.find("<li class=\"kpg_def_item icon_item nav_t_lv3"), std::string::npos);
    EXPECT_EQ(navi.find("four"), std::string::npos);
    std::string move = U8(LibTree::GetMoveToTreeHtml());
    // The dialog puts a root entry with an empty folder id above the tree, so a library can also
    // be moved out of all folders. The entry has the folder class here because it has children;
    // over an empty tree it is a plain item.
    EXPECT_NE(move.find("<ul><li  onclick=\"onSpreadOrShutNode(this)\" data-folder-id=\"\" class=\"mfolder fclose\">"
                        "<span></span>root</li><ul class=\"uclose\" >"),
              std::string::npos);
    // Folder 3 has a child, but since that child is not listed, 3 is written as a plain item
    // without the mfolder class.
    EXPECT_NE(move.find("<li  data-folder-id=\"3\" onclick=\"onSpreadOrShutNode(this)\">three</li>"),
              std::string::npos);
    EXPECT_EQ(move.find("four"), std::string::npos);
}

TEST_F(LibTreeHtmlTest, VirtualFolderTable) {
    WriteTree("");
    std::string empty = VirtualTable();
    EXPECT_EQ(empty.find("<tr><td colspan=\"5\">\t\t <div class=\"kpg_nofound\">"), 0u);
    EXPECT_NE(empty.find("onclick=\"uploadVirtualFolder();return false;\"><b>Add a folder of documents</b></a>"),
              std::string::npos);

    PutVirtualFolder("a", "one").indexState = 1;
    PutVirtualFolder("b", "two");
    PutVirtualFolder("c", "three");
    // Works on a copy, so that the counts can be changed again further down without touching the
    // list.
    VirtualFolderInfo a = folders[0];
    a.indexState = 1;
    a.totalNum = 10;
    a.completeNum = 3;
    // Putting a folder again under the same tmId replaces its entry: the table below still counts
    // 3 records, not 5.
    table->PutFolder(a);
    VirtualFolderInfo b = folders[1];
    b.indexState = 1;
    b.totalNum = 10;
    table->PutFolder(b);
    std::string html = VirtualTable();
    EXPECT_EQ(html.find("<tr id='note-1' class='kpg_odd' libid='a'"), 0u);
    // The second row gets kpg_even in addition to kpg_odd. Every row but the first begins with a
    // line feed, which is why the first is looked for at position 0.
    EXPECT_NE(html.find("\n<tr id='note-2' class='kpg_odd kpg_even' libid='b'"), std::string::npos);
    EXPECT_NE(html.find("\n<tr id='note-3' class='kpg_odd' libid='c'"), std::string::npos);
    EXPECT_NE(html.find(">3 records</td></tr>"), std::string::npos);
    // In index state 1 the counts decide the text: 3 of 10 is still indexing, none done is not
    // indexed yet, and 10 of 10 is indexed. Folder c, whose state was left at its default, reads
    // as indexed too.
    EXPECT_EQ(U8(LibTree::BuildVirtualFolderStatus(u"a")), " title=\"3/10\">Indexing");
    EXPECT_EQ(U8(LibTree::BuildVirtualFolderStatus(u"b")), " title=\"Not indexed yet\">Not indexed yet");
    EXPECT_EQ(U8(LibTree::BuildVirtualFolderStatus(u"c")), " title=\"Indexed\">Indexed");
    a.completeNum = 10;
    table->PutFolder(a);
    EXPECT_EQ(U8(LibTree::BuildVirtualFolderStatus(u"a")), " title=\"Indexed\">Indexed");
    // Hidden folders are not in the table.
    VirtualFolderInfo c = folders[2];
    c.visible = false;
    table->PutFolder(c);
    EXPECT_EQ(VirtualTable().find("libid='c'"), std::string::npos);
}

TEST_F(LibTreeHtmlTest, TablesWrittenAtOnceKeepTheirRowNumbers) {
    // The tables are written outside the tree lock, each thread with its
    // own row counter: the same bytes as one at a time.
    for (int i = 0; i < 12; ++i)
        Install(StdString(Utf8ToWString("L" + std::to_string(i))), u"V1",
                StdString(Utf8ToWString("lib " + std::to_string(i))));
    std::string tree;
    for (int f = 0; f < 4; ++f) {
        tree += "<folder name=\"F" + std::to_string(f) + "\" folderId=\"" + std::to_string(10 + f) +
                   "\" status=\"expanded\">";
        // Gives each folder three libraries in a row: folder 2 holds L6, L7 and L8.
        for (int i = f * 3; i < f * 3 + 3; ++i)
            tree += "<item libid=\"L" + std::to_string(i) + "\" libversion=\"V1\"/>";
        tree += "</folder>";
    }
    WriteTree(tree);
    // The pages written by a single thread are the measure for the ones the threads write.
    const std::string home = Home(), plain = Plain(), manage = Manage();
    // The checkbox ids carry the row numbers. Without them in the page, the comparison could not
    // show that the threads had mixed up their counters.
    ASSERT_NE(plain.find("id=\"view"), std::string::npos);
    // Atomic because four threads may add to it at once. They only count, and the check itself is
    // left to the main thread.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 25; ++round) {
                // New strings in each round, so a rendering that fails leaves an empty text and is
                // counted as a mismatch instead of passing with the text of an earlier round.
                StdString h, p, m;
                LibTree::GetLibTreeHtml(h, true);
                LibTree::GetLibTreeHtml(p, false);
                LibTree::GetFolderRowsHtml(m, StdString());
                if (U8(h) != home || U8(p) != plain || U8(m) != manage) ++mismatches;
            }
        });
    // The threads use the test's local variables by reference, so they must end before the count
    // is read and those variables go out of scope.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(LibTreeHtmlTest, InsertedValuesStayInert) {
    // Holds brackets, an element with its own handler and both kinds of quote, so it would show up
    // in element text as well as in attributes with either quoting.
    const StdString evil = u"<img src=x onerror=alert(1)>\"'";
    const std::string evilFolder = "&quot;&gt;&lt;script&gt;";  // "><script> as the file stores it
    LibraryDTOPtr lib = Install(u"L1", u"V1", evil, evil);
    lib->SetCustomerName(evil);
    LibTreeProperty marks(u"L1", u"V1");
    marks.SetIsUpgradePush(u"1");
    // The upgrade mark makes the management table write its upgrade link, one more place where the
    // values are inserted. The last check of the test makes sure that it was there.
    LibTreeProperty::GetInstance()->WriteUpgradePushFlag(marks);
    PutVirtualFolder("v<1>\"'", U8(evil));
    // The values are stored as XML entities and become raw characters once the file is parsed. The
    // virtualId turns into the same id that was given to PutVirtualFolder above, which ties the
    // item to that folder.
    WriteTree("<folder name=\"" + evilFolder + "\" folderId=\"" + evilFolder + "\" status=\"" + evilFolder +
              "\"><item libid=\"L1\" libversion=\"V1\" loadLibType=\"" + evilFolder +
              "\"/><virtualItem virtualId=\"v&lt;1&gt;&quot;'\" virtualName=\"&lt;img src=x onerror=alert(1)&gt;\"/>"
              "<item libid=\"S&quot;1\" libversion=\"1&lt;\"/><folder name=\"" +
              evilFolder + "\" folderId=\"9\"/></folder>");
    // The download url would end a double-quoted attribute, and the browse url a single-quoted
    // one. The id and version match the second item of the tree, so its row is built from these
    // values.
    LoadServerList(
        "<item libid=\"S&quot;1\" libversion=\"1&lt;\" libname=\"&lt;img src=x onerror=alert(1)&gt;\" "
        "downloadurl=\"x&quot; onmouseover=&quot;alert(1)\" browseurl=\"'&gt;&lt;script&gt;\"/>");
    for (const auto& page :
         {std::make_pair("home", Home()), std::make_pair("plain", Plain()), std::make_pair("manage", Manage()),
          std::make_pair("virtual", VirtualTable()), std::make_pair("navi", U8(LibTree::GetLeftNaviHtml())),
          std::make_pair("move", U8(LibTree::GetMoveToTreeHtml()))}) {
        // An empty page would pass all the searches for absent text, so each page must first be
        // shown to have content.
        EXPECT_NE(page.second.size(), 0u) << page.first;
        EXPECT_EQ(page.second.find("<img src=x"), std::string::npos) << page.first;
        EXPECT_EQ(page.second.find("<script"), std::string::npos) << page.first;
        ExpectInert(page.second, page.first);
    }
    EXPECT_NE(Manage().find("openSingleLibDialog"), std::string::npos);  // the upgrade link was rendered too
}

// Each form fits one place. Element text keeps its quotes, while attributes escape both kinds. A
// script string is escaped for the script first and for the attribute second, so a double quote
// becomes \&quot;. In a javascript: url the percent sign is encoded too, as the browser decodes
// the url before running it: %22 must be written %2522 to stay the same text.
TEST(LibTreeEscapes, EachPlaceHasItsForm) {
    struct Case {
        const char* place;
        // A plain function pointer is enough for the lambda below too, since it captures nothing.
        // That lambda applies Nbsp after Attr: the other way round, the & of &nbsp; would itself
        // be escaped.
        StdString (*escape)(const StdString&);
        const char16_t* value;
        const char* expected;
    } cases[] = {
        {"text", libtree::HtmlText, u"<b>&\"'", "&lt;b&gt;&amp;\"'"},
        {"attribute", libtree::Attr, u"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"script string in an attribute", libtree::JsAttr, u"a\"b'c\\<", "a\\&quot;b\\&#39;c\\\\\\u003C"},
        {"script string in a javascript: url", libtree::JsUrlAttr, u"%22\"", "%2522\\&quot;"},
        {"blanks after an escape", [](const StdString& v) { return libtree::Nbsp(libtree::Attr(v)); }, u"a \"b",
         "a&nbsp;&quot;b"},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(c.escape(c.value)), c.expected) << c.place;
}

}  // namespace
