/* A form's fields sent without leaving the page:
 *   $(form).ajaxSubmit({url: address, data: {extra fields}, success: fn(text),
 *                       error: fn()})
 * posts the form's named fields (extra fields win) as text; url defaults to
 * the form's action. */
(function ($) {
    if (!$) return;
    $.fn.ajaxSubmit = function (options) {
        options = options || {};
        return this.each(function () {
            var data = {};
            $.each($(this).serializeArray(), function (i, field) { data[field.name] = field.value; });
            $.extend(data, options.data || {});
            $.ajax({type: "POST", url: options.url || $(this).attr("action"), data: data, cache: false,
                    dataType: "text", success: options.success, error: options.error});
        });
    };
})(window.jQuery);
