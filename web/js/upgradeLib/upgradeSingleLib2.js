/* The new home page's dialog of one library's upgrades (a row's upgrade
   link, openSingleLibDialog above): its markup is made before it opens. */
var upgradeSingleLibOpen = openSingleLibDialog;

openSingleLibDialog = function (libId, libVersion) {
    upgradeNewDialog("single-dialog-form", "newUpgradeLibDialogTitle", "flex-single", "msg_single_span", false);
    upgradeSingleLibOpen(libId, libVersion);
};
