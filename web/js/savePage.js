// The save-page dialog: waits for the printed page, saves it to the chosen
// path with progress, then offers to open the file or its folder.
var addHandle = window.addHandle || function () {};
var g_savedPath = "";

function saveRequest(url, done) {
    var xhr = new XMLHttpRequest();
    xhr.open("GET", url + (url.indexOf("?") < 0 ? "?" : "&") + "t=" + new Date().getTime(), true);
    xhr.onload = function () { done(String(xhr.responseText).replace(/^\s+|\s+$/g, "")); };
    xhr.send(null);
}

function saveTip(text) {
    var tip = document.querySelector(".progressTipDiv");
    if (tip) tip.textContent = text;
}

function saveProgress(percent) {
    var bar = document.querySelector(".progress");
    var num = document.querySelector(".finishPercentNum");
    if (bar) bar.style.width = percent + "%";
    if (num) num.textContent = percent + "%";
}

function saveFinished() {
    saveRequest("downloadPageStatus.cgi?isTaskCancelled=1", function (state) {
        if (state !== "done") {
            saveTip(g_tooptip_cancelSaveFile);
            return;
        }
        saveRequest("downloadPageStatus.cgi?getFilePath=1", function (answer) {
            var failed = /,changetypefail$/.test(answer);
            g_savedPath = failed ? answer.substring(0, answer.length - ",changetypefail".length) : answer;
            saveProgress(100);
            var tip = document.querySelector(".tip2");
            if (failed && tip) {
                // The failure text is the server's markup, its values escaped.
                var doc = new DOMParser().parseFromString("<div>" + g_tooptip_download_changetypefail + "</div>",
                                                          "text/html");
                tip.appendChild(document.importNode(doc.body.firstChild, true));
            }
            saveTip(failed ? "" : g_tooptip_download_success);
            document.querySelector(".progess_button").style.display = "none";
            document.querySelector(".openButtons").style.display = "";
        });
    });
}

function pollSaveProgress(running) {
    if (!running()) return;
    saveRequest("downloadPageStatus.cgi", function (p) {
        saveProgress(parseInt(p, 10) || 0);
        setTimeout(function () { pollSaveProgress(running); }, 300);
    });
}

function startSave() {
    saveTip(g_tooptip_download_in_progess);
    var url = "http://127.0.0.1:" + window.location.port + "/printtopics.html?time=" + new Date().getTime();
    var saving = true;
    saveRequest("downloadPageStatus.cgi?statusStart=1&url=" + StringUtil.doubleEscape(url) + "&savePath=" +
                encodeURIComponent(g_savePathWithDoubleEscape), function () {
        saving = false;
        saveFinished();
    });
    pollSaveProgress(function () { return saving; });
}

function waitForPage() {
    saveRequest("getPrintTaskStatus.cgi?status=1", function (status) {
        if (status === "-1") startSave();
        else setTimeout(waitForPage, 300);
    });
}

function cancelSave() {
    saveRequest("downloadPageStatus.cgi?statusCancel=1", function () {});
    saveTip(g_tooptip_cancelSaveFile);
}

function openFileOrDir(kind) {
    saveRequest("downloadPageStatus.cgi?openFileOrDir=" + kind + "&path=" + StringUtil.doubleEscape(g_savedPath),
                function () {});
}

window.addEventListener("load", function () {
    if (!document.querySelector(".progressBarAndNum")) return;  // the busy dialog
    saveTip(g_tooptip_generatingHtml);
    waitForPage();
});
