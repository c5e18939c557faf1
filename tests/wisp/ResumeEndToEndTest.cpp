// Downloads that stop and go on: paused with the item's button and
// continued after part of the file (the rest comes with a Range request and
// the file is whole), and KeldoWisp killed in the middle of a download and
// started again, which goes on with a Range request once the shell lifts
// the start-up limit.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;

std::string Serve(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 253);
    WriteAll(Online().FilesDir() + "/" + name, bytes);
    return bytes;
}

int64_t FileSizeOf(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// The task of the new-task window: URL, name, folder, proposed name.
bool AddTask(plat::WindowHandle window, const std::string& url, const std::string& name, const std::string& folder) {
    return SendCopyDataText(window, 2, 1, Utf8ToWString(url + "\r\n" + name + "\r\n" + folder + "\r\n" + name + "\r\n"));
}

// The downloaded bytes the item shows, as its first number.
double ShownKilobytes(const std::string& scene) {
    const size_t at = scene.find("class=downloadsize");
    if (at == std::string::npos) return 0;
    const size_t text = scene.find("text=\"", at);
    return text == std::string::npos ? 0 : atof(scene.c_str() + text + 6);
}

TEST(WispResume, PauseAndContinueFromTheItemsButtons) {
    ASSERT_TRUE(Online().Ready());
    const std::string bytes = Serve("resume-a.bin", 600000);
    WispSession wisp;
    wisp.StartShell();
    wisp.StartWisp();
    const plat::WindowHandle window = wisp.WaitForMainWindow();
    ASSERT_TRUE(WaitUntilShown(XWindowOf(window)));
    const std::string folder = wisp.Session().Folder() + "dl/";
    ASSERT_TRUE(AddTask(window, Online().Url("http", "/files/resume-a.bin?rate=60000"), "a.bin", folder));
    ASSERT_TRUE(WaitUntil([&] { return ShownKilobytes(wisp.Scene(window)) > 50; }, kLongWaitMs)) << wisp.Scene(window);
    ASSERT_TRUE(wisp.ClickControl(window, "class=pausebtn"));
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), "state=\"2\""); })) << wisp.TaskList();
    ASSERT_TRUE(wisp.WaitForScene(window, "class=continuebtn"));
    Screenshot("wisp-resume-paused", XWindowOf(window));
    const size_t rangesBefore = Online().RequestsWith("Range: bytes=").size();
    ASSERT_TRUE(wisp.ClickControl(window, "class=continuebtn"));
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), "category=\"dl_done\""); }, kLongWaitMs)) << wisp.TaskList();
    EXPECT_EQ(ReadAll(folder + "a.bin"), bytes);
    EXPECT_GT(Online().RequestsWith("Range: bytes=").size(), rangesBefore);
}

TEST(WispResume, AKilledWispGoesOnAfterItsRestartOnceTheLimitIsLifted) {
    ASSERT_TRUE(Online().Ready());
    const std::string bytes = Serve("resume-k.bin", 600000);
    WispSession wisp;
    wisp.StartShell();
    Program& first = wisp.StartWispHidden();
    plat::WindowHandle window = wisp.WaitForMainWindow();
    const std::string folder = wisp.Session().Folder() + "dl/";
    ASSERT_TRUE(AddTask(window, Online().Url("http", "/files/resume-k.bin?rate=60000"), "k.bin", folder));
    ASSERT_TRUE(WaitUntil([&] { return FileSizeOf(folder + "k.bin.kdtmp") > 60000; }, kLongWaitMs));
    first.Kill();
    const size_t rangesBefore = Online().RequestsWith("Range: bytes=").size();
    ASSERT_TRUE(WaitForNoWindow(kWispClass));
    const size_t lifts = wisp.Install().LogCount("the start-up limit of the download tasks is lifted");
    // The shell starts it again; its 1146 is answered with 1145.
    wisp.StartWispHidden();
    window = wisp.WaitForMainWindow();
    ASSERT_TRUE(wisp.Install().WaitForLog("the start-up limit of the download tasks is lifted", lifts + 1));
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), "category=\"dl_done\""); }, kLongWaitMs)) << wisp.TaskList();
    EXPECT_EQ(ReadAll(folder + "k.bin"), bytes);
    EXPECT_GT(Online().RequestsWith("Range: bytes=").size(), rangesBefore);
}

}  // namespace
