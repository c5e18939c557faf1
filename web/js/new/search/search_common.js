// The library search box and the result page of the new page set. Server
// texts reach the page only as text (textContent, input values), never as
// markup.

var KPG_MAX_QUERY = 256;

// The page's own address for another search of the same scope.
function kpgSearchUrl(params) {
    var path = (typeof baseSearchPath != "undefined" && baseSearchPath) ? baseSearchPath : "newlibSearch.cgi";
    var parts = [];
    for (var name in params) {
        if (params.hasOwnProperty(name) && params[name] !== undefined && params[name] !== null && params[name] !== "")
            parts.push(encodeURIComponent(name) + "=" + encodeURIComponent(params[name]));
    }
    return path + "?" + parts.join("&");
}

function kpgNaviHids() {
    var a = document.getElementById("single_kpg_firstSearch");
    return a ? (a.getAttribute("naviHids") || "") : "";
}

function kpgUnescapeTwice(text) {
    try {
        return unescape(unescape(text || ""));
    } catch (e) {
        return text || "";
    }
}

// The scope and filters of this result page, for its next request.
function kpgPageParams(extra) {
    var params = {
        lib: typeof lib != "undefined" ? lib : "",
        v: typeof v != "undefined" ? v : "",
        q: unescape(typeof queryString != "undefined" ? queryString : ""),
        userInput: kpgUnescapeTwice(typeof userInput != "undefined" ? userInput : ""),
        bsType: typeof bsType != "undefined" ? bsType : "",
        pageSize: typeof pageSize != "undefined" ? pageSize : "",
        naviHids: kpgNaviHids()
    };
    for (var name in extra) {
        if (extra.hasOwnProperty(name)) params[name] = extra[name];
    }
    return params;
}

function kpgGo(params) {
    window.location.href = kpgSearchUrl(params);
}

// The search form of a library page: the text (cut to 256 characters, iq
// set when cut) goes to newlibSearch.cgi in the library's scope, or to the
// path given (the start page's form searches every library).
function newCheckQuery(form, input, path) {
    form = form || document.getElementById("kpg_HeadSrhForm");
    if (!form) return false;
    input = input || document.getElementById("kpg_srh_cnt_input");
    var text = input ? input.value.replace(/^\s+|\s+$/g, "") : "";
    // The box shows its hint as its value until the user types.
    if (input && input.title && text == input.title) text = "";
    if (text === "") {
        if (input) input.focus();
        return false;
    }
    var cut = text.length > KPG_MAX_QUERY;
    if (cut) text = text.substring(0, KPG_MAX_QUERY);
    // The typed text travels as userInput; q carries it script-escaped.
    if (input && input.name == "q") input.removeAttribute("name");
    var q = form.elements["q"];
    if (!q) {
        q = document.createElement("input");
        q.type = "hidden";
        q.name = "q";
        form.appendChild(q);
    }
    q.value = escape(text);
    if (form.elements["userInput"]) form.elements["userInput"].value = text;
    if (form.elements["iq"]) form.elements["iq"].value = cut ? "1" : "";
    form.action = path || "newlibSearch.cgi";
    return true;
}

// Search within the results: the new words joined to the current query.
function searchInResult(query, again, types, maxLength, language, note) {
    var words = (again || "").replace(/^\s+|\s+$/g, "");
    if (words === "") {
        document.getElementById("againQuery").focus();
        return false;
    }
    var text = kpgUnescapeTwice(query) + " and " + words;
    var limit = parseInt(maxLength, 10) || KPG_MAX_QUERY;
    var cut = text.length > limit;
    if (cut) text = text.substring(0, limit);
    kpgGo(kpgPageParams({q: escape(text), userInput: text, bsType: types, iq: cut ? "1" : "", pageNum: ""}));
    return false;
}

// The user's words once more, without type filters.
function filterQuery(libId, version, input) {
    var text = kpgUnescapeTwice(input);
    kpgGo({lib: libId, v: version, q: escape(text), userInput: text, naviHids: kpgNaviHids()});
}

function gotoSearchPage(page) {
    kpgGo(kpgPageParams({pageNum: String(page)}));
}

function changeCondition() {
    document.getElementById("firstSearch").style.display = "none";
    document.getElementById("againSearch").style.display = "inline";
    document.getElementById("againQuery").focus();
}

// The text of some HTML, parsed where nothing of it runs.
function kpgPlainText(html) {
    var doc = new DOMParser().parseFromString("<body>" + html + "</body>", "text/html");
    return doc.body ? doc.body.textContent : "";
}

function jsDisplayPop(event, anchor, summary) {
    var pop = document.getElementById("divPop");
    if (!pop) return;
    var text = kpgPlainText(unescape(summary || ""));
    if (text.replace(/\s+/g, "") === "") return;
    pop.textContent = text;
    var e = event || window.event;
    pop.style.left = (e.pageX + 12) + "px";
    pop.style.top = (e.pageY + 12) + "px";
    pop.style.display = "block";
}

function jsHidePop() {
    var pop = document.getElementById("divPop");
    if (pop) pop.style.display = "none";
}

function feedbackOnline() {
    window.open("feedback.cgi", "_blank");
}

function openOrClosehelp(title) {
    var content = document.getElementById("searchhelpcontent");
    if (!content) return;
    var closed = content.style.display == "none";
    content.style.display = closed ? "block" : "none";
    var mark = document.getElementById("searchtitlecollose");
    if (mark) mark.className = closed ? "title_collose" : "title_open";
}

// Other words that find something, as links that search them.
function kpgShowSpellWords(words) {
    var box = document.getElementById("spellChkResult");
    if (!box || !words.length) return;
    box.textContent = "";
    var label = document.createElement("span");
    label.textContent = (typeof searchSuggWords != "undefined" ? searchSuggWords : "") + " ";
    box.appendChild(label);
    for (var i = 0; i < words.length; i++) {
        var a = document.createElement("a");
        a.href = "#";
        a.className = "sort spellWord";
        a.textContent = words[i];
        a.onclick = (function (word) {
            return function () {
                kpgGo({lib: lib, v: v, q: escape(word), userInput: word, naviHids: kpgNaviHids()});
                return false;
            };
        })(words[i]);
        box.appendChild(a);
        box.appendChild(document.createTextNode(" "));
    }
}

function kpgSplitWords(text) {
    var out = [];
    var parts = (text || "").split("\n");
    for (var i = 0; i < parts.length; i++) {
        var w = parts[i].replace(/^\s+|\s+$/g, "");
        if (w !== "") out.push(w);
    }
    return out;
}

function sendSpellCheckAjax(input, libId, version, hasResultFlag, naviHids, spellChecked) {
    if (hasResultFlag == "1") return;
    var text = kpgUnescapeTwice(input);
    if (text === "") return;
    var words = kpgSplitWords(kpgUnescapeTwice(typeof spellWord != "undefined" ? spellWord : ""));
    var url = "/spellCheck.cgi?originInput=" + encodeURIComponent(text) + "&hasResult=" +
              encodeURIComponent(hasResultFlag) + "&lib=" + encodeURIComponent(libId) + "&v=" +
              encodeURIComponent(version) + "&strNaviHids=" + encodeURIComponent(naviHids) +
              "&hasSpellChecked=" + encodeURIComponent(spellChecked);
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
        if (xhr.readyState != 4 || xhr.status != 200) return;
        var answer = xhr.responseText;
        var show = function () {
            kpgShowSpellWords(answer == "1" ? words : kpgSplitWords(answer));
        };
        if (document.readyState == "loading")
            document.addEventListener("DOMContentLoaded", show);
        else
            show();
    };
    xhr.open("GET", url, true);
    xhr.send(null);
}
