/* The tree text of the library management page's tree table, as the tree
 * save (/libTreeSave.cgi, "htmltext") reads it: one row per table row in
 * table order, rows separated by carriage returns, the six fields of a row
 * by line feeds: the row's key, its class (with "child-of-" and the
 * parent's key), libId (the virtual folder's id; empty for a folder),
 * libVersion ("virtualFolder" for a virtual folder), the name shown and the
 * folder's id. The text goes script-escaped, every "&" carried as a form
 * feed. */

function treeUtils_name(row) {
    var span = $(row).find("td").first().find("span.folder, span.file, span.vfile, span.noreadfile").first();
    var text = span.length ? span.text() : $(row).find("td").first().text();
    // The shown name carries no-break spaces for blanks.
    return $.trim(text.replace(/\u00a0/g, " "));
}

function treeUtils_classOf(row) {
    return $.trim(String(row.className).replace(/\s+/g, " "));
}

function treeUtils_rowFields(row) {
    var $row = $(row);
    var folder = $row.find("span.folder").first();
    var fields = [row.id, treeUtils_classOf(row), folder.length ? "" : ($row.attr("libid") || ""),
                  folder.length ? "" : ($row.attr("libversion") || ""), treeUtils_name(row),
                  folder.length ? (folder.attr("id") || "") : ""];
    // A field cannot hold the separators.
    return $.map(fields, function (f) { return String(f).replace(/[\r\n]/g, " "); });
}

function treeUtils_treeText(table) {
    var rows = [];
    $(table).find("tbody tr").each(function () {
        if (this.id) rows.push(treeUtils_rowFields(this).join("\n"));
    });
    return rows.join("\r");
}

function treeUtils_encode(text) {
    return escape(String(text).replace(/&/g, "\f"));
}

// The key of the folder row above the row, or "" at the top.
function treeUtils_parentKey(row) {
    var m = /(?:^|\s)child-of-(\S+)/.exec(String(row.className));
    return m ? m[1] : "";
}
