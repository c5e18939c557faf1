/* The classic upgrade centre (/upgradeList.cgi): the download list
   (js/upgradeLib/downloadList.js, which the build puts before this text) in
   a table of its own under the list's tools, the requests of the dialogs to
   /upgradeLib.cgi, the failure texts of the state codes, the texts the
   server writes as lists, the download of the result rows the user chose,
   the ways box, the old-version window, the download assistant, and the
   run of the dialog the page asks for once it has loaded. The page's texts
   are the script variables the server writes; each goes into the page as
   text. */

function toggleUpgradeEntry() {
    toggleWaysBox("upgradeWayDiv");
}

/* The shell brings the download assistant up. */
function onOpenKeldowisp() {
    $.post("/newStartupKeldoWisp.cgi", {}, function () {});
}

/* The download list's table, under its tools. */
function upgradeBuildDownloadTable() {
    var tools = document.getElementById("oprBtnOuterDiv");
    if (!tools || document.getElementById("upgradeTbody")) return;
    var div = document.createElement("div");
    div.id = "upgradeListDiv";
    var table = document.createElement("table");
    table.id = "kpg_local_list";
    table.className = "kpg_stripe upgrade_list_table";
    table.width = "100%";
    var head = document.createElement("thead");
    var tr = document.createElement("tr");
    var first = document.createElement("th");
    first.style.width = "30px";
    var all = document.createElement("input");
    all.type = "checkbox";
    all.id = "chkAll";
    all.onclick = function () { checkAll(all, "n_id"); };
    first.appendChild(all);
    tr.appendChild(first);
    var titles = [["js_libName", "30%"], ["js_localVer", "20%"], ["js_availableVer", "20%"], ["js_libSize", "95px"],
                  ["", "10%"], ["", "10%"]];
    for (var i = 0; i < titles.length; ++i) {
        var th = document.createElement("th");
        th.style.width = titles[i][1];
        th.textContent = titles[i][0] ? upgradeText(titles[i][0]) : "";
        tr.appendChild(th);
    }
    head.appendChild(tr);
    table.appendChild(head);
    var body = document.createElement("tbody");
    body.id = "upgradeTbody";
    table.appendChild(body);
    div.appendChild(table);
    var length = document.createElement("div");
    length.id = "myListLength";
    length.appendChild(document.createElement("span"));
    div.appendChild(length);
    tools.parentNode.insertBefore(div, tools.nextSibling);
}

$(function () {
    g_downloadListEmptyText = upgradeText("noList");
    upgradeBuildDownloadTable();
    initDownloadTools();
    askDownloadList("getAllLib");
});
