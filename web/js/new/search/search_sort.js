// The type list of a result page: one newcommonsort.cgi request per big
// type the search has not been narrowed by, each small type with its count
// as a link that narrows the search to it.

var KPG_TOP_TYPES = 5;

function kpgSortRequest(big, done) {
    var params = {
        q: typeof queryString != "undefined" ? queryString : "",
        lib: lib,
        v: v,
        bigType: big,
        bsType: bsType,
        naviHids: kpgNaviHids()
    };
    // The advanced result pages count over their own package list and field.
    if (typeof packageXml != "undefined" && packageXml) params.packageXml = packageXml;
    if (typeof title != "undefined" && title) params.title = title;
    var parts = [];
    for (var name in params) parts.push(encodeURIComponent(name) + "=" + encodeURIComponent(params[name] || ""));
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
        if (xhr.readyState == 4) done(xhr.status == 200 ? xhr.responseText : "");
    };
    xhr.open("GET", searchsortPath + "?" + parts.join("&"), true);
    xhr.send(null);
}

function kpgShowSortList(list, handler) {
    if (!handler.items.length) return;
    var block = document.createElement("div");
    block.className = "sortBlock";
    var head = document.createElement("div");
    head.className = "bigSortName";
    head.textContent = handler.bigSortName;
    block.appendChild(head);
    var ul = document.createElement("ul");
    ul.className = "smallSortList";
    for (var i = 0; i < handler.items.length; i++) {
        var item = handler.items[i];
        var li = document.createElement("li");
        if (i >= KPG_TOP_TYPES) li.style.display = "none";
        var a = document.createElement("a");
        a.href = "#";
        a.className = "sort typeFilter";
        a.textContent = item.smallSortName + " (" + item.smallSortValue + ")";
        a.onclick = (function (big, small) {
            return function () {
                filterByType(big, small, bsType);
                return false;
            };
        })(item.bigFieldType, item.smallFieldType);
        li.appendChild(a);
        ul.appendChild(li);
    }
    block.appendChild(ul);
    if (handler.items.length > KPG_TOP_TYPES) {
        var more = document.createElement("a");
        more.href = "#";
        more.className = "showMore";
        more.textContent = typeof typeshowmore != "undefined" ? typeshowmore : "";
        more.onclick = function () {
            var open = more.getAttribute("data-open") == "1";
            var items = ul.getElementsByTagName("li");
            for (var k = KPG_TOP_TYPES; k < items.length; k++) items[k].style.display = open ? "none" : "";
            more.setAttribute("data-open", open ? "0" : "1");
            more.textContent = open ? typeshowmore : typeshowtopfive;
            return false;
        };
        block.appendChild(more);
    }
    list.appendChild(block);
    var refine = document.getElementById("refine");
    if (refine) refine.style.display = "";
}

function kpgLoadSortTypes() {
    var list = document.getElementById("listTypeDiv");
    var loading = document.getElementById("loadDiv");
    if (!list) return;
    var bigs = [];
    var pieces = (typeof bigType != "undefined" ? bigType : "").split("$");
    for (var i = 0; i < pieces.length; i++)
        if (pieces[i] !== "") bigs.push(pieces[i]);
    // The advanced result pages name no hasResult: they write the type list
    // only when there are hits.
    var withHits = typeof hasResult == "undefined" || hasResult == "1";
    if (typeof searchTypeFlag == "undefined" || searchTypeFlag != "true" || !withHits || !bigs.length) {
        if (loading) loading.style.display = "none";
        return;
    }
    var answers = new Array(bigs.length);
    var left = bigs.length;
    for (var b = 0; b < bigs.length; b++) {
        (function (index) {
            kpgSortRequest(bigs[index], function (text) {
                answers[index] = text;
                if (--left > 0) return;
                // In the order of the big types, whatever order they came in.
                for (var k = 0; k < answers.length; k++) {
                    var handler = new SAXEventHandler();
                    var parser = new XMLSAXParser();
                    parser.setDocumentHandler(handler);
                    if (parser.parse(answers[k])) kpgShowSortList(list, handler);
                }
                if (loading) loading.style.display = "none";
                list.setAttribute("data-loaded", "1");
            });
        })(b);
    }
}

// The search narrowed by one more type; a type already chosen keeps the
// filters up to it (the links of the chosen types lead back that way).
function filterByType(big, small, types) {
    var entry = big + "|" + small;
    var entries = (types || "").split("$");
    var kept = [];
    for (var i = 0; i < entries.length; i++) {
        if (entries[i] === "") continue;
        kept.push(entries[i]);
        if (entries[i] == entry) break;
    }
    if (kept[kept.length - 1] != entry) kept.push(entry);
    var chosen = kept.join("$");
    kpgGo(kpgPageParams({bsType: chosen, pageNum: ""}));
}

// The list's place comes after this script in the page.
if (document.readyState == "loading")
    document.addEventListener("DOMContentLoaded", kpgLoadSortTypes);
else
    kpgLoadSortTypes();
