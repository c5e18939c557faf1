/* The custom tree tab of the new home page: the table of the user's folders
 * (js/treetable/jquery.treeTable.js) with the libraries, server libraries
 * and virtual folders in them, every customer_ operation of its bar and its
 * rows, and moving libraries into a folder through the pop-up tree. The
 * table is the server's fragment (/newHomeAdm.cgi). */

var g_customer = {asked: 0, moving: [], target: ""};

function customer_table() {
    return $("#kpg_def_mana_local_list");
}

/* The folder of a folder row, from its name's id. */
function customer_rowFolder(row) {
    var span = $(row).find("span.folder").get(0);
    return span ? span.id : "";
}

function customer_initTree() {
    customer_table().treeTable({initialState: "expanded", onToggle: function (row, expanded) {
        leftnav_saveStatus(customer_rowFolder(row), expanded);
    }});
    if (typeof drageTable_init === "function") drageTable_init();
}

/* The table of one folder ("" the whole tree); only the answer of the
   request asked last is shown (one an older request brings late is dropped). */
function customer_loadTable(folderId) {
    var asked = ++g_customer.asked;
    var stamp = String(new Date().getTime()) + "-" + String(asked);
    home_call("/newHomeAdm.cgi", {action: "loadLibs", folderId: folderId || "", timestamp: stamp}, function (text) {
        var parts = home_parts(text);
        if (parts[0] !== stamp || asked !== g_customer.asked || parts.length < 2) return;
        customer_table().html(parts.slice(1).join(HOME_SEPARATOR));
        customer_initTree();
    });
}

function customer_reload() {
    customer_loadTable(typeof g_leftFolder === "string" ? g_leftFolder : "");
}

function customer_manage_kpg_add() {
    kpg_upload("#kpg_def_manager", typeof g_leftFolder === "string" ? g_leftFolder : "", customer_reload);
}

function customer_uploadVFolder() {
    otherManage_add(customer_reload);
}

function customer_manage_refresh() {
    kpg_refresh(customer_reload);
}

function customer_manage_clear() {
    manage_clear();
}

function customer_manage_delete() {
    if (home_readOnly()) return;
    var chosen = newdel_tickedRows(customer_table());
    if (!chosen.length) {
        alert(home_text("delkpgChooseMsg"));
        return;
    }
    if (!confirm(home_text("delkpgChooseConfirm"))) return;
    newdel_deleteLibs(chosen, customer_reload);
}

function customer_chooseKPGAll(box) {
    customer_table().find("tr[libid] input[type=checkbox]").not(":disabled").prop("checked", box.checked);
}

function customer_cancelChooseKPGAll() {
    var boxes = customer_table().find("tr[libid] input[type=checkbox]").not(":disabled");
    customer_table().find("thead input[type=checkbox]")
        .prop("checked", boxes.length > 0 && boxes.filter(":checked").length === boxes.length);
}

function customer_detail(libId, libVer) {
    detail(libId, libVer);
}

function customer_delLib(libId, libVer) {
    if (home_readOnly() || !confirm(home_text("delsure"))) return;
    newdel_deleteLibs([{libId: libId, libVer: libVer}], customer_reload);
}

function customer_delPath(libId, libVer) {
    if (home_readOnly() || !confirm(home_text("delVFolderSure"))) return;
    newdel_deleteLibs([{libId: libId, libVer: "virtualFolder"}], customer_reload);
}

function customer_delNoDlLib(libId, libVer) {
    if (home_readOnly() || !confirm(home_text("delsure"))) return;
    home_call("/newHomeAdm.cgi", {action: "del_no_dllib", libId: libId, libVer: libVer}, customer_reload);
}

/* A double click on a folder's name opens or closes it. */
function vfclick(cell) {
    var row = $(cell).closest("tr");
    if (!row.hasClass("parent")) return;
    row.toggleBranch();
    leftnav_saveStatus(customer_rowFolder(row), row.hasClass("expanded"));
}

function virtualclick(cell) {
    var row = $(cell).closest("tr");
    var id = row.attr("libid");
    if (id) showVirtualFolderDetail(id);
}

function kpgModifyPathIcons(link) {
    kpgModifyIcons(link);
}

/* The move pop-up: the folders of the tree; the libraries go into the one
   chosen. */
function customer_openMove(libs, anchor) {
    g_customer.moving = libs;
    g_customer.target = "";
    home_call("/newHomeAdm.cgi", {action: "loadtreeInfo"}, function (html) {
        var popup = $("#kpg_move_popup");
        if (!popup.length) popup = $('<div id="kpg_move_popup" class="pop_up_tree"></div>').appendTo("body");
        popup.html(html).show();
        var at = anchor ? $(anchor).offset() : null;
        if (at) popup.css({left: Math.max(0, at.left - 160) + "px", top: at.top + 18 + "px"});
    });
}

function moveLibtoFolder(libId, libVer, anchor) {
    if (home_readOnly()) return;
    customer_openMove([{libId: libId, libVer: libVer}], anchor);
}

function movePathtoFolder(anchor) {
    if (home_readOnly()) return;
    var row = $(anchor).closest("tr");
    customer_openMove([{libId: row.attr("libid") || "", libVer: "virtualFolder"}], anchor);
}

function manage_moveTo() {
    if (home_readOnly()) return;
    var chosen = newdel_tickedRows(customer_table());
    if (!chosen.length) {
        alert(home_text("g_selectMoveLibs"));
        return;
    }
    customer_openMove(chosen, $("#kpg_def_manager .icon_kpg_move").get(0));
}

function onSpreadOrShutNode(item) {
    var popup = $("#kpg_move_popup");
    popup.find(".selected").removeClass("selected");
    $(item).addClass("selected");
    g_customer.target = item.getAttribute("data-folder-id") || "";
    if ($(item).hasClass("mfolder")) {
        var open = $(item).hasClass("fclose");
        $(item).toggleClass("fclose", !open).toggleClass("fopen", open);
        $(item).next("ul").toggleClass("uclose", !open).toggleClass("uopen", open);
    }
}

function hidePopupTree() {
    $("#kpg_move_popup").hide().empty();
}

function doMoveLibtoFolder(button) {
    var folderId = g_customer.target;
    if (!folderId) {
        alert(home_text("g_selectOneFolder"));
        return;
    }
    var libs = g_customer.moving.slice();
    (function next(i) {
        if (i >= libs.length) {
            hidePopupTree();
            customer_reload();
            return;
        }
        home_call("/newHomeAdm.cgi", {action: "movelib", folderId: folderId, libId: libs[i].libId, libVer: libs[i].libVer},
                  function () { next(i + 1); }, function () { next(i + 1); });
    })(0);
}

function customer_onfocus_Classification() {
    kpg_boxFocus(document.getElementById("customer_kpg_list_srh_input"));
}

function customer_onblur_Classification() {
    kpg_boxBlur(document.getElementById("customer_kpg_list_srh_input"));
}

function customer_classification_click_search_words(listId) {
    classification_click_search_words(listId);
}

function onfocus_CustomerClassificationSearch() {
    kpg_boxFocus(document.getElementById("kpg_customer_searchresult_input"));
}

function onblur_CustomerClassificationSearch() {
    kpg_boxBlur(document.getElementById("kpg_customer_searchresult_input"));
}

$(function () {
    if (customer_table().find("tr").length) customer_initTree();
});
