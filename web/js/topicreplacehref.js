// Links of a topic page that lead to another site open in a new window, so
// the browse page stays; links inside the library are left as they are.
(function () {
    function isExternal(link) {
        var href = link.getAttribute('href');
        if (!href || !/^https?:\/\//i.test(href)) return false;
        return link.host !== window.location.host;
    }
    function mark() {
        var links = document.getElementsByTagName('a');
        for (var i = 0; i < links.length; i++) {
            if (!isExternal(links[i])) continue;
            links[i].setAttribute('target', '_blank');
            links[i].setAttribute('rel', 'noopener noreferrer');
        }
    }
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', mark);
    } else {
        mark();
    }
})();
