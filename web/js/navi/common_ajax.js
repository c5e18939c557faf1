/* A small request object of the library pages:
 * new AjaxRequest({url, method, async, data, onSuccess, onFailure}).send() */
(function (win) {
    function AjaxRequest(options) {
        this.options = options || {};
    }
    AjaxRequest.prototype.send = function () {
        var o = this.options;
        var req = new XMLHttpRequest();
        var method = (o.method || 'GET').toUpperCase();
        req.open(method, o.url, o.async !== false);
        if (method === 'POST') req.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
        req.onreadystatechange = function () {
            if (req.readyState !== 4) return;
            if (req.status === 200) {
                if (typeof o.onSuccess === 'function') o.onSuccess(req);
            } else if (typeof o.onFailure === 'function') {
                o.onFailure(req);
            }
        };
        req.send(o.data || null);
        return req;
    };
    win.AjaxRequest = AjaxRequest;
})(window);
