/* A tree in a table: a row whose class holds "child-of-" followed by the id
 * of another row is that row's child. $(table).treeTable(options) marks the
 * parent rows, indents the first cell of each child by its depth, puts an
 * expander before it and shows the first level (options.initialState
 * "expanded" shows every row). On the rows:
 *   $(row).expand(), $(row).collapse(), $(row).toggleBranch()
 *   $(row).reveal()            opens the row's ancestors
 *   $(row).appendBranchTo(to)  moves the row and its branch below row "to"
 *   $(row).isExpanded()
 * options.onToggle(row, expanded) is called after a click on an expander.
 * Nothing of a row's text is read as markup. */
(function ($) {
    if (!$) return;
    var PREFIX = "child-of-";

    function parentId(row) {
        var classes = String(row.className || "").split(/\s+/);
        for (var i = 0; i < classes.length; ++i)
            if (classes[i].indexOf(PREFIX) === 0) return classes[i].substring(PREFIX.length);
        return null;
    }

    function childrenOf(row) {
        if (!row.id) return $();
        var table = $(row).closest("table");
        return table.find("tr").filter(function () { return parentId(this) === row.id; });
    }

    function parentOf(row) {
        var id = parentId(row);
        if (!id) return null;
        var found = document.getElementById(id);
        return found && found !== row ? found : null;
    }

    function depth(row) {
        var d = 0;
        for (var p = parentOf(row); p && d < 64; p = parentOf(p)) ++d;
        return d;
    }

    function options(row) {
        return $(row).closest("table").data("treeTable") || {};
    }

    function decorate(row, settings) {
        var cell = $(row).children("td,th").eq(settings.treeColumn || 0);
        if (!cell.length) return;
        var padding = settings.indent * depth(row);
        cell.css("padding-left", (settings.basePadding + padding) + "px");
        var hasChildren = childrenOf(row).length > 0;
        $(row).toggleClass("parent", hasChildren);
        cell.children("span.expander").remove();
        if (hasChildren) {
            var expander = $('<span class="expander"></span>');
            expander.on("click", function (e) {
                e.stopPropagation();
                $(row).toggleBranch();
                if (settings.onToggle) settings.onToggle(row, $(row).hasClass("expanded"));
            });
            cell.prepend(expander);
        }
    }

    function hideBranch(row) {
        childrenOf(row).each(function () {
            hideBranch(this);
            $(this).hide();
        });
    }

    function showBranch(row) {
        childrenOf(row).each(function () {
            $(this).show();
            if ($(this).hasClass("expanded")) showBranch(this);
        });
    }

    $.fn.treeTable = function (opts) {
        var settings = $.extend({indent: 19, basePadding: 4, initialState: "collapsed", treeColumn: 0}, opts || {});
        return this.each(function () {
            var table = $(this);
            table.addClass("treeTable").data("treeTable", settings);
            table.find("tr").each(function () {
                decorate(this, settings);
                var row = $(this);
                if (!row.hasClass("expanded") && !row.hasClass("collapsed"))
                    row.addClass(settings.initialState === "expanded" ? "expanded" : "collapsed");
            });
            table.find("tr").each(function () {
                var parent = parentOf(this);
                var shown = true;
                for (var p = parent; p; p = parentOf(p)) if (!$(p).hasClass("expanded")) shown = false;
                $(this).toggle(shown);
            });
        });
    };

    $.fn.expand = function () {
        return this.each(function () {
            $(this).removeClass("collapsed").addClass("expanded");
            showBranch(this);
        });
    };

    $.fn.collapse = function () {
        return this.each(function () {
            $(this).removeClass("expanded").addClass("collapsed");
            hideBranch(this);
        });
    };

    $.fn.toggleBranch = function () {
        return this.each(function () {
            if ($(this).hasClass("expanded")) $(this).collapse();
            else $(this).expand();
        });
    };

    $.fn.isExpanded = function () {
        return this.first().hasClass("expanded");
    };

    $.fn.reveal = function () {
        return this.each(function () {
            var chain = [];
            for (var p = parentOf(this); p; p = parentOf(p)) chain.unshift(p);
            $(chain).expand();
            $(this).show();
        });
    };

    $.fn.appendBranchTo = function (destination) {
        return this.each(function () {
            var row = this;
            var to = destination && destination.jquery ? destination.get(0) : destination;
            if (!to || to === row || !to.id) return;
            for (var p = parentOf(to); p; p = parentOf(p)) if (p === row) return;  // not below itself
            var old = parentOf(row);
            var branch = [];
            (function collect(r) {
                childrenOf(r).each(function () { branch.push(this); collect(this); });
            })(row);
            var cls = String(row.className).split(/\s+/).filter(function (c) { return c.indexOf(PREFIX) !== 0; });
            cls.push(PREFIX + to.id);
            row.className = cls.join(" ");
            var last = to;
            var after = childrenOf(to).not(row);
            while (after.length) {
                last = after.last().get(0);
                after = childrenOf(last);
            }
            $(last).after(row);
            $(row).after(branch);
            var settings = options(row);
            settings = $.extend({indent: 19, basePadding: 4, treeColumn: 0}, settings);
            $([to, row].concat(branch)).each(function () { decorate(this, settings); });
            if (old) decorate(old, settings);
            $(to).expand();
        });
    };
})(window.jQuery);

/* Rows dragged into a folder: $(table).treeTableDraggable(options) lets the
 * rows matching options.rows (default: rows that are not folders) be taken
 * with the mouse and dropped on a folder row (a row matching
 * options.folders, default "tr.parent"); the row
 * and its branch move below that folder and options.onDrop(row, folder) is
 * called. A row dropped on itself, on a row below itself or outside every
 * folder stays where it was. */
(function ($) {
    if (!$) return;

    $.fn.treeTableDraggable = function (opts) {
        var settings = $.extend({rows: "tbody tr:not(.parent)", folders: "tr.parent", onDrop: null}, opts || {});
        return this.each(function () {
            var table = $(this);
            var dragged = null, marker = null, target = null, startY = 0, moved = false;

            function folderAt(e) {
                var el = document.elementFromPoint(e.clientX, e.clientY);
                var row = el ? $(el).closest("tr") : $();
                if (!row.length || !row.is(settings.folders) || row.get(0) === dragged) return null;
                if (row.closest("table").get(0) !== table.get(0)) return null;
                return row.get(0);
            }

            function end() {
                $(document).off(".treeTableDrag");
                if (marker) marker.remove();
                table.find("tr.accept").removeClass("accept");
                table.removeClass("dragging");
                marker = null;
            }

            // Bound once: the table may be built again over new rows.
            if (table.data("treeTableDraggable")) {
                table.data("treeTableDraggable", settings);
                return;
            }
            table.data("treeTableDraggable", settings);
            table.on("mousedown", settings.rows, function (e) {
                if (e.which !== 1 || $(e.target).is("a, input, img, button, .expander")) return;
                dragged = this;
                target = null;
                moved = false;
                startY = e.pageY;
                $(document).on("mousemove.treeTableDrag", function (m) {
                    if (!moved && Math.abs(m.pageY - startY) < 4) return;
                    if (!moved) {
                        moved = true;
                        table.addClass("dragging");
                        // The name of the row as text beside the pointer.
                        marker = $('<div class="treeTable-drag-marker"></div>')
                                     .text($.trim($(dragged).children("td").first().text()))
                                     .appendTo(document.body);
                    }
                    marker.css({left: (m.pageX + 12) + "px", top: (m.pageY + 8) + "px"});
                    table.find("tr.accept").removeClass("accept");
                    target = folderAt(m);
                    if (target) $(target).addClass("accept");
                    m.preventDefault();
                });
                $(document).on("mouseup.treeTableDrag", function (u) {
                    var row = dragged, folder = moved ? folderAt(u) : null;
                    end();
                    dragged = null;
                    if (!row || !folder) return;
                    var before = row.className;
                    $(row).appendBranchTo(folder);
                    var current = table.data("treeTableDraggable") || settings;
                    if (row.className !== before && current.onDrop) current.onDrop(row, folder);
                });
                e.preventDefault();
            });
        });
    };
})(window.jQuery);
