/* The custom table's rows dragged onto a folder row move into that folder
 * (/newHomeAdm.cgi "movelib"); rows marked "undrageable" and folder rows
 * stay where they are. */
function drageTable_init() {
    var table = $("#kpg_def_mana_local_list");
    table.find("tr[libid]").filter(function () {
        return this.getAttribute("libid") && !$(this).hasClass("undrageable") && !$(this).data("rowDrag");
    }).each(function () {
        $(this).data("rowDrag", true).rowDrag({
            accept: function (target) { return $(target).hasClass("new_kpg_folder_table"); },
            drop: function (row, target) {
                var folderId = customer_rowFolder(target);
                if (!folderId || home_readOnly()) return;
                home_call("/newHomeAdm.cgi", {action: "movelib", folderId: folderId, libId: row.getAttribute("libid"),
                                              libVer: row.getAttribute("libver") || ""}, customer_reload);
            }
        });
    });
}
