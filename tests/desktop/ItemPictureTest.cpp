// The pictures of desktop items: a shortcut's icon text by its rules
// (picture files made thumbnails, icon files, any other file's icon from
// the desktop's icon theme, the default picture), a link's own icon, and
// the tool-store item's pictures with their fall-backs.
#include <gtest/gtest.h>

#include <filesystem>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "desktop/ItemFixture.h"
#include "platform/gui/FileIcon.h"
#include "support/LogCapture.h"

using namespace desktoptest;

namespace {

// The picture a shortcut shows: its picture, else the icon file's.
ItemPicture Shown(const CCommonItemD& item) {
    // The picture goes first, so the icon file's image is returned only while the item has no
    // picture. The caller gets an empty result when the item has neither and must check it before
    // use.
    return item.GetImage() ? item.GetImage() : item.GetShellIcon();
}

// Whether two pictures hold the same pixels.
bool SamePixels(const gui::Image& a, const gui::Image& b) {
    // The sizes are compared first, so the loop below never asks `b` for a pixel outside its
    // bounds.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

class ItemPicture_ : public ItemTest {
protected:
    // Icon text and index are both set before EnsureImage, because an item builds its picture
    // once: a setter called afterwards would not change what is shown until UpdateImg runs.
    std::unique_ptr<CCommonItemD> WithIcon(const std::string& icon, int index = -1) {
        auto item = std::make_unique<CCommonItemD>(Root());
        item->SetIcon(SysToWide(icon));
        item->SetIconIndex(index);
        item->EnsureImage();
        return item;
    }
    std::unique_ptr<gui::Image> Installed(const std::string& relative) const {
        return gui::Image::FromFile(folder.Path(relative));
    }
};

// Each row gives an icon text and an index to a new item and checks the size, then either one
// centre pixel or the whole picture. The expected pictures are held by the pointers above the
// table, and the rows only borrow them, so they must outlive the loop.
TEST_F(ItemPicture_, AShortcutsIconTextFollowsItsRules) {
    Picture("plugins/pics/large.png", 128, 128, kRed);
    Picture("plugins/pics/wide.png", 64, 48, kGreen);
    Picture("plugins/pics/tall.PNG", 40, 100, kBlue);
    // The two images differ in colour, so one pixel tells which of them was used: a green centre
    // in the 64 x 64 result means the 48 x 48 image was the source, not the red 16 x 16 one.
    folder.Write("plugins/pics/three.ico",
                 imagefiles::Ico({{16, 16, imagefiles::Filled(16, 16, kRed), false},
                                  {48, 48, imagefiles::Filled(48, 48, kGreen), true}}));
    // The bytes are the same as in three.ico, so a different result can come only from the name.
    // With index -1 the item shows the theme's 48 x 48 image icon; with index 0 it shows the first
    // image in the file, 16 x 16 and red.
    folder.Write("plugins/pics/upper.ICO", ReadAll(folder.Path("plugins/pics/three.ico")));
    const std::string adwaitaImage = "/usr/share/icons/Adwaita/48x48/mimetypes/image-x-generic.png";
    const auto imageIcon = gui::Image::FromFile(adwaitaImage);
    const auto defaultFile = Installed("appearance/desktopimg/default_file.png");
    // Both reference pictures must load before the table is built; if the Adwaita theme is not
    // installed the test stops here and not in a confusing pixel comparison.
    ASSERT_FALSE(imageIcon->IsNull());
    ASSERT_FALSE(defaultFile->IsNull());

    const struct {
        const char* what;
        std::string icon;
        int index;
        int width, height;
        uint32_t centre;          // 0: compare with `same`
        const gui::Image* same;
        // Null means the kept text is not checked. The rows with a leading "." show that only the
        // dot is dropped and the slashes stay as written: "./plugins/pics/wide.png" is kept as
        // "/plugins/pics/wide.png".
        const char* kept;         // the icon text the item keeps
    } rows[] = {
        {"a large picture becomes a 64 x 64 thumbnail", "\\plugins\\pics\\large.png", -1, 64, 64, kRed, nullptr,
         "\\plugins\\pics\\large.png"},
        {"a 64 x 48 picture stays", "/plugins/pics/wide.png", -1, 64, 48, kGreen, nullptr, "/plugins/pics/wide.png"},
        {"a tall picture is made a thumbnail too", "plugins/pics/tall.PNG", -1, 64, 64, kBlue, nullptr,
         "plugins/pics/tall.PNG"},
        {"a leading \".\" with forward slashes", "./plugins/pics/wide.png", -1, 64, 48, kGreen, nullptr,
         "/plugins/pics/wide.png"},
        {"a leading \".\" with backslashes", ".\\plugins\\pics\\wide.png", -1, 64, 48, kGreen, nullptr,
         "\\plugins\\pics\\wide.png"},
        {"an icon file loads as a 64 x 64 icon", "\\plugins\\pics\\three.ico", -1, 64, 64, kGreen, nullptr,
         "\\plugins\\pics\\three.ico"},
        // Not the exact letters: the file's own icon in the theme.
        {"x.ICO takes the icon of its file", folder.Path("plugins/pics/upper.ICO"), -1, 48, 48, 0, imageIcon.get(),
         nullptr},
        {"x.ICO with an index takes that image", folder.Path("plugins/pics/upper.ICO"), 0, 16, 16, kRed, nullptr,
         nullptr},
        {"a missing picture", "\\plugins\\pics\\missing.png", -1, 64, 64, 0, defaultFile.get(), nullptr},
        {"a text that names nothing", "no such file", -1, 64, 64, 0, defaultFile.get(), nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto item = WithIcon(r.icon, r.index);
        ItemPicture shown = Shown(*item);
        // A fatal check, since the lines after it dereference the picture.
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->Width(), r.width);
        EXPECT_EQ(shown->Height(), r.height);
        if (r.same) {
            EXPECT_TRUE(SamePixels(*shown, *r.same));
        } else {
            // Only the centre is compared, for example (32, 24) in the 64 x 48 picture, so scaling
            // or margins nearer the edges are not covered by these rows.
            EXPECT_EQ(shown->GetPixel(r.width / 2, r.height / 2), r.centre);
        }
        if (r.kept) {
            EXPECT_EQ(SysText(item->GetIcon()), r.kept);
        }
    }
    // The icon file is the icon, not the picture.
    auto ico = WithIcon("\\plugins\\pics\\three.ico");
    // Shown() hides which of the two holds the result, so the split is checked here directly: an
    // .ico text fills the shell icon and leaves the picture empty.
    EXPECT_FALSE(ico->GetImage());
    EXPECT_TRUE(ico->GetShellIcon());
}

// No icon text is set on the items in the table, so the picture has to come from the link alone.
// It is read with GetImage and not Shown(), because a link's icon is kept as the item's picture.
TEST_F(ItemPicture_, ALinkShowsItsOwnIconAndTheDefaultPicturesFallBack) {
    folder.Write("docs/notes.txt", "notes");
    std::filesystem::create_directories(folder.Path("docs/folder"));
    Picture("docs/tool.png", 64, 64, kBlue);
    // hicolor is the fallback theme of the icon theme standard, so a name that the current theme
    // lacks is still looked up there.
    icons.AddTheme("hicolor");
    icons.AddPng("hicolor", "48x48/apps", "keldo-tool", kGreen);
    folder.Write("docs/named.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true\nIcon=keldo-tool\n");
    folder.Write("docs/path.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true\nIcon=" +
                                          folder.Path("docs/tool.png") + "\n");
    // The theme's new icon is written before this refresh, and the refresh comes before the first
    // item looks up an icon.
    gui::RefreshFileIcons();
    const auto textIcon = gui::Image::FromFile("/usr/share/icons/Adwaita/48x48/mimetypes/text-x-generic.png");
    const auto folderIcon = gui::Image::FromFile("/usr/share/icons/Adwaita/48x48/places/folder.png");
    const auto defaultFile = Installed("appearance/desktopimg/default_file.png");
    const struct {
        const char* what;
        std::string link;
        const gui::Image* same;
        uint32_t centre;
    } rows[] = {
        {"a text file without icon", folder.Path("docs/notes.txt"), textIcon.get(), 0},
        {"a folder", folder.Path("docs/folder"), folderIcon.get(), 0},
        {"a shortcut naming its icon", folder.Path("docs/named.desktop"), nullptr, kGreen},
        {"a shortcut with an absolute picture path", folder.Path("docs/path.desktop"), nullptr, kBlue},
        {"a link to nothing", folder.Path("docs/gone.txt"), defaultFile.get(), 0},
        {"no link", "", defaultFile.get(), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CCommonItemD item(Root());
        item.SetLink(SysToWide(r.link));
        item.EnsureImage();
        ASSERT_TRUE(item.GetImage());
        if (r.same) {
            EXPECT_TRUE(SamePixels(*item.GetImage(), *r.same));
        } else {
            // The point (24, 24) lies inside a 48 x 48 theme icon as well as the 64 x 64 tool.png,
            // so one check serves both rows.
            EXPECT_EQ(item.GetImage()->GetPixel(24, 24), r.centre);
        }
    }

    // Without the default picture nothing is shown, and drawing is no error.
    std::filesystem::remove(folder.Path("appearance/desktopimg/default_file.png"));
    CCommonItemD bare(Root());
    bare.SetIcon(u"\\plugins\\pics\\missing.png");
    bare.EnsureImage();
    EXPECT_FALSE(bare.GetImage());
    EXPECT_FALSE(bare.GetShellIcon());
    gui::Canvas g(100, 100);
    // The cell and the text area reach below the 100 pixel high canvas, so this draw also runs
    // past its edge. The pixel checked next, (40, 40), lies within the icon area 10 to 74 and must
    // still be untouched.
    bare.Draw(g, gui::Rect{0, 0, 84, 120}, gui::Rect{10, 10, 74, 74}, gui::Rect{0, 78, 84, 110});
    EXPECT_EQ(g.GetPixel(40, 40), 0u);
}

TEST_F(ItemPicture_, PicturesAreBuiltOnceByEnsureImageAndAgainByUpdateImg) {
    Picture("plugins/pics/a.png", 64, 64, kRed);
    Picture("plugins/pics/b.png", 64, 64, kGreen);
    CCommonItemD item(Root());
    item.SetIcon(u"\\plugins\\pics\\a.png");
    EXPECT_FALSE(item.IsImageReady());
    EXPECT_TRUE(item.EnsureImage());
    EXPECT_TRUE(item.IsImageReady());
    const ItemPicture first = item.GetImage();
    item.SetIcon(u"\\plugins\\pics\\b.png");
    item.EnsureImage();
    // SetIcon alone does not make the built picture stale: a second EnsureImage returns the one
    // already held. Code that changes the icon text must call UpdateImg to see the change.
    EXPECT_EQ(item.GetImage(), first) << "loaded once";
    item.UpdateImg();
    EXPECT_EQ(item.GetImage()->GetPixel(1, 1), kGreen);
    // UpdateImg puts a new picture in place and does not repaint the old one, so a holder of the
    // earlier picture can go on reading it. Drawing during a reload relies on this.
    EXPECT_EQ(first->GetPixel(1, 1), kRed) << "a picture taken before stays whole";
}

TEST_F(ItemPicture_, ToolStoreAndAddTilesFallBackToTheirPictures) {
    const auto software = Installed("plugins/desktop/img/software.png");
    Picture("plugins/tools/kit.png", 64, 64, kBlue);
    CProgressItemD own(Root());
    own.SetIcon(u"\\plugins\\tools\\kit.png");
    own.EnsureImage();
    EXPECT_EQ(own.GetImage()->GetPixel(30, 30), kBlue);
    CProgressItemD none(Root());
    none.SetIcon(u"\\plugins\\tools\\missing.png");
    none.EnsureImage();
    ASSERT_TRUE(none.GetImage());
    EXPECT_TRUE(SamePixels(*none.GetImage(), *software));

    // The download mark in the desktop's language.
    const auto markOf = [&](const char* language) {
        std::string texts = ReadAll(folder.Path("plugins/desktop/desktop.properties"));
        // The value is replaced up to the line break, which stays. The key has to be in the file:
        // without it `at` is npos and replace throws std::out_of_range.
        const size_t at = texts.find("KeldoVell.language=");
        texts.replace(at, texts.find('\n', at) - at, std::string("KeldoVell.language=") + language);
        folder.Write("plugins/desktop/desktop.properties", texts);
        // The resources are read again after the properties file is written and before the item is
        // made, so the new language takes effect. This also forgets the shared pictures.
        InitResources(4242, 7890);
        auto tool = std::make_unique<CProgressItemD>(Root());
        // Both calls use the same stage, status and absent icon, so only the language can make the
        // two results differ.
        tool->m_nStage = 1;
        tool->m_nStatus = 1;
        tool->EnsureImage();
        gui::Canvas g(64, 64);
        tool->DrawIcon(g, gui::Rect{0, 0, 64, 64});
        return g.Snapshot();
    };
    const auto zh = markOf("zh_cn");
    // English must come second: it stays the active language, and the check below removes the
    // English mark's picture.
    const auto en = markOf("en_us");
    EXPECT_FALSE(SamePixels(*zh, *en)) << "the labels differ";
    // Without the mark's picture the tile is drawn without it, and that is
    // logged.
    LogCapture log;
    // The capture is already running when the file goes, and a new item is needed because the
    // earlier ones have built their pictures.
    std::filesystem::remove(folder.Path("plugins/desktop/img/isdownload_en.png"));
    CProgressItemD bare(Root());
    bare.EnsureImage();
    EXPECT_TRUE(log.Contains("[Error] [src/dao/ProgressItemD] ["));
    EXPECT_TRUE(log.Contains("} CProgressItemD::UpdateImg, load isdownload img fail!"));

    CCrossItemD add(Root());
    add.SetIcon(u"\\plugins\\desktop\\img\\add.png");
    add.EnsureImage();
    ASSERT_TRUE(add.GetImage());
    EXPECT_TRUE(SamePixels(*add.GetImage(), *Installed("plugins/desktop/img/add.png")));
}

}  // namespace
