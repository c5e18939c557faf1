// Resources embedded at build time, found by module, type and id.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Module.h"
#include "platform/gui/Image.h"
#include "platform/gui/Resources.h"

using namespace gui;

namespace {

// Embedded by CMakeLists.txt: PNG 1 alpha.png, PNG 2 empty.bin, PNG 3
// broken.png, ICON 101 icon64.png, ICON 103 icon16.png and icon64.png; the
// test library holds PNG 1 module.png.
TEST(GuiResources, TheProgramsResourcesAreFoundByTypeAndId) {
    ResourceData res;
    ASSERT_TRUE(FindResource(nullptr, u"PNG", 1, &res));
    auto picture = Image::FromMemory(res.data, res.size);
    EXPECT_EQ(picture->Width(), 3);
    ASSERT_TRUE(FindResource(GetProgramInstance(), u"png", 1, &res));  // types compare without case
    ASSERT_TRUE(FindResource(nullptr, u"PNG", 2, &res));
    EXPECT_EQ(res.size, 0u);
    errno = 0;
    EXPECT_FALSE(FindResource(nullptr, u"PNG", 99, &res));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(FindResource(nullptr, u"ICON", 1, &res));
    EXPECT_FALSE(FindResource(nullptr, nullptr, 1, &res));
}

TEST(GuiResources, ALibrarysResourcesAreItsOwn) {
    plat::Module module;
    ASSERT_TRUE(module.Load(KELDO_TEST_MODULE_DIR, "guiresources.dll"));
    ModuleInstance instance = GetModuleInstance(module);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, GetProgramInstance());
    ResourceData res;
    ASSERT_TRUE(FindResource(instance, u"PNG", 1, &res));
    auto picture = Image::FromMemory(res.data, res.size);
    EXPECT_EQ(picture->Width(), 4);
    EXPECT_EQ(picture->GetPixel(0, 0), 0xFF00FF00u);
    EXPECT_FALSE(FindResource(instance, u"PNG", 2, &res));
    EXPECT_EQ(GetModuleInstance(plat::Module()), nullptr);
    // Unloaded, its resources are gone with it.
    module.Unload();
    EXPECT_FALSE(FindResource(instance, u"PNG", 1, &res));
}

TEST(GuiResources, IconsAreLoadedAtTheSizeAsked) {
    auto natural = LoadIconResource(nullptr, 101, 64, 64);
    ASSERT_NE(natural, nullptr);
    EXPECT_EQ(natural->Width(), 64);
    auto small = LoadIconResource(nullptr, 101, 32, 32);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->Width(), 32);
    EXPECT_EQ(small->Height(), 32);
    EXPECT_EQ(small->GetPixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(small->GetPixel(29, 2), 0xFF0000FFu);
    EXPECT_EQ(LoadIconResource(nullptr, 102, 32, 32), nullptr);
    EXPECT_EQ(LoadIconResource(nullptr, 3, 32, 32), nullptr);  // not an icon resource
}

// One icon in two sizes: the size asked for, else the nearest larger picture
// scaled down, else the largest scaled up (green 16 px, red and blue 64 px).
TEST(GuiResources, AnIconOfSeveralSizesGivesTheNearestLargerPicture) {
    const struct {
        int size;
        uint32_t left, right;
    } cases[] = {
        {16, 0xFF00FF00u, 0xFF00FF00u},
        {8, 0xFF00FF00u, 0xFF00FF00u},
        {32, 0xFFFF0000u, 0xFF0000FFu},
        {64, 0xFFFF0000u, 0xFF0000FFu},
        {96, 0xFFFF0000u, 0xFF0000FFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto icon = LoadIconResource(nullptr, 103, c.size, c.size);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->Width(), c.size);
        EXPECT_EQ(icon->Height(), c.size);
        EXPECT_EQ(icon->GetPixel(1, c.size / 2), c.left);
        EXPECT_EQ(icon->GetPixel(c.size - 2, c.size / 2), c.right);
    }
    ResourceData res;
    ASSERT_TRUE(FindResource(nullptr, u"ICON", 103, &res));  // the first one registered
    EXPECT_EQ(Image::FromMemory(res.data, res.size)->Width(), 16);
    EXPECT_EQ(plat::FindModuleResources(nullptr, u"ICON", 103).size(), 2u);
    EXPECT_EQ(LoadIconResource(nullptr, 103, 0, 0)->Width(), 16);
}

}  // namespace
