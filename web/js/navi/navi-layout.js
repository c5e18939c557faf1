/* The panes of the classic library page fitted to the window on load and
 * resize, with the splitter between them. */
window.NaviLayout = window.makeNaviLayout(function (layout) {
    return layout.topHeight;
});
