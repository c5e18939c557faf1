// The network prompt before a login the user did not make automatic: shown
// while the account's stored state is not "false", its close button and
// cancel start nothing, its check box keeps its state from one showing to
// the next, confirming without it stores "false" and leaves automatic login
// off, with it "true" and automatic login on; and a skin page without the
// check box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LoginSession.h"
#include "shell/SceneWindow.h"

namespace {

using namespace logintest;

class LoginPrompt : public ::testing::Test {
protected:
    void StartWithScenes() {
        std::filesystem::create_directories(dumps);
        s.session.SetEnvironment(UIManager::kDumpDirVariable, dumps.c_str());
        s.Remember(u"alice", false, false);
        ASSERT_TRUE(s.StartHost());
        ASSERT_NE(s.Show(), 0u) << s.host.All();
        ASSERT_TRUE(s.TypePassword("s3cret"));
    }
    // Enter, and the prompt on the screen.
    void EnterToPrompt() {
        ASSERT_TRUE(s.Enter());
        if (!prompt.xwin) {
            ASSERT_TRUE(prompt.Find(u"KeldoNetworkPromptDlg")) << s.host.All() << s.In().Log();
        }
        ASSERT_TRUE(WaitUntilShown(prompt.xwin)) << s.host.All();
        ASSERT_TRUE(guitest::PumpUntil([&] { return prompt.Of("revertensure").text != ""; }, kWaitMs));
    }
    // An answer that hides the prompt; the dialog handled it once its
    // state line comes.
    void Answer(const char* control) {
        ASSERT_TRUE(prompt.Click(control));
        ASSERT_TRUE(WaitUntilShown(prompt.xwin, false));
        s.State();
    }

    LoginSession s;
    const std::string dumps = s.session.Folder() + "scenes";
    SceneWindow prompt{dumps};
};

TEST_F(LoginPrompt, AnswersAndTheCheckBoxDecideTheAttemptAndWhatIsStored) {
    ASSERT_NO_FATAL_FAILURE(StartWithScenes());
    // No stored state: the prompt, centred on the dialog, with its texts.
    ASSERT_NO_FATAL_FAILURE(EnterToPrompt());
    const gui::Rect r = XWindowRect(prompt.xwin), dialog = XWindowRect(s.xwin);
    EXPECT_EQ(r.Width(), 345);
    EXPECT_EQ(r.Height(), 158);
    EXPECT_LE(std::abs((r.left + r.right) / 2 - (dialog.left + dialog.right) / 2), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - (dialog.top + dialog.bottom) / 2), 1);
    EXPECT_EQ(prompt.Of("captiontext").text, s.T(u"network.prompt.main.title.value"));
    EXPECT_EQ(prompt.Of("revertsuggest").text, s.T(u"network.prompt.description.value"));
    EXPECT_EQ(prompt.Of("revertensure").text, s.T(u"network.prompt.comfirm.button"));
    EXPECT_EQ(prompt.Of("revertcancel").text, s.T(u"network.prompt.cancel.button"));
    EXPECT_EQ(prompt.Of("checkboxnowarmtext").text, s.T(u"LoginDlg.statictext.autologinnotify"));
    EXPECT_NE(prompt.Of("checkboxnowarm").Field("img").find("check_box_selected.png"), std::string::npos);
    Screenshot("login-prompt", prompt.xwin);
    // The close button: nothing starts.
    ASSERT_NO_FATAL_FAILURE(Answer("closebtn"));
    EXPECT_TRUE(s.ServicePaths().empty());
    EXPECT_EQ(s.Shown("button"), s.T(u"LoginDlg.button.login"));
    // Again, the same window: unchecked, then cancel: nothing starts.
    const plat::WindowHandle first = prompt.handle;
    ASSERT_NO_FATAL_FAILURE(EnterToPrompt());
    EXPECT_EQ(WaitForWindow(u"KeldoNetworkPromptDlg"), first);
    ASSERT_TRUE(prompt.Click("checkboxnowarm"));
    ASSERT_TRUE(guitest::PumpUntil(
        [&] { return prompt.Of("checkboxnowarm").Field("img").find("check_box_normal.png") != std::string::npos; },
        kWaitMs))
        << prompt.Scene();
    Screenshot("login-prompt-unchecked", prompt.xwin);
    ASSERT_NO_FATAL_FAILURE(Answer("revertcancelbtn"));
    EXPECT_TRUE(s.ServicePaths().empty());
    // A third showing keeps the box unchecked: confirming stores "false",
    // logs in and leaves automatic login off.
    ASSERT_NO_FATAL_FAILURE(EnterToPrompt());
    ASSERT_NO_FATAL_FAILURE(Answer("revertensurebtn"));
    ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All() << s.In().Log();
    EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=1");
    EXPECT_NE(s.LoginState("alice").find("isneedconfirm=\"false\""), std::string::npos) << s.LoginState("alice");
    EXPECT_EQ(s.AccountFlag(u"alice", u"autologin"), 0);
    EXPECT_EQ(s.AccountFlag(u"alice", u"remember"), 0);
    // The next login asks no more.
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    ASSERT_TRUE(s.TypePassword("s3cret"));
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitForModalEnd(2)) << s.host.All() << s.In().Log();
    EXPECT_FALSE(IsShown(prompt.xwin));
    EXPECT_EQ(s.ServicePaths().size(), 6u);
    s.host.Say("quit");
}

TEST_F(LoginPrompt, ASkinPageWithoutTheCheckBoxStillAnswers) {
    // The default page without its check box.
    std::string page = s.In().Read("skins/default/networkprompt.html");
    const size_t box = page.find("<div class=\"checkboxnowarm\"></div>");
    ASSERT_NE(box, std::string::npos);
    page.erase(box, std::string("<div class=\"checkboxnowarm\"></div>").size());
    s.In().Write("skins/default/networkprompt.html", page);
    ASSERT_NO_FATAL_FAILURE(StartWithScenes());
    ASSERT_NO_FATAL_FAILURE(EnterToPrompt());
    EXPECT_FALSE(prompt.Of("checkboxnowarm").found);
    ASSERT_NO_FATAL_FAILURE(Answer("revertensurebtn"));
    ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All() << s.In().Log();
    // The check box stayed checked: "true", automatic login and the
    // password remembered.
    EXPECT_NE(s.LoginState("alice").find("isneedconfirm=\"true\""), std::string::npos) << s.LoginState("alice");
    EXPECT_EQ(s.AccountFlag(u"alice", u"autologin"), 1);
    EXPECT_EQ(s.AccountFlag(u"alice", u"remember"), 1);
    s.host.Say("quit");
}

}  // namespace
