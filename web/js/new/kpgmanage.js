/* The library management tab of the new home page: the product menu that
 * narrows the table, adding packages (js/upload/upload.js), the refresh of
 * the library set (and the table's automatic refresh while the index is
 * built), the clean-up layer, deleting, the details layer, the libraries of
 * the server, the choose-all box and the row icons. The table and the menu
 * are the server's fragments (/newKpgManaAction.cgi). */

var g_kpgManage = {prodType: "", prodVersion: "", asked: 0, refreshTimer: null};
var KPG_REFRESH_MS = 1500;

function kpg_table() {
    return $("#kpg_mana_local_list");
}

/* The fragment of the table, unless a later request went out meanwhile. */
function kpg_fillTable(action, done) {
    var ticket = ++g_kpgManage.asked;
    home_call("/newKpgManaAction.cgi", {action: action, prodType: g_kpgManage.prodType,
                                        prodVersion: g_kpgManage.prodVersion}, function (text) {
        if (ticket !== g_kpgManage.asked) return;
        done(text);
    });
}

function kpg_loadMenuAndTable(prodType, prodVersion) {
    g_kpgManage.prodType = prodType || "";
    g_kpgManage.prodVersion = prodVersion || "";
    kpg_fillTable("showNaviAndCont", function (text) {
        var parts = home_parts(text);
        $(".kpg_file_navi_list").html(parts[0]);
        kpg_table().html(parts.length > 1 ? parts[1] : "");
    });
}

function kpg_loadTable() {
    kpg_fillTable("showContent", function (text) { kpg_table().html(text); });
}

function kpg_markMenu(item) {
    $(".kpg_file_navi_list .kpg_menu_current").removeClass("kpg_menu_current");
    $(item).addClass("kpg_menu_current");
}

/* A product type of the menu (as the menu wrote it, escaped twice): its
   versions open or close and the table lists that product only. */
function showProdtypeKpgList(prodType, item) {
    var block = $(item).closest(".kpg_left_menu_lv1");
    var versions = block.children(".kpg_left_menu_lv2");
    var open = !versions.first().is(":visible");
    versions.toggle(open);
    $(item).find("img").first().toggleClass("menu_kpg_arrow_r", !open).toggleClass("menu_kpg_arrow_d", open);
    kpg_markMenu(item);
    g_kpgManage.prodType = prodType;
    g_kpgManage.prodVersion = "";
    kpg_loadTable();
}

function showKpgInfo(prodType, prodVersion, item) {
    kpg_markMenu(item);
    g_kpgManage.prodType = prodType;
    g_kpgManage.prodVersion = prodVersion;
    kpg_loadTable();
}

/* The upload's progress below the tab's operations while it runs. */
function kpg_uploadBar(container) {
    var bar = $('<div class="kpg_upload_bar"><div class="kpg_upload_fill"></div>' +
                '<div class="kpg_upload_text"></div></div>');
    $(container).find(".kpg_upload_bar").remove();
    $(container).find(".kpg_cnt_right_top").first().after(bar);
    return bar;
}

function kpg_upload(container, folderId, done) {
    if (home_readOnly()) return null;
    var bar = kpg_uploadBar(container);
    return KeldoUpload.start({bar: bar, folderId: folderId || "", onDone: function (summary, results) {
        bar.remove();
        var added = $.grep(results, function (r) { return r.reply === "success"; }).length;
        if (results.length) $(container).find(".kpg_upload_summary").remove();
        if (results.length)
            $('<pre class="kpg_upload_summary"></pre>').text(summary)
                .insertAfter($(container).find(".kpg_cnt_right_top").first());
        if (done) done(added);
    }});
}

function manage_kpg_add() {
    kpg_upload("#kpg_manage", "", function () { kpg_loadMenuAndTable(g_kpgManage.prodType, g_kpgManage.prodVersion); });
}

/* Reloads the library set unless libraries are being loaded; while the
   index is built the table follows it. */
function kpg_refresh(done) {
    home_call("/admLibDel.cgi", {action: "checkrefresh"}, function (state) {
        if (state === "libloading") {
            alert(home_text("cannotrefreshinlibloading"));
            return;
        }
        home_call("/admLibDel.cgi", {action: "refresh"}, function (answer) {
            if (answer === "indexing") kpg_autoRefresh();
            if (done) done(answer);
        });
    });
}

function manage_refresh() {
    kpg_refresh(function () { kpg_loadMenuAndTable(g_kpgManage.prodType, g_kpgManage.prodVersion); });
}

function kpg_autoRefresh() {
    if (g_kpgManage.refreshTimer) clearTimeout(g_kpgManage.refreshTimer);
    kpg_fillTable("autoRefresh", function (text) {
        var parts = home_parts(text);
        if (parts.length > 1) kpg_table().html(parts[1]);
        if (parts[0] === "refreshing") {
            $("#kpg_manage #kpg_tips_content").text(parts.length > 2 ? parts[2] : "");
            g_kpgManage.refreshTimer = setTimeout(kpg_autoRefresh, KPG_REFRESH_MS);
        } else {
            g_kpgManage.refreshTimer = null;
            $("#kpg_checklib").hide();
        }
    });
}

/* The layer of old and unused versions; closing it shows the tables anew. */
function manage_clear() {
    if (home_readOnly()) return;
    home_openFrameLayer("clear", "/newDelAllOldLib.cgi");
}

function home_afterLayer() {
    if (g_homeTab === "kpg_manage" || !home_isEmpty("#kpg_mana_local_list"))
        kpg_loadMenuAndTable(g_kpgManage.prodType, g_kpgManage.prodVersion);
    if (typeof customer_reload === "function" && !home_isEmpty("#kpg_def_mana_local_list")) customer_reload();
}

/* The ticked installed libraries of the table. */
function kpg_ticked() {
    var chosen = [];
    kpg_table().find("tbody tr[libid]").each(function () {
        var box = $(this).find("input[type=checkbox]").get(0);
        if (box && box.checked && !box.disabled)
            chosen.push({libId: this.getAttribute("libid"), libVer: this.getAttribute("libver")});
    });
    return chosen;
}

function manage_delete() {
    if (home_readOnly()) return;
    var chosen = kpg_ticked();
    if (!chosen.length) {
        alert(home_text("delkpgChooseMsg"));
        return;
    }
    if (!confirm(home_text("delkpgChooseConfirm"))) return;
    newdel_deleteLibs(chosen, function () { kpg_loadMenuAndTable(g_kpgManage.prodType, g_kpgManage.prodVersion); });
}

/* A library of the table, or a virtual folder of the other documents. */
function delLib(libId, libVer) {
    if (home_readOnly()) return;
    var folder = libVer === "virtualFolder";
    if (!confirm(home_text(folder ? "delVFolderSure" : "delsure"))) return;
    newdel_deleteLibs([{libId: libId, libVer: libVer}], function () {
        if (folder) otherManage_load();
        else kpg_loadMenuAndTable(g_kpgManage.prodType, g_kpgManage.prodVersion);
    });
}

/* A library's details in the layer. */
function detail(libId, libVer) {
    home_call("/admLibDetails.cgi", {page: "newindex", libId: libId, libVer: libVer}, function (markup) {
        home_fillLayer("details", markup);
        if (typeof detail_stripeRows === "function") detail_stripeRows();
    });
}

/* A server library: its download starts, or it leaves the list. */
function downloadNoDlLib(libId, libVer, link) {
    if (home_readOnly()) return;
    home_call("/newHomeAdm.cgi", {action: "downloadingLib", libId: libId, libVer: libVer}, function (answer) {
        if (answer !== "ok") return;
        var slot = $(link).closest("td").find(".down_load_lib");
        if (slot.find(".downloading_icon").length) return;
        $('<img class="downloading_icon" src="css/new/images/upLoad.gif" />')
            .attr("title", home_text("stateDown")).appendTo(slot);
    });
}

function kpg_delNoDlLib(libId, libVer) {
    if (home_readOnly()) return;
    if (!confirm(home_text("delsure"))) return;
    home_call("/newHomeAdm.cgi", {action: "del_no_dllib", libId: libId, libVer: libVer}, function (answer) {
        if (answer === "delete_ok") kpg_loadMenuAndTable(g_kpgManage.prodType, g_kpgManage.prodVersion);
    });
}

function chooseKPGAll(box) {
    kpg_table().find("tbody input[type=checkbox]").not(":disabled").prop("checked", box.checked);
}

function cancelChooseKPGAll() {
    var boxes = kpg_table().find("tbody input[type=checkbox]").not(":disabled");
    kpg_table().find("thead input[type=checkbox]").prop("checked",
                                                        boxes.length > 0 && boxes.filter(":checked").length === boxes.length);
}

/* A library opened from its link counts as read. */
function kpgModifyIcons(link) {
    var row = $(link).closest("tr");
    row.find(".kpg_def_new").removeClass("kpg_def_new").addClass("kpg_def_out_of_date")
        .attr("title", home_text("g_lib_read"));
    row.find(".icon_kpg_detail").removeClass("icon_kpg_detail").addClass("icon_kpg_detail_read");
    row.removeClass("noreadfile");
}

function show_del(row) {
    $(row).find(".icon_kpg_del").removeClass("icon_kpg_hide");
}

function hide_del(row) {
    $(row).find(".icon_kpg_del").addClass("icon_kpg_hide");
}

/* The "no library" row's link: the online search of the header. */
function SearchOnlineFocus() {
    onSearchWayIndex(document.getElementById("OnlineFile"));
    var box = document.getElementById("productType");
    if (box) box.focus();
}

/* The upgrade entry: the patch dialog, a new check started. */
function manage_update() {
    if (home_readOnly()) return;
    openPatchDialog2(true);
}

/* The search boxes of the tab: the hint as the box's value until typed. */
function kpg_boxFocus(input) {
    if (input && input.title && input.value === input.title) input.value = "";
}

function kpg_boxBlur(input) {
    if (input) input.value = $.trim(input.value);
}

function onfocus_Classification() {
    kpg_boxFocus(document.getElementById("kpg_list_srh_input"));
}

function onblur_Classification() {
    kpg_boxBlur(document.getElementById("kpg_list_srh_input"));
}

function onfocus_ClassificationSearch() {
    kpg_boxFocus(document.getElementById("kpg_searchresult_input"));
}

function onblur_ClassificationSearch() {
    kpg_boxBlur(document.getElementById("kpg_searchresult_input"));
}

function classification_click_search_words(listId) {
    $("#" + String(listId).replace(/[^\w-]/g, "")).hide();
}
