// The library tables of the new home page: golden bytes of the product
// menu, the library table and the custom tree table, the edge cases of the
// tables as one table, and the download start of a server library.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "LibraryTablesFixture.h"
#include "servlet/common/LibTableRender.h"
#include "support/HostileInputs.h"
#include "support/HtmlTags.h"
#include "support/TextHas.h"
#include "upgrade/dto/DownloadConfig.h"

namespace {

// The renderer returns wide strings. Converting them to UTF-8 lets the tests compare with plain
// byte literals, Chinese names included.
std::string Menu() {
    return U8(LibTableRender::WriteProductMenu());
}
// Without arguments the table covers all products. A type narrows it, and a version narrows it
// further within that type.
std::string Table(const StdString& type = StdString(), const StdString& version = StdString()) {
    return U8(LibTableRender::WriteLibTable(type, version));
}
// An empty folderId stands for a request that names no folder, which matters when there are no
// rows: only then is the empty state written.
std::string Custom(const StdString& folderId = StdString()) {
    return U8(LibTableRender::WriteCustomLibTable(folderId));
}
}  // namespace

// One product comes from the registry with two versions, the other only from the server list. Both
// must appear in the same form.
TEST_F(LibraryTablesTest, GoldenProductMenu) {
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    Install(u"L2", u"V1", u"Beta", u"Gateway", u"R2");
    // The items are filled by position: id, version, name, download URL, page URL, product
    // version, download status, path of the package in the zip, date, product type. A field added
    // in the middle would shift all of the values after it.
    LoadServerList({{"S1", "V3", "Gamma", "http://up/s1.zip", "http://up/s1", "R9", "0", "", "2020-01-01",
                     "\xE8\xB7\xAF\xE7\x94\xB1 A"}});
    // R2 stands before R1 although R1 was installed first, and the server's product follows the
    // installed one. The name is shown as UTF-8 but handed to the script escaped twice: its first
    // character becomes %u8def and then %25u8def, and the blank becomes %20 and then %2520.
    EXPECT_EQ(
        Menu(),
        "<div class=\"kpg_left_menu_child\"><div class=\"kpg_left_menu_lv1\">"
        "<div class=\"kpg_cursor_hand kpg_mrgLeft20 kpg_inline_blk\" "
        "onclick=\"showProdtypeKpgList('Gateway',this)\"><img class=\"icon_kpg menu_kpg_arrow_r kpg_pdTop5 "
        "kpg_mar_verTop5\" src=\"css/images/transparent.gif\" />"
        "<div class=\"kpg_menu_lv1_txt_b kpg_color_333 kpg_mrgLeft3 kpg_breakword \">Gateway</div></div>\n"
        "<div class=\"kpg_left_menu_lv2\" style=\"display:none\">"
        "<div class=\"kpg_cursor_hand kpg_mrgLeft35 kpg_inline_blk\">"
        "<img class=\"icon_kpg menu_kpg_dot  kpg_pdTop5 kpg_mar_verTop5\" src=\"css/images/transparent.gif\" />"
        "<div class=\"kpg_menu_lv2_txt kpg_color_333 kpg_mrgLeft3 kpg_breakword \" "
        "onclick=\"showKpgInfo('Gateway','R2',this)\">R2</div>"
        "</div></div><!-- $kpg_left_menu_lv2 -->\n"
        "<div class=\"kpg_left_menu_lv2\" style=\"display:none\">"
        "<div class=\"kpg_cursor_hand kpg_mrgLeft35 kpg_inline_blk\">"
        "<img class=\"icon_kpg menu_kpg_dot  kpg_pdTop5 kpg_mar_verTop5\" src=\"css/images/transparent.gif\" />"
        "<div class=\"kpg_menu_lv2_txt kpg_color_333 kpg_mrgLeft3 kpg_breakword \" "
        "onclick=\"showKpgInfo('Gateway','R1',this)\">R1</div>"
        "</div></div><!-- $kpg_left_menu_lv2 -->\n"
        "</div><!-- $kpg_left_menu_lv1 -->\n"
        "<div class=\"kpg_left_menu_lv1\">"
        "<div class=\"kpg_cursor_hand kpg_mrgLeft20 kpg_inline_blk\" "
        "onclick=\"showProdtypeKpgList('%25u8def%25u7531%2520A',this)\">"
        "<img class=\"icon_kpg menu_kpg_arrow_r kpg_pdTop5 kpg_mar_verTop5\" src=\"css/images/transparent.gif\" />"
        "<div class=\"kpg_menu_lv1_txt_b kpg_color_333 kpg_mrgLeft3 kpg_breakword \">\xE8\xB7\xAF\xE7\x94\xB1 "
        "A</div></div>\n"
        "<div class=\"kpg_left_menu_lv2\" style=\"display:none\">"
        "<div class=\"kpg_cursor_hand kpg_mrgLeft35 kpg_inline_blk\">"
        "<img class=\"icon_kpg menu_kpg_dot  kpg_pdTop5 kpg_mar_verTop5\" src=\"css/images/transparent.gif\" />"
        "<div class=\"kpg_menu_lv2_txt kpg_color_333 kpg_mrgLeft3 kpg_breakword \" "
        "onclick=\"showKpgInfo('%25u8def%25u7531%2520A','R9',this)\">R9</div>"
        "</div></div><!-- $kpg_left_menu_lv2 -->\n"
        "</div><!-- $kpg_left_menu_lv1 -->\n"
        "</div>");
}

// The kept menu follows every change of what it shows: after each change
// the answer is the one written afresh, and it is answered again as kept.
TEST_F(LibraryTablesTest, KeptProductMenuFollowsEveryChange) {
    // The pointer is held because later changes call setters on the library itself. No registry
    // call announces them, and the kept menu must notice all the same.
    LibraryDTOPtr first = Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    // Dropping the kept menu forces a new one to be written. That one is then kept in turn, so the
    // next round starts from a kept answer again.
    const auto fresh = [] {
        LibTableRender::ForgetProductMenu();
        return Menu();
    };
    // What changes and whether the menu shows it (a name is not shown).
    struct Change {
        const char* what;
        std::function<void()> make;
        // False means the change must leave the menu's bytes as they were.
        bool shown;
    };
    // The order matters, as each change builds on the ones before it. The removal expects L2 from
    // the first entry to be the last library registered, and the final entry can only leave an
    // empty menu because the server list was emptied just before.
    const std::vector<Change> changes = {
        {"install", [&] { Install(u"L2", u"V1", u"Beta", u"Router", u"R2"); }, true},
        {"product version", [&] { first->SetProductVersion(u"R7"); }, true},
        {"product type", [&] { first->SetProductType(u"Switch"); }, true},
        {"rename", [&] { first->SetLibName(u"Omega"); }, false},
        {"removal",
         [&] {
             // This is L2. The local pointer keeps hold of it after its slot in the list is set to
             // null.
             LibraryDTOPtr second = registered.back();
             reg->SyncEraseBaseLib(second);
             reg->SyncEraseLibrary(*second);
             registered.back() = nullptr;  // not erased again
         },
         true},
        {"server list",
         [&] {
             LoadServerList(
                 {{"S1", "V3", "Gamma", "http://up/s1.zip", "http://up/s1", "R9", "0", "", "2020-01-01", "Firewall"}});
         },
         true},
        {"server list emptied", [&] { LoadServerList({}); }, true},
        {"last library removed", [&] { ClearLibraries(); }, true},
    };
    // From here on, this holds the menu as it stood after the latest change.
    std::string before = Menu();
    for (const Change& change : changes) {
        EXPECT_EQ(Menu(), before) << change.what;  // kept before the change
        change.make();
        // This has to be read before fresh() runs. Once the kept menu is forgotten, a stale answer
        // could no longer be seen.
        const std::string after = Menu();
        EXPECT_EQ(after, fresh()) << change.what;
        // For the rename both sides are false: the library name changes to Omega, but the menu
        // lists only product types and versions.
        EXPECT_EQ(after != before, change.shown) << change.what;
        before = after;
    }
    // With no product left the menu is an empty string, without even its outer div.
    EXPECT_EQ(before, "");
}

// An installed library and a server library share one table here, each with every control that its
// state allows.
TEST_F(LibraryTablesTest, GoldenLibraryTable) {
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    // With both marks set, the row gets the "Not read yet" icon and the upgrade link, which the
    // plain rows of the edge cases lack.
    SetMarks(u"L1", u"V1", true, true);
    // The compare link is written only when the plug-in is present.
    SetComparePluginInstalled(true);
    // The page URL has a query of its own so that its escaping shows. It travels inside another
    // URL and is encoded twice: "&" becomes %26 and then %2526. The download status "1" brings the
    // running icon into the row.
    LoadServerList(
        {{"S1", "V3", "Gamma", "http://up/s1.zip", "http://up/s1?a=1&b=2", "R9", "1", "", "2020-01-01", "Router"}});
    // The row classes and the record count run across both kinds, hence odd, even and 2 records.
    // The installed version gets its date after a blank, "V1 (2012-01-01)", while the server row
    // joins them directly, "V3(2020-01-01)".
    EXPECT_EQ(
        Table(),
        "<thead><tr><th width=\"30px\" align=\"center\">"
        "<input type=\"checkbox\" onclick=\"chooseKPGAll(this)\" title=\"Select all\" /></th>"
        "<th width=\"45%\" align=\"left\">Library name</th><th width=\"25%\" align=\"left\">Product version</th>"
        "<th width=\"15%\" align=\"left\">Library version</th><th width=\"15%\" align=\"left\">&nbsp;</th></tr>"
        "</thead>\n"
        "<tbody>\n"
        "<tr class=\"kpg_odd\" id=\"L1\" libid=\"L1\" libver=\"V1\" onmouseover=\"show_del(this)\" "
        "onmouseout=\"hide_del(this)\">"
        "<th align=\"center\" style=\"border:none;background:none;\">"
        "<input type=\"checkbox\" onclick=\"cancelChooseKPGAll();\" /></th><td align=\"left\">"
        "<img src=\"css/images/transparent.gif\" class=\"kpg_def_new icon_kpg\" title=\"Not read yet\" />"
        "<a class=\"kpg_lib_a\" onclick=\"kpgModifyIcons(this)\" title=\"Alpha\" "
        "href=\"kpg.cgi?fe=0&lib=L1&v=V1&homepage=resources%2Findex.html\" target=\"_blank\" "
        "style=\"text-decoration:none;\">Alpha</a>"
        "</td><td align=\"left\" title=\"R1\">R1</td>"
        "<td align=\"left\" title=\"V1 (2012-01-01)\">V1 (2012-01-01)</td><td align=\"left\">"
        "<a href=\"javascript:void(0);\" onclick=\"javascript:detail(&quot;L1&quot;,&quot;V1&quot;);return false;\" "
        "title=\"Details\">"
        "<img src=\"css/images/transparent.gif\" class=\"icon_kpg icon_kpg_detail\" /></a>"
        "<a href=\"javascript:void(0);\" "
        "onclick=\"compareChooseLib(&quot;event&quot;,&quot;L1&quot;,&quot;V1&quot;,&quot;R1&quot;,&quot;Alpha&quot;);"
        "return false;\" title=\"Compare with another version\">"
        "<img class=\"icon_kpg icon_kpg_compare\" src=\"css/new/images/transparent.gif\" style=\"margin-left:5px;\" />"
        "</a>"
        "<a href=\"javascript:openSingleLibDialog(&quot;L1&quot;,&quot;V1&quot;)\" style=\"cursor:pointer\" "
        "title=\"Upgrade\">"
        "<img class=\"icon_kpg icon_kpg_up\" src=\"css/images/transparent.gif\" style=\"margin-left:5px;\" /></a>"
        "<a href=\"javascript:void(0);\" "
        "onclick=\"javascript:delLib(&quot;L1&quot;,&quot;V1&quot;,&quot;&quot;);return false;\" title=\"Delete\">"
        "<img class=\"icon_kpg  icon_kpg_del icon_kpg_hide\" src=\"css/images/transparent.gif\" "
        "style=\"margin-left:5px;\" />"
        "</a></td></tr>\n"
        "<tr class=\"no_download_lib kpg_even\" libid=\"S1\" libver=\"V3\" onmouseover=\"show_del(this)\" "
        "onmouseout=\"hide_del(this)\">"
        "<td align=\"center\"><input type=\"checkbox\" disabled=\"disabled\" /></td><td>"
        "<img class=\"kpg_no_download icon_kpg\" src=\"css/images/transparent.gif\" title=\"Not downloaded yet\" />"
        "<a style=\"text-decoration:none;\" title=\"Gamma\" "
        "href=\"/"
        "loginSupport.cgi?desktime=700&action=AutoLogin&url=http%253A%252F%252Fup%252Fs1%253Fa%253D1%2526b%253D2\" "
        "target=\"_blank\">Gamma</a>"
        "</td><td>R9</td><td>V3(2020-01-01)</td>"
        "<td align=\"left\" class=\"kpg_customer_opers\" data-dlurl=\"http://up/s1.zip\" style=\"position:relative;\">"
        "<div class=\"down_load_lib\">"
        "<img class=\"downloading_icon\" src=\"css/new/images/upLoad.gif\" title=\"Downloading\" /></div>"
        "<a href=\"javascript:void(0);\" onclick=\"javascript:downloadNoDlLib(&quot;S1&quot;,&quot;V3&quot;, "
        "this);return false;\" title=\"Download\">"
        "<img class=\"icon_kpg  icon_kpg_downloading \" src=\"css/images/transparent.gif\" /></a>"
        "<a href=\"javascript:void(0);\" "
        "onclick=\"javascript:kpg_delNoDlLib(&quot;S1&quot;,&quot;V3&quot;,&quot;&quot;);return false;\" "
        "title=\"Delete\">"
        "<img class=\"icon_kpg  icon_kpg_del icon_kpg_hide\" src=\"css/images/transparent.gif\" "
        "style=\"margin-left:5px;\" />"
        "</a></td></tr>\n"
        "<tr id=\"kpg_pageTb1\" style=\"background:#F7F7F7; margin-bottom:10px;\">"
        "<td colspan=\"5\" align=\"right\" style=\"color:#333; padding-right:5px;\">2 records</td></tr>\n"
        "</tbody>");
}

// The table takes its order and nesting from the tree file, and the details of the library from
// the registry.
TEST_F(LibraryTablesTest, GoldenCustomTreeTable) {
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    // The item holds just an id and a version. Name, product version and date in the expected row
    // can therefore only come from the installed L1, so the pair must match an installed library.
    WriteTree(
        "<folder name=\"Docs\" folderId=\"10\" status=\"expanded\"><item libid=\"L1\" libversion=\"V1\"/>"
        "</folder>");
    // Nesting is expressed through names alone: the folder is node--1, its library is node--1-1
    // and carries the class child-of-node--1. As no marks are set, the row shows the "Read" icon
    // and the read form of the details icon.
    EXPECT_EQ(
        Custom(u"10"),
        "<thead><tr><th width=\"45%\" align=\"left\">"
        "<input type=\"checkbox\" width=\"30px\" onclick=\"customer_chooseKPGAll(this)\" title=\"Select all\" "
        "/>Library name</th>"
        "<th width=\"25%\" align=\"left\">Product version</th><th width=\"15%\" align=\"left\">Library version</th>"
        "<th width=\"15%\" align=\"left\">&nbsp;</th></tr></thead>\n"
        "<tr id='node--1' class='new_kpg_folder_table parent  expanded' libid='' libver=\"\">"
        "<td class=\"kpg_td_ellipsis\" ondblclick=\"vfclick(this)\" colspan=\"4\">"
        "<span class=\"folder\" id='10'title=\"Docs\">Docs</span></td></tr>"
        "<tr onmouseover=\"show_del(this)\" onmouseout=\"hide_del(this)\" id='node--1-1' class='new_kpg_table_lib "
        "child-of-node--1  ' libid='L1' libver=\"V1\">"
        "<td align=\"left\"><input type='checkbox' onclick=\"customer_cancelChooseKPGAll();\">"
        "<img class=\"kpg_def_out_of_date column_icon_kpg\" src=\"css/images/transparent.gif\" title=\"Read\">"
        "<div class=\"nm-wrap-ctn\">"
        "<a class=\"kpg_lib_a\" onclick='kpgModifyIcons(this)' title=\"Alpha\" "
        "href=\"kpg.cgi?fe=0&lib=L1&v=V1&homepage=resources%2Findex.html\" "
        "target=\"_blank\"style=\"text-decoration:none;\" >Alpha</a>"
        "</div></td>\n"
        "<td align=\"left\" title=\"R1\">R1</td>\n"
        "<td align=\"left\" title=\"V1 (2012-01-01)\">V1 (2012-01-01)</td>\n"
        "<td align=\"left\" class=\"kpg_customer_opers\">\n"
        "<a href=\"javascript:void(0);\" onclick=\"javascript:customer_detail(&quot;L1&quot;,&quot;V1&quot;);return "
        "false;\" title=\"Details\">\n"
        "<img class=\"icon_kpg icon_kpg_detail_read\" src=\"css/images/transparent.gif\" />\n"
        "</a>\n"
        "<a href=\"javascript:void(0); \" onclick=\"javascript:moveLibtoFolder(&quot;L1&quot;,&quot;V1&quot;,this); "
        "return false;\" title=\"Move to a folder\" >\n"
        "<img class=\"icon_kpg icon_kpg_move\" src=\"css/images/transparent.gif\" style=\"margin-left:5px;\"/ >\n"
        "</a>\n"
        "<a href=\"javascript:void(0);\" "
        "onclick=\"javascript:customer_delLib(&quot;L1&quot;,&quot;V1&quot;,&quot;&quot;);return false;\" "
        "title=\"Delete\" >\n"
        "<img class=\"icon_kpg  icon_kpg_del icon_kpg_hide\" src=\"css/images/transparent.gif\" "
        "style=\"margin-left:5px;\"/ >\n"
        "</a>\n"
        "</td>\n"
        "</tr>\n");
}

// Each case sets up its own state, renders once and looks for pieces of the output. This keeps the
// rules for single cells apart from the golden tests, which pin whole tables.
TEST_F(LibraryTablesTest, EdgeCasesOfTheTables) {
    // The empty download URL is what makes this item archived. Its status is "0", the same as that
    // of an item on offer.
    const ServerItem archived{"S1", "V3", "Gamma", "", "http://up/s1", "R9", "0", "", "2020-01-01", "Gateway"};
    // The copy differs in its id, its URL and the status "1", but keeps product Gateway and
    // version R9, on which the filter cases below rely.
    ServerItem downloading = archived;
    downloading.libid = "S2";
    downloading.downloadurl = "http://up/s2.zip";
    downloading.downloadstatus = "1";
    // The server list marks the items it offers with "0" (an empty value
    // would stand for an installed library).
    ServerItem offered = downloading;
    // Copied from the downloading item, it has a download URL too, so the status alone accounts
    // for the missing progress icon.
    offered.libid = "S3";
    offered.downloadstatus = "0";

    // The setup functions capture the items above by reference, which is fine as long as the cases
    // run within this test.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<std::string()> render;
        // All of these pieces must occur in the output, in no particular order.
        std::vector<std::string> present;
        // None of these may occur. A bare "<" in this list means no markup at all.
        std::vector<std::string> absent;
    };
    // This is the common beginning of the empty row in the five-column library table. The custom
    // tree has four columns and its own empty row, so its case spells that out separately.
    const std::string emptyState =
        "<tr><td colspan=\"5\"><div class=\"kpg_nofound\"><div class=\"kpg_nofound_content\"><img "
        "class=\"kpg_icon_nofoundkpg\" src=\"css/images/transparent.gif\" /><div class=\"kpg_nofound_text\">";
    // The order of the cases is free, since the state is reset before each. The last one cuts the
    // tree file off after "<folder", so no folder can be read from it.
    std::vector<Case> cases = {
        {"no library at all: the empty state, no record row",
         [] {},
         [] { return Table(); },
         {emptyState +
          "No library is installed yet. You can:<ul><li>Click&nbsp;<a href=\"javascript:void(0)\" "
          "onclick=\"manage_kpg_add();return false;\" title=\"Add a kpg package from this computer\"><b>Add a "
          "library</b></a>&nbsp;to install a package you have.</li><li>Use&nbsp;<a "
          "href=\"javascript:void(0)\" onclick=\"SearchOnlineFocus();return false;\"><b>Search "
          "online</b></a> to find libraries to download.</li></ul></div></div></div></td></tr>\n</tbody>"},
         {"kpg_pageTb1", "<tr class="}},
        {"one numbering across both row kinds",
         [&] {
             // The installed row is odd and the server row even. If the server rows started
             // counting afresh, S2 would be odd as well.
             Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
             LoadServerList({downloading});
         },
         [] { return Table(); },
         {"<tr class=\"kpg_odd\" id=\"L1\"", "<tr class=\"no_download_lib kpg_even\" libid=\"S2\"",
          ">2 records</td></tr>\n</tbody>"},
         {}},
        {"a dated version is shown unchanged",
         [&] { Install(u"L1", u"V100R001 (2013-05-20)", u"Alpha", u"Gateway", u"R1"); },
         [] { return Table(); },
         {"<td align=\"left\" title=\"V100R001 (2013-05-20)\">V100R001 (2013-05-20)</td>"},
         {"2012-01-01"}},
        {"an undated version gets the issue date",
         [&] { Install(u"L1", u"V100R001", u"Alpha", u"Gateway", u"R1"); },
         [] { return Table(); },
         {"<td align=\"left\" title=\"V100R001 (2012-01-01)\">V100R001 (2012-01-01)</td>"},
         {}},
        {"a customer name goes before the blank and parenthesis",
         [&] { Install(u"L1", u"V100", u"Alpha", u"Gateway", u"R1", u"2012-01-01", u"C"); },
         [] { return Table(); },
         {">V100,C (2012-01-01)</td>"},
         {}},
        {"no customer name without a blank before the parenthesis",
         [&] { Install(u"L1", u"V1(2013-05-20)", u"Alpha", u"Gateway", u"R1", u"2012-01-01", u"C"); },
         [] { return Table(); },
         {">V1(2013-05-20)</td>"},
         {",C"}},
        {"a quote in a name: escaped in the title and the compare arguments, as it is in the link text",
         [&] {
             // The one quote is written in three ways. The title needs &quot;, and the link text
             // can keep it raw. The script argument is escaped for the script first and for the
             // attribute second, giving \&quot;, so that after the browser has decoded the
             // attribute the script still sees an escaped quote.
             Install(u"L1", u"V1", u"a\"b", u"Gateway", u"R1");
             SetComparePluginInstalled(true);
         },
         [] { return Table(); },
         {"title=\"a&quot;b\" href=", "&quot;R1&quot;,&quot;a\\&quot;b&quot;);return false;", ">a\"b</a>"},
         {}},
        {"no compare link without the plug-in",
         [&] { Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1"); },
         [] { return Table(); },
         {"javascript:detail(&quot;L1&quot;,&quot;V1&quot;)", "javascript:delLib(&quot;L1&quot;"},
         {"compareChooseLib", "openSingleLibDialog", "kpg_def_new"}},
        {"a new library with an upgrade: the new icons and the upgrade link",
         [&] {
             // The counterpart of the case above: the same library with its marks set must lose
             // the read icons as well as gain the new ones.
             Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
             SetMarks(u"L1", u"V1", true, true);
         },
         [] { return Table(); },
         {"class=\"kpg_def_new icon_kpg\" title=\"Not read yet\"", "class=\"icon_kpg icon_kpg_detail\"",
          "href=\"javascript:openSingleLibDialog(&quot;L1&quot;,&quot;V1&quot;)\""},
         {"kpg_def_out_of_date", "icon_kpg_detail_read"}},
        {"a server library without download URL: archived, only a delete control",
         [&] { LoadServerList({archived}); },
         [] { return Table(); },
         {"title=\"archived\" />",
          "<a style=\"text-decoration:none; cursor:default;\" title=\"Gamma(Archived, no longer offered for "
          "download)\">Gamma(archived)</a>",
          "<span style=\"cursor:pointer;width:12px;height:12px;display:block;float:left;\" "
          "onclick=\"javascript:kpg_delNoDlLib(&quot;S1&quot;,&quot;V3&quot;,&quot;&quot;);return false;\"",
          "<td>V3(2020-01-01)</td>"},
         {"downloadNoDlLib", "data-dlurl", "downloading_icon", "loginSupport"}},
        {"a server library being downloaded shows the running download",
         [&] { LoadServerList({downloading}); },
         [] { return Table(); },
         {"data-dlurl=\"http://up/s2.zip\" style=\"position:relative;\"><div class=\"down_load_lib\"><img "
          "class=\"downloading_icon\" src=\"css/new/images/upLoad.gif\" title=\"Downloading\" /></div>",
          "title=\"Not downloaded yet\""},
         {"archived"}},
        {"a server library offered, not being downloaded",
         [&] { LoadServerList({offered}); },
         [] { return Table(); },
         {"<div class=\"down_load_lib\"></div><a href=\"javascript:void(0);\" "
          "onclick=\"javascript:downloadNoDlLib(&quot;S3&quot;,&quot;V3&quot;, this);return false;\""},
         {"downloading_icon"}},
        {"a product type lists its libraries and its server libraries",
         [&] {
             // L1 and the server's S2 are both Gateway and make up the 2 records. L2 is a Router
             // and is not counted.
             Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
             Install(u"L2", u"V1", u"Beta", u"Router", u"R1");
             LoadServerList({downloading});
         },
         [] { return Table(u"Gateway"); },
         {"id=\"L1\"", "libid=\"S2\"", ">2 records<"},
         {"id=\"L2\""}},
        {"a product version narrows it further; a server library of another version stays out",
         [&] {
             // S2 has product version R9, so asking for R2 leaves only L2.
             Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
             Install(u"L2", u"V1", u"Beta", u"Gateway", u"R2");
             LoadServerList({downloading});
         },
         [] { return Table(u"Gateway", u"R2"); },
         {"id=\"L2\"", ">1 records<"},
         {"id=\"L1\"", "S2"}},
        {"a product type the registry lacks still lists the server's libraries of it",
         [&] {
             // Gateway exists only in the server list here. The lookup in the registry finds
             // nothing, which must not end the table early.
             Install(u"L1", u"V1", u"Alpha", u"Router", u"R1");
             LoadServerList({downloading});
         },
         [] { return Table(u"Gateway"); },
         {"libid=\"S2\"", ">1 records<"},
         {"L1"}},
        {"a library the registry no longer knows gives the empty table",
         [&] {
             // The key in the registry still says V1 while the library itself now says "gone", so
             // the row cannot be resolved. The result is an empty string, without even the empty
             // state that a registry with no libraries gives.
             Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
             // Its key stays, the library answers to another version.
             registered.back()->SetLibVersion(u"gone");
         },
         [] { return Table() + "|"; },
         {},
         {"<"}},
        {"no product type gives the empty menu", [] {}, [] { return Menu() + "|"; }, {"|"}, {"<"}},
        {"a folder without rows with a folderId: the head alone",
         [&] { WriteTree("<folder name=\"Docs\" folderId=\"10\" status=\"expanded\"/>"); },
         [] { return Custom(u"404"); },
         {"customer_chooseKPGAll(this)", "</tr></thead>\n"},
         {"<tr id=", "kpg_nofound"}},
        {"a folder without rows and without folderId: the four-column empty state",
         [&] { WriteAll(LibTree::GetFilePath(), "<folder"); },
         [] { return Custom(); },
         {"<tr class=\"empty_tab\"><td colspan=\"4\"><div class=\"kpg_nofound\">",
          "onclick=\"customer_manage_kpg_add();return false;\""},
         {"<thead>"}},
    };
    for (const Case& c : cases) {
        // This has to clear more than the libraries: the quote case switches the compare plug-in
        // on, and the case right after it expects no compare link.
        Reset();
        c.setup();
        std::string out = c.render();
        // These checks do not stop the test, so one run reports each missing piece by case name
        // together with the full output.
        for (const std::string& part : c.present)
            EXPECT_TRUE(Has(out, part)) << c.name << "\nmissing: " << part << "\n" << out;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Has(out, part)) << c.name << "\nunexpected: " << part << "\n" << out;
    }
}

// The product type consists of characters that mean something in markup, and the version contains
// a blank, so text and script arguments must come out differently.
TEST_F(LibraryTablesTest, ProductMenuTextsAndArguments) {
    // Shown as text, handed to the scripts escaped twice (the page unescapes
    // them twice).
    Install(u"L1", u"V1", u"Alpha", u"<b>&\"", u"R 1");
    std::string menu = Menu();
    // The "<" becomes %3c and then %253c, and the quote becomes %22 and then %2522. No character
    // is left that could end the script string or the attribute around it.
    EXPECT_TRUE(Has(menu, "onclick=\"showProdtypeKpgList('%253cb%253e%2526%2522',this)\"")) << menu;
    EXPECT_TRUE(Has(menu, "onclick=\"showKpgInfo('%253cb%253e%2526%2522','R%25201',this)\">R 1</div>")) << menu;
    // As text between tags only "<", ">" and "&" need escaping, so the quote stays as it is.
    EXPECT_TRUE(Has(menu, "kpg_breakword \">&lt;b&gt;&amp;\"</div>")) << menu;
    // One library gives exactly one product block and one version block.
    EXPECT_EQ(CountOccurrences(menu, "<!-- $kpg_left_menu_lv1 -->"), 1u);
    EXPECT_EQ(CountOccurrences(menu, "<!-- $kpg_left_menu_lv2 -->"), 1u);
}

// Starting a download touches three places: the task list, the server list both on disk and in
// memory, and the registry's download states. The test follows one known library through all of
// them, then an unknown one.
TEST_F(LibraryTablesTest, DownloadOfAServerLibrary) {
    // The name ends in a Chinese character, so it also checks that text survives the way from
    // UTF-8 to wide strings and back into the task.
    const ServerItem item{"S1", "V3", "Gamma \xE4\xB8\xAD", "http://up/s1.zip", "http://up/s1?a=1&b=2",
                          "R9", "0",  "pkg/s1.kpg",         "2020-01-01",       "Router"};
    LoadServerList({item});
    std::string path = ServerLibList::GetFilePath();

    // The first two arguments are the position in the batch and its size, followed by the id and
    // version of the library.
    LibTableRender::StartServerLibDownload(2, 5, u"S1", u"V3");
    // The second of five: the task waits for the rest of its batch.
    std::vector<KeldoWispTaskItem> tasks = DownloadLibDTO::GetInstance()->GetTaskItems();
    // The test must stop here if there is no task, because the first one is read next.
    ASSERT_EQ(tasks.size(), 1u);
    const KeldoWispTaskItem& t = tasks[0];
    EXPECT_EQ(t.m_strCurrNum, "2");
    EXPECT_EQ(t.m_strTotalNum, "5");
    // The library's name is the task's title.
    EXPECT_EQ(t.m_strTitle, "Gamma \xE4\xB8\xAD");
    // The task fetches the zip, finds the package in it by the path below, and keeps the page URL
    // only as the address to browse.
    EXPECT_EQ(t.m_strUrl, "http://up/s1.zip");
    EXPECT_EQ(t.m_strKpgPathInZip, "pkg/s1.kpg");
    EXPECT_EQ(t.m_strBrowseUrl, "http://up/s1?a=1&b=2");
    // These settings do not come from the item. They are fixed for server libraries, and the flags
    // are the words "true" and "false", not booleans.
    EXPECT_EQ(t.m_strDisplayIcon, "kpg");
    EXPECT_EQ(t.m_strAddToHs, "true");
    EXPECT_EQ(t.m_strDelAfterUnzipKpg, "true");
    EXPECT_EQ(t.m_strIsNeedConf, "false");
    EXPECT_TRUE(t.m_strFromPage.empty());
    EXPECT_TRUE(t.m_strCookie.empty());

    // "downloadstatus" "1" in the file and in the list the tables read.
    TiXmlDocument doc;
    // If the file did not load there would be no root element to look into, so the test stops.
    ASSERT_TRUE(doc.LoadFile(path.c_str()));
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("item")->Attribute("downloadstatus"), "1");
    ServerLibItemMap items;
    ServerLibList::GetInstance()->GetAllEntries(items);
    // Entries are keyed by id and version with one blank between them, "S1 V3".
    EXPECT_EQ(U8(items[u"S1 V3"].downloadstatus), "1");
    EXPECT_TRUE(Has(Table(), "downloading_icon"));

    // An unknown key: its download state and nothing else.
    std::string before = ReadAll(path);
    // No server item matches this pair, so no task is added and the file keeps its bytes. The
    // registry still records a state for it, which is why two states are expected below.
    LibTableRender::StartServerLibDownload(0, 0, u"nope", u"1");
    EXPECT_EQ(DownloadLibDTO::GetInstance()->GetTaskItems().size(), 1u);
    EXPECT_EQ(ReadAll(path), before);

    // The states come in the order in which the downloads were started: S1 first, then the unknown
    // one.
    std::list<tagLibDownloadStatus> states = reg->GetLibDownloadStatusList();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(U8(states.front().strLibId), "S1");
    EXPECT_EQ(states.front().GetBatchIndex(), 2);
    EXPECT_EQ(states.front().GetBatchCount(), 5);
    // A download that has just been started has status -1. It stays in the list until its status
    // is set to 0.
    EXPECT_EQ(states.front().nStatus, -1);
    EXPECT_EQ(U8(states.back().strLibId), "nope");
    EXPECT_EQ(states.back().nStamp, 0);

    // Finished downloads (status 0) leave the list; the others stay.
    LibTableRender::SetDownloadStatus(u"nope", u"1", 0);
    // Only the unknown library was set to 0. S1 is still at -1 and has to survive.
    LibTableRender::RemoveFinishedDownloads();
    states = reg->GetLibDownloadStatusList();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(U8(states.front().strLibId), "S1");
}

// These functions need neither registry nor server list, so the test does without the fixture.
TEST(LibTableRenderFlags, OptionFlagsFromTheDownloadConfiguration) {
    struct Case {
        // The inputs: whether the support site is used, and the proxy flag of each of the two
        // servers.
        bool supportSite, supportProxy, docServerProxy;
        // The expected answers. In the second case the support proxy is on but the site is not
        // used, so proxy is false. In the last one the documentation server's proxy is on but the
        // support site counts, so proxy is false again.
        bool proxy, support;
    } cases[] = {
        // With the support site its proxy flag counts, else the documentation server's.
        {false, false, false, false, false}, {false, true, false, false, false}, {false, false, true, true, false},
        {true, false, false, false, true},   {true, true, false, true, true},    {true, false, true, false, true},
    };
    for (const Case& c : cases) {
        DownloadConfig config;
        config.bSupport = c.supportSite;
        config.support.bserver = c.supportProxy;
        config.keldoServer.bserver = c.docServerProxy;
        bool proxy = !c.proxy, support = !c.support;
        proxy = config.IsUpgradeServerThroughProxy();
        support = config.UsesSupportServer();
        // On a failure the three inputs are printed as digits, so 101 means support site on, its
        // proxy off, documentation proxy on.
        EXPECT_EQ(proxy, c.proxy) << c.supportSite << c.supportProxy << c.docServerProxy;
        EXPECT_EQ(support, c.support) << c.supportSite << c.supportProxy << c.docServerProxy;
    }
    // The table uses the date a version ends with instead of adding the issue date. The date must
    // close the string and have a four-digit year, so a trailing blank or "13-05-20" does not
    // count.
    EXPECT_TRUE(LibTableRender::IsDateSuffixed("V1 (2013-05-20)"));
    EXPECT_FALSE(LibTableRender::IsDateSuffixed("V1 (2013-05-20) "));
    EXPECT_FALSE(LibTableRender::IsDateSuffixed("V1 (13-05-20)"));
}

namespace {

// The attributes of every tag, read as a browser tokenises them.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& html) {
    std::vector<std::pair<std::string, std::string>> attrs;
    // The pairs are collected in a list, not a map, so an attribute that occurs twice in a tag is
    // seen both times.
    for (const HtmlTag& tag : HtmlTags(html)) attrs.insert(attrs.end(), tag.attrs.begin(), tag.attrs.end());
    return attrs;
}

}  // namespace

TEST_F(LibraryTablesTest, HostileValuesOfInstalledLibrariesStayInTheirPlaces) {
    // In process the registry takes what no package installs: hostile ids
    // and versions, with the compare and upgrade links that carry them.
    std::vector<std::string> values = HostileValues();
    // With an empty or much shorter list the loops below would pass while checking next to
    // nothing.
    ASSERT_GT(values.size(), 15u);
    SetComparePluginInstalled(true);
    std::vector<ServerItem> items;
    // The index in each id keeps the libraries distinct even if two values were equal, as the
    // record count below requires.
    for (size_t i = 0; i < values.size(); ++i) {
        StdString v(Utf8ToWString(values[i]));
        StdString id = StdString(u"L") + StdString(Utf8ToWString(std::to_string(i))) + v;
        // The same value serves as version, name, product type, product version, date and customer
        // name, so it reaches every place where the table or the menu prints one of them.
        Install(id, v, v, v, v, v, v);
        SetMarks(id, v, true, true);
        // The remainders spread the items over the kinds of server row. Even numbers have no
        // download URL and are archived, number 1 is on offer, and number 3 has a URL and the
        // status "1", so it is being downloaded.
        items.push_back({"S" + std::to_string(i), values[i], values[i], i % 2 ? values[i] : "", values[i], values[i],
                         i % 3 ? "0" : "1", "", values[i], values[i]});
    }
    LoadServerList(items);
    const std::string table = Table(), menu = Menu();
    // Each value gives one installed and one server row, so 16 values would make 32 records. If
    // rows were dropped, the checks that follow would prove less than they seem to.
    ASSERT_NE(table.find(">" + std::to_string(2 * values.size()) + " records<"), std::string::npos) << table;
    for (const auto& page : {std::make_pair("table", table), std::make_pair("menu", menu)}) {
        // The renderer's own images quote their src, so "<img src=x" can only come from a value
        // written out without escaping.
        for (const char* raw : {"<img src=x", "<svg", "<script", "</title>"})
            EXPECT_EQ(page.second.find(raw), std::string::npos) << page.first << ": " << raw;
        // These are the attributes the renderer itself writes. A value that broke out of its
        // quotes would show up as a name outside this set. An attribute newly added to the table
        // or the menu has to be entered here too.
        static const std::set<std::string> known = {
            "class",   "id",  "libid", "libver", "onmouseover", "onmouseout", "align",    "style",   "type",
            "onclick", "src", "title", "href",   "target",      "width",      "disabled", "colspan", "data-dlurl"};
        for (const auto& [name, value] : Attributes(page.second)) {
            EXPECT_TRUE(known.count(name)) << page.first << ": attribute " << name << "=" << value;
            // If a closing quote were lost, the attribute would run on into the next tag and
            // contain its "<".
            EXPECT_EQ(value.find('<'), std::string::npos) << page.first << ": " << name << "=" << value;
        }
    }
}
