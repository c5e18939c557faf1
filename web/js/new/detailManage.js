// The new set's details layer over the home page: the scripts of the
// details above (shared with the classic details pages); the layer itself
// is the home page's (layer_close in js/new/home.js, which shows the
// tables anew once it closes).
var detail_pageUrl = "/admLibDetails.cgi";
