// The classic page set's additions to the advanced search form's script.
// The build puts the new page set's js/new/search/adv/newAdvance_search.js
// before this text, so that both forms share one implementation; the
// classic form's search goes to the classic result page.

var kpgSharedSearchResult = searchResult;
searchResult = function (form) {
    form = form || document.forms["advanceSearchForm"];
    // The shared code names the new result page; the form sends to ours.
    form.submit = function () {
        form.action = "advsearch.cgi";
        HTMLFormElement.prototype.submit.call(form);
    };
    try {
        return kpgSharedSearchResult(form);
    } finally {
        delete form.submit;
    }
};
