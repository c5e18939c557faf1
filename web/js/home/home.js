/* The classic home page (/index.cgi): the library tree table shown once its
 * tree is built, the search box, and the handlers of the tree's rows.
 * Nothing the server sends is read as markup here. */

function home_folderRowOf(row) {
    return $(row).find("span.folder").first();
}

// The folder's state is kept in the tree file for the next visit.
function home_saveFolderStatus(row, expanded) {
    var folder = home_folderRowOf(row);
    var id = folder.attr("id");
    if (!id) return;
    $.ajax({type: "POST", url: "/libTreeSave.cgi", cache: false, dataType: "text",
            data: {saveFolderStatus: "1", folderId: id, isExpanded: expanded ? "true" : "false"}});
}

function home_buildTree() {
    var table = $("#homeLibTable");
    if (!table.length) return;
    // Room on the left of the top rows for their arrows.
    table.treeTable({initialState: "collapsed", onToggle: home_saveFolderStatus, basePadding: 22});
    // A click on a folder's name opens or closes it as its expander does.
    table.find("span.folder").each(function () {
        var row = $(this).closest("tr");
        $(this).on("click", function () {
            row.toggleBranch();
            home_saveFolderStatus(row.get(0), row.hasClass("expanded"));
        });
    });
    table.find("tbody tr").on("mouseover", function () { show_del(this); })
                          .on("mouseout", function () { hide_del(this); });
    table.show();
}

$(document).ready(home_buildTree);

function ClickSearchBtn() {
    var form = document.getElementById("searchForm");
    var input = document.getElementById("kpg_query");
    if (checkQuery(form, input)) form.submit();
}

function hidden_control(listId) {
    var list = document.getElementById(listId);
    // After the click on a suggestion has been taken.
    if (list) setTimeout(function () { list.style.display = "none"; }, 150);
}

function displayAdvanceSearchPage() {
    window.location.href = "/advSearchHome.cgi";
}

function home_open(url) {
    window.location.href = url;
}

// The details of a library; fromHome "true" for the home page's rows.
function detail(libId, libVer, fromHome) {
    home_open((fromHome === "false" ? "/admLibDetails.cgi" : "/homeLibDetails.cgi") +
              "?libId=" + encodeURIComponent(libId) + "&libVer=" + encodeURIComponent(libVer));
}

function showVirtualFolderDetail(libId) {
    home_open("/virtualFolderDetails.cgi?libId=" + encodeURIComponent(libId) + "&pagePosition=Home");
}

// A virtual folder's row opens its documents in the library page.
function vfileclick(libId) {
    home_open("kpg.cgi?fe=0&lib=" + encodeURIComponent(libId) + "&v=virtualFolder");
}

function virtualclick(libId) {
    vfileclick(libId);
}

function show_del(row) {
    $(row).addClass("selected");
}

function hide_del(row) {
    $(row).removeClass("selected");
}
