// A small SAX-style reader over the browser's own XML parser: the sort
// answers of the result pages are walked element by element.
function XMLSAXParser() {
    this.handler = null;
}

XMLSAXParser.prototype.setDocumentHandler = function (handler) {
    this.handler = handler;
};

// False when the text is not well-formed XML (nothing is reported then).
XMLSAXParser.prototype.parse = function (text) {
    var doc = new DOMParser().parseFromString(text || "", "application/xml");
    if (!doc.documentElement || doc.getElementsByTagName("parsererror").length) return false;
    var h = this.handler || {};
    var walk = function (node) {
        for (var child = node.firstChild; child; child = child.nextSibling) {
            if (child.nodeType == 1) {
                var attrs = {};
                for (var i = 0; i < child.attributes.length; i++)
                    attrs[child.attributes[i].name] = child.attributes[i].value;
                if (h.startElement) h.startElement(child.nodeName, attrs);
                walk(child);
                if (h.endElement) h.endElement(child.nodeName);
            } else if ((child.nodeType == 3 || child.nodeType == 4) && h.characters) {
                h.characters(child.nodeValue);
            }
        }
    };
    if (h.startDocument) h.startDocument();
    walk(doc);
    if (h.endDocument) h.endDocument();
    return true;
};
