/* The other documents tab of the new home page: the pane of the user's
 * virtual folders (/newOtherManageContent.cgi), adding a folder (the server
 * shows the folder chooser on the desktop, /newUploadVirtualFolder.cgi),
 * deleting the ticked ones and the details of one in the layer. */

function otherManage_load(done) {
    home_call("/newOtherManageContent.cgi", {}, function (html) {
        $("#kpg_other_manage").html(html);
        if (done) done();
    });
}

/* The answer of an added folder: its id and facts, or "error" and the
   reason (a tab between them). */
function otherManage_add(done) {
    if (home_readOnly()) return;
    home_call("/newUploadVirtualFolder.cgi", {}, function (answer) {
        if (answer.indexOf("error\t") === 0) alert($.trim(answer.substring(6)));
        if (done) done(answer);
    });
}

function uploadVirtualFolder() {
    otherManage_add(function () { otherManage_load(); });
}

function other_delete_all() {
    if (home_readOnly()) return;
    var chosen = newdel_tickedRows("#kpg_local_list");
    if (!chosen.length) {
        alert(home_text("delIncludeChooseMsg"));
        return;
    }
    if (!confirm(home_text("delIncludeChooseConfirm"))) return;
    $.each(chosen, function (i, c) { c.libVer = "virtualFolder"; });
    newdel_deleteLibs(chosen, function () { otherManage_load(); });
}

function chooseAll(box) {
    $("#kpg_local_list tbody input[type=checkbox]").not(":disabled").prop("checked", box.checked);
}

function cancelChooseAll() {
    var boxes = $("#kpg_local_list tbody input[type=checkbox]").not(":disabled");
    $("#otherManage_choose").prop("checked", boxes.length > 0 && boxes.filter(":checked").length === boxes.length);
}

/* A double click on a folder's name: its details. */
function vfileclick(cell) {
    var id = $(cell).closest("tr").attr("libid");
    if (id) showVirtualFolderDetail(id);
}

function showVirtualFolderDetail(libId) {
    home_call("/newVirtualFolderDetails.cgi", {libId: libId}, function (markup) {
        home_fillLayer("vfdetails", markup);
    });
}

function onfocus_vf() {
    kpg_boxFocus(document.getElementById("kpg_vf_srh_input"));
}

function onblur_vf() {
    kpg_boxBlur(document.getElementById("kpg_vf_srh_input"));
}

function onfocus_vfSearch() {
    kpg_boxFocus(document.getElementById("kpg_vf_searchresult_input"));
}

function onblur_vfSearch() {
    kpg_boxBlur(document.getElementById("kpg_vf_searchresult_input"));
}

function vf_click_search_words(listId) {
    classification_click_search_words(listId);
}
