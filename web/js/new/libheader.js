// The head bar of the new set's library pages: the search box's hint, the
// support menu and the way home.

function kpgLibHeadInput() {
    return document.getElementById("kpg_srh_cnt_input");
}

function onfocus_Singlepack() {
    var input = kpgLibHeadInput();
    if (input && input.value == input.title) input.value = "";
}

function onblur_Singlepack(listId) {
    var input = kpgLibHeadInput();
    if (input && input.value.replace(/^\s+|\s+$/g, "") === "") input.value = input.title;
    var list = document.getElementById(listId);
    if (list) list.style.display = "none";
}

function BackToNewIndex() {
    window.location.href = "/newindex.cgi";
}

function libHeadLogin() {
    return false;
}

// The support sites open through the hidden login frame.
function onClickSupportIndex(item) {
    var frame = document.getElementById("loginsupportframe");
    if (!frame || !item || !item.parentNode) return;
    var enterprise = item.parentNode.getElementsByTagName("li")[1] === item;
    frame.src = "quickLogin.cgi?action=" + (enterprise ? "loginsEnterprise" : "loginSupport");
}

function displayAdvSearchPageByLib() {
    var form = document.getElementById("kpg_HeadSrhForm");
    var lib = form && form.elements["lib"] ? form.elements["lib"].value : "";
    var v = form && form.elements["v"] ? form.elements["v"].value : "";
    window.location.href = "/newAdvSearchLib.cgi?lib=" + encodeURIComponent(lib) + "&v=" + encodeURIComponent(v);
}
