// Start page: shows the address the server answers on.
(function () {
    function showAddress() {
        var el = document.getElementById("keldo_address");
        if (el) el.textContent = window.location.protocol + "//" + window.location.host + "/";
        document.body.className += " keldo_ready";
    }
    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", showAddress);
    } else {
        showAddress();
    }
})();
