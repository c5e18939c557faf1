/* The command and alarm reference page: its search box with the recent
 * words and name suggestions, the search, and the result list's pager.
 * The handlers get plain values (library id, version, list kind, words);
 * every value goes to the server URL-encoded, the version escaped twice as
 * the server reads it. Answers are the server's own list markup; the
 * user's words are only ever set as text or input values. */
(function (win) {
    var doc = win.document;
    var suggestTimer = null;
    var blurTimer = null;
    var overDelete = false;
    var selected = -1;

    function byId(id) {
        return doc.getElementById(id);
    }

    function query(fields) {
        var parts = [];
        for (var k in fields) {
            if (Object.prototype.hasOwnProperty.call(fields, k))
                parts.push(encodeURIComponent(k) + '=' + encodeURIComponent(fields[k] == null ? '' : fields[k]));
        }
        return parts.join('&');
    }

    function libFields(lib, ver, action) {
        return {strlibID: lib, strlibVer: win.escape(win.escape(ver)), action: action};
    }

    // One POST to our server; done gets the answer text. Failures are
    // logged only: no dialog.
    function post(path, fields, done) {
        var req = new win.XMLHttpRequest();
        req.open('POST', path, true);
        req.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
        req.onreadystatechange = function () {
            if (req.readyState !== 4) return;
            if (req.status === 200) {
                if (done) done(req.responseText);
            } else if (win.console && win.console.log) {
                win.console.log('command and alarm request failed', path, req.status);
            }
        };
        req.send(query(fields));
    }

    function hint() {
        var box = byId('search_keywords');
        return box ? box.defaultValue : '';
    }

    // The typed words, or '' while the box shows its hint.
    function typed() {
        var box = byId('search_keywords');
        if (!box || box.value === hint()) return '';
        return box.value.replace(/[\u00a0\u2002\u2003]/g, ' ');
    }

    function list() {
        return byId('search_history_list');
    }

    function showList(markup) {
        var ul = list();
        if (!ul) return;
        ul.innerHTML = markup;
        selected = -1;
        ul.style.display = ul.getElementsByTagName('li').length > 0 ? 'block' : 'none';
    }

    function hideList() {
        var ul = list();
        if (ul) ul.style.display = 'none';
        selected = -1;
    }

    function showResult(markup) {
        var area = byId('cmdAlarm_list_display');
        if (area) area.innerHTML = markup;
    }

    // The text an item of the list stands for.
    function itemText(li) {
        var span = li.getElementsByTagName('span')[0];
        return span ? (span.textContent || '').replace(/[\u00a0\u2002\u2003]/g, ' ') : '';
    }

    // One request of the search box: the query type and the word.
    function suggest(lib, ver, action, queryType, word, done) {
        var fields = libFields(lib, ver, action);
        fields.queryType = queryType;
        fields.strSearchWord = word;
        fields.strIsSearchClicked = 'true';
        post('/commandAlarmSuggest.cgi', fields, done);
    }

    function showHistory(lib, ver, action) {
        suggest(lib, ver, action, 'showHistoryRecord', '', showList);
    }

    function showSuggest(lib, ver, action, word) {
        suggest(lib, ver, action, 'getInputSuggest', word, function (markup) {
            if (typed() === word) showList(markup);
        });
    }

    function onFocuscmdAlarmSearch(lib, ver, action) {
        if (blurTimer) { win.clearTimeout(blurTimer); blurTimer = null; }
        var box = byId('search_keywords');
        if (box && box.value === hint()) box.value = '';
        if (typed() === '') showHistory(lib, ver, action);
        else showSuggest(lib, ver, action, typed());
    }

    function onBlurcmdAlarmSearch() {
        // Later, so that a click into the list still finds it.
        blurTimer = win.setTimeout(function () {
            blurTimer = null;
            if (overDelete) return;
            hideList();
            var box = byId('search_keywords');
            if (box && box.value === '') box.value = hint();
        }, 200);
    }

    function markSelected(items) {
        for (var i = 0; i < items.length; i++) {
            var cls = items[i].className.replace(/\s*\bcmdAlarm_selected\b/g, '');
            items[i].className = i === selected ? cls + ' cmdAlarm_selected' : cls;
        }
    }

    function onInputKeyUp(e, lib, ver, action) {
        e = e || win.event;
        var key = e ? e.keyCode : 0;
        var ul = list();
        var items = ul ? ul.getElementsByTagName('li') : [];
        if (key === 13) {
            if (selected >= 0 && selected < items.length) byId('search_keywords').value = itemText(items[selected]);
            cmdAlarmSearch(lib, ver, action);
            return;
        }
        if (key === 38 || key === 40) {
            if (!items.length || ul.style.display === 'none') return;
            selected = key === 40 ? (selected + 1) % items.length : (selected <= 0 ? items.length : selected) - 1;
            markSelected(items);
            return;
        }
        if (key === 27) {
            hideList();
            return;
        }
        if (suggestTimer) win.clearTimeout(suggestTimer);
        suggestTimer = win.setTimeout(function () {
            suggestTimer = null;
            if (typed() === '') showHistory(lib, ver, action);
            else showSuggest(lib, ver, action, typed());
        }, 150);
    }

    function showTip(text) {
        var area = byId('cmdAlarm_list_display');
        if (!area) return;
        var tip = byId('cmdAlarm_input_tip');
        if (!tip) {
            tip = doc.createElement('div');
            tip.id = 'cmdAlarm_input_tip';
            area.insertBefore(tip, area.firstChild);
        }
        tip.textContent = text;
    }

    function cmdAlarmSearch(lib, ver, action) {
        var word = typed().replace(/^\s+|\s+$/g, '');
        hideList();
        if (word === '') {
            showTip(win.input_Keywords || '');
            return;
        }
        suggest(lib, ver, action, 'searchSubmit', word, showResult);
    }

    function deleteHisSearch(lib, ver, action, word) {
        suggest(lib, ver, action, 'deleteHistoryRecord', word, function () {
            overDelete = false;
            showHistory(lib, ver, action);
            var box = byId('search_keywords');
            if (box) box.focus();
        });
    }

    function onMouseOverItem(li) {
        var items = list() ? list().getElementsByTagName('li') : [];
        for (var i = 0; i < items.length; i++) if (items[i] === li) selected = i;
        markSelected(items);
    }

    function onMouseOutItem(li) {
        if (li) li.className = li.className.replace(/\s*\bcmdAlarm_selected\b/g, '');
        selected = -1;
    }

    function onMouseOverHisDel() { overDelete = true; }
    function onMouseOutHisDel() { overDelete = false; }

    // One page of the list shown now (the pager's links and box).
    function gotoPage(lib, ver, action, keyword, page) {
        var fields = libFields(lib, ver, action);
        fields.strKeywords = keyword;
        fields.strIsSearchClicked = keyword === '' ? 'false' : 'true';
        fields.rowPerPage = '10';
        fields.pageNum = String(page);
        post('/commandAlarmAction.cgi', fields, showResult);
    }

    function typedPage() {
        var box = byId('cmdAlarm_table_goto');
        var total = byId('id_totalCmdAlarmNum');
        var value = box ? parseInt(box.value, 10) : NaN;
        if (isNaN(value) || value < 1) return 0;
        var count = total ? parseInt(total.getAttribute('totalNum'), 10) : NaN;
        var pages = isNaN(count) ? value : Math.max(1, Math.ceil(count / 10));
        return Math.min(value, pages);
    }

    function gotoInputPage(lib, ver, action, keyword) {
        var page = typedPage();
        if (page > 0) gotoPage(lib, ver, action, keyword, page);
    }

    function gotoPageOnkey(e, lib, ver, action, keyword) {
        e = e || win.event;
        if (e && e.keyCode === 13) gotoInputPage(lib, ver, action, keyword);
    }

    // A click on a word of the list searches it.
    function onListDown(e) {
        e = e || win.event;
        var target = e.target || e.srcElement;
        if (!target || (target.className || '').indexOf('delete_words') >= 0) return;
        while (target && target.tagName !== 'LI') target = target.parentNode;
        if (!target) return;
        var box = byId('search_keywords');
        if (box) box.value = itemText(target);
        var button = byId('search_commit');
        if (button && button.onclick) button.onclick();
    }

    function start() {
        var ul = list();
        if (ul) ul.onmousedown = onListDown;
    }
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', start);
    else start();

    win.onFocuscmdAlarmSearch = onFocuscmdAlarmSearch;
    win.onBlurcmdAlarmSearch = onBlurcmdAlarmSearch;
    win.onInputKeyUp = onInputKeyUp;
    win.cmdAlarmSearch = cmdAlarmSearch;
    win.deleteHisSearch = deleteHisSearch;
    win.onMouseOverItem = onMouseOverItem;
    win.onMouseOutItem = onMouseOutItem;
    win.onMouseOverHisDel = onMouseOverHisDel;
    win.onMouseOutHisDel = onMouseOutHisDel;
    win.gotoPage = gotoPage;
    win.gotoInputPage = gotoInputPage;
    win.gotoPageOnkey = gotoPageOnkey;
})(window);
