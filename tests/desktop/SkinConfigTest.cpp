// The desktop's record of the shell's skin: the skin folder of skin_config,
// the pictures and the text colour of skin.xml.
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Builds small skins below a temporary root and checks which picture paths and text colour
// SkinConfigD takes from them. Its constructor reads userdata/skin_config for the skin folder and
// then that folder's skin.xml, so a test writes both files first. SetSkinFolder changes the folder
// and loads at once, and LoadSkinXml reads the current folder again. Loading adds to what is
// already held: whatever a skin does not validly give keeps its earlier value, so the order of the
// loads matters.
class SkinConfigTest : public ::testing::Test {
protected:
    // Makes the missing parent folders first, so a test can name a file in a skin that does not
    // exist yet.
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(root / relative).parent_path());
        WriteAll(root / relative, text);
    }
    // A skin.xml whose Desktop element has the colour and the parts.
    static std::string SkinXml(const std::string& colourAttribute, const std::string& parts) {
        // The colour is passed as a whole attribute, so an empty string makes a Desktop element
        // without one. The Vell element in front checks that Desktop need not come first.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><skin><Vell><x/></Vell><Desktop " + colourAttribute + ">" +
               parts + "</Desktop></skin>";
    }
    TempDir root;
    LogCapture log;
};

}  // namespace

TEST_F(SkinConfigTest, TheSkinFolderOfSkinConfig) {
    const std::string r = root.Slash();
    // The first line containing "=" gives the folder, whatever its key: "skin" serves as well as
    // "currentSkinPath", and a later "other" is ignored. Blanks around the value go, backslashes
    // become slashes, and a slash at the end stays.
    const struct {
        const char* what;
        std::string config;
        std::string skinDir;
    } rows[] = {
        {"the shell's line", "currentSkinPath=skins/default/\r\n", r + "skins/default/"},
        {"blanks around =", "\r\n  \r\ncurrentSkinPath  =  skins/blue   \r\nother=skins/red\r\n", r + "skins/blue"},
        {"another key, after a line without =", "# skins\r\nskin=skins\\green\r\n", r + "skins/green"},
        {"no line with =", "skins/default\r\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Write("userdata/skin_config", row.config);
        SkinConfigD skin(root.Path());
        EXPECT_EQ(skin.GetSkinDir(), row.skinDir);
        // The file name is joined with a slash in every case, so "skins/default/" gives
        // "skins/default//skin.xml".
        EXPECT_EQ(skin.GetSkinXml(), row.skinDir.empty() ? "" : row.skinDir + "/skin.xml");
    }
    fs::remove(root / "userdata/skin_config");
    // Without skin_config the object can still be built, with empty paths and colour 0.
    SkinConfigD none(root.Path());
    EXPECT_EQ(none.GetSkinDir(), "");
    EXPECT_EQ(none.GetBoxBackground(), "");
    EXPECT_EQ(none.m_crText, 0u);
}

TEST_F(SkinConfigTest, PicturesAndTextColourOfSkinXml) {
    Write("userdata/skin_config", "currentSkinPath=skins/blue\n");
    const std::string blue = root.Slash() + "skins/blue";
    // Only skin.xml is written, none of the pictures, so a path is accepted without its file
    // existing. Backslashes become slashes and a leading "./" is dropped.
    Write("skins/blue/skin.xml",
          SkinXml("color=\"#FF0000\"",
                  "<MiniDesktopBkg name=\"bg.png\"/><group><tabBkgEnable name=\"img\\tab.png\"/></group>"
                  "<TitleBkg name=\"./title.png\"/><TitleMain name=\"a/../main.png\"/><addBkg name=\"add.png\"/>"
                  "<addEditCatalogBkg name=\"cat.png\"/><addShortcutBkg name=\"sc.png\"/><BtnClose name=\"close.png\"/>"
                  "<BtnMin name=\"min.png\"/><BtnMax name=\"max.png\"/><BtnMax name=\"second.png\"/>"));
    SkinConfigD skin(root.Path());
    // Red sits in the lowest byte, then green, then blue, the reverse of the order in the text; so
    // FF0000 gives 255.
    EXPECT_EQ(skin.m_crText, 255u) << "#FF0000";
    EXPECT_EQ(skin.GetBoxBackground(), blue + "/bg.png");
    EXPECT_EQ(skin.GetTabBackground(), blue + "/img/tab.png") << "found at any depth below Desktop";
    EXPECT_EQ(skin.GetTitleBackground(), blue + "/title.png");
    // The name would end up inside the skin folder, yet any ".." is enough to refuse it; with no
    // earlier skin the path stays empty.
    EXPECT_EQ(skin.GetTitleMain(), "") << "a name with \"..\" is refused";
    EXPECT_EQ(skin.GetAddBackground(), blue + "/add.png");
    EXPECT_EQ(skin.GetAddEditCatalogBackground(), blue + "/cat.png");
    EXPECT_EQ(skin.GetAddShortcutBackground(), blue + "/sc.png");
    EXPECT_EQ(skin.GetCloseButton(), blue + "/close.png");
    EXPECT_EQ(skin.GetMinButton(), blue + "/min.png");
    EXPECT_EQ(skin.GetMaxButton(), blue + "/max.png") << "the first element of a name";

    // A new skin: what it does not name keeps the old skin's path, and a
    // colour that is missing or too short keeps the old colour.
    const std::string green = root.Slash() + "skins/green";
    // The rows share one object, so the second and third show the colour kept from the first: 255
    // * 256 + 127 * 65536 = 8388352. Five characters, counting the "#", are enough: "#1020" has
    // red 0x10, green 0x20 and no blue, giving 0x2010. A pair that is not hexadecimal counts as 0,
    // so "#zz10zz" leaves only green, 0x1000.
    const struct {
        const char* what;
        std::string colour;
        uint32_t expected;
    } colours[] = {
        {"green 255 with blue 127", "color=\"#00ff7f\"", 8388352u},
        {"missing", "", 8388352u},
        {"too short", "color=\"#FFF\"", 8388352u},
        {"five characters", "color=\"#1020\"", 0x2010u},
        {"no hexadecimal digits", "color=\"#zz10zz\"", 0x1000u},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.what);
        Write("skins/green/skin.xml", SkinXml(c.colour, "<BtnMin name=\"min2.png\"/>"));
        skin.SetSkinFolder("skins/green");
        EXPECT_EQ(skin.m_crText, c.expected);
        EXPECT_EQ(skin.GetMinButton(), green + "/min2.png");
        // The kept path still points into the blue folder; it is not moved to the new skin.
        EXPECT_EQ(skin.GetMaxButton(), blue + "/max.png");
    }
    // Without a Desktop element, or without a file, nothing changes.
    Write("skins/green/skin.xml", "<skin><desktop color=\"#000000\"><BtnMin name=\"x.png\"/></desktop></skin>");
    // Reads the changed file again from the current folder. Element names are compared with their
    // letter case, so "desktop" is not found and neither its colour nor its x.png is taken.
    skin.LoadSkinXml();
    EXPECT_EQ(skin.GetMinButton(), green + "/min2.png");
    skin.SetSkinFolder("skins/none");
    EXPECT_EQ(skin.GetMinButton(), green + "/min2.png");
}

TEST_F(SkinConfigTest, AHostileSkinNamesNoPictureOutsideItsFolder) {
    Write("userdata/skin_config", "currentSkinPath=skins/good\n");
    Write("skins/good/skin.xml", SkinXml("color=\"#000000\"",
                                         "<BtnClose name=\"close.png\"/><BtnMin name=\"min.png\"/>"
                                         "<BtnMax name=\"max.png\"/><TitleBkg name=\"t.png\"/>"));
    // Loads the good skin first, so that each name refused later has a known path to fall back to.
    SkinConfigD skin(root.Path());
    const std::string good = root.Slash() + "skins/good";
    // The picture really exists, so the names leading to it cannot be refused merely because
    // nothing is there.
    Write("secret.png", "x");
    Write("skins/evil/skin.xml", SkinXml("color=\"#0000FF\"",
                                         "<BtnClose name=\"../../secret.png\"/><BtnMin name=\"/etc/passwd\"/>"
                                         "<BtnMax name=\"..\\..\\secret.png\"/><TitleBkg name=\"link.png\"/>"
                                         "<TitleMain name=\"fine.png\"/><addBkg name=\"C:/x.png\"/>"));
    // The name link.png looks harmless; only following the link shows that it leaves the skin
    // folder. The Write above has to come first, as it makes that folder.
    fs::create_symlink(root / "secret.png", root / "skins/evil/link.png");
    skin.SetSkinFolder("skins/evil");
    // A refused picture does not reject the whole skin: the colour is still taken, with blue 255
    // in the third byte, and so is fine.png below.
    EXPECT_EQ(skin.m_crText, 0xFF0000u);
    EXPECT_EQ(skin.GetCloseButton(), good + "/close.png");
    EXPECT_EQ(skin.GetMinButton(), good + "/min.png");
    EXPECT_EQ(skin.GetMaxButton(), good + "/max.png");
    EXPECT_EQ(skin.GetTitleBackground(), good + "/t.png") << "a link out of the skin";
    // The good skin named no addBkg, so there is no earlier path to keep and the result is empty.
    EXPECT_EQ(skin.GetAddBackground(), "");
    EXPECT_EQ(skin.GetTitleMain(), root.Slash() + "skins/evil/fine.png");
    // The log gives each refused name as skin.xml spells it, with its backslashes unchanged.
    for (const char* name : {"../../secret.png", "/etc/passwd", "..\\..\\secret.png", "link.png", "C:/x.png"})
        EXPECT_TRUE(log.Contains(std::string("skin picture [") + name + "] of [")) << name << "\n" << log.Text();
}
