// The skin settings page in a window of the test under Xvfb with real
// clicks, its skins served by the online double over HTTPS and fetched by
// the real download engine: the grid and its hit test, a download with its
// progress bar (the double sends slowly) that unpacks and applies the skin,
// an archive unpacked again without a download, a failed download with its
// red title and tooltip, a damaged list file, a task number kept over a
// restart of the page, a page closed while its monitor tells the settings
// window of the skin, and a refused archive. The monitor updates the
// records while the page paints and the mouse moves over the grid (label
// concurrency: also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/SkinDownloadDao.h"
#include "KeldoVell/src/dlg/DlgSkinSetting.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/FileDigest.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/ImageFiles.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEnv.h"
#include "support/ZipForge.h"
#include "utils/DownloadUtils.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"
#include "vell/SettingsTestSupport.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;
using settingstest::ShowAndWait;

const gui::Rect kPagePlace = gui::Rect::FromXYWH(30, 30, 570, 480);
constexpr int kSkins = 7;
// How long the failure's screenshot waits for the tip to show (it is taken
// without one after that).
constexpr int kTipWaitMs = 10000;

std::string Sha256(const std::string& path) {
    std::string digest;
    return plat::DigestFile(path, "SHA256", digest) ? BytesToHex(digest) : std::string();
}

// Bytes that do not compress, so the archive is as large as its content.
std::string Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
}

class SkinPageTest : public ::testing::Test {
protected:
    server_test::ServerFixture server;
    VellTestFolders folders;
    OnlineDouble online;
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
    std::unique_ptr<GlobalFun> global;
    std::unique_ptr<SkinConfigDao> config;
    std::unique_ptr<SkinDownloadDao> downloads;
    settingstest::RecordingWindow settings{u"KeldoTestSkinSettingsWindow", kPagePlace};
    std::unique_ptr<RecordingWindow> main;
    std::unique_ptr<DlgSkinSetting> page;
    std::vector<std::string> sha;  // each skin's archive digest

    static void SetUpTestSuite() {
        ASSERT_TRUE(DownloadUtils::InitLibFromDLL(KELDO_BIN_DIR "/"));
    }
    void SetUp() override {
        ASSERT_TRUE(online.Ready());
        gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
        global = std::make_unique<GlobalFun>(Root() + "KeldoVell", folders.registry);
        global->SetInstanceHandle(gui::GetProgramInstance());
        main = std::make_unique<RecordingWindow>(u"KELDO_VELL_CLASS_NAME", u"");
        global->SetMainWindow(main->Handle());
        config = std::make_unique<SkinConfigDao>(global.get());
        downloads = std::make_unique<SkinDownloadDao>(global.get(), config.get());
        DownloadUtils::InitDownloadParam(Root(), Root() + "skins", Root() + "skins/");
        ASSERT_TRUE(config->ReadSkinConfigSet());
        // Seven skins, each an archive of the double's with its own colour
        // and 60 KB that do not compress; a miniature each.
        std::string list = "<skins>";
        const uint32_t colours[kSkins] = {0xFF3C6FB5, 0xFF2E8B57, 0xFFB22222, 0xFFDAA520,
                                          0xFF6A5ACD, 0xFF20B2AA, 0xFF808080};
        for (int i = 0; i < kSkins; ++i) {
            const std::string name = "skin" + std::to_string(i);
            const std::string archive = online.FilesDir() + "/" + name + ".zip";
            ASSERT_TRUE(WriteRawArchive(archive, {{"skin.xml", "<skin><KeldoVell color=\"#102030\"/></skin>"},
                                                  {"noise.bin", Noise(60000, static_cast<unsigned>(i))}}));
            sha.push_back(Sha256(archive));
            WriteAll(Skins() + name + ".png",
                     imagefiles::Png(155, 90, std::vector<uint32_t>(155 * 90, colours[i])));
            list += "<skin id=\"" + std::to_string((i + 1) * 1000) + "\" language=\"en_us\" title=\"Skin " +
                    std::to_string(i) + "\" path=\"skins/" + name + "/\" miniature=\"" + name + ".png\" zip_name=\"" +
                    name + ".zip\" skinurl=\"" + online.Url("https", "/files/" + name + ".zip?rate=30000") +
                    "\" sha256=\"" + sha.back() + "\"/>";
        }
        WriteAll(Skins() + "skins.xml", list + "</skins>");
    }
    void TearDown() override {
        page.reset();
        guitest::PumpPending();
    }
    std::string Root() const { return server.Root(); }
    std::string Skins() const { return Root() + "skins/"; }
    std::string Text(const char16_t* key) const { return WideToUtf8(global->GetText(StdString(key))); }
    void SetUrl(int index, const std::string& url) {
        std::string list = ReadAll(Skins() + "skins.xml");
        const std::string name = "/files/skin" + std::to_string(index) + ".zip?rate=30000";
        const size_t at = list.find(online.Url("https", name));
        ASSERT_NE(at, std::string::npos);
        list.replace(at, online.Url("https", name).size(), url);
        WriteAll(Skins() + "skins.xml", list);
    }
    gui::WindowHandle OpenPage() {
        page = std::make_unique<DlgSkinSetting>(settings.Handle(), global.get(), downloads.get(), config.get());
        const gui::WindowHandle hwnd = page->Create();
        if (!hwnd) return 0;
        gui::SetWindowPos(hwnd, 0, 0, 0, kPagePlace.Width(), kPagePlace.Height(),
                          gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
        page->Relayout();
        gui::ShowWindow(hwnd, gui::SW_SHOW);
        return ShowAndWait(settings.Handle()) ? hwnd : 0;
    }
    gui::Point Screen(int x, int y) const {
        gui::Point p{x, y};
        gui::ClientToScreen(page->GetHwnd(), &p);
        return p;
    }
    // A press at one client point and a release at another, real input.
    bool PressRelease(gui::Point down, gui::Point up) {
        const gui::Point a = Screen(down.x, down.y), b = Screen(up.x, up.y);
        return guitest::MoveMouse(a.x, a.y) && guitest::MouseDown(1) && guitest::MoveMouse(b.x, b.y) &&
               guitest::MouseUp(1);
    }
    bool ClickSkin(int index) {
        const gui::Rect r = DlgSkinSetting::CellRect(index);
        const gui::Point p{r.left + 40, r.top + 30};
        return PressRelease(p, p);
    }
    size_t FileRequests(int index) const {
        return online.RequestsWith("/files/skin" + std::to_string(index) + ".zip").size();
    }
    uint32_t PagePixel(int x, int y) {
        guitest::PumpPending();
        return guitest::WindowPixel(gui::GetXWindowId(page->GetHwnd()), x, y) & 0xFFFFFF;
    }
    void Shot(const std::string& name) {
        guitest::PumpPending();
        guitest::SaveWindowScreenshot(name, gui::GetXWindowId(settings.Handle()));
    }
};

TEST_F(SkinPageTest, SevenSkinsMakeThreeRowsTheCurrentOneFramedAndTheGapsHitNothing) {
    // The current skin is one that is there.
    fs::create_directories(Skins() + "skin4");
    config->SetCurSkinPath(u"skins/skin4/");
    const gui::WindowHandle hwnd = OpenPage();
    ASSERT_NE(hwnd, 0u);
    ASSERT_EQ(page->GetSkinCount(), static_cast<size_t>(kSkins));
    const gui::Rect group = settingstest::SceneClientRect(hwnd, DlgSkinSetting::IDC_GROUP_SKIN);
    EXPECT_EQ(group.top, 10);
    EXPECT_EQ(group.Width(), 535);
    EXPECT_EQ(group.Height(), 2 * 125 + 155);
    // Rows at 40, 165 and 290.
    EXPECT_EQ(DlgSkinSetting::CellRect(6).top, 290);
    EXPECT_EQ(DlgSkinSetting::CellRect(5).left, 375);
    // The frame of skin 4 (at 200, 165), the miniatures' own colours.
    EXPECT_EQ(PagePixel(198, 200), 0x000000u) << "the frame";
    EXPECT_EQ(PagePixel(260, 200), 0x6A5ACDu) << "skin 4's miniature";
    EXPECT_EQ(PagePixel(60, 80), 0x3C6FB5u) << "skin 0's miniature";
    EXPECT_NE(PagePixel(24, 80), 0x000000u) << "no frame on skin 0";
    Shot("skin-page-grid");

    const struct {
        int x, y, index;
    } points[] = {
        {25, 40, 0},         {25 + 155, 40 + 90, 0},  {25 + 160, 50, -1}, {25 + 175 + 160, 50, -1},
        {25 + 175, 40, 1},   {30, 40 + 95, -1},      {30, 40 + 125, 3},  {25 + 3 * 175 + 5, 50, -1},
        {30, 40 + 250, 6},   {25 + 175, 40 + 250, -1}, {24, 50, -1},     {30, 39, -1},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(page->HitTest({p.x, p.y}), p.index);
    }

    // A press on one miniature released on another chooses nothing.
    ASSERT_TRUE(PressRelease({60, 70}, {240, 70}));
    guitest::PumpPending();
    EXPECT_FALSE(page->IsSkinChanged());
    EXPECT_EQ(page->GetMonitor().GetFollowed(), -1);
    // In the gap: nothing either.
    ASSERT_TRUE(PressRelease({25 + 160, 60}, {25 + 160, 60}));
    guitest::PumpPending();
    EXPECT_FALSE(page->IsSkinChanged());
    EXPECT_EQ(FileRequests(0) + FileRequests(1), 0u);
}

TEST_F(SkinPageTest, AChosenSkinDownloadsUnderItsBarUnpacksAndIsApplied) {
    ASSERT_NE(OpenPage(), 0u);
    ASSERT_TRUE(ClickSkin(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return page->IsSkinChanged(); }));
    // The bar grows while the bytes come; the mouse moves over the grid
    // meanwhile, as the monitor changes the records.
    int first = -1, second = -1;
    const gui::Rect cell = DlgSkinSetting::CellRect(1);
    int step = 0;
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            ++step;
            const gui::Point p = Screen(30 + (step % 20) * 25, 60 + (step % 3) * 125);
            guitest::MoveMouse(p.x, p.y);
            const SkinDto skin = page->GetRecord(1);
            if (skin.m_nState == SkinDto::kDownloading && skin.m_nProgress > 5 && skin.m_nProgress < 60 && first < 0) {
                first = skin.m_nProgress;
                Shot("skin-page-progress-1");
            }
            if (first >= 0 && skin.m_nState == SkinDto::kDownloading && skin.m_nProgress >= first + 20 && second < 0) {
                second = skin.m_nProgress;
                Shot("skin-page-progress-2");
                // The bar's blue over its left part.
                EXPECT_EQ(PagePixel(cell.left + 3, cell.top + 80), 0x0000FFu);
            }
            return settings.Count(WM_VELL_SETTINGS_CHANGED) == 1;
        },
        120000));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // Unpacked, the pending line written, the skin applied (the line is
    // written after 2130, before the skin change goes out).
    EXPECT_TRUE(fs::exists(Skins() + "skin1/skin.xml"));
    EXPECT_EQ(WideToUtf8(config->GetPendingSkinLine()), "currentSkinPath=skins/skin1/");
    ASSERT_TRUE(main->WaitFor("copydata 1 2042 skins/skin1/"));
    EXPECT_EQ(ReadAll(Root() + "userdata/skin_config"), "currentSkinPath=skins/skin1/");
    EXPECT_EQ(page->GetRecord(1).m_nState, SkinDto::kPresent);
    EXPECT_EQ(WideToUtf8(page->GetRecord(1).m_strTitle), "Skin 1");
    EXPECT_EQ(FileRequests(1), 1u);
    // The task number is kept in the list file.
    EXPECT_TRUE(settingstest::Has(ReadAll(downloads->DlXmlPath()),
                                  "id=\"2000\" downloadid=\"" + std::to_string(page->GetRecord(1).m_ulDownloadId) + "\""));
    config->SetCurSkinPath(u"skins/skin1/");
    gui::InvalidateRect(page->GetHwnd(), nullptr, false);
    Shot("skin-page-applied");

    // A task number survives a restart of the page.
    const uint64_t task = page->GetRecord(1).m_ulDownloadId;
    ASSERT_NE(task, 0u);
    page.reset();
    SkinDownloadDao again(global.get(), config.get());
    downloads = std::make_unique<SkinDownloadDao>(global.get(), config.get());
    ASSERT_NE(OpenPage(), 0u);
    EXPECT_EQ(page->GetRecord(1).m_ulDownloadId, task);
    EXPECT_EQ(page->GetSkinCount(), static_cast<size_t>(kSkins));
}

TEST_F(SkinPageTest, AnArchiveWhoseFolderWasDeletedUnpacksAgainWithoutARequest) {
    fs::copy_file(online.FilesDir() + "/skin2.zip", Skins() + "skin2.zip");
    ASSERT_NE(OpenPage(), 0u);
    ASSERT_TRUE(ClickSkin(2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return settings.Count(WM_VELL_SETTINGS_CHANGED) == 1; }, 60000));
    EXPECT_TRUE(fs::exists(Skins() + "skin2/skin.xml"));
    ASSERT_TRUE(main->WaitFor("copydata 1 2042 skins/skin2/"));
    EXPECT_EQ(FileRequests(2), 0u);
    EXPECT_EQ(ReadAll(Root() + "userdata/skin_config"), "currentSkinPath=skins/skin2/");
}

TEST_F(SkinPageTest, APageClosedWhileItsSkinIsAppliedAnswersTheMonitorsMessageFirst) {
    fs::create_directories(Skins() + "skin5");
    WriteAll(Skins() + "skin5/skin.xml", "<skin><KeldoVell color=\"#102030\"/></skin>");
    ASSERT_NE(OpenPage(), 0u);
    ASSERT_TRUE(ClickSkin(5));
    ASSERT_TRUE(guitest::PumpUntil([&] { return page->IsSkinChanged(); }));
    // This thread pumps no more: the monitor's message to the settings
    // window waits for it, and the page goes meanwhile.
    ASSERT_TRUE(Eventually([&] { return !config->GetPendingSkinLine().IsEmpty(); }));
    page.reset();
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 1u);
    EXPECT_EQ(ReadAll(Root() + "userdata/skin_config"), "currentSkinPath=skins/skin5/");
}

TEST_F(SkinPageTest, AFailedDownloadShowsItsTitleInRedAndTheEnginesErrorAsItsTip) {
    SetUrl(3, online.Url("https", "/files/nothing-here.zip"));
    ASSERT_NE(OpenPage(), 0u);
    ASSERT_TRUE(ClickSkin(3));
    ASSERT_TRUE(guitest::PumpUntil([&] { return page->GetRecord(3).m_nState == SkinDto::kFailed; }, 60000));
    const SkinDto skin = page->GetRecord(3);
    EXPECT_EQ(WideToUtf8(skin.m_strTitle), Text(u"DlgSkinSetting.err.download.failed"));
    EXPECT_FALSE(skin.m_strMessage.IsEmpty());
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 0u) << "nothing applied";
    // The title in red.
    const gui::Rect cell = DlgSkinSetting::CellRect(3);
    bool red = false;
    guitest::PumpPending();
    for (int x = cell.left; x < cell.right && !red; ++x)
        for (int y = cell.top + 96; y < cell.top + 112 && !red; ++y) {
            const uint32_t c = PagePixel(x, y);
            red = (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
        }
    EXPECT_TRUE(red);
    // Hovering shows the engine's error.
    const gui::Point over = Screen(cell.left + 50, cell.top + 40);
    ASSERT_TRUE(guitest::MoveMouse(over.x + 3, over.y + 3) && guitest::MoveMouse(over.x, over.y));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !page->GetTipText().IsEmpty(); }));
    EXPECT_EQ(page->GetTipText(), DlgSkinSetting::BreakTipText(skin.m_strMessage));
    // The tip on the screen: its yellow below the pointer.
    guitest::PumpUntil(
        [&] {
            const uint32_t c = guitest::ScreenPixel(over.x + 4, over.y + 30) & 0xFFFFFF;
            return (c >> 16) > 0xF0 && ((c >> 8) & 0xFF) > 0xF0 && (c & 0xFF) < 0xF0 && (c & 0xFF) > 0xA0;
        },
        kTipWaitMs);
    guitest::SaveScreenshot("skin-page-failed", gui::Rect::FromXYWH(0, 0, 800, 600));

    // Chosen again: queried and added again.
    const size_t before = online.RequestsWith("/files/nothing-here.zip").size();
    ASSERT_GE(before, 1u);
    ASSERT_TRUE(ClickSkin(3));
    ASSERT_TRUE(guitest::PumpUntil(
        [&] { return online.RequestsWith("/files/nothing-here.zip").size() > before; }, 60000));
}

TEST_F(SkinPageTest, ADamagedListFileGivesWayAndARefusedArchiveIsNotApplied) {
    WriteAll(downloads->DlXmlPath(), "<skin_download><skin id=");
    // The archive the double serves is not the one the list names.
    std::string list = ReadAll(Skins() + "skins.xml");
    list.replace(list.find(sha[0]), sha[0].size(), std::string(64, '0'));
    WriteAll(Skins() + "skins.xml", list);
    ASSERT_NE(OpenPage(), 0u);
    EXPECT_EQ(ReadAll(downloads->DlXmlPath()), SkinDownloadDao::kDefaultXml);
    ASSERT_EQ(page->GetSkinCount(), static_cast<size_t>(kSkins));
    const std::string before = ReadAll(Root() + "userdata/skin_config");
    ASSERT_TRUE(ClickSkin(0));
    ASSERT_TRUE(guitest::PumpUntil([&] { return page->GetRecord(0).m_nState == SkinDto::kFailed; }, 120000));
    EXPECT_EQ(WideToUtf8(page->GetRecord(0).m_strMessage), Text(u"DlgSkinSetting.err.digest"));
    EXPECT_FALSE(fs::exists(Skins() + "skin0.zip"));
    EXPECT_FALSE(fs::exists(Skins() + "skin0"));
    EXPECT_EQ(ReadAll(Root() + "userdata/skin_config"), before);
    EXPECT_EQ(main->Count("copydata"), 0u);
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 0u);
    Shot("skin-page-refused");
}

}  // namespace
