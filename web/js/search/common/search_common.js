// The classic page set's additions to the result pages' script. The build
// puts the new page set's js/new/search/search_common.js before this text,
// so that both sets share one implementation of every function they have in
// common; the classic pages name their own search and sort paths in
// baseSearchPath and searchsortPath.

// The type list's fold texts of the classic pages.
if (typeof typeshowmore == "undefined" && typeof showSmallType != "undefined") var typeshowmore = showSmallType;
if (typeof typeshowtopfive == "undefined" && typeof hideSmallType != "undefined") var typeshowtopfive = hideSmallType;

// The advanced result page searches again over the same package list and
// field.
var kpgSharedPageParams = kpgPageParams;
kpgPageParams = function (extra) {
    var params = kpgSharedPageParams(extra);
    if (typeof packageXml != "undefined" && packageXml && !("packageXml" in (extra || {})))
        params.packageXml = packageXml;
    if (typeof title != "undefined" && title && !("title" in (extra || {}))) params.title = title;
    return params;
};

// The classic page head's search form: a library page searches its library
// (narrowed by the document-type select when one is chosen), every other
// page searches every library.
function checkQuery(form, input) {
    form = form || document.getElementById("kpg_HeadSrhForm");
    input = input || document.getElementById("kpg_HeadSrhTxt");
    if (!newCheckQuery(form, input)) return false;
    var lib = form.elements["lib"] ? form.elements["lib"].value : "";
    var inLibrary = lib !== "" && lib.toLowerCase() != "null" && typeof module != "undefined" &&
                    (module == "Libraries" || module == "LibrariesNo");
    var select = document.getElementById("doctypeselect");
    if (form.elements["bsType"])
        form.elements["bsType"].value = select && select.value && select.value != "All" ?
                                        select.name + "|" + select.value + "$" : "";
    if (inLibrary) {
        form.action = "libSearch.cgi";
    } else {
        // The home page's search takes the user's words script-escaped.
        if (form.elements["userInput"]) form.elements["userInput"].value = escape(form.elements["userInput"].value);
        form.action = "homeSearch.cgi";
    }
    return true;
}
