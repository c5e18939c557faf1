/* The panes of the classic library page fitted to the window on load and
 * resize, with the splitter between them. */
(function (win) {
    function NaviLayout(options) {
        this.options = options || {};
        this.topHeight = this.options.topHeight;
        this.core = new win.MtyLayout(this.options);
        var self = this;
        win.addEventListener('resize', function () { self.render(); });
    }
    NaviLayout.prototype.render = function () {
        this.core.topHeight = this.topHeight;
        this.core.render();
        win.attachSplitter(this.core, this.options.el_drag);
    };
    win.NaviLayout = NaviLayout;
})(window);
