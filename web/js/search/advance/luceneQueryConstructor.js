// The query text of the advanced forms: every one of the all-words
// required, the phrase quoted and required, the any-words optional. Each
// word goes through escapeLuceneWord (luceneQueryEscaper.js); the words of
// a field are split by luceneQueryWords (luceneQueryValidator.js).

function luceneRequiredTerms(text) {
    var words = luceneQueryWords(text);
    var terms = [];
    for (var i = 0; i < words.length; i++) terms.push("+" + escapeLuceneWord(words[i]));
    return terms;
}

function luceneOptionalTerms(text) {
    var words = luceneQueryWords(text);
    var terms = [];
    for (var i = 0; i < words.length; i++) terms.push(escapeLuceneWord(words[i]));
    return terms;
}

function lucenePhraseTerm(text) {
    var phrase = (text || "").replace(/^\s+|\s+$/g, "").replace(/\s+/g, " ");
    return phrase === "" ? [] : ["+\"" + escapeLucenePhrase(phrase) + "\""];
}

// all, phrase and any are the texts the user typed.
function constructLuceneQuery(all, phrase, any) {
    return luceneRequiredTerms(all).concat(lucenePhraseTerm(phrase), luceneOptionalTerms(any)).join(" ");
}
