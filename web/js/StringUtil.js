// Small text helpers of the dialog pages.
var StringUtil = {
    trim: function (s) {
        return String(s == null ? "" : s).replace(/^\s+|\s+$/g, "");
    },
    isEmpty: function (s) {
        return StringUtil.trim(s) === "";
    },
    // "{0} of {1}" with the arguments put in as text.
    format: function (pattern) {
        var args = arguments;
        return String(pattern).replace(/\{(\d+)\}/g, function (m, n) {
            var v = args[Number(n) + 1];
            return v === undefined ? m : String(v);
        });
    },
    endsWithIgnoreCase: function (s, end) {
        s = String(s).toLowerCase();
        end = String(end).toLowerCase();
        return s.length >= end.length && s.substring(s.length - end.length) === end;
    },
    // A request value the save servlets decode twice after the request.
    doubleEscape: function (s) {
        return encodeURIComponent(escape(escape(String(s))));
    }
};
