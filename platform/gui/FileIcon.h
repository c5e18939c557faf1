// Icons of files as the desktop's file managers show them. A file's type
// is the MIME type its name has in shared-mime-info's globs2 files (the
// user's data folder, then XDG_DATA_DIRS): the name as written is matched
// first, then in lower case against the patterns not marked "cs"; the
// pattern of the highest weight wins, of those the longest. The type's
// icon names are the type with "/" turned into "-", its generic icon
// (generic-icons, else the media type's: "image-x-generic"), then
// "text-x-generic" for a text type or "application-x-generic".
//
// Names are looked up as icons of kFileIconSize pixels in the icon themes,
// in this order: the desktop's theme (Net/IconThemeName of a running
// XSETTINGS manager, then gtk-icon-theme-name of XDG_CONFIG_HOME's GTK
// settings) with the themes it inherits, then Adwaita, then hicolor. Each
// theme is searched in ~/.icons and the "icons" folders of the user's data
// folder and XDG_DATA_DIRS, in that order, through the folders its
// index.theme gives for that size: a PNG file (the layer's PNG decoder),
// else an SVG file of a scalable folder (rendered through gdk-pixbuf).
//
// What was read of the MIME and theme folders and of the desktop's settings
// is kept for the process until those variables change or RefreshFileIcons
// is called; pictures are decoded at every call and never kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace gui {

class Image;

constexpr int kFileIconSize = 48;

// The MIME type of a file name (its last path component); empty when no
// pattern matches.
std::string MimeTypeOfFileName(const std::string& name);
// The icon names of a MIME type, best first (see above); for an empty type
// only "application-x-generic".
std::vector<std::string> IconNamesOfMimeType(const std::string& mimeType);
// The themes searched, in order, without repeats.
std::vector<std::string> IconThemeNames();
// The file of the named icon at kFileIconSize pixels (PNG, else SVG), the
// first the themes give; empty when none has it.
std::string FindIconFile(const std::string& iconName);
// The kFileIconSize x kFileIconSize picture of a named icon; null when no
// theme has it or its file cannot be decoded.
std::unique_ptr<Image> LoadNamedIcon(const std::string& iconName);

// The icon of a file type by the file's name alone, at kFileIconSize
// pixels: the first of the type's icon names that a theme has. Only the
// MIME and theme folders are read, never the file itself. Null when none
// is found.
std::unique_ptr<Image> FileTypeIcon(const std::string& fileName);

// The desktop's extra-large icon of a file (kFileIconSize pixels), as the
// desktop launcher shows a shortcut:
//  - a path containing "SHELL32.dll" names nothing: null;
//  - an index other than -1: that image of a Windows icon file (".ico"),
//    as stored, null when the file is none or has no such image;
//  - a folder: the icon "folder";
//  - a Desktop Entry (".desktop", any letter case): its Icon key, an
//    absolute picture path (stretched to the size) or an icon name; the
//    icon of its file type when that gives nothing;
//  - any other path: FileTypeIcon of its name.
// Null when nothing is found.
std::unique_ptr<Image> GetFileIcon(const std::string& path, int index);

// Forgets what was read of the MIME and theme folders and the desktop's
// settings (after a theme change), so that the next look-up reads them
// again.
void RefreshFileIcons();

}  // namespace gui
