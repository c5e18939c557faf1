/* The new home page's online search layer and upgrade dialogs over
 * /newUpgradeLib.cgi (downloads and "no remind" go to the centre that takes
 * them for both page sets). QueryLibs.openOnlineLayer("query") searches the
 * product box's text; QueryLibs.closeLayer() goes back to the tab. */

var g_upgradeUrl = function (method) {
    return method === "download" || method === "noRemind" || method === "getAtPushResult" ? "/upgradeLib.cgi"
                                                                                        : "/newUpgradeLib.cgi";
};

/* The downloads of the new set are listed by the download assistant. */
function askDownloadList() {
    var counter = document.getElementById("numspan");
    if (counter) counter.className = "show_num_kpg";
}

var QueryLibs = {
    openOnlineLayer: function (kind) {
        var box = document.getElementById("productType");
        QueryLibs.search(box ? box.value : "", typeof g_onlineSearchLang === "string" ? g_onlineSearchLang : "");
    },

    showLayer: function () {
        for (var name in HOME_TABS)
            if (HOME_TABS.hasOwnProperty(name)) $("#" + HOME_TABS[name].box).hide();
        $("#kpg_keldowisp, #kpg_SearchResult").hide();
        $("#online-search-layer").show();
        if (typeof g_isFistTime !== "undefined" && g_isFistTime) $("#online-search-layer #back_home_tip").show();
        return onlineLayerParts();
    },

    search: function (text, language) {
        text = upgradeTrim(text);
        QueryLibs.showLayer();
        upgradeResetGrid("online-query-grid", "online_msg_span");
        if (text.length < 2) {
            onlineSearchStop();
            upgradeShowText("online_msg_span", upgradeText(text === "" ? "err_null" : "onlineTooshortInput"));
            return;
        }
        $("#online_loadgif").show();
        onlineSearchStart(text, language, onlineShowResult, onlineShowFailure);
    },

    closeLayer: function () {
        onlineSearchStop();
        $("#online-search-layer").hide();
        home_showTab(g_homeTab || "kpg_custom_behavior");
    }
};
