/* The panes of the new library page: as the classic page, but the head bar
 * is only there in the bare mode, so an absent head counts as folded. */
(function (win) {
    function NaviLayout(options) {
        this.options = options || {};
        this.topHeight = this.options.topHeight;
        this.core = new win.MtyLayout(this.options);
        var self = this;
        win.addEventListener('resize', function () { self.render(); });
    }
    NaviLayout.prototype.render = function () {
        var head = win.document.getElementById(this.options.el_top);
        this.core.topHeight = head ? this.topHeight : 0;
        this.core.render();
        win.attachSplitter(this.core, this.options.el_drag);
    };
    win.NaviLayout = NaviLayout;
})(window);
