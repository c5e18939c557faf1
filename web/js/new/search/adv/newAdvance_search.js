// The advanced search form of the new page set. The page gives the scope
// names in options ("|" between them, the first the text for every scope),
// their ids and versions in libIds and libVers ("&" between them), and the
// values of each type select in sortMap. Names reach the page only as text.

var KPG_ADV_MAX_QUERY = 256;

// A folder name as the server encoded it for the list.
function kpgAdvDecodeName(name) {
    return name.replace(/\f/g, "&").replace(/_kpg22/g, ":").replace(/_kpg21/g, "/");
}

function kpgAdvSplit(text, separator) {
    return text === "" ? [] : text.split(separator);
}

// The scopes of the page: [{name, id, version}], in list order.
function kpgAdvScopes(optionsText) {
    var names = kpgAdvSplit(optionsText || "", "|");
    var ids = kpgAdvSplit(typeof libIds != "undefined" ? libIds : "", "&");
    var versions = kpgAdvSplit(typeof libVers != "undefined" ? libVers : "", "&");
    var scopes = [];
    for (var i = 1; i < names.length && i - 1 < ids.length; i++)
        scopes.push({name: kpgAdvDecodeName(names[i]), id: ids[i - 1], version: versions[i - 1] || ""});
    return scopes;
}

// The list of check boxes after the script that calls it; checkFirst
// checks the first scope (the library the form was opened from), else the
// box for every scope is checked.
function kpgAdvCreateList(listName, optionsText, checkFirst) {
    var holder = document.getElementById("optionId");
    if (!holder) return;
    var names = kpgAdvSplit(optionsText || "", "|");
    var scopes = kpgAdvScopes(optionsText);
    var list = document.createElement("div");
    list.id = listName;
    list.className = "kpg_adv_list";
    var all = kpgAdvBox(listName + "_all", "", names.length ? names[0] : "");
    all.box.checked = !checkFirst;
    all.box.onclick = function () {
        var boxes = kpgAdvScopeBoxes();
        for (var i = 0; i < boxes.length; i++) boxes[i].checked = all.box.checked;
    };
    list.appendChild(all.row);
    for (var i = 0; i < scopes.length; i++) {
        var item = kpgAdvBox(listName + "_" + i, listName, scopes[i].name);
        item.box.value = String(i);
        item.box.checked = checkFirst ? i === 0 : true;
        item.box.onclick = function () {
            var boxes = kpgAdvScopeBoxes();
            var every = true;
            for (var j = 0; j < boxes.length; j++) every = every && boxes[j].checked;
            all.box.checked = every;
        };
        list.appendChild(item.row);
    }
    holder.appendChild(list);
}

function kpgAdvBox(id, name, text) {
    var row = document.createElement("div");
    var box = document.createElement("input");
    box.type = "checkbox";
    box.id = id;
    if (name) box.name = name;
    var label = document.createElement("label");
    label.htmlFor = id;
    label.textContent = text;
    row.appendChild(box);
    row.appendChild(label);
    return {row: row, box: box};
}

function kpgAdvScopeBoxes() {
    var list = document.getElementById("packageList");
    return list ? list.querySelectorAll("input[name='packageList']") : [];
}

function createHomeAdvList(listName, optionsText) {
    kpgAdvCreateList(listName, optionsText, false);
}

function createLibAdvList(listName, optionsText) {
    kpgAdvCreateList(listName, optionsText, true);
}

function kpgXmlAttr(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
        .replace(/'/g, "&apos;");
}

// The package list of the chosen scopes; empty when none is chosen.
function kpgAdvPackageXml() {
    var scopes = kpgAdvScopes(typeof options != "undefined" ? options : "");
    var boxes = kpgAdvScopeBoxes();
    var xml = "";
    for (var i = 0; i < boxes.length; i++) {
        var scope = scopes[parseInt(boxes[i].value, 10)];
        if (!boxes[i].checked || !scope) continue;
        xml += "<lib libId=\"" + kpgXmlAttr(scope.id) + "\" libVersion=\"" + kpgXmlAttr(scope.version) + "\"/>";
    }
    return xml === "" ? "" : "<root>" + xml + "</root>";
}

// The chosen types, "big|small" joined by "$", from the selects sortMap names.
function kpgAdvTypes(form) {
    if (typeof sortMap == "undefined" || !sortMap) return "";
    var keys = sortMap.keys();
    var chosen = [];
    for (var i = 0; i < keys.length; i++) {
        var select = form.elements[keys[i]];
        if (!select || !select.value || select.value == "All") continue;
        chosen.push(keys[i] + "|" + select.value);
    }
    return chosen.join("$");
}

function kpgAdvSay(text) {
    if (text) window.alert(text);
}

function searchResult(form) {
    form = form || document.forms["advanceSearchForm"];
    var all = form.elements["noField-all"].value;
    var phrase = form.elements["noField-phrase-input"].value;
    var any = form.elements["noField-one"].value;
    if (!luceneQueryHasWords([all, phrase, any])) {
        kpgAdvSay(typeof inputKeywords != "undefined" ? inputKeywords : "");
        form.elements["noField-all"].focus();
        return false;
    }
    var packageXml = kpgAdvPackageXml();
    if (packageXml === "") {
        kpgAdvSay(typeof selectPackages != "undefined" ? selectPackages : "");
        return false;
    }
    var limited = luceneQueryLimit(constructLuceneQuery(all, phrase, any), KPG_ADV_MAX_QUERY);
    var text = limited[0];
    if (form.elements["noField-phrase"]) form.elements["noField-phrase"].value = phrase;
    form.elements["q"].value = escape(text);
    form.elements["userInput"].value = text;
    form.elements["iq"].value = limited[1] ? "1" : "";
    form.elements["packageXml"].value = packageXml;
    var where = form.elements["keywordSelect"];
    form.elements["title"].value = where && where.value == "title" ? "title" : "";
    form.elements["bsType"].value = kpgAdvTypes(form);
    form.action = "newadvsearch.cgi";
    form.submit();
    return false;
}

function enterSubmit(form, event) {
    var e = event || window.event;
    var key = e ? (e.keyCode || e.which) : 0;
    if (key != 13) return true;
    if (e.preventDefault) e.preventDefault();
    searchResult(form);
    return false;
}
