// The print wait page: follows the task until its status is back at -1,
// then opens the printed page from the server so that it prints itself.
var g_printCancelled = false;
var g_printMaxTopics = 300;

function printRequest(query, done) {
    var xhr = new XMLHttpRequest();
    xhr.open("GET", "getPrintTaskStatus.cgi?" + query + "&t=" + new Date().getTime(), true);
    xhr.onload = function () { done(String(xhr.responseText).replace(/^\s+|\s+$/g, "")); };
    xhr.send(null);
}

function showAlarm(text) {
    document.getElementById("alarmDivSpan").textContent = text;
    document.getElementById("alarmDiv").style.display = "";
}

function cancelPrint() {
    g_printCancelled = true;
    printRequest("statusCancel=1", function () {});
    document.getElementById("kpgbtnCancel").disabled = true;
}

function printFinished() {
    if (g_printCancelled) {
        document.getElementById("loadtip").style.display = "none";
        return;
    }
    printRequest("nodeCount=1", function (count) {
        var n = parseInt(count, 10) || 0;
        if (n > g_printMaxTopics)
            showAlarm(String(printMsgMax).replace("{0}", n).replace("{1}", g_printMaxTopics));
        document.getElementById("loadtip").style.display = "none";
        window.open("printtopics.html?time=" + new Date().getTime(), "_blank");
    });
}

function pollPrint() {
    printRequest("status=1", function (status) {
        if (status === "-1") {
            printFinished();
            return;
        }
        setTimeout(pollPrint, 300);
    });
}

window.addEventListener("load", function () {
    showAlarm(printMsgTip);
    pollPrint();
});
