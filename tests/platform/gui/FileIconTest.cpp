// File icons by type: the MIME type of a name through the system's
// shared-mime-info, the type's icon names, and their pictures in the icon
// themes (the desktop's, Adwaita, hicolor), over themes written by the
// test into a data folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gui/FileIcon.h"
#include "platform/gui/Image.h"
#include "support/IconEnvironment.h"
#include "support/ImageFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace gui;

namespace {

const std::string kAdwaita = "/usr/share/icons/Adwaita/48x48/";

bool IsIconOfSize(const std::unique_ptr<Image>& image) {
    return image && image->Width() == kFileIconSize && image->Height() == kFileIconSize;
}

TEST(GuiFileIcon, NamesGiveTheirTypeAndTheTypesIconInAdwaita) {
    IconEnvironment env;
    const struct {
        const char* name;
        const char* type;
        std::string file;  // the icon found for the name
    } rows[] = {
        {"report.pdf", "application/pdf", kAdwaita + "mimetypes/x-office-document.png"},
        {"/some/folder/Letter.DOC", "application/msword", kAdwaita + "mimetypes/x-office-document.png"},
        {"notes.TXT", "text/plain", kAdwaita + "mimetypes/text-x-generic.png"},
        // The longer pattern wins over "*.gz".
        {"backup.tar.gz", "application/x-compressed-tar", kAdwaita + "mimetypes/package-x-generic.png"},
        // Patterns marked "cs" keep their letter case.
        {"main.C", "text/x-c++src", kAdwaita + "mimetypes/text-x-generic.png"},
        {"main.c", "text/x-csrc", kAdwaita + "mimetypes/text-x-generic.png"},
        // No generic icon listed: the media type's.
        {"favicon.ICO", "image/vnd.microsoft.icon", kAdwaita + "mimetypes/image-x-generic.png"},
        // No type: the generic icon.
        {"library.kpg", "", kAdwaita + "mimetypes/application-x-generic.png"},
        {"data", "", kAdwaita + "mimetypes/application-x-generic.png"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(MimeTypeOfFileName(r.name), r.type);
        const std::vector<std::string> names = IconNamesOfMimeType(r.type);
        ASSERT_FALSE(names.empty());
        std::string found;
        for (const std::string& n : names)
            if (found.empty()) found = FindIconFile(n);
        EXPECT_EQ(found, r.file);
        EXPECT_TRUE(IsIconOfSize(FileTypeIcon(r.name)));
    }
    EXPECT_EQ(IconNamesOfMimeType("application/pdf"),
              (std::vector<std::string>{"application-pdf", "x-office-document", "application-x-generic"}));
    EXPECT_EQ(IconNamesOfMimeType("text/x-nothing-known"),
              (std::vector<std::string>{"text-x-nothing-known", "text-x-generic"}));
    EXPECT_EQ(IconNamesOfMimeType(""), (std::vector<std::string>{"application-x-generic"}));
    EXPECT_EQ(IconThemeNames(), (std::vector<std::string>{"Adwaita", "hicolor"}));
    // Names that are no file name of a theme folder are not looked for.
    for (const char* name : {"", "..", "../Adwaita/index", "mimetypes/text-x-generic"}) EXPECT_EQ(FindIconFile(name), "");
}

TEST(GuiFileIcon, TheDesktopsThemeComesFirstWithWhatItInherits) {
    IconEnvironment env;
    env.AddTheme("Mine", "Base");
    env.AddTheme("Base");
    env.AddPng("Mine", "48x48/mimetypes", "text-x-generic", 0xFFFF0000);
    // Another size of the theme is never taken for 48 pixels.
    env.AddPng("Mine", "32x32/mimetypes", "x-office-document", 0xFF00FF00, 32);
    env.AddSvg("Base", "scalable/mimetypes", "x-office-document", "#0000ff");
    EXPECT_EQ(IconThemeNames(), (std::vector<std::string>{"Adwaita", "hicolor"})) << "no desktop theme named yet";

    env.SetGtkTheme("Mine");
    RefreshFileIcons();
    EXPECT_EQ(IconThemeNames(), (std::vector<std::string>{"Mine", "Base", "Adwaita", "hicolor"}));
    auto text = FileTypeIcon("notes.txt");
    ASSERT_TRUE(IsIconOfSize(text));
    EXPECT_EQ(text->GetPixel(24, 24), 0xFFFF0000u);
    // The inherited theme's SVG, rendered at 48 pixels.
    EXPECT_EQ(FindIconFile("x-office-document"), env.ThemeFolder("Base") + "/scalable/mimetypes/x-office-document.svg");
    auto pdf = FileTypeIcon("report.pdf");
    ASSERT_TRUE(IsIconOfSize(pdf));
    EXPECT_EQ(pdf->GetPixel(24, 24), 0xFF0000FFu);
    // What the themes lack still comes from Adwaita.
    EXPECT_EQ(FindIconFile("package-x-generic"), kAdwaita + "mimetypes/package-x-generic.png");

    // A theme that is not installed, or a name that leads out of the icon
    // folders, is passed over.
    for (const char* name : {"NotInstalled", "../../..", "Mine/../Base"}) {
        SCOPED_TRACE(name);
        env.SetGtkTheme(name);
        RefreshFileIcons();
        EXPECT_EQ(IconThemeNames(), (std::vector<std::string>{"Adwaita", "hicolor"}));
    }
}

TEST(GuiFileIcon, WithoutThemesOrTypesNothingIsFoundAndAChangeIsSeenAfterARefresh) {
    TempDir empty;
    IconEnvironment env(false, empty.Path().c_str());
    EXPECT_EQ(MimeTypeOfFileName("report.pdf"), "");
    EXPECT_FALSE(FileTypeIcon("report.pdf"));
    EXPECT_FALSE(GetFileIcon(empty.Path(), -1));

    // The user's own MIME data: a malformed line is passed over, a pattern
    // of more weight wins over a longer one.
    IconEnvironment::Write(env.DataHome() + "/mime/globs2",
                           "# comment\nnonsense\n50:text/x-broken\n40:application/x-long:*.report.kpg\n"
                           "60:application/x-keldo-package:*.kpg\n");
    IconEnvironment::Write(env.DataHome() + "/mime/generic-icons", "application/x-keldo-package:package-x-generic\n");
    env.AddTheme("hicolor");
    env.AddPng("hicolor", "48x48/mimetypes", "package-x-generic", 0xFF00FF00);
    EXPECT_FALSE(FileTypeIcon("a.report.kpg")) << "read before the change";
    RefreshFileIcons();
    EXPECT_EQ(MimeTypeOfFileName("a.report.kpg"), "application/x-keldo-package");
    auto icon = FileTypeIcon("a.report.kpg");
    ASSERT_TRUE(IsIconOfSize(icon));
    EXPECT_EQ(icon->GetPixel(0, 0), 0xFF00FF00u);
    EXPECT_FALSE(FileTypeIcon("report.pdf")) << "no icon of its own and no generic one";
}

TEST(GuiFileIcon, TheDesktopsIconOfAFileFolderShortcutOrIconFile) {
    IconEnvironment env;
    env.AddTheme("hicolor");
    env.AddPng("hicolor", "48x48/apps", "keldo-tool", 0xFF00FF00);
    TempDir dir;
    const std::string picture = dir / "picture.png";
    imagefiles::WriteFile(picture, imagefiles::Png(64, 64, imagefiles::Filled(64, 64, 0xFF0000FF)));
    imagefiles::WriteFile(dir / "two.ico", imagefiles::Ico({{16, 16, imagefiles::Filled(16, 16, 0xFFFF0000), true},
                                                            {32, 32, imagefiles::Filled(32, 32, 0xFF00FF00), false}}));
    auto entry = [&](const std::string& name, const std::string& icon) {
        IconEnvironment::Write(dir / name, "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true\n" + icon);
        return dir / name;
    };
    std::filesystem::create_directories(dir / "folder");
    imagefiles::WriteFile(dir / "notes.txt", "not a picture");
    const std::string adwaitaText = kAdwaita + "mimetypes/text-x-generic.png";
    const uint32_t adwaitaTextPixel = Image::FromFile(adwaitaText)->GetPixel(24, 24);
    const uint32_t adwaitaFolderPixel = Image::FromFile(kAdwaita + "places/folder.png")->GetPixel(24, 24);
    const struct {
        const char* what;
        std::string path;
        int index;
        int side;  // 0: no picture
        uint32_t centre;
    } rows[] = {
        {"a text file", dir / "notes.txt", -1, 48, adwaitaTextPixel},
        {"a folder", dir / "folder", -1, 48, adwaitaFolderPixel},
        {"a shortcut naming its icon", entry("tool.desktop", "Icon=keldo-tool"), -1, 48, 0xFF00FF00},
        {"a shortcut naming its icon file", entry("file.DESKTOP", "Icon=keldo-tool.png"), -1, 48, 0xFF00FF00},
        {"a shortcut with a picture path", entry("picture.desktop", "Icon=" + picture), -1, 48, 0xFF0000FF},
        // Without an icon of its own: its type's (a Desktop Entry is a text).
        {"a shortcut without icon", entry("none.desktop", ""), -1, 48, adwaitaTextPixel},
        {"a shortcut naming a missing icon", entry("gone.desktop", "Icon=no-such-icon"), -1, 48, adwaitaTextPixel},
        {"an icon file's second image", dir / "two.ico", 1, 32, 0xFF00FF00},
        {"an icon file's first image", dir / "two.ico", 0, 16, 0xFFFF0000},
        {"an image the icon file lacks", dir / "two.ico", 2, 0, 0},
        {"an index of a file that holds no icons", dir / "notes.txt", 0, 0, 0},
        {"the system's icon library", "C:\\Windows\\System32\\SHELL32.dll", -1, 0, 0},
        {"the system's icon library with an index", "/x/SHELL32.dll", 3, 0, 0},
    };
    LogCapture log;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto icon = GetFileIcon(r.path, r.index);
        if (r.side == 0) {
            EXPECT_FALSE(icon);
            continue;
        }
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->Width(), r.side);
        EXPECT_EQ(icon->Height(), r.side);
        EXPECT_EQ(icon->GetPixel(r.side / 2, r.side / 2), r.centre);
    }
}

}  // namespace
