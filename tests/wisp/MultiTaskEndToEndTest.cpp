// KeldoWisp's multi-URL and repeated-task windows as a person meets them:
// a page's download handed over as the browser plug-ins do it (a hand-over
// file, a second KeldoWisp with its path, the window found by its title and
// sent 2327), a page's batch narrowed by its key filter, ticked, refused an
// unwritable folder and downloaded into a good one, repeats confirmed or
// dropped in the repeated-task window, and the clipboard's several URLs.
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

constexpr uint32_t kFrameFront = 2327;
constexpr const char16_t* kBrowserTitle = u"KeldoDownloadFrameForBrowser";

// The line of the scene that holds part, empty when none.
std::string LineOf(const std::string& scene, const std::string& part) {
    const size_t at = scene.find(part);
    if (at == std::string::npos) return std::string();
    // When the match is in the first line, rfind gives npos, and npos + 1 wraps to 0, the start of
    // the scene. A last line without a newline works as well: the count is then huge and substr
    // stops at the end.
    const size_t start = scene.rfind('\n', at) + 1;
    return scene.substr(start, scene.find('\n', at) - start);
}

// The lines of the scene that hold part.
size_t CountOf(const std::string& scene, const std::string& part) {
    size_t n = 0;
    // This counts matches, so the result is a number of lines only while part occurs at most once
    // in a line. Callers pass markers such as "class=tasklistitem ", whose closing space keeps
    // longer class names out.
    for (size_t at = scene.find(part); at != std::string::npos; at = scene.find(part, at + 1)) ++n;
    return n;
}

// How many tasks of the list have the URL.
size_t TasksOf(const std::string& list, const std::string& url) {
    // The closing quote is part of the search, so a URL that merely starts with this one is not
    // counted: ".../webpage.bin" does not match ".../webpage.binm".
    return CountOf(list, "url=\"" + url + "\"");
}

// GoogleTest builds a new fixture for each test, so every test has its own session, its own zenity
// folder and its own record of box calls.
class WispMultiTask : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }

    void SetUp() override {
        // The desktop's boxes: a zenity that records its arguments and says OK.
        zenity = m_bin.Path() + "/zenity";
        // In the script $0 is its own path, so the calls go to zenity.calls beside it, where
        // BoxCalls reads them. Each call appends one line, so earlier boxes stay in the record.
        WriteAll(zenity, "#!/bin/sh\necho \"$*\" >> \"$0.calls\"\nexit 0\n");
        // Without the execute bit the search along PATH would pass over this script and go on to
        // an installed zenity.
        chmod(zenity.c_str(), 0755);
        const char* path = getenv("PATH");
        // The script's folder comes first to win over an installed zenity. The list is kept in a
        // field because HandOver starts its programs with the same environment.
        environment = {"PATH=" + m_bin.Path() + ":" + (path ? path : "/usr/bin:/bin")};
    }
    // A failed ASSERT leaves only this method, so tests wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well. The shell starts first, since the last step waits for an event that the
    // shell records.
    void StartAll() {
        wisp.StartShell();
        wisp.StartWisp({}, environment);
        window = wisp.WaitForMainWindow();
        ASSERT_TRUE(WaitUntilShown(XWindowOf(window)));
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
    }
    std::string Serve(const std::string& name) {
        // The content is made from the name, so comparing a downloaded file with "bytes of
        // alpha.bin" also proves that it came from the right URL.
        WriteAll(Online().FilesDir() + "/" + name, "bytes of " + name);
        return Online().Url("http", "/files/" + name);
    }
    // What the plug-in does: a second KeldoWisp with the file's path (and
    // its batch words) hands it over and ends.
    void HandOver(const std::vector<std::string>& args) {
        Program& start = wisp.StartWisp(args, environment);
        // The exit code tells a program that passed its arguments on from one that ended in
        // another way. Its end does not mean that the window is up yet, so callers go on to poll
        // for it.
        EXPECT_EQ(start.WaitExit(), kHandedOver) << start.Output();
    }
    // The plug-in's look-up by the exact title, then 2327; the window once
    // it shows the text.
    plat::WindowHandle FindBrowserWindow(const std::string& shows) {
        plat::WindowHandle frame = 0;
        EXPECT_TRUE(WaitUntil([&] {
            frame = plat::FindWindow(nullptr, kBrowserTitle);
            // Being found is not enough: the window is reused from one hand-over to the next and
            // may still exist while hidden.
            return frame != 0 && IsShown(XWindowOf(frame));
        }, kLongWaitMs));
        if (!frame) return 0;
        EXPECT_TRUE(Post(frame, kFrameFront));
        // The text waited for must be new to this hand-over. The window may still hold the
        // previous list, which is why the second batch waits for delta.bin and not for gamma.bin.
        EXPECT_TRUE(wisp.WaitForScene(frame, shows)) << wisp.Scene(frame);
        return frame;
    }
    std::string FieldText(plat::WindowHandle frame, const std::string& cls) {
        const std::string line = LineOf(wisp.Scene(frame), "class=" + cls + " ");
        const size_t at = line.find(" text=\"");
        // The 7 is the length of the marker from its leading space to the opening quote. The value
        // runs to the next quote with escapes left as they are, so this suits text without quotes.
        // A missing line reads as empty, just like an empty field.
        return at == std::string::npos ? std::string() : line.substr(at + 7, line.find('"', at + 7) - at - 7);
    }
    bool SetField(plat::WindowHandle frame, const std::string& cls, const std::string& text) {
        if (!wisp.ClickControl(frame, "class=" + cls + " ")) return false;
        // The click may put the caret anywhere in the text, so End followed by shift+Home selects
        // from the end back to the start before deleting.
        if (!guitest::Xdotool({"key", "End", "shift+Home", "BackSpace"})) return false;
        if (!WaitUntil([&] { return FieldText(frame, cls).empty(); })) return false;
        if (!text.empty() && !guitest::Xdotool({"type", "--delay", "5", text})) return false;
        // The keys arrive one by one, so the field passes through partial texts; only the full
        // text ends the wait.
        return WaitUntil([&] { return FieldText(frame, cls) == text; }, kLongWaitMs);
    }
    // The check box of the item whose name is shown, from the scene.
    gui::Rect CheckOf(const std::string& scene, const std::string& name) {
        const size_t at = scene.find("text=\"" + name + "\"");
        if (at == std::string::npos) return gui::Rect{};
        // An item's check box comes before its name in the scene, so the search runs backwards
        // from the name. Searching forwards would find the next item's box.
        const size_t check = scene.rfind("class=itemcheck ", at);
        if (check == std::string::npos) return gui::Rect{};
        // BoxOf gets the scene cut to start at this check box's line, so that the boxes of earlier
        // items are left out.
        return WispSession::BoxOf(scene.substr(scene.rfind('\n', check) + 1), "class=itemcheck ");
    }
    bool ClickCheck(plat::WindowHandle frame, const std::string& name, bool right = false) {
        const gui::Rect box = CheckOf(wisp.Scene(frame), name);
        // An unknown name gives an empty box; stopping here avoids a click at 0,0 that would look
        // like a real one.
        if (box.IsEmpty()) return false;
        const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
        if (!right) return ClickAt(XWindowOf(frame), x, y);
        return guitest::Xdotool({"mousemove", "--window", std::to_string(XWindowOf(frame)), std::to_string(x),
                                 std::to_string(y), "click", "3"});
    }
    std::string CheckImage(plat::WindowHandle frame, const std::string& name) {
        const std::string scene = wisp.Scene(frame);
        const size_t at = scene.find("text=\"" + name + "\"");
        // A name that was not found must stay npos here. Passing npos to rfind would search from
        // the end and return the last item's check box.
        const size_t check = at == std::string::npos ? at : scene.rfind("class=itemcheck ", at);
        if (check == std::string::npos) return "(none)";
        const std::string line = LineOf(scene.substr(check), "class=itemcheck ");
        const size_t img = line.find(" img=");
        // The 5 skips the " img=" marker, so " img=img/checkbox.png " yields "img/checkbox.png".
        // That is the unticked image; "img/checkboxed.png" is the ticked one.
        return line.substr(img + 5, line.find(' ', img + 5) - img - 5);
    }
    void WaitHidden(plat::WindowHandle frame, const std::string& what) {
        EXPECT_TRUE(WaitUntilShown(XWindowOf(frame), false)) << what << "\n" << wisp.Scene(frame);
    }
    std::string BoxCalls() { return ReadAll(zenity + ".calls"); }
    std::string Text(const std::string& line) { return LineOf(wisp.Scene(window), line); }

    WispSession wisp;
    TempDir m_bin;
    std::string zenity;
    std::vector<std::string> environment;
    plat::WindowHandle window = 0;
};

TEST_F(WispMultiTask, ThePagesDownloadComesThroughTheWindowThePlugInFindsByItsTitle) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string url = Serve("webpage.bin");
    // The plug-in escapes the URL: its colons (the port's too) as %3A.
    std::string escaped = url;
    for (size_t at; (at = escaped.find(':')) != std::string::npos;) escaped.replace(at, 1, "%3A");
    // The braced form; a pair in double quotes is ignored.
    const std::string file = wisp.Session().TempFolder() + "/keldo-page.txt";
    WriteAll(file, "{'url':'" + escaped + "',\n'title':'web page.bin',\"frompage\":\"p\"}");
    HandOver({file, "false"});
    const plat::WindowHandle frame = FindBrowserWindow("text=\"web page.bin\"");
    ASSERT_NE(frame, 0u);
    const gui::Rect box = XWindowRect(XWindowOf(frame));
    EXPECT_EQ(box.Width(), 475);
    EXPECT_EQ(box.Height(), 381);
    std::string scene = wisp.Scene(frame);
    EXPECT_EQ(CountOf(scene, "class=tasklistitem "), 1u) << scene;
    // The item carries the URL with plain colons, which shows that the escapes were undone on the
    // way in.
    EXPECT_NE(scene.find("title=\"" + url + "\""), std::string::npos) << scene;
    // Despite its class name this field holds the save folder; the key filter is urlkeyfiltinput.
    EXPECT_EQ(FieldText(frame, "urlkeyfiltration"), wisp.Downloads());
    EXPECT_EQ(FieldText(frame, "remind_text"), "选择要下载的文件");
    Screenshot("wisp-multitask-web", XWindowOf(frame));

    ASSERT_TRUE(wisp.ClickControl(frame, "class=downbtn "));
    WaitHidden(frame, "download");
    // The title has a space that the URL's file name lacks, so this shows the name coming from the
    // title and the bytes from the URL.
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(wisp.Downloads() + "web page.bin") == "bytes of webpage.bin"; },
                          kLongWaitMs))
        << wisp.TaskList();
    EXPECT_TRUE(WaitUntil([&] { return TasksOf(wisp.TaskList(), url) == 1; }, kLongWaitMs)) << wisp.TaskList();

    // An unescaped colon splits the url pair, and the task text itself is
    // no file: nothing is offered.
    const std::string colon = wisp.Session().TempFolder() + "/keldo-colon.txt";
    WriteAll(colon, "{'url':'" + Serve("colon.bin") + "','title':'colon.bin'}");
    HandOver({colon, "false"});
    HandOver({"{'url':'" + escaped + "','title':'again.bin'}", "false"});
    // A page download after them is offered alone: the two gave nothing.
    const std::string marker = wisp.Session().TempFolder() + "/keldo-marker.txt";
    // That nothing happens cannot be waited for, so this valid hand-over marks the point by which
    // the two before it would have shown. The added "m" makes its URL a new one and not a repeat
    // of the finished download.
    WriteAll(marker, "{'url':'" + escaped + "m','title':'marker.bin'}");
    HandOver({"\"" + marker + "\""});
    ASSERT_EQ(FindBrowserWindow("text=\"marker.bin\""), frame);
    scene = wisp.Scene(frame);
    EXPECT_EQ(CountOf(scene, "class=tasklistitem "), 1u) << scene;
    EXPECT_EQ(scene.find("colon.bin"), std::string::npos) << scene;
    EXPECT_EQ(scene.find("again.bin"), std::string::npos) << scene;
    ASSERT_TRUE(wisp.ClickControl(frame, "class=closebtn "));
    WaitHidden(frame, "close");
    EXPECT_EQ(wisp.TaskList().find("marker.bin"), std::string::npos);
}

// The batches build on each other: the first leaves one task each for alpha and gamma, which later
// batches repeat, while beta is never downloaded and has to stay at zero to the end.
TEST_F(WispMultiTask, ABatchIsFilteredTickedCheckedForItsFolderAndItsRepeatsAreConfirmed) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string alpha = Serve("alpha.bin"), beta = Serve("beta.bin"), gamma = Serve("gamma.bin");
    const auto batch = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& items) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>";
        // URLs and titles go into the XML unescaped, so they must not contain quotes, ampersands
        // or angle brackets.
        for (const auto& i : items) xml += "<item url=\"" + i.first + "\" title=\"" + i.second + "\"/>";
        const std::string file = wisp.Session().TempFolder() + "/" + name;
        WriteAll(file, xml + "</root>");
        HandOver({file, "batch", "true"});
    };
    batch("batch1.xml", {{alpha, "alpha.bin"}, {beta, "beta.bin"}, {gamma, "gamma.bin"}});
    const plat::WindowHandle frame = FindBrowserWindow("text=\"gamma.bin\"");
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(CountOf(wisp.Scene(frame), "class=tasklistitem "), 3u);

    // The key filter narrows the list; cleared, all three are back.
    ASSERT_TRUE(SetField(frame, "urlkeyfiltinput", "GAMMA"));
    EXPECT_TRUE(WaitUntil([&] { return CountOf(wisp.Scene(frame), "class=tasklistitem ") == 1; }));
    EXPECT_EQ(wisp.Scene(frame).find("alpha.bin"), std::string::npos);
    Screenshot("wisp-multitask-filtered", XWindowOf(frame));
    ASSERT_TRUE(SetField(frame, "urlkeyfiltinput", ""));
    EXPECT_TRUE(WaitUntil([&] { return CountOf(wisp.Scene(frame), "class=tasklistitem ") == 3; }));

    // Beta unticked with the left button; a right click ticks and unticks too.
    ASSERT_TRUE(ClickCheck(frame, "beta.bin"));
    EXPECT_TRUE(WaitUntil([&] { return CheckImage(frame, "beta.bin") == "img/checkbox.png"; }))
        << CheckImage(frame, "beta.bin");
    ASSERT_TRUE(ClickCheck(frame, "alpha.bin", true));
    EXPECT_TRUE(WaitUntil([&] { return CheckImage(frame, "alpha.bin") == "img/checkbox.png"; }));
    // The first click's result was awaited above, so this one surely starts from an unticked box.
    // Alpha ends up ticked again and is downloaded with gamma.
    ASSERT_TRUE(ClickCheck(frame, "alpha.bin", true));
    EXPECT_TRUE(WaitUntil([&] { return CheckImage(frame, "alpha.bin") == "img/checkboxed.png"; }));

    // A folder it cannot write to: the tip, nothing added; typing hides it.
    const std::string locked = wisp.Session().Home() + "/locked";
    fs::create_directories(locked);
    ReadOnlyFolder readOnly(locked);
    ASSERT_TRUE(readOnly.Ok());
    ASSERT_TRUE(SetField(frame, "urlkeyfiltration", locked));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downbtn "));
    EXPECT_TRUE(WaitUntil([&] {
        return !WispSession::BoxOf(wisp.Scene(frame), "class=dirpathcheck ").IsEmpty();
    })) << wisp.Scene(frame);
    EXPECT_EQ(FieldText(frame, "invalidtip"), "保存文件夹没有写入权限");
    Screenshot("wisp-multitask-folder-tip", XWindowOf(frame));
    EXPECT_EQ(TasksOf(wisp.TaskList(), alpha), 0u);
    // The closing slash matters, since the file names are appended directly to this path below.
    const std::string good = wisp.Session().Home() + "/chosen/";
    fs::create_directories(good);
    ASSERT_TRUE(SetField(frame, "urlkeyfiltration", good));
    EXPECT_TRUE(WispSession::BoxOf(wisp.Scene(frame), "class=dirpathcheck ").IsEmpty());
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downbtn "));
    WaitHidden(frame, "good folder");
    EXPECT_TRUE(WaitUntil([&] {
        return ReadAll(good + "alpha.bin") == "bytes of alpha.bin" && ReadAll(good + "gamma.bin") == "bytes of gamma.bin";
    }, kLongWaitMs)) << wisp.TaskList();
    // By now the files of alpha and gamma have landed, so a task for beta from the same click
    // would be in the list.
    EXPECT_EQ(TasksOf(wisp.TaskList(), beta), 0u);

    // Gamma again, with a new one: the new one is added, gamma goes to the
    // repeated-task window; downloading again adds it once more.
    const std::string delta = Serve("delta.bin");
    batch("batch2.xml", {{gamma, "gamma.bin"}, {delta, "delta.bin"}});
    ASSERT_EQ(FindBrowserWindow("text=\"delta.bin\""), frame);
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downbtn "));
    plat::WindowHandle repeat = 0;
    ASSERT_TRUE(WaitUntil([&] {
        repeat = plat::FindWindow(u"RepeatTaskFrame", u"RepeatTaskFrame");
        return repeat != 0 && IsShown(XWindowOf(repeat));
    }, kLongWaitMs));
    ASSERT_TRUE(wisp.WaitForScene(repeat, "text=\"" + gamma + "\"")) << wisp.Scene(repeat);
    EXPECT_EQ(CountOf(wisp.Scene(repeat), "class=tasklistitem "), 1u);
    EXPECT_TRUE(WaitUntil([&] { return TasksOf(wisp.TaskList(), delta) == 1; }, kLongWaitMs)) << wisp.TaskList();
    // Gamma still has only its first task while the question is open; the confirmation below
    // brings the count to 2.
    EXPECT_EQ(TasksOf(wisp.TaskList(), gamma), 1u);
    Screenshot("wisp-repeattask", XWindowOf(repeat));
    ASSERT_TRUE(wisp.ClickControl(repeat, "class=repeatbtn "));
    WaitHidden(repeat, "download again");
    EXPECT_TRUE(WaitUntil([&] { return TasksOf(wisp.TaskList(), gamma) == 2; }, kLongWaitMs)) << wisp.TaskList();

    // Alpha again: cancelled in the repeated-task window, nothing is added.
    batch("batch3.xml", {{alpha, "alpha.bin"}});
    ASSERT_EQ(FindBrowserWindow("text=\"alpha.bin\""), frame);
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downbtn "));
    // The handle from the earlier repeat is used again, so only its showing is polled. The window
    // last held gamma, hence the wait for alpha's URL before the click.
    ASSERT_TRUE(WaitUntil([&] { return IsShown(XWindowOf(repeat)); }, kLongWaitMs));
    ASSERT_TRUE(wisp.WaitForScene(repeat, "text=\"" + alpha + "\"")) << wisp.Scene(repeat);
    ASSERT_TRUE(wisp.ClickControl(repeat, "class=cancelbtn "));
    WaitHidden(repeat, "cancel");
    EXPECT_EQ(TasksOf(wisp.TaskList(), alpha), 1u);

    // Nothing ticked: the box says so and the window stays.
    batch("batch4.xml", {{beta, "beta.bin"}});
    ASSERT_EQ(FindBrowserWindow("text=\"beta.bin\""), frame);
    ASSERT_TRUE(ClickCheck(frame, "beta.bin"));
    // Pressing download before the untick has taken effect would download beta instead of bringing
    // up the box.
    ASSERT_TRUE(WaitUntil([&] { return CheckImage(frame, "beta.bin") == "img/checkbox.png"; }));
    ASSERT_TRUE(wisp.ClickControl(frame, "class=downbtn "));
    EXPECT_TRUE(WaitUntil([&] { return BoxCalls().find("请至少选择一个要下载的文件。") != std::string::npos; },
                          kLongWaitMs))
        << BoxCalls();
    EXPECT_TRUE(IsShown(XWindowOf(frame)));
    EXPECT_EQ(TasksOf(wisp.TaskList(), beta), 0u);
}

TEST_F(WispMultiTask, AReadOnlyProgramFolderRefusesThePagesBatch) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string file = wisp.Session().TempFolder() + "/batch.xml";
    WriteAll(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><item url=\"" + Serve("ro.bin") +
                       "\" title=\"ro.bin\"/></root>");
    {
        // The folder is locked only after StartAll, so the programs start with it writable, and
        // the guard lives until the box has been recorded.
        ReadOnlyFolder readOnly(wisp.Root());
        ASSERT_TRUE(readOnly.Ok());
        HandOver({file, "batch", "true"});
        EXPECT_TRUE(WaitUntil([&] { return BoxCalls().find("程序所在的文件夹不可写") != std::string::npos; }, kLongWaitMs))
            << BoxCalls();
    }
    // This looks for the window without asking whether it is shown, so even a hidden one would
    // fail the test.
    EXPECT_EQ(plat::FindWindow(nullptr, kBrowserTitle), 0u);
}

TEST_F(WispMultiTask, TheClipboardsThreeUrlsAreOfferedInTheList) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string a = Serve("clip-a.bin"), b = Serve("clip-b.bin"), c = Serve("clip-c.bin");
    // Of the four lines three are addresses, one of them indented, so the list must trim blanks
    // and drop the line that is no address. The clipboard is set first because the button reads it
    // when clicked.
    ASSERT_TRUE(gui::SetClipboardText(Utf8ToStdString(a + "\n  " + b + "\nnot an address\n" + c + "\n")));
    ASSERT_TRUE(wisp.ClickControl(window, "class=addtaskbtn "));
    const plat::WindowHandle frame = FindBrowserWindow("text=\"clip-c.bin\"");
    ASSERT_NE(frame, 0u);
    const std::string scene = wisp.Scene(frame);
    EXPECT_EQ(CountOf(scene, "class=tasklistitem "), 3u) << scene;
    for (const char* name : {"clip-a.bin", "clip-b.bin", "clip-c.bin"})
        EXPECT_NE(scene.find("text=\"" + std::string(name) + "\""), std::string::npos) << name;
    // The same button opens this window for a single address; with several, the list must take its
    // place.
    EXPECT_EQ(plat::FindWindow(u"DownLoadFrame", u"DownloadFrame"), 0u);
    Screenshot("wisp-multitask-clipboard", XWindowOf(frame));
}

}  // namespace
