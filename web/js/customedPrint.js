// The topic picker: opening folders (their rows are fetched from the
// server), ticking rows, and sending the chosen positions to the print,
// save or search servlet. Positions are sent as lines "hib<TAB>flag": flag
// 1 a ticked folder with everything below it, 0 a ticked leaf alone.
var addHandle = window.addHandle || function () {};

function ptOperation() {
    if (document.querySelector(".selectPathButton")) return "save";
    if (document.getElementById("kpg_naviSrhForm")) return "navisearch";
    return "print";
}

function ptDecodeLibVer(v) {
    return String(v).replace(/%2525/g, "%").replace(/%2526/g, "&").replace(/%2523/g, "#");
}

function ptItemOf(el) {
    while (el && el.tagName !== "LI") el = el.parentNode;
    return el;
}

function ptCheckBox(li) {
    for (var n = li.firstElementChild; n; n = n.nextElementSibling)
        if (n.id && n.id.indexOf("kpg_pt_chk_") === 0) return n;
    return null;
}

function ptSubList(li) {
    for (var n = li.firstElementChild; n; n = n.nextElementSibling)
        if (n.tagName === "UL") return n;
    return null;
}

function ptIsChecked(box) {
    return box !== null && /(^|\s)check_all(\s|$)/.test(box.className);
}

function ptIsDisabled(box) {
    return box === null || /(^|\s)check_disabled(\s|$)/.test(box.className);
}

function ptSetChecked(li, checked) {
    var box = ptCheckBox(li);
    if (ptIsDisabled(box)) return;
    box.className = box.className
        .replace(/kpg_img_navi_check_(all|none)/, "kpg_img_navi_check_" + (checked ? "all" : "none"))
        .replace(/(^|\s)check_(all|none)(?=\s|$)/, "$1check_" + (checked ? "all" : "none"));
    for (var a = li.firstElementChild; a; a = a.nextElementSibling)
        if (a.tagName === "A") {
            if (checked) a.classList.add("kpg_pint_font_bold");
            else a.classList.remove("kpg_pint_font_bold");
        }
}

function ptSetSubtree(li, checked) {
    ptSetChecked(li, checked);
    var ul = ptSubList(li);
    if (!ul) return;
    for (var c = ul.firstElementChild; c; c = c.nextElementSibling) ptSetSubtree(c, checked);
}

function ptUpdateButtons() {
    var any = ptCollect() !== "";
    var buttons = document.querySelectorAll(".savePageOk, .selectPathButton");
    for (var i = 0; i < buttons.length; i++) buttons[i].disabled = !any;
}

function ptCheckLiOrNot(box) {
    var li = ptItemOf(box);
    if (!li || ptIsDisabled(box)) return;
    var checked = !ptIsChecked(box);
    ptSetSubtree(li, checked);
    // A folder is whole only while everything below it is ticked.
    if (!checked)
        for (var p = ptItemOf(li.parentNode); p; p = ptItemOf(p.parentNode)) ptSetChecked(p, false);
    ptUpdateButtons();
}

function ptRowCheckCall(id) {
    var box = document.getElementById(id);
    if (box) ptCheckLiOrNot(box);
}

function ptSetExpanded(li, expanded) {
    var imgs = li.getElementsByTagName("img");
    if (imgs.length < 3) return;
    imgs[0].className = imgs[0].className.replace(/kpg_img_navi_icon_(plus|minus)/,
                                                  "kpg_img_navi_icon_" + (expanded ? "minus" : "plus"));
    imgs[2].className = imgs[2].className.replace(/kpg_img_navi_icon_folder_(open|closed)/,
                                                  "kpg_img_navi_icon_folder_" + (expanded ? "open" : "closed"));
    var ul = ptSubList(li);
    if (ul) ul.style.display = expanded ? "" : "none";
}

function ptFetchSubNodes(li, done) {
    var params = "ptFn=2&libId=" + encodeURIComponent(libId) + "&libVer=" + encodeURIComponent(libVer) +
        "&curHib=" + encodeURIComponent(li.getAttribute("hib")) + "&isChk=" + (ptIsChecked(ptCheckBox(li)) ? "1" : "0") +
        "&operation=" + ptOperation();
    var xhr = new XMLHttpRequest();
    xhr.open("GET", "customedPrint.cgi?" + params, true);
    xhr.onload = function () {
        if (xhr.status !== 200) return;
        // The rows are the server's own markup, already escaped.
        var doc = new DOMParser().parseFromString(xhr.responseText, "text/html");
        var ul = doc.body.querySelector("ul");
        if (ul) li.appendChild(document.importNode(ul, true));
        done();
    };
    xhr.send(null);
}

function ptShowHideSubNodes(img) {
    var li = ptItemOf(img);
    if (!li || li.getAttribute("sub") !== "1") return;
    var ul = ptSubList(li);
    if (!ul) {
        ptFetchSubNodes(li, function () { ptSetExpanded(li, true); });
        return;
    }
    ptSetExpanded(li, ul.style.display === "none");
}

function ptShowHideFolder(img) {
    ptShowHideSubNodes(img);
}

function ptCollectFrom(ul, lines) {
    for (var li = ul.firstElementChild; li; li = li.nextElementSibling) {
        if (li.tagName !== "LI") continue;
        var box = ptCheckBox(li);
        var hib = li.getAttribute("hib");
        if (li.getAttribute("sub") === "1" && ptIsChecked(box)) {
            lines.push(hib + "\t1");
            continue;
        }
        if (li.getAttribute("sub") !== "1" && ptIsChecked(box) && !ptIsDisabled(box)) lines.push(hib + "\t0");
        var sub = ptSubList(li);
        if (sub) ptCollectFrom(sub, lines);
    }
}

// The chosen positions, one line each.
function ptCollect() {
    var root = document.getElementById("kpg_printRoot");
    var lines = [];
    if (root) ptCollectFrom(root, lines);
    return lines.join("\n");
}

function sendCustomedPrintRequest() {
    var list = ptCollect();
    if (list === "") {
        alert(noSelectMsg);
        return;
    }
    window.location.href = "sendPrintTask.cgi?id=" + encodeURIComponent(libId) + "&v=" +
        encodeURIComponent(ptDecodeLibVer(libVer)) + "&ptHibs=" + encodeURIComponent(list);
}

function getSavePagePath() {
    var list = ptCollect();
    if (list === "") {
        alert(noSelectMsgForSave);
        return;
    }
    var xhr = new XMLHttpRequest();
    xhr.open("GET", "savePageGetPath.cgi?getSaveFilePath=1&saveFilename=" + StringUtil.doubleEscape("topics.doc"), true);
    xhr.onload = function () {
        var path = StringUtil.trim(xhr.responseText);
        if (xhr.status !== 200 || path === "") return;
        window.location.href = "savePage.cgi?id=" + encodeURIComponent(libId) + "&v=" +
            encodeURIComponent(ptDecodeLibVer(libVer)) + "&ptHibs=" + encodeURIComponent(list) + "&savePath=" +
            StringUtil.doubleEscape(path);
    };
    xhr.send(null);
}

function checkQuery(field) {
    var list = ptCollect();
    if (list === "") {
        alert(noSelectMsgForSearch);
        return false;
    }
    if (!field || StringUtil.isEmpty(field.value)) {
        alert(inputKeywords);
        return false;
    }
    document.getElementById("naviHids").value = list;
    document.getElementById("userInput").value = field.value;
    return true;
}

function closeDialog() {
    var frame = window.parent && window.parent !== window ?
        window.parent.document.getElementById("kpg_topIframe") : null;
    if (frame) frame.style.display = "none";
    else window.close();
}

document.addEventListener("DOMContentLoaded", ptUpdateButtons);
