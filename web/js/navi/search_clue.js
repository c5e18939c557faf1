// The clue list of a library's search input, shown in a frame under it.
// The typed text is marked in each clue; a click or Enter hands the clue's
// word to the page that holds the frame (its selectSearchClue, when it has
// one), and the arrow keys move the selection.
(function () {
    // The clue page writes the typed text with entities; the words on the
    // page are plain text.
    function plain(text) {
        return String(text).replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"")
            .replace(/&apos;/g, "'").replace(/&amp;/g, "&");
    }

    function mark(span, typed) {
        var word = span.textContent || "";
        if (!typed || word.toLowerCase().indexOf(typed) !== 0) return;
        var strong = document.createElement("strong");
        strong.className = "clue_match";
        strong.appendChild(document.createTextNode(word.substring(0, typed.length)));
        span.textContent = "";
        span.appendChild(strong);
        span.appendChild(document.createTextNode(word.substring(typed.length)));
    }

    function choose(item) {
        var keyword = item.querySelector(".keyword");
        var word = keyword ? keyword.textContent : "";
        try {
            if (window.parent && window.parent !== window && typeof window.parent.selectSearchClue === "function")
                window.parent.selectSearchClue(typeof clueCurPos === "undefined" ? "" : clueCurPos, word);
        } catch (e) {
        }
    }

    function select(items, index) {
        for (var i = 0; i < items.length; i++) items[i].className = i === index ? "clue_selected" : "";
    }

    function start() {
        var list = document.getElementById("search_clue_ul");
        if (!list) return;
        var typed = plain(typeof hightStr === "undefined" ? "" : hightStr);
        var items = list.getElementsByTagName("li");
        var current = -1;
        for (var i = 0; i < items.length; i++) {
            var keyword = items[i].querySelector(".keyword");
            if (keyword) mark(keyword, typed);
            (function (index) {
                items[index].onmouseover = function () { current = index; select(items, index); };
                items[index].onclick = function () { choose(items[index]); };
            })(i);
        }
        document.onkeydown = function (event) {
            var key = (event || window.event).keyCode;
            if (!items.length) return;
            if (key === 40) current = (current + 1) % items.length;
            else if (key === 38) current = current <= 0 ? items.length - 1 : current - 1;
            else if (key === 13 && current >= 0) choose(items[current]);
            select(items, current);
        };
    }

    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
    else start();
})();
