// Moves the topic page to the first marked keyword, so that a topic opened
// from a search result shows its hit.
function gotoFirstKeyword() {
    function go() {
        var marks = document.getElementsByClassName('keldo_vell_highlight_result');
        if (marks.length === 0) return;
        marks[0].scrollIntoView({block: 'center'});
    }
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', go);
    } else {
        go();
    }
}
