// The error page's back button.
window.addEventListener("load", function () {
    var back = document.getElementById("err_btn_name");
    if (!back) return;
    back.textContent = error_return;
    back.onclick = function () { window.history.back(); };
});
