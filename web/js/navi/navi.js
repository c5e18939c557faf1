/* The topic object of the library page and the page turner. */
(function (win) {
    var doc = win.document;

    function WebTopic(libId, libVersion, basePath, libName, productVer, productType, language, owner) {
        this.libId = libId;
        this.libVersion = libVersion;
        this.basePath = basePath;
        this.libName = libName;
        this.productVer = productVer;
        this.productType = productType;
        this.language = language;
        this.owner = owner;
        this._show3B = false;
        this.topicId = '';
        this.topicUrl = '';
        this.tocLib = '';
        this.tocV = '';
        this.title = '';
        this.kind = '';
    }

    // The topic's page tells what it shows (called from its own scripts).
    WebTopic.prototype.setProperties = function (props) {
        props = props || {};
        for (var k in props) if (Object.prototype.hasOwnProperty.call(props, k)) this[k] = props[k];
    };

    WebTopic.prototype.isHtml = function () {
        var u = String(this.topicUrl || '').toLowerCase().split('?')[0];
        return u === '' || /\.html?$/.test(u);
    };

    WebTopic.prototype._query = function () {
        var e = encodeURIComponent;
        return 'libId=' + e(this.libId) + '&v=' + e(this.libVersion) + '&topicId=' + e(this.topicId) +
            '&tocLib=' + e(this.tocLib) + '&tocV=' + e(this.tocV) + '&topicURL=' + e(this.topicUrl);
    };

    WebTopic.prototype._openDialog = function (type) {
        var f = doc.getElementById('kpg_topIframe');
        if (!f) return;
        f.src = '/frameset.cgi?type=' + type + '&' + this._query();
        f.style.display = 'block';
        if (typeof win.selectIframe === 'function') win.selectIframe('kpg_topIframe');
    };

    WebTopic.prototype.addNote = function () {
        if (!this.topicId && !this.topicUrl) { alert(win.resource_noteParamNull || ''); return; }
        this._openDialog('addNote');
    };
    WebTopic.prototype.addBookmark = function () {
        if (!this.topicId && !this.topicUrl) { alert(win.resource_bmParamNull || ''); return; }
        this._openDialog('addBkmark');
    };
    WebTopic.prototype.feedBack = function () {
        this._openDialog('feedback');
    };

    // A topic page with no navigation position asks for the path to be cleared.
    function clearPath() {
        if (typeof win.markNaviItem === 'function') win.markNaviItem(null);
    }

    // Pages opened from a search result (ft 99) keep their keyword marks.
    function setBft99(value) {
        win.g_bft99 = !!value;
    }

    function loadTopicNumber(n) {
        var total = parseInt(win.libTopicTotalNum, 10) || 1;
        if (!/^\d+$/.test(String(n)) || n < 1 || n > total) {
            alert(win.alertNumRange || '');
            return;
        }
        var url = 'getTopicNum.cgi?libId=' + encodeURIComponent(win.libId) + '&libVersion=' +
            encodeURIComponent(win.libVersion) + '&topicPageNum=' + n;
        win.naviRequest(url, function (xml) {
            var t = xml.getElementsByTagName('topic')[0];
            if (!t) return;
            var lib = t.getAttribute('topicLibId') || win.libId;
            var ver = t.getAttribute('topicLibVersion') || win.libVersion;
            var hib = t.getAttribute('hib') || '';
            var id = t.getAttribute('id') || '';
            var frame = doc.getElementById('kpg_contentFrame');
            if (frame) {
                frame.src = 'pages/' + win.libId + '/' + win.naviEscTwice(win.libVersion) + '/' + lib + '/' +
                    win.naviEscTwice(ver) + '/' + win.naviResourceUrl(t.getAttribute('url')) + '?ft=0&fe=10&hib=' + hib +
                    '&id=' + encodeURIComponent(id);
            }
            var box = doc.getElementById('kpg_TopicNum');
            if (box) box.value = String(n);
            var hide = doc.getElementById('kpg_TopicNumHide');
            if (hide) hide.value = String(n);
            if (typeof win.controlNavi === 'function' && hib) win.controlNavi(hib, id, '', lib, ver);
        }, false);
    }

    function enterToTurnPage(input, event) {
        event = event || win.event;
        var key = event ? (event.keyCode || event.which) : 13;
        if (key !== 13) return;
        loadTopicNumber(parseInt(String(input.value).replace(/\s+/g, ''), 10));
    }

    function turnPage(step) {
        var hide = doc.getElementById('kpg_TopicNumHide');
        var box = doc.getElementById('kpg_TopicNum');
        var current = parseInt((box && box.value) || (hide && hide.value) || '1', 10) || 1;
        var total = parseInt(win.libTopicTotalNum, 10) || 1;
        var next = current + step;
        if (next < 1 || next > total) return;
        loadTopicNumber(next);
    }

    // A PDF navigation fills the PDF tab with its links.
    function initPdfNavi(req) {
        var xml = req && req.responseXML;
        if (!xml) return;
        var links = xml.getElementsByTagName('topic');
        if (!links.length) links = xml.getElementsByTagName('item');
        if (!links.length) return;
        var td = doc.getElementById('td_pdf');
        var box = doc.getElementById('kpg_div_pdf');
        if (!td || !box) return;
        while (box.firstChild) box.removeChild(box.firstChild);
        var ul = doc.createElement('ul');
        for (var i = 0; i < links.length; i++) {
            var t = links[i];
            var url = t.getAttribute('url') || t.getAttribute('href') || '';
            var li = doc.createElement('li');
            var a = doc.createElement('a');
            a.target = 'cFrame_110';
            a.href = 'pages/' + win.libId + '/' + win.naviEscTwice(win.libVersion) + '/' + win.libId + '/' +
                win.naviEscTwice(win.libVersion) + '/' + win.naviResourceUrl(url);
            a.appendChild(doc.createTextNode(t.getAttribute('txt') || t.getAttribute('name') || url));
            li.appendChild(a);
            ul.appendChild(li);
        }
        box.appendChild(ul);
        td.style.display = '';
    }

    function bindArrows() {
        var prev = doc.getElementById('imgPrevTopic');
        var next = doc.getElementById('imgNextTopic');
        if (prev) prev.onclick = function () { turnPage(-1); };
        if (next) next.onclick = function () { turnPage(1); };
    }
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', bindArrows);
    else bindArrows();

    win.WebTopic = WebTopic;
    win.clearPath = clearPath;
    win.setBft99 = setBft99;
    win.enterToTurnPage = enterToTurnPage;
    win.turnPage = turnPage;
    win.loadTopicNumber = loadTopicNumber;
    win.initPdfNavi = initPdfNavi;
})(window);
