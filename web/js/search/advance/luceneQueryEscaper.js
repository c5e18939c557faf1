// The query syntax's own characters in a typed word, each behind a
// backslash, so the word is searched as it was typed.
var LUCENE_SPECIAL_CHARS = "\\+-&|!(){}[]^\"~*?:/";

function escapeLuceneWord(word) {
    var out = "";
    for (var i = 0; i < word.length; i++) {
        var c = word.charAt(i);
        if (LUCENE_SPECIAL_CHARS.indexOf(c) >= 0) out += "\\";
        out += c;
    }
    return out;
}

// Inside a quoted phrase only the quote and the backslash mean anything.
function escapeLucenePhrase(phrase) {
    return phrase.replace(/\\/g, "\\\\").replace(/"/g, "\\\"");
}
