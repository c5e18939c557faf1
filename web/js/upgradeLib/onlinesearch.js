/* The results of the header's online search in the online layer: the grid
 * with a box a row, the "download now" button for the ticked rows, the
 * message line (no result, too short a text, the failure of the search). */

function onlineLayerParts() {
    var left = $("#online-search-layer .left-content");
    if (!document.getElementById("online-query-grid")) {
        left.empty();
        var message = $('<div class="upgrade_dialog_msg"><span id="online_msg_span"></span></div>');
        var wait = $('<img id="online_loadgif" src="css/images/common/loading.gif" alt="" />').hide();
        var table = $('<table id="online-query-grid" class="upgrade_grid"></table>').hide();
        var buttons = $('<div class="online_btns"></div>');
        $.each(upgradeResultButtons("online-query-grid", "online_msg_span"), function (i, b) {
            var button = $('<input type="button" class="kpg_cursor_hand" />').val(b.text);
            button.on("click", function () {
                if (b.click) b.click();
                else QueryLibs.closeLayer();
            });
            buttons.append(button);
        });
        left.append(message, wait, table, buttons);
    }
    return left;
}

function onlineShowResult(grid) {
    $("#online_loadgif").hide();
    if (upgradeShowGrid("online-query-grid", grid, "online_msg_span") && hsGrid.rows("online-query-grid").length === 0)
        upgradeShowText("online_msg_span", upgradeText("noOnlineQueryResult"));
}

function onlineShowFailure(text) {
    $("#online_loadgif").hide();
    upgradeShowText("online_msg_span", text);
}
