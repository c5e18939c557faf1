/* The new home page's patch dialog: the upgrade entry of the library tabs
   starts a new check (start true); the upgrade list's "patchPush" shows the
   last results. */
function openPatchDialog2(start) {
    upgradeNewDialog("patchlib-dialog-form", "newUpgradeLibDialogTitle", "flex-patch", "msg_patch_span", true);
    openPatchDialog(start);
}
