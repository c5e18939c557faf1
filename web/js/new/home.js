/* The new home page: the menu and its tabs (custom tree, library
 * management, other documents, annotations, the download assistant), the
 * tab in the address's fragment (js/new/jquery_history.js), the search
 * result block, the tips and the layer that holds the details and clean-up
 * pages. What the page shares with the tab scripts: home_call, home_parts,
 * home_text and the layer. Server texts go into the page as text; only the
 * server's own fragments of the tabs are put in as markup. */

var HOME_SEPARATOR = "========\t\t\t=========";

// The menu entries by their navi names: the tab's container, the entry.
var HOME_TABS = {
    kpg_custom_behavior: {box: "kpg_def_manager", entry: "#kpg_cus_behavior"},
    kpg_manage: {box: "kpg_manage", entry: "#kpg_manage_app"},
    kpg_other_manage: {box: "kpg_other_manage", entry: "#navi_kpg_other_manage"},
    kpg_annotate: {box: "kpg_annotate", entry: "#navi_kpg_annotate"}
};

var g_homeTab = null;

function home_text(name) {
    return typeof window[name] === "string" ? window[name] : "";
}

/* One request of the page's actions; done gets the answer's text, fail
   (when given) is called when there is none. */
function home_call(url, data, done, fail) {
    $.ajax({url: url, type: "POST", data: data || {}, dataType: "text", cache: false,
            success: function (text) { if (done) done(String(text === undefined || text === null ? "" : text)); },
            error: function () { if (fail) fail(); }});
}

function home_parts(text) {
    return String(text || "").split(HOME_SEPARATOR);
}

/* The read-only text told, and true, when the server takes no changes. */
function home_readOnly() {
    var text = home_text("msg_msgph_servlet_readonly");
    if (!text) return false;
    alert(text);
    return true;
}

function home_tabOf(entry) {
    var name = entry && entry.getAttribute ? entry.getAttribute("navi_name") : null;
    if (!name && entry && entry.id === "kpg_cus_behavior") name = "kpg_custom_behavior";
    return name;
}

/* The tab shown, its menu entry marked, its content loaded when empty. */
function home_showTab(name) {
    if (!HOME_TABS[name]) return;
    g_homeTab = name;
    for (var other in HOME_TABS) {
        if (!HOME_TABS.hasOwnProperty(other)) continue;
        var box = document.getElementById(HOME_TABS[other].box);
        if (box) box.style.display = other === name ? "block" : "none";
        $(HOME_TABS[other].entry).toggleClass("kpg_navi_current", other === name);
    }
    $("#kpg_keldowisp").hide();
    $("#kpg_SearchResult").hide();
    $("#online-search-layer").hide();
    $("#kpg_left_navi_customer_tree").toggle(name === "kpg_custom_behavior");
    $(".kpg_file_navi_list").toggle(name === "kpg_manage");
    $(".notenavilist").toggle(name === "kpg_annotate" && $.trim($(".notenavilist").html()) !== "");
    home_loadTab(name);
}

function home_isEmpty(selector) {
    return $(selector).find("tr").length === 0;
}

function home_loadTab(name) {
    if (name === "kpg_custom_behavior" && home_isEmpty("#kpg_def_mana_local_list")) customer_loadTable("");
    else if (name === "kpg_manage" && home_isEmpty("#kpg_mana_local_list")) kpg_loadMenuAndTable("", "");
    else if (name === "kpg_other_manage" && $.trim($("#kpg_other_manage").html()) === "") otherManage_load();
    else if (name === "kpg_annotate" && $("#kpg_annotate .kpg_note_table_and_pagination").length === 0 &&
             typeof note_init === "function") note_init().then(function () {
                 $(".notenavilist").toggle(g_homeTab === "kpg_annotate" && $.trim($(".notenavilist").html()) !== "");
             });
}

/* A menu click: the tab becomes the address's state, so back and forward
   step through the tabs. */
function home_go(name) {
    if (!HOME_TABS[name]) return;
    if ($.history && $.history.current() !== name) $.history.load(name);
    else home_showTab(name);
}

/* The custom tree entry shows the whole tree again. */
function showTree(entry) {
    if (typeof g_leftFolder === "string" && g_leftFolder !== "") {
        g_leftFolder = "";
        $("#kpg_left_navi_customer_tree .kpg_def_current").removeClass("kpg_def_current");
        customer_loadTable("");
    }
    home_go("kpg_custom_behavior");
}

function manage_show(entry) {
    home_go(home_tabOf(entry) || "kpg_manage");
}

function other_manage_show(entry) {
    home_go("kpg_other_manage");
}

function note_showNavi(entry) {
    home_go("kpg_annotate");
}

/* The download assistant: the shell opens its window; the page shows the
   panel that says so in place of the tabs. */
function keldowisp_show(entry) {
    home_call("/newStartupKeldoWisp.cgi", {});
    for (var name in HOME_TABS) if (HOME_TABS.hasOwnProperty(name)) $("#" + HOME_TABS[name].box).hide();
    $("#kpg_SearchResult, #online-search-layer").hide();
    $("#kpg_keldowisp").show();
}

/* The search result block: the left column shrinks or grows. */
function SearchIndexToggle() {
    var left = $("#kpg_cnt_left");
    var icon = $("#leftnavShrinkIcon");
    var hide = left.is(":visible");
    left.toggle(!hide);
    icon.toggleClass("icon_kpg_hide", !hide).toggleClass("icon_kpg_show", hide);
}

function home_showSearchResult() {
    for (var name in HOME_TABS) if (HOME_TABS.hasOwnProperty(name)) $("#" + HOME_TABS[name].box).hide();
    $("#kpg_keldowisp").hide();
    $("#online-search-layer").hide();
    $("#kpg_SearchResult").show();
    if (typeof g_isFistTime !== "undefined" && g_isFistTime) $("#kpg_SearchResult #back_home_tip").show();
}

function closeSearchPage(button) {
    $("#kpg_SearchResult").hide();
    $("#kpg_cnt_left").show();
    var frame = document.getElementById("kpg_SearchContent");
    if (frame) frame.src = "about:blank";
    home_showTab(g_homeTab || "kpg_custom_behavior");
}

function scrollToTop() {
    window.scrollTo(0, 0);
}

function home_showScrollTop() {
    $("#scrollTop").toggle($(window).scrollTop() > 100);
}

/* "Got it" on the back-home tip: the tip is not shown again. */
function closeBackHometip() {
    $(".back_home_tip").hide();
    g_isFistTime = false;
    home_call("/newHomeAdm.cgi", {action: "SetIsNeedTip", isNeedTip: "false"});
}

/* The over-size notice goes until the server restarts. */
function closeOverTimeAmind() {
    $("#kpg_ClearOvertimeLib, #kpg_ClearOvertimeLib_def").hide();
    home_call("/newindex.cgi", {display: "0"});
}

/* The layer over the page: a fragment of the server's (details), or a page
   of its own in a frame (the clean-up of old versions). */
function home_openLayer(kind) {
    var popup = $("#layer_popup");
    popup.empty().attr("data-kind", kind || "").show();
    $("#layer_mask").show();
    return popup;
}

/* A fragment of the server's in the layer. Its own scripts (the details'
   pages') may bring their layer_close; the layer's stays the page's. */
function home_fillLayer(kind, markup) {
    var popup = home_openLayer(kind).html(markup);
    window.layer_close = home_layerClose;
    return popup;
}

function home_openFrameLayer(kind, url) {
    var frame = $('<iframe class="layer_frame" frameborder="0"></iframe>');
    frame.attr("src", url);
    home_openLayer(kind).append(frame);
    return frame;
}

function home_layerClose() {
    $("#layer_popup").hide().empty().removeAttr("data-kind");
    $("#layer_mask").hide();
    if (typeof home_afterLayer === "function") home_afterLayer();
}

var layer_close = home_layerClose;

/* What another page asked for on its way here (method, g_direct_online). */
function home_runMethod() {
    var asked = typeof method === "string" ? method : "";
    if (asked === "upgrade_patch") manage_update();
    else if (asked === "patchPush" && typeof openPushDialog === "function") openPushDialog();
    else if (asked === "newdelallold") manage_clear();
    else if (asked === "search" && typeof QueryLibs === "object") {
        var box = document.getElementById("productType");
        if (box) box.value = typeof method_search_key === "string" ? method_search_key : "";
        onSearchWayIndex(document.getElementById("OnlineFile"));
        QueryLibs.search(box ? box.value : "", typeof method_search_lang === "string" ? method_search_lang : "");
    }
    if (typeof g_direct_online !== "undefined" && g_direct_online === 1)
        onSearchWayIndex(document.getElementById("OnlineFile"));
}

function home_currentTab() {
    for (var name in HOME_TABS) {
        if (!HOME_TABS.hasOwnProperty(name)) continue;
        var box = document.getElementById(HOME_TABS[name].box);
        if (box && box.style.display === "block") return name;
    }
    return "kpg_custom_behavior";
}

$(function () {
    g_homeTab = home_currentTab();
    if ($.history) {
        $.history.init(function (state) {
            // Only the page's own tab names count; anything else in the
            // address leaves the tab as it is.
            if (HOME_TABS[state]) home_showTab(state);
            else if (state === "") home_showTab(g_homeTab);
        });
    } else {
        home_showTab(g_homeTab);
    }
    $(window).on("scroll", home_showScrollTop);
    home_showScrollTop();
    home_runMethod();
});
