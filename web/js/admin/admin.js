/* The classic library management page (/manageLib.cgi): the tree table of
 * folders, libraries and virtual folders with its folder states, new
 * folders, renaming and moves (each saved as the tree text of
 * js/treeUtils.js), deletions, the view switch, the refresh of the library
 * folders, the package upload into the progress box, the virtual-folder
 * upload with its filter warning, and the table refreshed after changes.
 * The page's texts are the script variables the server writes; names and
 * replies go into the page as text. */

var admin_upload = null;

function admin_table() {
    return $("#magLibTable");
}

function admin_post(url, data, done) {
    $.ajax({type: "POST", url: url, data: data, cache: false, dataType: "text",
            success: function (reply) { if (done) done(reply); },
            error: function () { if (done) done(null); }});
}

// The folder's state is kept in the tree file.
function saveFolderStatus(row, expanded) {
    var id = $(row).find("span.folder").first().attr("id");
    if (!id) return;
    admin_post("/libTreeSave.cgi", {saveFolderStatus: "1", folderId: id, isExpanded: expanded ? "true" : "false"});
}

// The whole tree as the table shows it now; the table is drawn again from
// the server's rows when the save fails.
function admin_saveTree(done) {
    var text = treeUtils_treeText(admin_table());
    admin_post("/libTreeSave.cgi", {htmltext: treeUtils_encode(text)}, function (reply) {
        if (reply !== "success") {
            alert(msg_save_fail);
            refreshTable();
        }
        if (done) done(reply === "success");
    });
}

// The states the tree file keeps (the home rows carry them), put on the
// folders of this table after it is built.
function admin_restoreStates() {
    admin_post("/libTreeLoad.cgi", {type: "home"}, function (rows) {
        if (!rows) return;
        var box = $("<table></table>");
        box.get(0).innerHTML = "<tbody>" + rows + "</tbody>";
        box.find("tr.collapsed span.folder").each(function () {
            var id = this.id;
            admin_table().find("span.folder").filter(function () { return this.id === id; })
                         .closest("tr").collapse();
        });
    });
}

function admin_buildTree() {
    var table = admin_table();
    table.treeTable({initialState: "expanded", onToggle: saveFolderStatus, basePadding: 22});
    // A folder is a row with a folder's name, empty or not.
    table.treeTableDraggable({rows: "tbody tr:not(:has(span.folder))", folders: "tr:has(span.folder)",
                              onDrop: function () { admin_saveTree(); }});
    table.find("tbody span.folder").each(function () {
        var span = $(this), row = span.closest("tr");
        if (row.attr("id") === "node--1") return;
        span.on("click", function () {
            row.toggleBranch();
            saveFolderStatus(row.get(0), row.hasClass("expanded"));
        });
        span.on("dblclick", function () { admin_rename(row.get(0)); });
    });
    // A click on a library's row (not on its links or boxes) selects it for
    // the multiple deletion.
    table.find("tbody tr").not(":has(span.folder)").on("click", function (e) {
        if ($(e.target).is("a, img, input")) return;
        $(this).toggleClass("selected");
    });
    admin_stripe();
    table.show();
}

function admin_stripe() {
    admin_table().find("tbody tr:visible").each(function (i) {
        $(this).toggleClass("kpg_stripe_odd", i % 2 === 0).toggleClass("kpg_stripe_even", i % 2 === 1);
    });
}

// The record text and the rows, a form feed between them.
function refreshTable(done) {
    admin_post("/manageLib.cgi", {action: "getLibNumsAndConents"}, function (reply) {
        if (reply === null) return;
        var at = reply.indexOf("\f");
        var record = at < 0 ? reply : reply.substring(0, at);
        var rows = at < 0 ? "" : reply.substring(at + 1);
        $("#kpg_pageTb1 td").last().text(record);
        var table = admin_table();
        table.find("tbody").get(0).innerHTML = rows;
        table.removeData("treeTable");
        admin_buildTree();
        admin_restoreStates();
        if (done) done();
    });
}

function admin_siblingNames(parentKey, except) {
    var names = [];
    admin_table().find("tbody tr:has(span.folder)").each(function () {
        if (this !== except && treeUtils_parentKey(this) === parentKey) names.push(treeUtils_name(this));
    });
    return names;
}

// The folder's name edited in place; Enter or leaving the box ends it, Esc
// keeps the old name. A name that a sibling folder has already is refused.
function admin_rename(row, isNew) {
    var span = $(row).find("span.folder").first();
    if (!span.length || span.find("input").length) return;
    var old = treeUtils_name(row);
    var input = $('<input type="text" class="folder_name" maxlength="100" />').val(old);
    span.empty().append(input);
    input.focus().select();
    var finished = false;
    function finish(keep) {
        if (finished) return;
        var name = $.trim(input.val());
        if (!keep && name && name !== old &&
            $.inArray(name, admin_siblingNames(treeUtils_parentKey(row), row)) >= 0) {
            alert(sameNameFolder);
            input.focus();
            return;
        }
        finished = true;
        if (keep || !name) name = old;
        span.text(name).attr("title", name);
        if (isNew || name !== old) admin_saveTree(function () { refreshTable(); });
    }
    input.on("keydown", function (e) {
        if (e.which === 13) { e.preventDefault(); finish(false); }
        if (e.which === 27) { e.preventDefault(); finish(true); }
    });
    input.on("blur", function () { finish(false); });
    input.on("click dblclick mousedown", function (e) { e.stopPropagation(); });
}

// A new folder at the top of the tree, its name edited at once.
function addFolder() {
    var table = admin_table();
    var top = document.getElementById("node--1");
    var key = "node--new" + new Date().getTime();
    var label = $.trim($("#addFolderSpan .opr_txt").first().text()) || "New folder";
    var names = admin_siblingNames(top ? top.id : "", null), name = label, n = 1;
    while ($.inArray(name, names) >= 0) name = label + " (" + (++n) + ")";
    var row = $("<tr></tr>").attr("id", key).addClass("parent expanded" + (top ? " child-of-" + top.id : ""));
    row.append($("<td class=\"kpg_td_ellipsis\"></td>").append(
        $("<span class=\"folder\"></span>").attr("id", String(new Date().getTime())).text(name)));
    for (var i = 0; i < 6; ++i) row.append("<td></td>");
    if (top) $(top).after(row); else table.find("tbody").prepend(row);
    row.find("span.folder").on("dblclick", function () { admin_rename(row.get(0)); });
    admin_rename(row.get(0), true);
}

// A folder goes; what it holds moves up to the folder above it and stays.
function delFolder(rowKey) {
    if (!confirm(del_fold_cnt)) return;
    var row = document.getElementById(rowKey);
    if (!row) return;
    var parent = treeUtils_parentKey(row);
    admin_table().find("tbody tr").each(function () {
        if (treeUtils_parentKey(this) === rowKey) {
            this.className = String(this.className).replace(/(^|\s)child-of-\S+/, "") +
                             (parent ? " child-of-" + parent : "");
        }
    });
    $(row).remove();
    admin_saveTree(function () { refreshTable(); });
}

function admin_delete(libId, libVer, done) {
    admin_post("/admLibDel.cgi", {action: "del", libId: libId, libVer: libVer}, function (reply) {
        done(reply === "del_ok", reply);
    });
}

function delLib(libId, libVer) {
    if (!confirm(libVer === "virtualFolder" ? delVFolderSure : delsure)) return;
    admin_delete(libId, libVer, function (ok, reply) {
        if (!ok) alert(delfail + (reply ? "\n" + reply : ""));
        refreshTable();
    });
}

function delMultiChoices() {
    var rows = admin_table().find("tbody tr.selected").filter(function () { return $(this).attr("libid"); });
    if (!rows.length) {
        alert(del_multiEmpty);
        return;
    }
    if (!confirm(del_multiChoices)) return;
    var failed = [];
    (function next(i) {
        if (i >= rows.length) {
            if (failed.length) alert(delfail + "\n" + failed.join("\n"));
            refreshTable();
            return;
        }
        var row = $(rows.get(i));
        admin_delete(row.attr("libid"), row.attr("libversion"), function (ok) {
            if (!ok) failed.push(treeUtils_name(row.get(0)));
            next(i + 1);
        });
    })(0);
}

// The view switch: the library (or virtual folder) shown on the home page
// or not.
function chk_active(boxId, libId, libVer) {
    var box = document.getElementById(boxId);
    admin_post("/admLibDel.cgi", {action: "active", libId: libId, libVer: libVer}, function (reply) {
        if (reply === null && box) box.checked = !box.checked;
        refreshTable();
    });
}

function detail(libId, libVer) {
    window.location.href = "/admLibDetails.cgi?libId=" + encodeURIComponent(libId) + "&libVer=" +
                           encodeURIComponent(libVer);
}

function showVirtualFolderDetail(libId) {
    window.location.href = "/virtualFolderDetails.cgi?libId=" + encodeURIComponent(libId) + "&pagePosition=Admin";
}

// Look again at the library folders: not while libraries load or the
// start-up indexing runs.
function refreshLib() {
    admin_post("/admLibDel.cgi", {action: "checkrefresh"}, function (reply) {
        if (reply === "libloading") {
            alert(cannotrefreshinlibloading);
            return;
        }
        admin_post("/admLibDel.cgi", {action: "refresh"}, function (answer) {
            if (answer === "indexing") {
                alert(cannotrefreshinlibloading);
                return;
            }
            window.location.href = "/manageLib.cgi?action=refreshlib";
        });
    });
}

function toggleUploadEntry() {
    toggleWaysBox("uploadWayDiv");
}

function admin_progressBox(show) {
    var box = $("#kpgLibUploadProgress");
    if (show && !box.find(".kpg_upload_bar").length)
        box.prepend('<div class="kpg_upload_bar"><div class="kpg_upload_fill"></div>' +
                    '<div class="kpg_upload_text"></div></div>');
    box.toggle(!!show);
    $("#kpgLibCancelBtn").prop("disabled", !show);
}

// Packages only once the start-up indexing has finished.
function checkInitIndexToUploadKPG() {
    admin_post("/newDownloadAction.cgi", {action: "CheckInitIndex"}, function (reply) {
        if (reply === "true") {
            alert(notice_init_index);
            return;
        }
        admin_progressBox(true);
        $("#kpgUploadStatusText").text(msg_kpglib_uploading);
        admin_upload = KeldoUpload.start({
            bar: $("#kpgLibUploadProgress .kpg_upload_bar"),
            onDone: function (summary, results) {
                var cancelled = admin_upload && admin_upload.cancelled;
                admin_upload = null;
                $("#kpgLibCancelBtn").prop("disabled", true);
                $("#kpgUploadStatusText").text(cancelled ? g_cancelledMsg : results.length ? summary : "");
                if (!results.length && !cancelled) admin_progressBox(false);
                refreshTable();
            }
        });
    });
}

function clearUploadField() {
    if (!admin_upload) {
        admin_progressBox(false);
        return;
    }
    $("#kpgUploadStatusText").text(g_cancelMsg);
    admin_upload.cancel();
}

// The chooser is the server's, on the desktop. Its answer: "tmId\t" and a
// line "path\tname\tstatus\twarning", or "error\t" and the reason.
function uploadVirtualFolder() {
    admin_post("/uploadVirtualFolder.cgi", {}, function (reply) {
        if (!reply) return;
        if (reply.indexOf("error\t") === 0) {
            alert($.trim(reply.substring(6)));
            return;
        }
        var lines = reply.split("\n");
        var fields = (lines[1] || "").split("\t");
        // The server writes the warning attribute-escaped; a text area gives
        // it back as text.
        var warning = $.trim($("<textarea></textarea>").html(fields[3] || "").val());
        $("#kpg_ifilterTips").text(warning);
        $("#kpg_waring_div").toggle(warning !== "");
        refreshTable();
    });
}

$(document).ready(function () {
    $("#kpg_waring_div").hide();
    admin_buildTree();
    admin_restoreStates();
});
