// Checks of the advanced form's words before a query is built from them.

// The words of a text, split at white space.
function luceneQueryWords(text) {
    var trimmed = (text || "").replace(/^\s+|\s+$/g, "");
    return trimmed === "" ? [] : trimmed.split(/\s+/);
}

// True when at least one of the texts holds a word.
function luceneQueryHasWords(texts) {
    for (var i = 0; i < texts.length; i++) {
        if (luceneQueryWords(texts[i]).length > 0) return true;
    }
    return false;
}

// The text cut to the longest query the pages search; the second value
// tells whether it was cut.
function luceneQueryLimit(text, limit) {
    if (text.length <= limit) return [text, false];
    return [text.substring(0, limit), true];
}
