/* The header of the new home page: the login bar (the shell's login dialog
 * through /newLoginAction.cgi), the support menu, settings (the shell's
 * settings window), the local search of every library (/newhomeSearch.cgi)
 * and the online search tab, the advanced search, the logo and the return
 * link to the classic page set. */

function header_post(url, data, done) {
    $.ajax({url: url, type: "POST", data: data || {}, dataType: "text", cache: false,
            success: function (text) { if (done) done(String(text || "")); }});
}

/* The login text becomes the user's name once the shell's dialog logged in. */
function loginIndex() {
    header_post("/newLoginAction.cgi", {}, function (answer) {
        var name = $.trim(answer);
        if (name === "" || name === "closedialog") return;
        var cell = $(".kpg_login_region");
        var plain = $('<span class="kpg_hd_top_spantxt"></span>').text(name);
        cell.replaceWith(plain);
        g_isNotLogin = "0";
    });
}

function onSetting() {
    header_post("/manageSysParam.cgi", {action: "setting"});
}

/* The support sites open through the hidden login frame. */
function onSupportIndex(item) {
    var frame = document.getElementById("loginsupportframe");
    if (!frame || !item || !item.parentNode) return;
    var enterprise = $(item.parentNode).children("li").get(1) === item;
    frame.src = "quickLogin.cgi?action=" + (enterprise ? "loginsEnterprise" : "loginSupport");
    $("#kpg_spt_link").hide();
}

/* The local and the online search tabs of the header. */
function onSearchWayIndex(item) {
    if (!item) return;
    var online = item.id === "OnlineFile";
    $("#LocalFile").toggleClass("current", !online);
    $("#OnlineFile").toggleClass("current", online);
    $(".kpg_srh_box_wrapper").toggle(!online);
    $(".kpg_srh_box_online_wrapper").toggle(online);
    var box = document.getElementById(online ? "productType" : "kpg_query_home");
    if (box) box.focus();
}

/* The local search: every library, the result page in place of this one. */
function header_checkHomeQuery(form) {
    return newCheckQuery(form, document.getElementById("kpg_query_home"), "newhomeSearch.cgi");
}

function ClickNewSearchBtn() {
    var form = document.getElementById("homeSearchForm");
    if (form && header_checkHomeQuery(form)) form.submit();
}

function displayAdvanceSearchPage() {
    window.location.href = "/newAdvSearchHome.cgi";
}

function changeIndex(area) {
    window.location.href = "/index.cgi?jumpto=old";
}

function BackToNewIndex() {
    window.location.href = "/newindex.cgi";
}

/* The search box's list of earlier words: hidden until asked for. */
function onfocus_funtion(listId) {
    var input = document.getElementById("kpg_query_home");
    if (input && input.title && input.value === input.title) input.value = "";
}

function onblur_funtion(optionsId, wordsId) {
    setTimeout(function () {
        $("#" + String(optionsId).replace(/[^\w-]/g, "")).hide();
        $("#" + String(wordsId).replace(/[^\w-]/g, "")).hide();
    }, 150);
}

function hidden_control(listId) {
    $("#" + String(listId).replace(/[^\w-]/g, "")).hide();
}

function hidden_search_words(listId) {
    hidden_control(listId);
}

/* The language box of the online search. */
var g_onlineSearchLang = "";

function showSelectedList() {
    $("#kpg_srh_select_box .select_option_list").toggle();
}

function kpgSrhSelectBoxBlur() {
    setTimeout(function () { $("#kpg_srh_select_box .select_option_list").hide(); }, 150);
}

function choose(item) {
    $(item).addClass("select_option_hover");
}

function leave(item) {
    $(item).removeClass("select_option_hover");
}

function chooseList(item, language) {
    g_onlineSearchLang = language === "en" || language === "zh" ? language : "";
    $("#select_option_current span").first().text($(item).text());
    $("#kpg_srh_select_box .select_option_list").hide();
}

$(function () {
    var form = document.getElementById("homeSearchForm");
    // Enter in the box searches every library too.
    if (form) $(form).on("submit", function () {
        if (form.action.indexOf("newhomeSearch.cgi") < 0 && form.elements["q"]) form.action = "newhomeSearch.cgi";
    });
    $("#kpg_spt_link_menu").on("mouseenter", function () { $("#kpg_spt_link").show(); })
        .on("mouseleave", function () { $("#kpg_spt_link").hide(); });
    $("#kpg_spt_link").hide();
});
