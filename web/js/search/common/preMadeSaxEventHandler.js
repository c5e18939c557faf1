// Collects the sort answer: the big type's display and, per small type
// with hits, its field names, display and count.
function SAXEventHandler() {
    this.bigSortName = "";
    this.items = [];
}

SAXEventHandler.prototype.startElement = function (name, attrs) {
    if (name == "searchSort") {
        this.bigSortName = attrs.bigSortName || "";
    } else if (name == "searchSortList") {
        this.items.push({
            bigFieldType: attrs.bigFieldType || "",
            smallFieldType: attrs.smallFieldType || "",
            smallSortName: attrs.smallSortName || "",
            smallSortValue: attrs.smallSortValue || "0"
        });
    }
};
