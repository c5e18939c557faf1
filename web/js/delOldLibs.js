// The lists of old and unused versions: the management page's layer with
// its two lists, and the old page set's clear page (bIsClearOld). Ticking
// and removing are delcommon.js's.

// The list the page was written with, as the server chooses it: the
// libraries not opened for long when actionType is given and listId is not
// "oldVersion". Its tab is the one marked.
var delOldLibs_listId = (function () {
    var query = window.location.search;
    var actionType = /[?&]actionType=([^&]*)/.exec(query), listId = /[?&]listId=([^&]*)/.exec(query);
    return actionType && actionType[1] != "" && !(listId && listId[1] == "oldVersion") ? "overTime" : "oldVersion";
})();

function delOldLibs_markTab(listId) {
    ["oldVersion", "overTime"].forEach(function (id) {
        var tab = document.getElementById(id);
        if (tab) tab.className = id == listId ? "delselected" : "";
    });
}

document.addEventListener("DOMContentLoaded", function () { delOldLibs_markTab(delOldLibs_listId); });

// Shows the other list: the delete control and the list as the server
// writes them, in place of the ones shown.
function changeTag(listId) {
    delCommon_get("/newDelAllOldLib.cgi?actionType=getdellist&listId=" + encodeURIComponent(listId),
                   function (status, markup) {
                       var shown = document.getElementById("delbuttonAndList");
                       if (status != 200 || !shown) return;
                       var holder = document.createElement("div");
                       holder.innerHTML = markup;
                       var fresh = holder.querySelector("#delbuttonAndList");
                       if (!fresh) return;
                       shown.parentNode.replaceChild(fresh, shown);
                       delOldLibs_listId = listId;
                       delOldLibs_markTab(listId);
                   });
}

function delOldLibs_reportFailures(failed) {
    if (failed.length) alert(failed.join("\n"));
}

// The management page's delete control: the list is shown again afterwards.
function deleteOldVersion() {
    var icon = document.getElementById("upgrade_list_del");
    if (icon && icon.className == "operate_span_icon_gray") return;
    delCommon_removeTicked(function (failed) {
        delOldLibs_reportFailures(failed);
        changeTag(delOldLibs_listId);
    });
}

// The clear page's delete control: the removed versions leave the list,
// the failed ones stay; the count follows.
function delSelectedLibs() {
    var icon = document.getElementById("upgrade_list_del");
    if (icon && icon.className == "operate_span_icon_gray") return;
    delCommon_removeTicked(function (failed) {
        delOldLibs_reportFailures(failed);
        if (!failed.length) window.location.reload();
    });
}

// Closes the layer: the page that holds this one in a frame closes it.
function layer_close() {
    if (window.parent && window.parent !== window && typeof window.parent.layer_close == "function")
        window.parent.layer_close();
    else if (typeof bIsClearOld != "undefined" && bIsClearOld)
        window.close();
    else
        document.body.style.display = "none";
}

/* The page of old versions to clear, in a window of its own (it closes
   itself when it is done). */
function delAllOldDoc(page) {
    if (!/^[A-Za-z0-9_.\/-]+\.cgi$/.test(String(page))) return;
    window.open("/" + String(page).replace(/^\/+/, ""), "delallold",
                "width=780,height=560,scrollbars=yes,resizable=yes");
}

/* The ways box of the classic upgrade centre and management page: its
   list ("<prefix>_Data") opened or closed, the arrow ("<prefix>_Title_img")
   turned with it. */
function toggleWaysBox(prefix) {
    var data = document.getElementById(prefix + "_Data");
    var img = document.getElementById(prefix + "_Title_img");
    if (!data) return;
    var open = data.style.display === "none";
    data.style.display = open ? "" : "none";
    if (img) img.src = "css/images/upgradeLib/" + (open ? "entry_close.gif" : "entry_open.gif");
}
