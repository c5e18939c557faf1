// The library page's head bar folds away with the table of contents; the
// layout script reads this flag.
var kpgLibHeadShown = true;
