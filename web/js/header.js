// The classic page head: the logo, the switch to the new page set and the
// advanced search of the head's scope.

function BackToIndex() {
    window.location.href = "/index.cgi";
}

// The new page set, kept for the later pages too.
function changeversion() {
    window.location.href = "/newindex.cgi?jumpto=new";
}

// The head form's library, or the home page's advanced search without one.
function kpgHeadScope() {
    var form = document.getElementById("kpg_HeadSrhForm");
    var lib = form && form.elements["lib"] ? form.elements["lib"].value : "";
    var v = form && form.elements["v"] ? form.elements["v"].value : "";
    return {lib: lib, v: v};
}

function displayAdvSearchPageByLib() {
    var scope = kpgHeadScope();
    if (scope.lib === "" || scope.lib.toLowerCase() == "null" || scope.v == "virtualFolder")
        window.location.href = "/advSearchHome.cgi";
    else
        window.location.href = "/advSearchLib.cgi?lib=" + encodeURIComponent(scope.lib) + "&v=" +
                               encodeURIComponent(scope.v);
}
