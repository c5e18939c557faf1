/* The head cells of the home page's tables can be made wider or narrower:
 * a press on the right edge of a head cell drags its width. */
(function ($) {
    if (!$) return;
    var EDGE = 5, MIN_WIDTH = 30;

    function nearEdge(cell, e) {
        var right = $(cell).offset().left + $(cell).outerWidth();
        return right - e.pageX >= 0 && right - e.pageX <= EDGE;
    }

    $(document).on("mousemove.dragcolumn", ".kpg_table thead th", function (e) {
        if (!$(document).data("dragcolumn")) $(this).css("cursor", nearEdge(this, e) ? "col-resize" : "");
    });
    $(document).on("mousedown.dragcolumn", ".kpg_table thead th", function (e) {
        if (e.which !== 1 || !nearEdge(this, e)) return;
        var cell = $(this), startX = e.pageX, startWidth = cell.width();
        $(document).data("dragcolumn", true);
        $(document).on("mousemove.dragcolumnmove", function (m) {
            cell.width(Math.max(MIN_WIDTH, startWidth + m.pageX - startX));
            return false;
        }).on("mouseup.dragcolumnmove", function () {
            $(document).off(".dragcolumnmove").data("dragcolumn", false);
        });
        return false;
    });
})(window.jQuery);
