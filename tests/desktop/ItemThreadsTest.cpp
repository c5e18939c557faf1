// A page manager's loading thread builds and rebuilds the pictures of a
// tab's items while the window thread draws them: every draw finds a whole
// picture or none (labelled concurrency, so it also runs under
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "desktop/ItemFixture.h"

using namespace desktoptest;

namespace {

constexpr int kRounds = 200;
// An opaque colour unlike either icon, so a pixel that still has it means no picture was drawn
// there.
constexpr gui::Color kGround = 0xFF204060;

class ItemThreads : public ItemTest {};

TEST_F(ItemThreads, DrawsFindAWholePictureOrNoneWhileTheLoaderReplacesThem) {
    Picture("plugins/pics/a.png", 64, 64, kRed);
    Picture("plugins/pics/b.png", 64, 64, kGreen);
    const StdString kIcons[] = {u"\\plugins\\pics\\a.png", u"\\plugins\\pics\\b.png"};
    std::vector<std::unique_ptr<CBaseItemD>> items;
    // Borrowed pointers; `items` and the catalog own the objects. Moving a unique_ptr leaves its
    // object where it is, so they stay valid until the test ends.
    std::vector<CBaseItemD*> swapped;  // the items whose icon the loader changes
    for (int i = 0; i < 6; ++i) {
        auto shortcut = std::make_unique<CCommonItemD>(Root());
        shortcut->m_strTitle = u"Shortcut";
        shortcut->SetIcon(kIcons[i % 2]);
        swapped.push_back(shortcut.get());
        items.push_back(std::move(shortcut));
    }
    for (int i = 0; i < 3; ++i) {
        auto tool = std::make_unique<CProgressItemD>(Root());
        tool->m_nStage = 3;
        tool->m_nStatus = 8;
        tool->SetIcon(kIcons[i % 2]);
        swapped.push_back(tool.get());
        items.push_back(std::move(tool));
    }
    // The children are swapped too, so the catalog is drawn while the pictures of the items inside
    // it change.
    auto catalog = std::make_unique<CCatalogItemD>(Root());
    for (int i = 0; i < 3; ++i) {
        auto child = std::make_unique<CCommonItemD>(Root());
        child->SetIcon(kIcons[i % 2]);
        swapped.push_back(child.get());
        catalog->m_lstChildren.push_back(std::move(child));
    }
    catalog->m_lstChildren.push_back(std::make_unique<CCrossItemD>(Root()));
    items.push_back(std::move(catalog));
    auto add = std::make_unique<CCrossItemD>(Root());
    add->SetIcon(u"\\plugins\\desktop\\img\\add.png");
    items.push_back(std::move(add));

    std::atomic<int> rounds{0};
    std::atomic<bool> stop{false};
    // From here on only this thread sets icons and builds pictures, and the main thread only
    // draws. Neither changes the `items` vector itself.
    std::thread loader([&] {
        for (int round = 0; !stop.load(); ++round) {
            for (auto& item : items) item->EnsureImage();
            for (CBaseItemD* item : swapped) {
                // Round 0 gives every swapped item a.png, round 1 b.png, and so on, so from round
                // 1 each UpdateImg changes the colour.
                item->SetIcon(kIcons[round % 2]);
                item->UpdateImg();
            }
            rounds.store(round + 1);
        }
    });

    int draws = 0;
    int whole = 0;
    // Both counts must reach kRounds, so a fast thread keeps working until the slow one has done
    // its share and the two overlap throughout.
    while (rounds.load() < kRounds || draws < kRounds) {
        gui::Canvas g(static_cast<int>(items.size()) * 84, 120);
        g.Clear(kGround);
        for (size_t i = 0; i < items.size(); ++i) {
            const gui::Rect cell = gui::Rect::FromXYWH(static_cast<int>(i) * 84, 0, 84, 120);
            const gui::Rect icon = CBaseItemD::GetIconRect(cell);
            items[i]->Draw(g, cell, icon, gui::Rect::FromXYWH(cell.left, 78, 84, 32));
            // Indexes 0 to 5 are shortcuts and 6 to 8 tools, the items with a one-colour picture;
            // 9 and 10 are still drawn, but their pixels are not compared.
            if (i >= 9) continue;  // the catalog and the add tile
            // One picture drawn whole colours the icon's corners alike.
            const gui::Color a = g.GetPixel(icon.left + 1, icon.top + 1);
            const gui::Color b = g.GetPixel(icon.right - 2, icon.bottom - 20);
            // A picture replaced in mid-draw could leave red at the top and green further down.
            // The check is not fatal on purpose of the thread: returning early would destroy a
            // joinable std::thread, which ends the program.
            EXPECT_EQ(a, b) << "item " << i << " draw " << draws;
            EXPECT_TRUE(a == kRed || a == kGreen || a == kGround) << std::hex << a;
            whole += a != kGround ? 1 : 0;
        }
        ++draws;
    }
    // The loader loops until it sees this flag, so it must be set before join or join would never
    // return.
    stop.store(true);
    loader.join();
    // Without this the test would also pass if every draw had found no picture.
    EXPECT_GT(whole, 0) << "pictures were drawn";
}

}  // namespace
