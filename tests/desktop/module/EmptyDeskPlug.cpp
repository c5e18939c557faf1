// A DeskPlug library without any entry, for the desktop's "entry missing"
// paths.
extern "C" int KeldoTestEmptyDeskPlug() {
    return 0;
}
