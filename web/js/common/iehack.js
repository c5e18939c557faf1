/* Old Internet Explorer: marks the page so that the style sheets can give
 * it the layout its box model needs. Other browsers are left as they are. */
(function (win) {
    var doc = win.document;
    if (!doc.documentMode || doc.documentMode > 8 || !doc.documentElement) return;
    doc.documentElement.className += ' ie-old';
})(window);
