// Hot words and guessed libraries of the result page's side panel. The
// server hands the search text to the message plug-in ("queryHotWord"); the
// answer arrives later, so the page polls "queryResult" until it is there.
// Every text from the answers goes into the page as a text node.
var massDataCommon = {
    // failed (optional) hears of an answer that did not come whole.
    get: function (url, done, failed) {
        var request = new XMLHttpRequest();
        request.onreadystatechange = function () {
            if (request.readyState !== 4) return;
            if (request.status === 200) done(request.responseText);
            else if (failed) failed(request.status);
        };
        request.open("GET", url, true);
        request.send(null);
    },
    parse: function (text) {
        try {
            return JSON.parse(text);
        } catch (e) {
            return null;
        }
    },
    // A list of words or of objects naming one ("word", "name" or "text").
    words: function (value) {
        var list = [];
        if (typeof value === "string") value = massDataCommon.parse(value) || value.split(",");
        if (value && !(value instanceof Array) && value.words instanceof Array) value = value.words;
        if (!(value instanceof Array)) return list;
        for (var i = 0; i < value.length; i++) {
            var item = value[i];
            if (item && typeof item === "object") item = item.word || item.name || item.text;
            if (typeof item === "string" && item.replace(/\s+/g, "") !== "") list.push(item);
        }
        return list;
    },
    // The page asks for its panels' words from its head: an answer may come
    // before the panels below are there, and is shown once they are.
    whenReady: function (show) {
        if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", show);
        else show();
    },
    panel: function (className) {
        var found = document.getElementsByClassName ? document.getElementsByClassName(className) : [];
        return found.length ? found[0] : null;
    },
    searchUrl: function (word) {
        return "newlibSearch.cgi?lib=" + encodeURIComponent(massDataCommon.lib) + "&v=" +
            encodeURIComponent(massDataCommon.v) + "&q=" + encodeURIComponent(word) + "&userInput=" +
            encodeURIComponent(word);
    },
    fill: function (panel, listClass, words) {
        if (!panel) return;
        var old = panel.getElementsByTagName("ul");
        for (var i = old.length - 1; i >= 0; i--) old[i].parentNode.removeChild(old[i]);
        var ul = document.createElement("ul");
        ul.className = listClass;
        for (var k = 0; k < words.length; k++) {
            var li = document.createElement("li");
            var a = document.createElement("a");
            a.setAttribute("href", massDataCommon.searchUrl(words[k]));
            a.appendChild(document.createTextNode(words[k]));
            li.appendChild(a);
            ul.appendChild(li);
        }
        panel.appendChild(ul);
    },
    lib: "",
    v: ""
};

var hotWords = {
    pollMs: 500,
    maxPolls: 40,
    queryMassData: function (libId, version, input, productType, productVersion) {
        massDataCommon.lib = libId || "";
        massDataCommon.v = version || "";
        massData.loadGuessLibs();
        if (!input) return;
        var query = "lib=" + encodeURIComponent(libId || "") + "&v=" + encodeURIComponent(version || "") +
            "&key=" + encodeURIComponent(input);
        massDataCommon.get("massData.cgi?action=queryHotWord&" + query + "&pro=" +
            encodeURIComponent(productType || "") + "&proVer=" + encodeURIComponent(productVersion || ""),
            function (text) {
                var answer = massDataCommon.parse(text);
                if (answer && answer.state === "200") hotWords.poll(query, 0);
            });
    },
    poll: function (query, round) {
        if (round >= hotWords.maxPolls) return;
        var next = function () {
            setTimeout(function () { hotWords.poll(query, round + 1); }, hotWords.pollMs);
        };
        // A poll lost on the way is one round, not the end of the polling.
        massDataCommon.get("massData.cgi?action=queryResult&" + query, function (text) {
            var answer = massDataCommon.parse(text);
            if (answer && answer.state === "200") {
                hotWords.show(answer.res);
            } else {
                next();
            }
        }, next);
    },
    show: function (res) {
        massDataCommon.whenReady(function () {
            massDataCommon.fill(massDataCommon.panel("hot-words"), "hot-words-list", massDataCommon.words(res));
        });
    }
};

var massData = {
    groupSize: 5,
    group: 0,
    libs: [],
    loadGuessLibs: function () {
        massDataCommon.get("massData.cgi?action=GuessLibs", function (text) {
            massData.libs = massDataCommon.words(text);
            massData.group = 0;
            massDataCommon.whenReady(massData.showGroup);
        });
    },
    showGroup: function () {
        var start = massData.group * massData.groupSize;
        massDataCommon.fill(massDataCommon.panel("guess"), "guess-list",
            massData.libs.slice(start, start + massData.groupSize));
    },
    // The next group of guessed libraries, round again after the last.
    searchNext: function (element) {
        if (massData.libs.length <= massData.groupSize) return;
        massData.group++;
        if (massData.group * massData.groupSize >= massData.libs.length) massData.group = 0;
        massData.showGroup();
    },
    next: function (element) {
        massData.searchNext(element);
    },
    // The head bar's guessed-library layer opens and closes.
    HideOrShow: function (element) {
        var layer = massDataCommon.panel("guess-content-wrapper");
        if (layer) layer.style.display = layer.style.display === "none" ? "" : "none";
    }
};

// The result page asks its parent to hide the parent's own search box; a
// page outside a frame is its own parent, and a parent without one needs
// nothing hidden.
function hideQuery() {}
try {
    if (window.parent && window.parent !== window && typeof window.parent.hideQuery != "function")
        window.parent.hideQuery = hideQuery;
} catch (e) {
}
