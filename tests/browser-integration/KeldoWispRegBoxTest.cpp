// KeldoWispReg for a user without the shell, on a display of the test's
// own: "ActivexRegister" shows the box that asks for the shell, and once a
// person has closed it writes the version alone.
#include <gtest/gtest.h>

#include "support/GuiHarness.h"
#include "tests/browser-integration/RegistrationFixture.h"

using namespace registrationtest;

namespace {

class KeldoWispRegBoxTest : public RegistrationFixture {
protected:
    void SetUp() override {
        MakeUser();
        MakeProgramFolder();
        // The user's session has this display (and still no session bus).
        envs.emplace_back(new ScopedEnv("DISPLAY", guitest::DisplayName().c_str()));
    }
};

TEST_F(KeldoWispRegBoxTest, WithoutTheShellTheBoxAsksForIt) {
    plat::ChildProcess reg;
    ASSERT_TRUE(reg.Start({programDir + "KeldoWispReg", "ActivexRegister"}, plat::SpawnOptions()));
    const unsigned long xwin = guitest::WaitForVisibleWindowNamed("^Install Keldo$", 120000);
    ASSERT_NE(xwin, 0u);
    const std::string box = std::to_string(xwin);
    guitest::SaveWindowScreenshot("keldowispreg-install-keldo", std::stoul(box));
    // The registration waits for the person.
    EXPECT_TRUE(reg.IsRunning());
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue), "(missing)");

    ASSERT_TRUE(guitest::Xdotool({"windowfocus", "--sync", box}));
    ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
    ASSERT_EQ(reg.Wait(120000), plat::WaitResult::kSignalled);
    unsigned int code = 999;
    ASSERT_TRUE(reg.GetExitCode(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(registry->KeyExists(plat::RegRoot::kCurrentUser, kKeldoVellKey));
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kDownloadExePathValue), "(missing)");
    EXPECT_EQ(String(plat::RegRoot::kCurrentUser, kKeldoVellKey, kKeldoWispVersionValue), "3.1.4.1");
    // Everything before the box was done as with the shell.
    EXPECT_TRUE(plat::IsFile(ChromiumManifest()));
    EXPECT_EQ(String(plat::RegRoot::kClassesRoot, kActiveXProgId, u""), "KeldoActive Control");
}

}  // namespace
