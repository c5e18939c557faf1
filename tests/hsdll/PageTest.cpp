// The settings page under Xvfb, hosted by a window of the test as the
// shell's settings window hosts it, loaded through plat::Module and driven
// with real clicks.
#include <gtest/gtest.h>

#include "PageHost.h"

using namespace hsdlltest;

namespace {

class HSDllPage : public PageFixture {};

TEST_F(HSDllPage, LooksLikeASettingsPage) {
    Show();
    std::string shot = Shot("hsdll-page-empty");
    EXPECT_FALSE(shot.empty());
    std::cerr << lastScene;
}

}  // namespace
