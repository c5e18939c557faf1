// Hot words and suggested topics of the side panel. They come from an
// online service this installation does not reach yet, so both stay quiet.
var hotWords = {
    queryMassData: function (libId, version, input, productType, productVersion) {}
};

var massData = {
    searchNext: function (element) {}
};

// The result page asks its parent to hide the parent's own search box; a
// page outside a frame is its own parent, and a parent without one needs
// nothing hidden.
function hideQuery() {}
try {
    if (window.parent && window.parent !== window && typeof window.parent.hideQuery != "function")
        window.parent.hideQuery = hideQuery;
} catch (e) {
}
