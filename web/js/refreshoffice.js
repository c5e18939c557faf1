// The page that waits for an Office conversion: asks the same address with
// operation=query once a second until the server answers "false", then
// loads the address again, which now gives the converted view.
(function () {
    function queryUrl(url) {
        return url + (url.indexOf('?') >= 0 ? '&' : '?') + 'operation=query';
    }
    function ask() {
        $.ajax({
            url: queryUrl(requesturl),
            cache: false,
            dataType: 'text',
            success: function (answer) {
                if ($.trim(answer) == 'false') {
                    window.location.replace(requesturl);
                } else {
                    setTimeout(ask, 1000);
                }
            },
            error: function () {
                setTimeout(ask, 1000);
            }
        });
    }
    $(function () {
        setTimeout(ask, 1000);
    });
})();
