// A map from text keys to values that keeps its keys in the order they
// were first put; the advanced forms keep each type select's values in it.
function HashMap() {
    this.keyList = [];
    this.values = {};
}

HashMap.prototype.put = function (key, value) {
    var k = "k" + key;
    if (!Object.prototype.hasOwnProperty.call(this.values, k)) this.keyList.push(key);
    this.values[k] = value;
};

HashMap.prototype.get = function (key) {
    var k = "k" + key;
    return Object.prototype.hasOwnProperty.call(this.values, k) ? this.values[k] : null;
};

HashMap.prototype.containsKey = function (key) {
    return Object.prototype.hasOwnProperty.call(this.values, "k" + key);
};

HashMap.prototype.remove = function (key) {
    if (!this.containsKey(key)) return;
    delete this.values["k" + key];
    for (var i = 0; i < this.keyList.length; i++) {
        if (this.keyList[i] === key) {
            this.keyList.splice(i, 1);
            break;
        }
    }
};

HashMap.prototype.keys = function () {
    return this.keyList.slice(0);
};

HashMap.prototype.size = function () {
    return this.keyList.length;
};
