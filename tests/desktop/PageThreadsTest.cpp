// A tab's picture-loading thread while the window thread removes and
// deletes tiles, catalogs and whole tabs: the thread's pictures come from
// a source that holds it until the test lets it go. Nothing it may still
// use is freed before it ends (AddressSanitizer), no race is reported
// (ThreadSanitizer: labelled concurrency), what was taken out meanwhile is
// freed once it has ended, and one thread runs per tab at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "desktop/PageFixture.h"
#include "support/Eventually.h"

using namespace desktoptest;

namespace {

constexpr int kWaitMs = 60000;

// Holds every picture build until opened.
class Gate {
public:
    void Pass() {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_open; });
    }
    // Until that many builds have come to the gate.
    bool WaitForEntered(int count) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(kWaitMs), [&] { return m_entered >= count; });
    }
    int Entered() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_entered;
    }
    void Open() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_open = false;
};

// A shortcut whose picture comes through the gate, counted while it lives.
class SlowShortcut : public CCommonItemD {
public:
    SlowShortcut(const StdString& root, int id, Gate& gate, std::atomic<int>& alive)
        : CCommonItemD(root), m_gate(gate), m_alive(alive) {
        m_nId = id;
        ++m_alive;
    }
    ~SlowShortcut() override { --m_alive; }
    void UpdateImg() override {
        m_gate.Pass();
        CCommonItemD::UpdateImg();
    }

private:
    Gate& m_gate;
    std::atomic<int>& m_alive;
};

class PageThreads : public PageTest {
protected:
    std::unique_ptr<CBaseItemD> Slow(int id) { return std::make_unique<SlowShortcut>(Root(), id, gate, alive); }

    Gate gate;
    std::atomic<int> alive{0};
};

TEST_F(PageThreads, TilesAndCatalogsRemovedWhileThePicturesLoadAreFreedWhenTheThreadEnds) {
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    Grid(*pm, 4, 3);
    pm->m_lstItems.push_back(Slow(1));
    pm->m_lstItems.push_back(Slow(2));
    pm->m_lstItems.push_back(Slow(3));
    std::vector<std::unique_ptr<CBaseItemD>> children;
    children.push_back(Slow(6));
    children.push_back(Slow(7));
    children.push_back(Slow(8));
    pm->m_lstItems.push_back(Catalog(5, std::move(children)));
    pm->m_lstItems.push_back(Slow(4));
    pm->m_lstItems.push_back(AddTile());
    pm->Repaginate();
    ASSERT_EQ(alive.load(), 7);

    pm->StartInitThread();
    ASSERT_TRUE(gate.WaitForEntered(1)) << "the thread builds the first picture";
    EXPECT_TRUE(pm->IsInitThreadRunning());
    // A second start while it runs starts nothing: an item added now is in
    // no thread's copy.
    std::unique_ptr<CBaseItemD> late = Shortcut(9);
    CBaseItemD* lateItem = late.get();
    ASSERT_TRUE(pm->AddItemToCatalog(0, late));
    pm->StartInitThread();

    // The window thread takes out the tile being built, a child through the
    // catalog box, the catalog, and a tile by its place; it saves meanwhile.
    EXPECT_TRUE(pm->RemoveItemById(1));
    CPageChildMgrD child(gui::Rect::FromXYWH(0, 0, 300, 300));
    child.SetCatalog(AsCatalog(pm->FindTopItem(5)), pm.get());
    Grid(child, 2, 2);
    child.Repaginate();
    EXPECT_TRUE(child.RemoveItem(1, 1, false));
    child.SetCatalog(nullptr, nullptr);
    EXPECT_TRUE(pm->RemoveItemById(5));
    EXPECT_TRUE(pm->RemoveItemAt(1, 1, false));
    pm->SaveListItemsToDisk(folder.Root(), "", false);
    EXPECT_EQ(Describe(pm->m_lstItems), "3 4 9 +");
    EXPECT_EQ(pm->RetiredCount(), 7u) << "1, 6, the catalog with 7, 8 and its add tile, and 2 wait";
    EXPECT_EQ(alive.load(), 7) << "nothing the thread may use is freed";

    gate.Open();
    pm->JoinInitThread();
    EXPECT_FALSE(pm->IsInitThreadRunning());
    EXPECT_EQ(pm->RetiredCount(), 0u);
    EXPECT_EQ(alive.load(), 2) << "3 and 4 are left";
    EXPECT_FALSE(lateItem->IsImageReady()) << "no second thread ran";
    EXPECT_TRUE(pm->FindTopItem(3)->IsImageReady());
    // With no thread running, a removal deletes at once; a new thread may
    // start.
    EXPECT_TRUE(pm->RemoveItemById(3));
    EXPECT_EQ(alive.load(), 1);
    EXPECT_EQ(pm->RetiredCount(), 0u);
    pm->StartInitThread();
    pm->JoinInitThread();
    EXPECT_TRUE(lateItem->IsImageReady());
}

TEST_F(PageThreads, ATabDeletedWhileItsPicturesLoadWaitsForTheThread) {
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    pm->m_lstItems.push_back(Slow(11));
    pm->m_lstItems.push_back(Slow(12));
    pm->m_lstItems.push_back(Slow(13));
    pm->m_lstItems.push_back(AddTile());
    pm->StartInitThread();
    ASSERT_TRUE(gate.WaitForEntered(1));
    // The tab goes on another thread, since its destructor waits.
    CPageAppMgrD* tab = pm.release();
    std::thread deleter([tab] { delete tab; });
    EXPECT_TRUE(Eventually([tab] { return tab->IsInitStopRequested(); }, kWaitMs));
    EXPECT_EQ(alive.load(), 3) << "nothing is freed while the thread builds";
    gate.Open();
    deleter.join();
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(gate.Entered(), 1) << "the thread stopped between items";
}

TEST_F(PageThreads, LoadingATabStartsItsThreadOverItsItems) {
    folder.Write("userdata/tab.xml",
                 DataFileText("<commonitem id=\"1\"/><catalog id=\"5\"><commonitem id=\"6\"/></catalog>"));
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    pm->m_bCurrentTab = false;
    ASSERT_TRUE(pm->LoadItems(folder.Root(), folder.Root(), folder.Path("userdata/tab.xml"), false, true));
    pm->JoinInitThread();
    EXPECT_TRUE(pm->FindItem(1)->IsImageReady());
    EXPECT_TRUE(pm->FindItem(6)->IsImageReady());
    EXPECT_TRUE(pm->FindItem(5)->IsImageReady());
}

}  // namespace
