/* The new home page's push dialog (the upgrade list's "patchPush" visit,
   openPushDialog above): its markup is made before it opens. */
var upgradePushOpen = openPushDialog;

openPushDialog = function () {
    upgradeNewDialog("push-dialog-form", "newUpgradeLibDialogTitle", "flex-atPush", "msg_atPush_span", false);
    upgradePushOpen();
};
