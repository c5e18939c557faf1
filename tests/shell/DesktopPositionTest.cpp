// The desktop position store over a keldovell.ini of the test's own.
#include "KeldoVell/src/utils/DesktopPosition.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ProfileIni.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {

// Checks that DesktopPosition reads and writes the [Desktop] section of an ini file that belongs
// to one test. SetUp makes only the userdata folder, so a test starts with the file missing and
// writes the content it needs. Load has to come before Save even when there is no file, because it
// also sets the path that Save writes to. Value reads the ini directly, so a fault shared by Load
// and Save cannot hide itself.
class DesktopPositionTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir / "userdata"); }
    std::string Ini() const { return dir / "userdata/keldovell.ini"; }
    // The "(none)" default tells an absent key from one stored with an empty value.
    std::string Value(const char16_t* key) const {
        return SysText(plat::GetProfileString(Ini(), u"Desktop", key, u"(none)"));
    }

    TempDir dir;
    DesktopPosition position;
};

void ExpectDefaults(const DesktopPosition& p) {
    EXPECT_EQ(p.m_nLeft, -1);
    EXPECT_EQ(p.m_nTop, -1);
    EXPECT_EQ(p.m_nWidth, -1);
    EXPECT_EQ(p.m_nHeight, -1);
    EXPECT_EQ(p.m_nBerthState, 0);
    EXPECT_TRUE(p.GetInitDesktop().IsEmpty());
}

}  // namespace

TEST_F(DesktopPositionTest, OnlyLeftAndTopIsNoStoredPosition) {
    WriteAll(Ini(), "[Desktop]\r\nLeft=120\r\nTop=-40\r\n");
    // False does not mean that nothing was read: the two values found are kept, and only
    // m_bFileMissing tells a missing file from an incomplete one.
    EXPECT_FALSE(position.Load(Ini()));
    EXPECT_EQ(position.m_nLeft, 120);
    EXPECT_EQ(position.m_nTop, -40);
    EXPECT_EQ(position.m_nWidth, -1);
    EXPECT_EQ(position.m_nHeight, -1);
    EXPECT_FALSE(position.m_bFileMissing);
}

TEST_F(DesktopPositionTest, AMissingFileGivesTheDefaultsAndIsNotMade) {
    ExpectDefaults(position);
    EXPECT_TRUE(position.m_bFileMissing);
    EXPECT_FALSE(position.Load(Ini()));
    ExpectDefaults(position);
    EXPECT_TRUE(position.m_bFileMissing);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
    // A load of a missing file forgets what an earlier load found.
    WriteAll(Ini(), "[Desktop]\nLeft=1\nTop=2\nWidth=3\nHeight=4\nBerthState=2\nInitDesktop=BigDesktop\n");
    EXPECT_TRUE(position.Load(Ini()));
    EXPECT_FALSE(position.m_bFileMissing);
    EXPECT_FALSE(position.Load(dir / "userdata/other.ini"));
    ExpectDefaults(position);
    EXPECT_TRUE(position.m_bFileMissing);
}

TEST_F(DesktopPositionTest, SaveThenLoadRestoresTheSixValues) {
    // Keys of other sections and of the section's other keys stay.
    WriteAll(Ini(), "[Other]\nLeft=9\n[desktop]\nkeep=this\nwidth=1\n");
    // The result is false because the section holds a width alone, but the call is needed for the
    // path.
    EXPECT_FALSE(position.Load(Ini()));
    position.m_nWidth = 300;
    position.m_nHeight = 640;
    position.m_nLeft = -1280;  // a screen left of the first one
    position.m_nTop = 0;
    position.m_nBerthState = 3;
    // The blanks and the tab around the kind are dropped, those inside would not be covered here.
    position.SetInitDesktop(u"  BigDesktop \t");
    ASSERT_TRUE(position.Save());
    EXPECT_EQ(Value(u"InitDesktop"), "BigDesktop");
    EXPECT_EQ(Value(u"keep"), "this");
    EXPECT_EQ(SysText(plat::GetProfileString(Ini(), u"Other", u"Left", u"")), "9");

    DesktopPosition again;
    ASSERT_TRUE(again.Load(Ini()));
    EXPECT_EQ(again.m_nWidth, 300);
    EXPECT_EQ(again.m_nHeight, 640);
    EXPECT_EQ(again.m_nLeft, -1280);
    EXPECT_EQ(again.m_nTop, 0);
    EXPECT_EQ(again.m_nBerthState, 3);
    EXPECT_EQ(again.GetInitDesktop(), u"BigDesktop");
    EXPECT_FALSE(again.m_bFileMissing);

    // Written in the order the desktop program expects them.
    const std::string text = ReadAll(Ini());
    // Each search starts where the previous key was found, so a key written too early is missed
    // and fails. The existing line keeps its lower-case "width".
    size_t at = 0;
    for (const char* key : {"width=300", "Height=640", "Left=-1280", "Top=0", "BerthState=3", "InitDesktop=BigDesktop"}) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
        at = found;
    }
}

TEST_F(DesktopPositionTest, TheDesktopKindIsReadUpTo259Characters) {
    const std::string kind(300, 'k');
    WriteAll(Ini(), "[Desktop]\nInitDesktop=" + kind + "\n");
    position.Load(Ini());
    EXPECT_EQ(SysText(position.GetInitDesktop()), kind.substr(0, 259));
    // A character outside the basic plane that the limit would split is left out whole.
    WriteAll(Ini(), "[Desktop]\nInitDesktop=" + std::string(258, 'k') + "\xF0\x9F\x98\x80" + "\n");
    // 258 letters and a character of two UTF-16 units make 260, one over the limit, so 258 remain.
    position.Load(Ini());
    EXPECT_EQ(SysText(position.GetInitDesktop()), std::string(258, 'k'));
}

TEST_F(DesktopPositionTest, AKindTheFileCannotHoldFailsTheSaveAndKeepsTheRest) {
    EXPECT_FALSE(position.Save());  // nothing loaded: no path
    position.Load(Ini());
    position.m_nWidth = 10;
    position.SetInitDesktop(u"Big\nDesktop");
    EXPECT_FALSE(position.Save());
    // A failed Save is not undone: the width is already in the file, while the kind with the line
    // feed is not.
    EXPECT_EQ(Value(u"Width"), "10");
    EXPECT_EQ(Value(u"InitDesktop"), "(none)");
    // A folder that cannot take the file.
    position.Load(dir / "missing/keldovell.ini");
    position.SetInitDesktop(u"Desktop");
    EXPECT_FALSE(position.Save());
}
