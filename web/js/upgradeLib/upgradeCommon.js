/* What the upgrade dialogs of both page sets share: the page's texts, the
   requests to the upgrade centre (/upgradeLib.cgi, or the address the page
   sets in g_upgradeUrl), the failure texts of the state codes, the texts
   the server writes as lists, the wait picture and the download of chosen
   result rows. Every text goes into the page as text. */

var UPGRADE_DOWNLOAD_LIMIT = 100;
// How often a running job, search or import is asked for its state.
var UPGRADE_POLL_MS = 1000;

function upgradeText(name) {
    return typeof window[name] === "string" ? window[name] : "";
}

/* fn runs once the page has loaded (at once when it has). */
function addLoadEvent(fn) {
    if (document.readyState === "complete")
        setTimeout(fn, 0);
    else
        window.addEventListener("load", function () { fn(); });
}

/* A text as the server reads it: it takes off the form encoding and two
   script-style escapes. */
function upgradeEscape(text) {
    return escape(escape(String(text === undefined || text === null ? "" : text)));
}

function upgradeTrim(text) {
    return String(text || "").replace(/^\s+|\s+$/g, "");
}

/* The address of a method: the classic centre's, unless the page sets
   g_upgradeUrl (an address, or a function of the method giving one). */
function upgradeUrl(method) {
    if (typeof g_upgradeUrl === "function") return g_upgradeUrl(method);
    return typeof g_upgradeUrl === "string" ? g_upgradeUrl : "/upgradeLib.cgi";
}

/* One request of the centre; done gets the answer's text, or null when
   there was none. */
function upgradeAsk(method, data, done) {
    var sent = { method: method };
    for (var name in data || {})
        if (Object.prototype.hasOwnProperty.call(data, name)) sent[name] = data[name];
    $.ajax({
        url: upgradeUrl(method),
        type: "POST",
        data: sent,
        dataType: "text",
        cache: false,
        success: function (text) {
            if (done) done(String(text));
        },
        error: function () {
            if (done) done(null);
        }
    });
}

/* An answer's JSON object; {} for anything else. */
function upgradeJson(text) {
    try {
        var answer = JSON.parse(String(text || ""));
        return answer && typeof answer === "object" ? answer : {};
    } catch (e) {
        return {};
    }
}

var UPGRADE_FAILURES = {
    3: "errServer", 4: "errSend", 5: "errCreate", 6: "errTime", 7: "errFileException", 8: "errHttp",
    9: "errSupportName", 10: "errMess", 11: "errServerMax", 12: "errFileException", 13: "errProxyName",
    14: "errInvalid", 15: "errInvalid", 16: "errPatch", 17: "errInvalid", 18: "errAllreadyExist", 19: "errType",
    20: "errMerge", 21: "errVersion", 22: "errDiskNotEnough", 26: "errKeldoName", 29: "errSpace"
};

/* The text of a state code below 30. */
function upgradeStateText(state) {
    return upgradeText(UPGRADE_FAILURES[parseInt(state, 10)] || "errUnknow");
}

function upgradeElement(target) {
    return typeof target === "string" ? document.getElementById(target) : target;
}

/* Shows a text in the element: a text the server wrote as a list
   ("<ul><li>a</li>...</ul>") as a list of its items, one with line breaks
   ("a<br>b") as its lines; every piece as text. */
function upgradeShowText(target, text) {
    var el = upgradeElement(target);
    if (!el) return;
    while (el.firstChild) el.removeChild(el.firstChild);
    var body = new DOMParser().parseFromString("<body>" + String(text || "") + "</body>", "text/html").body;
    var items = body.getElementsByTagName("li");
    if (items.length) {
        var ul = document.createElement("ul");
        for (var i = 0; i < items.length; ++i) {
            var li = document.createElement("li");
            li.textContent = items[i].textContent;
            ul.appendChild(li);
        }
        el.appendChild(ul);
    } else {
        for (var node = body.firstChild; node; node = node.nextSibling) {
            if (node.nodeName === "BR")
                el.appendChild(document.createElement("br"));
            else
                el.appendChild(document.createTextNode(node.textContent));
        }
    }
    el.style.display = "";
}

function upgradeClearText(target) {
    var el = upgradeElement(target);
    if (el) while (el.firstChild) el.removeChild(el.firstChild);
}

/* The wait picture in the image of that id, shown or taken away. */
function upgradeWaiting(imageId, on) {
    var img = document.getElementById(imageId);
    if (!img) return;
    if (on) img.src = "css/images/common/loading.gif";
    img.style.display = on ? "" : "none";
}

/* "product_library" of a version; one part alone when the other is empty. */
function upgradeVersion(product, library) {
    return product && library ? product + "_" + library : product || library;
}

/* The name of a result row, and the address its name links to (the
   support site's page behind the automatic login), without markup. */
function upgradeNameCell(row) {
    return new DOMParser().parseFromString("<body>" + hsGrid.cell(row, 1) + "</body>", "text/html").body;
}

function upgradeRowName(row) {
    return upgradeTrim(upgradeNameCell(row).textContent.replace(/\u00a0/g, " "));
}

function upgradeRowBrowse(row) {
    var link = upgradeNameCell(row).querySelector("a[href]");
    var href = link ? link.getAttribute("href") : "";
    if (/^https?:\/\//i.test(href)) return href;
    var at = href.indexOf("url=");
    if (at < 0) return "";
    try {
        return decodeURIComponent(decodeURIComponent(href.substring(at + 4)));
    } catch (e) {
        return "";
    }
}

/* The values of the download of one result row, the position'th of total. */
function upgradeDownloadValues(row, position, total) {
    var cell = hsGrid.cell, other = hsGrid.other;
    var replaced = other(row, 5);
    return {
        currNum: upgradeEscape(position), totalNum: upgradeEscape(total), v: upgradeEscape(cell(row, 0)),
        li: upgradeEscape(other(row, 11)), lv: upgradeEscape(other(row, 12)), ln: upgradeEscape(upgradeRowName(row)),
        pv: upgradeEscape(cell(row, 3)), lid: upgradeEscape(other(row, 15)), fl: upgradeEscape(other(row, 1)),
        // The address takes one escape more.
        u: escape(upgradeEscape(other(row, 6))), zn: upgradeEscape(other(row, 7)), bp: upgradeEscape(other(row, 8)),
        bs: upgradeEscape(other(row, 9)), p: upgradeEscape(other(row, 10)), md: upgradeEscape(other(row, 13)),
        burl: upgradeEscape(upgradeRowBrowse(row)), dlgtype: upgradeEscape(replaced ? "upgrade" : ""),
        opv: upgradeEscape(cell(row, 2)), olv: upgradeEscape(other(row, 0)), oli: upgradeEscape(replaced),
        olid: upgradeEscape(other(row, 14))
    };
}

/* The downloads of the rows, one after the other (the server hands the
   batch to the download assistant when its last one arrives); done once
   the last is answered. */
function upgradeDownloadRows(rows, done) {
    var next = 0;
    function ask() {
        if (next >= rows.length) {
            if (done) done();
            return;
        }
        var row = rows[next++];
        upgradeAsk("download", upgradeDownloadValues(row, next, rows.length), ask);
    }
    ask();
}
