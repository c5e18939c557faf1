/* Dragging a table row onto another row, over the pointer helpers of
 * js/ui/ ($.ui.mouse): $(rows).rowDrag({accept: function (target) -> bool,
 * drop: function (row, target)}) shows a small label with the row's first
 * link text under the pointer and marks the row it is over while it
 * accepts it; letting go there calls drop. A press without a move is a
 * click as before. */
(function ($) {
    if (!$ || !$.ui || !$.ui.mouse) return;
    var MIN_MOVE = 5;

    function rowAt(e, self) {
        var el = document.elementFromPoint(e.clientX, e.clientY);
        var row = el ? $(el).closest("tr").get(0) : null;
        return row && row !== self ? row : null;
    }

    $.fn.rowDrag = function (options) {
        options = options || {};
        return this.each(function () {
            var row = this;
            var from = null, label = null, over = null;
            function mark(target) {
                if (over) $(over).removeClass("ui-droppable-hover");
                over = target && (!options.accept || options.accept(target)) ? target : null;
                if (over) $(over).addClass("ui-droppable-hover");
            }
            $.ui.mouse.track(row, {
                start: function (e) {
                    // Boxes, links and inputs keep their own presses.
                    if ($(e.target).closest("a,input,button,.expander").length) return false;
                    from = {x: e.pageX, y: e.pageY};
                },
                move: function (e) {
                    if (!from) return;
                    if (!label) {
                        if (Math.abs(e.pageX - from.x) + Math.abs(e.pageY - from.y) < MIN_MOVE) return;
                        label = $('<div class="ui-row-drag"></div>').text($(row).find("a").first().text())
                            .appendTo("body");
                    }
                    label.css({left: e.pageX + 12, top: e.pageY + 8});
                    mark(rowAt(e, row));
                },
                stop: function () {
                    var target = over;
                    mark(null);
                    if (label) label.remove();
                    var moved = !!label;
                    label = null;
                    from = null;
                    if (moved && target && options.drop) options.drop(row, target);
                }
            });
        });
    };
})(window.jQuery);
