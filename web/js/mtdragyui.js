/* The splitter between the panes of the library pages: dragging it sets
 * the left pane's width; the lock element keeps the drag in this page while
 * the pointer crosses the topic frame. */
(function (win) {
    var doc = win.document;
    var MIN = 120;

    function attachSplitter(layout, dragId) {
        var drag = doc.getElementById(dragId);
        if (!drag || drag.getAttribute('data-drag') === '1') return;
        drag.setAttribute('data-drag', '1');
        drag.style.cursor = 'col-resize';
        drag.onmousedown = function (e) {
            e = e || win.event;
            var startX = e.clientX, startWidth = layout.leftWidth;
            var lock = doc.getElementById('kpg_div_tmp_lock');
            if (lock) lock.style.cssText = 'position:absolute;left:0;top:0;width:100%;height:100%;z-index:200;display:block;';
            doc.onmousemove = function (m) {
                m = m || win.event;
                var w = startWidth + m.clientX - startX;
                var max = (win.innerWidth || doc.documentElement.clientWidth) - MIN;
                layout.leftWidth = Math.max(MIN, Math.min(w, max));
                layout.render();
            };
            doc.onmouseup = function () {
                doc.onmousemove = null;
                doc.onmouseup = null;
                if (lock) lock.style.display = 'none';
            };
            return false;
        };
    }

    win.attachSplitter = attachSplitter;
})(window);
