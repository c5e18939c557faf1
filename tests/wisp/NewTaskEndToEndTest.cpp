// KeldoWisp's new-task window as a person uses it: the address on the
// clipboard fills it, its checks refuse what cannot be downloaded with a
// tip under the field, the folder comes from the chooser (a scripted zenity
// first on the PATH), Return in the address downloads, the file lands in
// that folder and the window keeps the folder the next time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gui/Clipboard.h"
#include "support/GuiHarness.h"
#include "support/ReadOnlyFolder.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;
namespace fs = std::filesystem;

// The line of the scene that holds part ("class=filename "), empty when none.
std::string LineOf(const std::string& scene, const std::string& part) {
    const size_t at = scene.find(part);
    if (at == std::string::npos) return std::string();
    const size_t start = scene.rfind('\n', at) + 1;
    return scene.substr(start, scene.find('\n', at) - start);
}

// The text a scene line shows, its escapes undone.
std::string TextOf(const std::string& line) {
    const size_t at = line.find(" text=\"");
    if (at == std::string::npos) return std::string();
    std::string text;
    for (size_t i = at + 7; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text.push_back(line[i]);
    }
    return text;
}

class WispNewTask : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }

    void SetUp() override {
        // The desktop's chooser: a zenity that answers the folder of its
        // file (and closes every other box at once).
        const std::string zenity = m_bin.Path() + "/zenity";
        WriteAll(zenity,
                 "#!/bin/sh\n"
                 "echo \"$*\" >> \"$0.calls\"\n"
                 "for a in \"$@\"; do\n"
                 "  case \"$a\" in --file-selection) cat \"$0.folder\"; exit 0;; esac\n"
                 "done\n"
                 "exit 0\n");
        chmod(zenity.c_str(), 0755);
        chosen = wisp.Session().Home() + "/chosen place/";
        fs::create_directories(chosen);
        WriteAll(zenity + ".folder", chosen.substr(0, chosen.size() - 1) + "\n");
        const char* path = getenv("PATH");
        wisp.StartShell();
        wisp.StartWisp({}, {"PATH=" + m_bin.Path() + ":" + (path ? path : "/usr/bin:/bin")});
        window = wisp.WaitForMainWindow();
        ASSERT_TRUE(WaitUntilShown(XWindowOf(window)));
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
    }
    // The new-task button with the text on the clipboard: the window once
    // it is shown. The loop runs while waiting, so the clipboard is served.
    plat::WindowHandle OpenNewTask(const std::string& clipboard) {
        EXPECT_TRUE(gui::SetClipboardText(Utf8ToStdString(clipboard)));
        EXPECT_TRUE(wisp.ClickControl(window, "class=addtaskbtn "));
        plat::WindowHandle frame = 0;
        EXPECT_TRUE(WaitUntil([&] {
            frame = plat::FindWindow(u"DownLoadFrame", u"DownloadFrame");
            return frame != 0 && IsShown(XWindowOf(frame));
        }, kLongWaitMs));
        return frame;
    }
    std::string FieldText(plat::WindowHandle frame, const std::string& cls) {
        return TextOf(LineOf(wisp.Scene(frame), "class=" + cls + " "));
    }
    // Clicks into the field, selects what it holds and types the text over it.
    bool SetField(plat::WindowHandle frame, const std::string& cls, const std::string& text) {
        if (!wisp.ClickControl(frame, "class=" + cls + " ")) return false;
        if (!guitest::Xdotool({"key", "End", "shift+Home", "BackSpace"})) return false;
        if (!WaitUntil([&] { return FieldText(frame, cls).empty(); })) return false;
        if (!text.empty() && !guitest::Xdotool({"type", "--delay", "5", text})) return false;
        return WaitUntil([&] { return FieldText(frame, cls) == text; }, kLongWaitMs);
    }
    // The tip under a field once it is shown, with its text.
    std::string ShownTip(plat::WindowHandle frame, const std::string& tip, const std::string& tipText) {
        std::string scene;
        WaitUntil([&] {
            scene = wisp.Scene(frame);
            return !WispSession::BoxOf(scene, "class=" + tip + " ").IsEmpty();
        });
        if (WispSession::BoxOf(scene, "class=" + tip + " ").IsEmpty()) return "(no tip)";
        return TextOf(LineOf(scene, "class=" + tipText + " "));
    }

    void Hidden(plat::WindowHandle frame, const std::string& what) {
        const unsigned long x = XWindowOf(frame);
        if (WaitUntilShown(x, false)) return;
        ScreenshotArea("debug-newtask-" + what, gui::Rect{0, 0, 1280, 1024});
        const std::string scene = wisp.Scene(frame);
        const bool later = WaitUntilShown(x, false, 30000);
        ADD_FAILURE() << what << " later " << later << "\n" << scene;
    }

    WispSession wisp;
    TempDir m_bin;
    std::string chosen;
    plat::WindowHandle window = 0;
};

TEST_F(WispNewTask, TheClipboardFillsItItsChecksRefuseAndReturnDownloadsToTheChosenFolder) {
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 253);
    WriteAll(Online().FilesDir() + "/newtask.bin", bytes);
    // One address with an upper-case scheme between blank lines.
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(Online().Port("http")) + "/files/newtask.bin";
    const plat::WindowHandle frame = OpenNewTask("\n" + url + "\n\n");
    ASSERT_NE(frame, 0u);
    const unsigned long xframe = XWindowOf(frame);
    ASSERT_TRUE(wisp.WaitForScene(frame, "text=\"" + url + "\"")) << wisp.Scene(frame);
    EXPECT_EQ(FieldText(frame, "filename"), "newtask.bin");
    EXPECT_EQ(FieldText(frame, "savepath"), wisp.Downloads());
    EXPECT_EQ(FieldText(frame, "captiontext"), "新建下载任务");
    const gui::Rect box = XWindowRect(xframe);
    EXPECT_EQ(box.Width(), 475);
    EXPECT_EQ(box.Height(), 240);
    Screenshot("wisp-newtask-filled", xframe);

    // The checks, each with its tip.
    ASSERT_TRUE(SetField(frame, "downloadurl", "https://"));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "urltip", "invalidurltip"), "下载地址不完整");
    Screenshot("wisp-newtask-url-tip", xframe);
    ASSERT_TRUE(SetField(frame, "downloadurl", "ftp://127.0.0.1/newtask.bin"));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "urltip", "invalidurltip"), "请输入以 http:// 或 https:// 开头的下载地址");
    ASSERT_TRUE(SetField(frame, "downloadurl", url));
    // Typing the address names the file after it.
    EXPECT_EQ(FieldText(frame, "filename"), "newtask.bin");
    ASSERT_TRUE(SetField(frame, "savepath", "/proc/keldowisp-new"));
    const std::string name160 = std::string(156, 'n') + ".bin";
    ASSERT_TRUE(SetField(frame, "filename", "n" + name160));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "filenametip", "invalidfilenametip"), "文件名过长（不能超过160个字节）");
    ASSERT_TRUE(SetField(frame, "filename", ".."));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "filenametip", "invalidfilenametip"), "文件名不能包含 \\ / : * ? \" < > | 等字符");
    Screenshot("wisp-newtask-name-tip", xframe);
    // 160 bytes pass; the folder is checked next.
    ASSERT_TRUE(SetField(frame, "filename", name160));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "dirpathtip", "invaliddirpathtip"), "保存文件夹无法创建");
    const std::string locked = wisp.Session().Home() + "/locked";
    fs::create_directories(locked);
    ReadOnlyFolder readOnly(locked);
    ASSERT_TRUE(readOnly.Ok());
    ASSERT_TRUE(SetField(frame, "savepath", locked));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "dirpathtip", "invaliddirpathtip"), "保存文件夹没有写入权限");
    ASSERT_TRUE(SetField(frame, "savepath", wisp.Session().Home() + "/" + std::string(170, 'f')));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadbtn "));
    EXPECT_EQ(ShownTip(frame, "dirpathtip", "invaliddirpathtip"), "保存路径过长（不能超过160个字节）");
    Screenshot("wisp-newtask-folder-tip", xframe);
    EXPECT_FALSE(fs::exists(locked + "/" + name160));

    // The chooser's folder; Return in the address downloads.
    ASSERT_TRUE(wisp.ClickControl(frame, "class=scan "));
    ASSERT_TRUE(WaitUntil([&] { return FieldText(frame, "savepath") == chosen; }, kLongWaitMs))
        << FieldText(frame, "savepath");
    EXPECT_NE(ReadAll(m_bin.Path() + "/zenity.calls").find("--file-selection --directory"), std::string::npos);
    ASSERT_TRUE(SetField(frame, "filename", "landed.bin"));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downloadurl "));
    ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
    Hidden(frame, "return");
    ASSERT_TRUE(WaitUntil([&] { return wisp.TaskList().find("path=\"" + chosen + "\"") != std::string::npos; },
                          kLongWaitMs))
        << wisp.TaskList();
    ASSERT_TRUE(WaitUntil([&] { return wisp.TaskList().find("category=\"dl_done\"") != std::string::npos; },
                          kLongWaitMs))
        << wisp.TaskList();
    EXPECT_EQ(ReadAll(chosen + "landed.bin"), bytes);
    EXPECT_TRUE(wisp.TaskList().find("filename=\"landed.bin\"") != std::string::npos);

    // The next time the window offers that folder; no address was on the
    // clipboard, so none is filled in.
    const plat::WindowHandle again = OpenNewTask("no address here");
    ASSERT_EQ(again, frame);
    EXPECT_TRUE(WaitUntil([&] { return FieldText(frame, "savepath") == chosen; })) << wisp.Scene(frame);
    EXPECT_EQ(FieldText(frame, "downloadurl"), "");
    EXPECT_EQ(FieldText(frame, "filename"), "");
    Screenshot("wisp-newtask-again", xframe);

    // Cancel closes it and gives the main window back.
    ASSERT_TRUE(wisp.ClickControl(frame, "class=cancelbtn "));
    Hidden(frame, "cancel");
}

}  // namespace
