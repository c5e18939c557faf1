/* The panes of the new library page: as the classic page, but the head bar
 * is only there in the bare mode, so an absent head counts as folded. */
window.NaviLayout = window.makeNaviLayout(function (layout) {
    return document.getElementById(layout.options.el_top) ? layout.topHeight : 0;
});
