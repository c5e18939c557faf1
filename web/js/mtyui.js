/* Pane layout of the library pages: fits a head, a left pane, a splitter
 * and a right pane (its tab bar, note pane and topic area) to the window. */
(function (win) {
    var doc = win.document;

    function el(id) {
        return id ? doc.getElementById(id) : null;
    }

    function visibleHeight(node) {
        return node && node.style.display !== 'none' ? node.offsetHeight : 0;
    }

    // o: the element ids, topHeight (the head's height, -3 when folded),
    // rtopdiv_h (the tool bar's), leftWidth; headOpen(o) tells whether the
    // head is shown.
    function MtyLayout(o) {
        this.o = o;
        this.leftWidth = o.leftWidth || 240;
        this.topHeight = o.topHeight;
    }

    MtyLayout.prototype.render = function () {
        var o = this.o;
        var top = el(o.el_top);
        // A shown head keeps at least its own height (the bare mode passes 0
        // yet writes the head with its search box); -3 means folded.
        var head = top && top.style.display !== 'none' && this.topHeight >= 0 ? Math.max(this.topHeight, top.offsetHeight) : 0;
        var width = win.innerWidth || doc.documentElement.clientWidth;
        var height = (win.innerHeight || doc.documentElement.clientHeight) - head;
        if (height < 0) height = 0;
        var left = el(o.el_left), drag = el(o.el_drag), right = el(o.el_right);
        var dragWidth = drag ? 5 : 0;
        if (left) {
            left.style.position = 'absolute';
            left.style.left = '0px';
            left.style.top = head + 'px';
            left.style.width = this.leftWidth + 'px';
            left.style.height = height + 'px';
            var tab = el(o.el_l_tab);
            var rest = height - visibleHeight(tab) - visibleHeight(el('kpg_leftPrint'));
            var navi = el(o.el_navi), pdf = el(o.el_pdf);
            if (navi) { navi.style.height = Math.max(rest, 0) + 'px'; navi.style.overflow = 'auto'; }
            if (pdf) { pdf.style.height = Math.max(rest, 0) + 'px'; pdf.style.overflow = 'auto'; }
        }
        if (drag) {
            drag.style.position = 'absolute';
            drag.style.left = this.leftWidth + 'px';
            drag.style.top = head + 'px';
            drag.style.width = dragWidth + 'px';
            drag.style.height = height + 'px';
        }
        if (right) {
            var x = this.leftWidth + dragWidth;
            right.style.position = 'absolute';
            right.style.left = x + 'px';
            right.style.top = head + 'px';
            right.style.width = Math.max(width - x, 0) + 'px';
            right.style.height = height + 'px';
            var note = el(o.el_note);
            var noteHeight = 0;
            if (note && note.style.display !== 'none') {
                noteHeight = note.getAttribute('data-max') === '1' ? Math.floor(height * 0.7) : Math.floor(height * 0.35);
                note.style.height = noteHeight + 'px';
                var frame = el('kpg_profileFrame');
                if (frame) { frame.style.width = '100%'; frame.style.height = Math.max(noteHeight - 20, 0) + 'px'; }
            }
            var topic = el(o.el_topic);
            var barHeight = Math.max(visibleHeight(el(o.el_r_tab)), o.rtopdiv_h || 0);
            if (!el(o.el_r_tab)) barHeight = 0;
            var topicHeight = Math.max(height - barHeight - noteHeight, 0);
            if (topic) topic.style.height = topicHeight + 'px';
            var content = el('kpg_contentFrame');
            if (content) { content.style.width = '100%'; content.style.height = topicHeight + 'px'; }
        }
    };

    // The page's NaviLayout over MtyLayout: fitted on render and on every
    // resize, with the splitter; headHeight(layout) is the head's height.
    function makeNaviLayout(headHeight) {
        function NaviLayout(options) {
            this.options = options || {};
            this.topHeight = this.options.topHeight;
            this.core = new MtyLayout(this.options);
            var self = this;
            win.addEventListener('resize', function () { self.render(); });
        }
        NaviLayout.prototype.render = function () {
            this.core.topHeight = headHeight(this);
            this.core.render();
            if (typeof win.attachSplitter === 'function') win.attachSplitter(this.core, this.options.el_drag);
        };
        return NaviLayout;
    }

    win.MtyLayout = MtyLayout;
    win.makeNaviLayout = makeNaviLayout;
})(window);
