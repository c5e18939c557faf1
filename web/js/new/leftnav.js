/* The folder tree of the menu's custom tree entry: choosing a folder shows
 * its libraries in the custom table, its open or closed state is saved
 * (/newSave.cgi), and folders are created, renamed and deleted in place
 * (/newHomeAdm.cgi). Names go in and out as text. */

var g_leftFolder = "";
var LEFTNAV_MAX_DEPTH = 3;

function leftnav_box() {
    return $("#kpg_left_navi_customer_tree");
}

function leftnav_item(folderId) {
    return leftnav_box().find("li.kpg_def_item").filter(function () {
        return this.getAttribute("data-folder-id") === folderId;
    });
}

function leftnav_depth(item) {
    var m = /nav_t_lv(\d+)/.exec(item ? item.className : "");
    return m ? parseInt(m[1], 10) : 0;
}

function leftnav_reload(done) {
    home_call("/newHomeAdm.cgi", {action: "loadNavi"}, function (html) {
        leftnav_box().html(html);
        if (g_leftFolder && !leftnav_item(g_leftFolder).length) g_leftFolder = "";
        leftnav_item(g_leftFolder).addClass("kpg_def_current");
        if (done) done();
    });
}

/* The folder becomes the chosen one; its subfolders open or close. */
function onOpenOrCloseFolder(item) {
    if ($(item).hasClass("kpg_def_editing")) return;
    var folderId = item.getAttribute("data-folder-id") || "";
    leftnav_box().find(".kpg_def_current").removeClass("kpg_def_current");
    $(item).addClass("kpg_def_current");
    var list = $(item).next("ul");
    if (list.length) {
        var open = list.hasClass("kpg_nav_tree_close");
        list.toggleClass("kpg_nav_tree_close", !open).toggleClass("kpg_nav_tree_open", open);
        $(item).toggleClass("icons_items_close", !open).toggleClass("icons_items_open", open);
        leftnav_saveStatus(folderId, open);
    }
    g_leftFolder = folderId;
    if (g_homeTab !== "kpg_custom_behavior") home_go("kpg_custom_behavior");
    customer_loadTable(folderId);
}

function leftnav_saveStatus(folderId, expanded) {
    if (!folderId) return;
    home_call("/newSave.cgi", {saveFolderStatus: "1", folderId: folderId, isExpanded: expanded ? "true" : "false"});
}

/* An input in place of a name; commit(name) once on Enter or on leaving
   it, cancel on Escape or an empty name. */
function leftnav_edit(input, value, commit, cancel) {
    var done = false;
    function finish(keep) {
        if (done) return;
        done = true;
        var name = $.trim(input.val());
        if (keep && name !== "" && name !== value) commit(name);
        else cancel();
    }
    input.val(value).show().focus().on("keydown", function (e) {
        e.stopPropagation();
        if (e.which === 13) finish(true);
        else if (e.which === 27) finish(false);
    }).on("blur", function () { finish(true); }).on("click", function (e) { e.stopPropagation(); });
}

function leftnav_nameTaken(name, parentId, except) {
    var taken = false;
    leftnav_box().find("li.kpg_def_item").each(function () {
        if (this !== except && (this.getAttribute("data-parent-id") || "") === parentId &&
            $(this).find(".kpg_f_name").text() === name) taken = true;
    });
    return taken;
}

/* A new folder in the chosen one (at the top without a choice). */
function onCreateNewFolder(event) {
    if (event) event.stopPropagation();
    if (home_readOnly()) return;
    var parent = g_leftFolder ? leftnav_item(g_leftFolder).get(0) : null;
    if (parent && leftnav_depth(parent) >= LEFTNAV_MAX_DEPTH) {
        alert(home_text("g_checkDeepFolderNum"));
        return;
    }
    var parentId = parent ? g_leftFolder : "";
    var item = $('<li class="kpg_def_item icon_item kpg_def_editing"><span class="kpg_def_f_icon"></span>' +
                 '<input class="kpg_def_r_name kpg_def_new_name" /></li>');
    if (parent) {
        var list = $(parent).next("ul");
        if (!list.length) list = $('<ul class="kpg_nav_tree_open"></ul>').insertAfter(parent);
        list.removeClass("kpg_nav_tree_close").addClass("kpg_nav_tree_open").prepend(item);
    } else {
        var top = leftnav_box().children("ul").first();
        if (!top.length) top = $('<ul class="kpg_nav_tree_open"></ul>').appendTo(leftnav_box());
        top.prepend(item);
    }
    leftnav_box().show();
    leftnav_edit(item.find("input"), home_text("g_leftNaviTreeNewFolder"), function (name) {
        if (leftnav_nameTaken(name, parentId, null)) {
            alert(home_text("sameNameFolder"));
            item.remove();
            return;
        }
        home_call("/newHomeAdm.cgi", {action: "createFolder", folderName: name, parentFolderId: parentId},
                  function (answer) {
                      if ($.trim(answer) === "" || $.trim(answer) === "error") alert(home_text("g_createFolderError"));
                      leftnav_reload(function () { customer_reload(); });
                  });
    }, function () { item.remove(); });
}

function onRenameLefNaviFolder(event) {
    if (event) event.stopPropagation();
    if (home_readOnly()) return;
    var item = $(event.target).closest("li.kpg_def_item");
    var folderId = item.attr("data-folder-id") || "";
    var label = item.find(".kpg_f_name");
    var old = label.text();
    item.addClass("kpg_def_editing");
    item.find(".kpg_folder_name").hide();
    leftnav_edit(item.find("input.kpg_def_r_name"), old, function (name) {
        if (leftnav_nameTaken(name, item.attr("data-parent-id") || "", item.get(0))) {
            alert(home_text("sameNameFolder"));
            leftnav_endRename(item);
            return;
        }
        home_call("/newHomeAdm.cgi", {action: "renamefolder", folderId: folderId, folderName: name}, function (answer) {
            if (answer === "success") label.text(name).attr("title", name);
            else alert(home_text("g_createFolderError"));
            leftnav_endRename(item);
            customer_reload();
        });
    }, function () { leftnav_endRename(item); });
}

function leftnav_endRename(item) {
    item.find("input.kpg_def_r_name").off().hide();
    item.find(".kpg_folder_name").show();
    setTimeout(function () { item.removeClass("kpg_def_editing"); }, 0);
}

/* The folder goes with its subfolders; its libraries stay installed. */
function onDelLeftNaviFolder(event) {
    if (event) event.stopPropagation();
    if (home_readOnly()) return;
    var item = $(event.target).closest("li.kpg_def_item");
    var folderId = item.attr("data-folder-id") || "";
    if (!folderId || !confirm(home_text("delsure"))) return;
    home_call("/newHomeAdm.cgi", {action: "delfolder", folderId: folderId}, function () {
        if (g_leftFolder === folderId) g_leftFolder = "";
        leftnav_reload(function () { customer_reload(); });
    });
}
