/* Deleting libraries and virtual folders from the tables of the new home
 * page: one request each, one after the other; what the server could not
 * delete is told (its reason as text) and the rest goes on. */

/* list: [{libId, libVer}] (a virtual folder's libVer is "virtualFolder");
   done(failed) with the libraries that stayed. */
function newdel_deleteLibs(list, done) {
    var failed = [];
    (function next(i) {
        if (i >= list.length) {
            if (failed.length)
                alert($.map(failed, function (f) { return f.libId + " " + f.libVer + ": " + f.reason; }).join("\n"));
            if (done) done(failed);
            return;
        }
        var lib = list[i];
        home_call("/admLibDel.cgi", {action: "del", libId: lib.libId, libVer: lib.libVer}, function (answer) {
            if (answer !== "del_ok") failed.push({libId: lib.libId, libVer: lib.libVer, reason: $.trim(answer)});
            next(i + 1);
        }, function () {
            failed.push({libId: lib.libId, libVer: lib.libVer, reason: ""});
            next(i + 1);
        });
    })(0);
}

/* The rows of a table whose check box is ticked, as {libId, libVer, row}. */
function newdel_tickedRows(table) {
    var chosen = [];
    $(table).find("tr[libid]").each(function () {
        var id = this.getAttribute("libid");
        var box = $(this).find("input[type=checkbox]").get(0);
        if (id && box && box.checked && !box.disabled)
            chosen.push({libId: id, libVer: this.getAttribute("libver") || "", row: this});
    });
    return chosen;
}
