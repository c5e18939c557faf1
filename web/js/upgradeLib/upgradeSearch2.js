/* The online search of the new home page's header: the text of the product
 * box and the chosen language (g_onlineSearchLang) start a search at the
 * upgrade service ("search"), polled ("getSearch") until it ends; its
 * results ("getQueryResult") go into the grid of the online layer. Only the
 * newest search is followed. */

var g_onlineSearch = {asked: 0, timer: null};

function onlineSearchStop() {
    ++g_onlineSearch.asked;
    if (g_onlineSearch.timer) clearTimeout(g_onlineSearch.timer);
    g_onlineSearch.timer = null;
}

/* done(gridText) once the results are there, fail(text) with the reason. */
function onlineSearchStart(text, language, done, fail) {
    onlineSearchStop();
    var asked = g_onlineSearch.asked;
    var check = typeof g_bCheckBox === "string" && g_bCheckBox === "1" ? "1" : "0";
    upgradeAsk("search", {pt: upgradeEscape(text), l: upgradeEscape(language || ""), chk: check}, function (reply) {
        if (asked !== g_onlineSearch.asked) return;
        var answer = upgradeJson(reply);
        if (answer.state === "11") fail(upgradeText("errServerMax"));
        else if (typeof answer.key === "string" && answer.key !== "") onlineSearchPoll(answer.key, asked, done, fail);
        else fail(upgradeText("err_productType"));
    });
}

function onlineSearchPoll(key, asked, done, fail) {
    upgradeAsk("getSearch", {searchKey: upgradeEscape(key)}, function (reply) {
        if (asked !== g_onlineSearch.asked) return;
        var state = parseInt(upgradeJson(reply).state, 10);
        if (reply === null || isNaN(state) || (state > 30 && state !== 35)) {
            g_onlineSearch.timer = setTimeout(function () { onlineSearchPoll(key, asked, done, fail); },
                                              UPGRADE_POLL_MS);
            return;
        }
        if (state !== 30) {
            fail(upgradeStateText(state));
            return;
        }
        upgradeAsk("getQueryResult", {searchKey: upgradeEscape(key)}, function (grid) {
            if (asked === g_onlineSearch.asked) done(grid);
        });
    });
}
