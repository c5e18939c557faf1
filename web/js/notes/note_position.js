// Where in the topic page a note belongs: the vertical scroll position and
// the offset of the selection's start in the page's text, as "top,offset".
function getNotePosition() {
    var top = window.pageYOffset || document.documentElement.scrollTop || 0;
    var offset = 0;
    var selection = window.getSelection ? window.getSelection() : null;
    if (selection && selection.rangeCount > 0 && document.body) {
        var range = document.createRange();
        range.selectNodeContents(document.body);
        var start = selection.getRangeAt(0);
        range.setEnd(start.startContainer, start.startOffset);
        offset = range.toString().length;
    }
    return String(Math.round(top)) + ',' + String(offset);
}
