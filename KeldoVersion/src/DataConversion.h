// What user data and leftovers of older versions need before the new
// version's files come: five independent steps, run once after each
// successful backup. None of them can stop the update; each logs what it
// could not do and ends.
#pragma once

#include <string>

class DataConversion {
public:
    // The version of the tool store's plug-in whose icons are laid out
    // again by the new version.
    static constexpr const char* kToolStoreReferenceVersion = "1.0.0.0";
    // Large-desktop plug-ins older than this version are removed.
    static constexpr const char* kLargeDesktopReferenceVersion = "2.0.0.0";

    static DataConversion* GetInstance();

    // The five steps, in order.
    void Run();
    // The account library of the program folder (for a software update,
    // the new version's) converts the account data of the installation.
    void ConvertAccountData();
    // xpdf/ goes; xpdf.zip, when there is one, is unpacked into the
    // installation in its place.
    void UnzipXpdf();
    // The tool store's icons go when its plug-in is of the reference version.
    void DeleteIcon();
    // The user's desktop items take the icons of the new system items.
    void UpdateDesktopIcons();
    // A large desktop older than the reference version goes.
    void DeleteKeldoDesktop();

private:
    DataConversion() = default;
    template <class T>
    friend class Singleton;
};
