// KeldoWisp's tabs, search bars, result pages and download buttons on the
// main window in the test program, over the real download engine and the
// online double's search module (a catalogue of the test's): real clicks
// and keys through xdotool, the looks read from the controls, the
// desktop's opener a recording executor, message boxes scripted, the shell
// a recording window of its class, and screenshots under
// build/gui-screenshots/.
#include <gtest/gtest.h>

#include <filesystem>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/WispSearchDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "online/OnlineDouble.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "ui/UISelect.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"
#include "wisp/WispWindowCase.h"

namespace {

namespace fs = std::filesystem;
using wisptest::TestRoot;

// An empty part counts as found, since std::string::find then gives 0.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The double with a search catalogue of the test's, read again per request.
struct SearchService {
    // The call to Catalogue() makes the temporary folder before the double is started with the
    // file's path. Statics are destroyed in reverse order of completion, so the folder, finished
    // first, outlives the double at program end.
    SearchService() : online({"--search-catalogue", Catalogue()}) {}
    // The static folder is made at the first call, so the constructor and SetCatalogue get the
    // same path.
    static std::string Catalogue() {
        static TempDir dir;
        return dir.Slash() + "search.json";
    }
    OnlineDouble online;
};

// Starts the double at the first use and shares it among the tests of the program. Its record of
// requests therefore carries over from one test to the next, which is why tests compare counts
// with an earlier value instead of with zero.
SearchService& Service() {
    static SearchService service;
    return service;
}

OnlineDouble& Online() {
    return Service().online;
}

// Takes effect with the next search, without a restart of the double. The text must be a complete
// JSON object; "{}" leaves no documents and no rules.
void SetCatalogue(const std::string& json) {
    WriteAll(SearchService::Catalogue(), json);
}

std::string Text(const char16_t* key) {
    return SysText(GlobalResource::GetInstance()->GetText(key));
}

// n documents named "Switch guide NN", issued a day apart (the highest
// number the newest), downloading the double's file.
std::string Documents(int n) {
    std::string list;
    // The %02d in name and day keeps text order equal to number order up to 99: "Switch guide 09"
    // sorts before "Switch guide 10", where an unpadded 9 would sort after it. The comma goes
    // before each record but the first, so the result can be set between the brackets of a JSON
    // array, and n of 0 gives an empty list.
    for (int i = 1; i <= n; ++i) {
        // snprintf cuts what passes 399 characters, which would leave broken JSON, so a longer
        // record or address needs a larger buffer.
        char record[400];
        snprintf(record, sizeof record,
                 R"(%s{"nid": "%d", "docName": "Switch guide %02d", "ftype": "FT-pdf", "issueTm": "2020-01-%02d:12:00:00", "lang": "en",
                 "durl": "%s", "vurl": "http://view.example/%d"})",
                 i > 1 ? "," : "", i, i, i, Online().Url("http", "/files/search-" + std::to_string(i) + ".bin").c_str(),
                 i);
        list += record;
    }
    return list;
}

class SearchPaneTest : public ::testing::Test {
protected:
    // Runs once before the tests of the fixture. The double must be ready before its addresses are
    // written into the texts, and those texts stand before the window program starts. The values
    // stay in the one GlobalResource for the later tests.
    static void SetUpTestSuite() {
        TestRoot::Get();
        ASSERT_TRUE(Online().Ready());
        // Static, because the environment variable goes on naming this folder after the function
        // has returned.
        static TempDir scenes;
        setenv(UIManager::kDumpDirVariable, scenes.Path().c_str(), 1);
        GlobalResource* res = GlobalResource::GetInstance();
        // Both search addresses come from the texts, so replacing them sends the real search code
        // to the double. They already carry a query part, to which the search's own parameters are
        // added.
        res->SetTextForTest(u"keldowisp.tab.search.search.kpg_url",
                            SysToWide(Online().Url("http", "/keldo/search/kpgSearch.do?upgradeType=onlineQuery")));
        res->SetTextForTest(u"keldowisp.tab.search.search.nonkpg_url",
                            SysToWide(Online().Url("http", "/keldo/search/docSearch.do?queryType=doc")));
        res->SetTextForTest(u"keldowisp.nosearchword", u"the,manual");
        BasicSetDao::GetInstance()->Load();
        wisptest::StartWindowProgram();
        // These are the files that the addresses made by Documents() name, for up to 23 results. A
        // test that lists more must not download the rest; the one with 61 results looks at the
        // paging bar and clicks no download button.
        for (int i = 1; i <= 23; ++i)
            WriteAll(Online().FilesDir() + "/search-" + std::to_string(i) + ".bin", std::string(3000, 's'));
        WriteAll(Online().FilesDir() + "/push.bin", std::string(2000, 'p'));
    }
    // Googletest makes a new fixture object for each test, so the frame and both recorders start
    // fresh. The recorders and the skin folder are set before the window is created, so whatever
    // creation opens, asks or loads already goes through them.
    void SetUp() override {
        SetCatalogue("{}");
        plat::SetShellExecutor(&m_shell);
        plat::SetDesktopDialog(&m_dialog);
        UIResourceCache::GetInstance()->SetFolders(TestRoot::Get().Root() + "keldowispskin/");
        m_hwnd = m_frame.Create(0, u"KeldoWisp", gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_APPWINDOW, 0, 0, 960, 700);
        ASSERT_NE(m_hwnd, 0u);
        gui::ShowWindow(m_hwnd, gui::SW_SHOW);
        // The gui handle and the X window id are different numbers: messages are sent to m_hwnd,
        // while mouse positions and screenshots need m_xwin.
        m_xwin = gui::GetXWindowId(m_hwnd);
        // xdotool clicks at screen positions, so the window must really be on the screen before
        // the first click.
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(m_xwin); }, 30000));
    }
    // The searches are stopped and their workers joined before the window ends, so none of them is
    // still running against a closing frame. The recorders are members of the fixture, so the
    // platform's pointers to them are cleared here, before the members are destroyed.
    void TearDown() override {
        WispSearchDao::GetInstance()->StopAll();
        WispSearchDao::GetInstance()->JoinWorkers();
        wisptest::EndWindowCase(m_frame, false);
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }

    UIControl* Box(const char* cls) { return m_frame.GetManager().FindControlByClass(cls); }
    // A control that does not exist counts as hidden, so a misspelled class also reads as hidden.
    // TextOf likewise gives an empty text for a missing control.
    bool Visible(const char* cls) { return Box(cls) && Box(cls)->IsVisible(); }
    std::string TextOf(const char* cls) { return Box(cls) ? SysText(Box(cls)->GetText()) : std::string(); }

    // Clicks the middle of the control's visible part with the real mouse. The control's rectangle
    // is relative to the window: with the window at x 200 and a control at x 100 that is 60 wide,
    // the mouse goes to 200 + 100 + 30 = 330. The result tells that the mouse moved and clicked,
    // not that the control reacted, and a null control gives false.
    bool ClickOn(UIControl* control) {
        if (!control) return false;
        // Waiting messages may still move the control, so they are handled before its rectangle is
        // read.
        guitest::PumpPending();
        const UIRect box = control->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(m_xwin);
        // A second click within the double-click time would come as one.
        while (std::chrono::steady_clock::now() < m_lastClick + std::chrono::milliseconds(gui::GetDoubleClickTime() + 100))
            guitest::PumpPending();
        const bool ok = guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
                        guitest::Click(1);
        m_lastClick = std::chrono::steady_clock::now();
        guitest::PumpPending();
        return ok;
    }
    bool ClickOn(const char* cls) { return ClickOn(Box(cls)); }
    // Types into the input (emptied first) and presses Return when asked.
    void TypeInto(const char* cls, const std::string& text, bool enter) {
        // A failed ASSERT leaves this helper but not the test that called it, which runs on with
        // the failure recorded. The same holds for LogIn, Search and ChooseOption.
        ASSERT_TRUE(Box(cls)) << cls;
        // The keyword of an earlier search may still stand in the input, and the typed text would
        // be added to it.
        Box(cls)->SetText(StdString());
        // The click gives the input the keyboard focus, without which the keys would go elsewhere.
        ASSERT_TRUE(ClickOn(cls));
        if (!text.empty()) {
            ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "10", text}));
        }
        // The keys arrive after xdotool has returned, so Return must wait until the whole text is
        // there; sent too early, it would search for a part of the keyword. With 10 ms between
        // keys, 129 characters take about 1.3 seconds, well within the limit.
        ASSERT_TRUE(guitest::PumpUntil([&] { return TextOf(cls) == text; }, 30000)) << TextOf(cls);
        if (enter) {
            ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
        }
        guitest::PumpPending();
    }
    // Sends the user's name to the window as copied data. Tests that search need this first, as
    // without a name the search button asks for a login and sends no request.
    void LogIn() {
        ASSERT_TRUE(plat::SendCopyData(m_hwnd, WISP_CD_LOGIN_NAME, 0, std::string("alice")));
        guitest::PumpPending();
    }
    // A search through the large bar that has ended (its outcome shown).
    void Search(const std::string& keyword) {
        // The large bar belongs to the resource tab, so that tab is selected first, wherever the
        // last search left the window. This lets a test call Search several times in a row.
        ASSERT_TRUE(ClickOn("resourcetabbtn"));
        TypeInto("searchtext", keyword, true);
        ASSERT_TRUE(guitest::PumpUntil([&] { return Outcome(); }, 60000));
        guitest::PumpPending();
    }
    // The search's outcome shows: the result area, or the status area with
    // another pane than the wait pane.
    bool Outcome() {
        if (Visible("searchresultfield")) return true;
        if (!Visible("refeshsearchresult")) return false;
        // The wait pane and the error pane both hold a control of the class "waitting", so the
        // image decides: waiting.gif means that the search still runs, while error.png is an
        // outcome. The pane for no result has no such control and counts as an outcome too.
        UIControl* sign = Box("refeshsearchresult")->FindByClass("waitting");
        return !sign || !Has(sign->Style().backgroundImage, "waiting.gif");
    }
    // Lists the names of the page now shown, not of all results: 23 results give 10 names on page
    // 1 and 3 on page 3. The result area must exist, since it is used without a check.
    std::vector<std::string> ItemNames() {
        std::vector<std::string> names;
        for (UIControl* c : Box("searchrescontent")->FindAllByClass("itemname")) names.push_back(SysText(c->GetText()));
        return names;
    }
    // Finds the button by its text and gives null when the bar has no such number. ClickOn turns
    // that null into a failed assertion, but a direct call on the result needs the number to be
    // there.
    UIControl* PageNumber(const std::string& number) {
        for (UIControl* c : Box("resultpage")->FindAllByClass("pagenumber"))
            if (SysText(c->GetText()) == number) return c;
        return nullptr;
    }
    // The index counts from 0 in the order of the items on the page shown, and one past the end
    // gives null. Tests ask for the button again at each use, because paging and sorting place the
    // items anew and an old pointer may then be dead.
    UIControl* DownloadButton(int index, const char* cls = "itemdownloadbtn") {
        const auto all = Box("searchrescontent")->FindAllByClass(cls);
        return index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
    }
    // The option of the select's drop-down clicked.
    void ChooseOption(const char* cls, const std::string& option) {
        // The cast is not checked, so cls must name a UISelect.
        auto* select = static_cast<UISelect*>(Box(cls));
        ASSERT_TRUE(select);
        ASSERT_TRUE(ClickOn(select));
        ASSERT_TRUE(guitest::PumpUntil([&] { return select->GetDropDown() && select->GetDropDown()->GetRoot(); }));
        UISelectWnd* dropDown = select->GetDropDown();
        // The drop-down is a window of its own with its own origin on the screen. ClickOn adds the
        // origin of the main window, so it cannot be used for an option and the position is worked
        // out here.
        const unsigned long xwin = gui::GetXWindowId(dropDown->GetHWND());
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin); }));
        guitest::PumpPending();
        UIControl* item = nullptr;
        for (UIControl* c : dropDown->GetRoot()->FindAllByClass("selectOptionItem"))
            if (SysText(c->GetText()) == option) item = c;
        ASSERT_TRUE(item) << option;
        const UIRect box = item->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(xwin);
        ASSERT_TRUE(guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
                    guitest::Click(1));
        // The select takes the option's text only once the click has been handled, so this wait
        // keeps the caller from reading a list that is still in the old order.
        ASSERT_TRUE(guitest::PumpUntil([&] { return SysText(select->GetText()) == option; }));
        guitest::PumpPending();
    }
    // Pending messages are handled first, so that the picture shows the state the test has just
    // checked.
    void Screenshot(const std::string& name) {
        guitest::PumpPending();
        guitest::SaveWindowScreenshot(name, m_xwin);
    }
    std::vector<std::string> Opened() {
        std::vector<std::string> urls;
        // The address is the last argument when a program was started with arguments, and
        // otherwise the target itself. Tests can so compare addresses, whichever way they were
        // opened.
        for (const auto& call : m_shell.Calls()) urls.push_back(call.args.empty() ? call.target : call.args.back());
        return urls;
    }
    // Returns copies that do not follow the tasks, so a test that waits for a state asks the dao
    // again by the task's id. The address must match exactly.
    static std::vector<DownloadTaskDTO> TasksOf(const std::string& url) {
        std::vector<DownloadTaskDTO> found;
        for (const DownloadTaskDTO& t : DownloadTaskDao::GetInstance()->GetAllTasks())
            if (t.GetUrl() == url) found.push_back(t);
        return found;
    }
    // Lets go a reply that a catalogue rule keeps back under the same "hold" name. The request
    // itself is what counts; its reply is thrown away, but the buffer belongs to the caller and
    // must be freed through DeleteBuff.
    static void Release(const std::string& hold) {
        char* buffer = nullptr;
        int length = 0;
        DownloadUtils::UrlDirectDownload(Online().Url("http", "/library/release?name=" + hold), &buffer, &length);
        if (buffer) DownloadUtils::DeleteBuff(&buffer);
    }

    // Declared before the recorders and so destroyed after them; TearDown has ended its window by
    // then.
    MainFrame m_frame;
    gui::WindowHandle m_hwnd = 0;
    unsigned long m_xwin = 0;
    plat::RecordingShellExecutor m_shell;
    plat::ScriptedDesktopDialog m_dialog;
    // Starts at the clock's epoch, from which ClickOn counts its wait for a test's first click.
    std::chrono::steady_clock::time_point m_lastClick{};
};

// ---- login and keywords ----

TEST_F(SearchPaneTest, NobodyLoggedInAsksTheShellsLoginOrShowsTheLoginBox) {
    // The double has seen the searches of other tests too, so the check at the end is that this
    // number has not grown.
    const size_t before = Online().RequestsWith("/keldo/search/").size();
    {
        // While this window of the shell's class exists, the click posts the login request to it
        // and shows no box. It is gone at the closing brace, and the same click then brings the
        // message box.
        RecordingWindow vell(kVellClassName, u"KeldoVell");
        ASSERT_TRUE(ClickOn("resourcetabbtn"));
        EXPECT_TRUE(Visible("resourcetab"));
        EXPECT_FALSE(Visible("pushdata"));
        TypeInto("searchtext", "switch", false);
        ASSERT_TRUE(ClickOn("searchbtn"));
        EXPECT_TRUE(vell.WaitFor("post " + std::to_string(WM_VELL_LOGIN) + " 0"));
    }
    EXPECT_TRUE(m_dialog.Boxes().empty());
    ASSERT_TRUE(ClickOn("searchbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_dialog.Boxes().empty(); }));
    EXPECT_EQ(SysText(m_dialog.Boxes().front().text), Text(u"keldowisp.tab.search.search_login_tips.text"));
    EXPECT_EQ(SysText(m_dialog.Boxes().front().title), Text(u"keldowisp.tab.search.search_login_tips"));
    EXPECT_FALSE(Visible("searchresulttabbtn"));
    EXPECT_FALSE(Visible("searchinputtips"));
    EXPECT_EQ(Online().RequestsWith("/keldo/search/").size(), before);
}

// None of these keywords may reach the services. One letter is too short, 129 are too long, and
// three blanks count as empty although the input holds three characters.
TEST_F(SearchPaneTest, InvalidKeywordsShowTheirNoticeUntilItsCloseButton) {
    LogIn();
    const size_t before = Online().RequestsWith("/keldo/search/").size();
    const struct {
        std::string keyword;
        const char16_t* notice;
    } cases[] = {{"a", u"keldowisp.tab.search.search_keyword.notice_tooshort"},
                 {std::string(129, 'k'), u"keldowisp.tab.search.search_keyword.notice_toolong"},
                 {"   ", u"keldowisp.tab.search.search_keyword.notice_empty"}};
    ASSERT_TRUE(ClickOn("resourcetabbtn"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        TypeInto("searchtext", c.keyword, true);
        ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("searchinputtips"); }));
        EXPECT_EQ(TextOf("invalideinputtipstext"), Text(c.notice));
        if (c.keyword == "a") Screenshot("wisp-search-notice");
        // The notice must be gone before the next keyword, or the next wait would be met at once
        // by the notice still showing.
        ASSERT_TRUE(ClickOn("closeinvalidetips"));
        EXPECT_TRUE(guitest::PumpUntil([&] { return !Visible("searchinputtips"); }));
    }
    EXPECT_FALSE(Visible("searchresulttabbtn"));
    EXPECT_EQ(Online().RequestsWith("/keldo/search/").size(), before);
}

// ---- results, paging, sorting and links ----

TEST_F(SearchPaneTest, AKeywordShowsTheWaitPaneThenPagesNewestFirst) {
    ScopedEnv browser("BROWSER", "/bin/true");
    // The rule keeps back the reply of the document search until Release("pane-wait"), so the wait
    // pane stays for as long as the checks and the screenshot need.
    SetCatalogue(std::string(R"({"documents": {"kblist": [)") + Documents(23) +
                 R"(]}, "rules": [{"when": {"search": "doc", "docName": "switch"}, "hold": "pane-wait"}]})");
    LogIn();
    ASSERT_TRUE(ClickOn("resourcetabbtn"));
    // The English radio, then the language follows the small bar.
    ASSERT_TRUE(ClickOn("searchlangenglishradio"));
    EXPECT_TRUE(Has(Box("searchlangenglishradio")->Style().backgroundImage, "radio_selected.png"));
    EXPECT_TRUE(Has(Box("searchlangallradio")->Style().backgroundImage, "img/radio.png"));
    const std::string keyword = "switch";
    TypeInto("searchtext", keyword, true);
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("searchresoulttab"); }));
    EXPECT_TRUE(Visible("searchresulttabbtn"));
    EXPECT_FALSE(Visible("resourcetab"));
    EXPECT_FALSE(Visible("searchresultfield"));
    ASSERT_TRUE(Visible("refeshsearchresult"));
    EXPECT_NE(Box("refeshsearchresult")->FindByClass("waitting"), nullptr);
    EXPECT_EQ(TextOf("smallsearchbartext"), keyword);
    EXPECT_EQ(TextOf("smallsearchbarlang"), Text(u"keldowisp.tab.search.search_keyword.language_english"));
    EXPECT_EQ(Box("searchresulttabbtn")->Css("background-color"), "#ffffff");
    EXPECT_EQ(Box("downloadtabbtn")->Css("background-color"), "#c2d1e6");
    Screenshot("wisp-search-wait");
    EXPECT_TRUE(Has(TextOf("searchresulttips"), " - \"switch\"")) << TextOf("searchresulttips");
    // The release is sent only after the double has had the request, so that it meets a search
    // that is really being held.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Online().RequestsWith("docName=switch").empty(); }, 30000));
    Release("pane-wait");
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("searchresultfield"); }, 60000));
    EXPECT_FALSE(Visible("refeshsearchresult"));
    // A search asks two services, and the language picked by the radio must be in the request to
    // both. The last request of each is read, as earlier tests leave theirs in the record.
    EXPECT_TRUE(Has(Online().RequestsWith("kpgSearch.do").back(), "lang=en"));
    EXPECT_TRUE(Has(Online().RequestsWith("docSearch.do").back(), "lang=en"));

    // Page 1: newest first, the summary with the count.
    std::vector<std::string> names = ItemNames();
    // Ten results fill a page, so newest first the numbers run from 23 down to 14.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "Switch guide 23");
    EXPECT_EQ(names.back(), "Switch guide 14");
    EXPECT_TRUE(Has(TextOf("searchresulttips"), "23")) << TextOf("searchresulttips");
    EXPECT_FALSE(Has(TextOf("searchresulttips"), "{0}"));
    // 23 results take pages of 10, 10 and 3. The bar is 3 * 45 + 217 = 352 wide, and its left
    // margin centres it in 803: (803 - 352) / 2 gives 225, the half dropped by the integer
    // division.
    EXPECT_EQ(m_frame.GetPageCount(), 3);
    EXPECT_EQ(Box("resultpage")->Css("width"), std::to_string(3 * 45 + 217));
    EXPECT_EQ(Box("resultpage")->Style().marginLeft, (803 - (3 * 45 + 217)) / 2);
    EXPECT_TRUE(Box("previouspage")->IsDisabled());
    EXPECT_TRUE(PageNumber("1")->IsDisabled());
    EXPECT_EQ(PageNumber("1")->Css("background-color"), "#ccd7e2");
    Screenshot("wisp-search-page1");

    // Page 3 by its number: three items and the more-results block; next
    // is disabled and takes no click.
    ASSERT_TRUE(ClickOn(PageNumber("3")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_frame.GetCurrentPage() == 3; }));
    EXPECT_EQ(ItemNames().size(), 3u);
    // The block comes after the results of the last page; page 2 is checked further down to have
    // none.
    ASSERT_NE(Box("searchrescontent")->FindByClass("moresearchresulttext"), nullptr);
    EXPECT_TRUE(Box("nextpage")->IsDisabled());
    EXPECT_FALSE(Box("previouspage")->IsDisabled());
    Screenshot("wisp-search-page3");
    // ClickOn is true here as well, since the mouse did click; that the page stays 3 shows that
    // the disabled button did nothing.
    ASSERT_TRUE(ClickOn("nextpage"));
    EXPECT_EQ(m_frame.GetCurrentPage(), 3);
    ASSERT_TRUE(ClickOn("previouspage"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_frame.GetCurrentPage() == 2; }));
    EXPECT_EQ(ItemNames().front(), "Switch guide 13");
    EXPECT_EQ(Box("searchrescontent")->FindByClass("moresearchresulttext"), nullptr);
    ASSERT_TRUE(ClickOn("nextpage"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_frame.GetCurrentPage() == 3; }));

    // The more-results link and a result's name reach the opener; the name
    // turns grey.
    m_shell.Clear();
    // The addresses are read before the clicks, so that what was opened is compared with what the
    // page offered.
    const std::string jump = Box("searchrescontent")->FindByClass("moresearchresulttext")->GetAttribute("jumpurl");
    ASSERT_TRUE(ClickOn(Box("searchrescontent")->FindByClass("moresearchresulttext")));
    UIControl* name = Box("searchrescontent")->FindByClass("itemname");
    const std::string online = name->GetAttribute("onlineurl");
    ASSERT_TRUE(ClickOn(name));
    // Both openings are awaited before the comparison, which checks their order too: first the
    // link, then the name.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Opened().size() >= 2; }));
    EXPECT_EQ(Opened(), (std::vector<std::string>{jump, online}));
    EXPECT_TRUE(Has(jump, "/loginSupport.cgi?desktime=700&action=AutoLogin&url=")) << jump;
    EXPECT_TRUE(Has(online, "/loginSupport.cgi?action=AutoLogin&url=http%253A%252F%252Fview.example")) << online;
    EXPECT_EQ(name->GetFont().color, "#bcbcbc");

    // Sorted by name, ascending: back to page 1.
    ChooseOption("resultsorting", Text(u"keldowisp.tab.search.search_result.sort_nameasc"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_frame.GetCurrentPage() == 1; }));
    names = ItemNames();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "Switch guide 01");
    EXPECT_EQ(names.back(), "Switch guide 10");
    EXPECT_TRUE(PageNumber("1")->IsDisabled());
    Screenshot("wisp-search-sorted");
}

// The expected page counts fit results / 10 + 1 in whole numbers: 11 gives 2 and 61 gives 7, but
// 10 also gives 2, so a full page is followed by one more. Two pages are 2 * 45 + 217 = 307 wide.
// Seven would be 532 by that sum, yet 510 is expected, and the margin follows from it: (803 - 510)
// / 2 = 146.
TEST_F(SearchPaneTest, ThePagingBarIsSizedByItsPageCount) {
    LogIn();
    const struct {
        int results;
        int pages;
        int width;
        int left;
    } cases[] = {{10, 2, 307, 248}, {11, 2, 307, 248}, {61, 7, 510, 146}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.results);
        // The keyword stays the same from round to round, so the new catalogue alone changes the
        // number of results.
        SetCatalogue(std::string(R"({"documents": {"kblist": [)") + Documents(c.results) + "]}}");
        Search("switch");
        ASSERT_TRUE(Visible("searchresultfield"));
        EXPECT_EQ(m_frame.GetPageCount(), c.pages);
        EXPECT_EQ(Box("resultpage")->Css("width"), std::to_string(c.width));
        EXPECT_EQ(Box("resultpage")->Style().marginLeft, c.left);
        if (c.pages == 7) Screenshot("wisp-search-seven-pages");
    }
}

TEST_F(SearchPaneTest, NoResultAndAFailingServiceShowTheirPanes) {
    ScopedEnv browser("BROWSER", "/bin/true");
    // A search for "broken" must fail at both services, and each rule names the keyword by that
    // service's own parameter: pName for one, docName for the other.
    SetCatalogue(R"({"rules": [{"when": {"search": "kpg", "pName": "broken"}, "status": 500},
                               {"when": {"search": "doc", "docName": "broken"}, "status": 500}]})");
    LogIn();
    // 45 characters and more: the first 45 and " ..." in the summary, which
    // keeps its "{0}" without results; 44 show whole.
    const std::string keyword = "nothing here, a keyword of more than forty-five";
    // The 44 characters end in "forty-f" and show whole. One more, ending in "forty-fi", already
    // gets " ..." although the text has just 45 characters and nothing is cut off.
    Search(keyword.substr(0, 44));
    EXPECT_TRUE(Has(TextOf("searchresulttips"), "\"" + keyword.substr(0, 44) + "\"")) << TextOf("searchresulttips");
    TypeInto("smallsearchbartext", keyword.substr(0, 45), true);
    ASSERT_TRUE(guitest::PumpUntil([&] { return Outcome(); }, 60000));
    EXPECT_TRUE(Has(TextOf("searchresulttips"), "\"" + keyword.substr(0, 45) + " ...\"")) << TextOf("searchresulttips");
    ASSERT_TRUE(Visible("refeshsearchresult"));
    EXPECT_FALSE(Visible("searchresultfield"));
    // The feedback link belongs to the pane for no result and sets it apart from the wait and
    // error panes, which lie in the same area.
    UIControl* feedback = Box("refeshsearchresult")->FindByClass("feedbackjumpurl");
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(Has(TextOf("searchresulttips"), "{0}"));
    Screenshot("wisp-search-noresult");
    m_shell.Clear();
    const std::string url = feedback->GetAttribute("feedbackurl");
    ASSERT_TRUE(ClickOn(feedback));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened().front(), url);

    // The small bar searches again; both requests fail.
    TypeInto("smallsearchbartext", "broken", true);
    ASSERT_TRUE(guitest::PumpUntil([&] {
        // Outcome() alone could be met by the pane of the former search, which is still an
        // outcome. The wait therefore also asks that its feedback link is gone.
        return Outcome() && Box("refeshsearchresult")->FindByClass("feedbackjumpurl") == nullptr;
    }, 60000));
    UIControl* sign = Box("refeshsearchresult")->FindByClass("waitting");
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(Has(sign->Style().backgroundImage, "img/error.png"));
    Screenshot("wisp-search-error");
}

// ---- the tabs ----

TEST_F(SearchPaneTest, ClosingTheResultTabDuringASearchSelectsTheResourceTab) {
    // The two searches are held under different names, so the second stays held when the first is
    // let go.
    SetCatalogue(std::string(R"({"documents": {"kblist": [)") + Documents(3) +
                 R"(]}, "rules": [{"when": {"search": "doc", "docName": "held"}, "hold": "pane-close"},
                               {"when": {"search": "doc", "docName": "switch"}, "hold": "pane-away"}]})");
    LogIn();
    ASSERT_TRUE(ClickOn("resourcetabbtn"));
    TypeInto("searchtext", "held", true);
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("searchresoulttab"); }));
    // With the request at the double and its reply held, the tab is closed in the middle of a
    // running search.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Online().RequestsWith("docName=held").empty(); }, 30000));
    ASSERT_TRUE(ClickOn("closesearchresulttabbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("resourcetab"); }));
    EXPECT_FALSE(Visible("searchresoulttab"));
    EXPECT_FALSE(Visible("searchresulttabbtn"));
    EXPECT_EQ(Box("resourcetabbtn")->Css("background-color"), "#ffffff");
    Screenshot("wisp-search-closed");
    // The stopped search ends without its results.
    ASSERT_TRUE(guitest::PumpUntil([&] { return WispSearchDao::GetInstance()->GetResultCount() == 0; }));
    // The reply is let go only after the tab has closed and the result count is back to 0.
    Release("pane-close");

    // A new search shows the wait pane again; it ends while the user is on
    // the download tab, which stays; its tab shows the results.
    TypeInto("searchtext", "switch", true);
    // The result tab and its button were gone after the closing, so seeing them again shows that
    // the new search brought them back.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("searchresoulttab"); }));
    EXPECT_TRUE(Visible("searchresulttabbtn"));
    ASSERT_NE(Box("refeshsearchresult")->FindByClass("waitting"), nullptr);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Online().RequestsWith("docName=switch").empty(); }, 30000));
    ASSERT_TRUE(ClickOn("downloadtabbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("right"); }));
    Release("pane-away");
    // With the download tab in front, no pane shows the end of the search, so the page count tells
    // it: three results make one page.
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_frame.GetPageCount() == 1; }, 60000));
    guitest::PumpPending();
    // The end of a search must not take the user away from the tab they have chosen.
    EXPECT_TRUE(Visible("right"));
    EXPECT_FALSE(Visible("searchresoulttab"));
    ASSERT_TRUE(ClickOn("searchresulttabbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("searchresultfield"); }));
    EXPECT_FALSE(Visible("right"));
    EXPECT_EQ(ItemNames().size(), 3u);

    // The download tab, then the tip frame's menu brings the resource tab.
    ASSERT_TRUE(ClickOn("downloadtabbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("right"); }));
    EXPECT_FALSE(Visible("searchresoulttab"));
    // The window is hidden first, so the message has to bring back the window as well as select
    // the tab.
    gui::ShowWindow(m_hwnd, gui::SW_HIDE);
    ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_MSG_SHOW_RESOURCE_TAB, 0, 0));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("resourcetab") && gui::IsWindowVisible(m_hwnd); }));
    EXPECT_FALSE(Visible("right"));
    // A search tab still open keeps its button.
    EXPECT_TRUE(Visible("searchresulttabbtn"));
}

TEST_F(SearchPaneTest, TheTabsWidenForTheEnglishTextsOnly) {
    GlobalResource* res = GlobalResource::GetInstance();
    // The resource is shared by the tests of the program, so the language is kept here and put
    // back after the second window has been made.
    const StdString language = res->GetText(u"keldowisp.userforum.lang");
    // The layout's widths with the Chinese texts.
    EXPECT_EQ(Box("downloadtabbtn")->Css("width"), "96");
    EXPECT_EQ(Box("searchresulttabtext")->Css("width"), "76");
    // The window of the fixture is ended before a second frame is made. TearDown ends the same
    // frame once more, so EndWindowCase has to accept a window that is already gone.
    wisptest::EndWindowCase(m_frame, false);
    res->SetTextForTest(u"keldowisp.userforum.lang", u"en_us");
    MainFrame english;
    const gui::WindowHandle hwnd =
        english.Create(0, u"KeldoWisp", gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_APPWINDOW, 0, 0, 960, 700);
    // Put back right after Create and before the first assertion, so that a failure below cannot
    // leave the English setting to later tests. The widths checked below are thus those fixed
    // while the window was created.
    res->SetTextForTest(u"keldowisp.userforum.lang", language);
    ASSERT_NE(hwnd, 0u);
    gui::ShowWindow(hwnd, gui::SW_SHOW);
    guitest::PumpPending();
    UIManager& manager = english.GetManager();
    for (const char* cls :
         {"downloadtabbtn", "downloadtabbtntext", "resourcetabbtn", "resourcetabtext", "searchresulttabbtn"})
        EXPECT_EQ(manager.FindControlByClass(cls)->Css("width"), "125") << cls;
    EXPECT_EQ(manager.FindControlByClass("searchresulttabtext")->Css("width"), "104");
    guitest::SaveWindowScreenshot("wisp-search-english-tabs", gui::GetXWindowId(hwnd));
    // The frame is a local of this test, unknown to TearDown, so its window is ended here before
    // the object goes out of scope.
    wisptest::EndWindowCase(english, false);
}

// ---- download buttons ----

TEST_F(SearchPaneTest, AResultsDownloadButtonAddsATaskAndFollowsTheTasksOfItsAddress) {
    const std::string first = Online().Url("http", "/files/search-1.bin");
    const std::string second = Online().Url("http", "/files/search-2.bin");
    // The first document is the newer one, so it is item 0 and the second is item 1. The name of
    // the second holds "../" parts that would lead out of the download folder.
    SetCatalogue(R"({"documents": {"kblist": [
        {"nid": "1", "docName": "Switch guide", "ftype": "FT-word", "issueTm": "2020-02-02:10:00:00", "durl": ")" +
                 first + R"("},
        {"nid": "2", "docName": "../../switch escape", "ftype": "FT-word", "issueTm": "2020-01-01:10:00:00", "durl": ")" +
                 second + R"("}]}})");
    LogIn();
    Search("switch");
    ASSERT_TRUE(Visible("searchresultfield"));
    ASSERT_EQ(ItemNames().size(), 2u);

    // The download button adds the task; the tip shows and clears.
    ASSERT_TRUE(ClickOn(DownloadButton(0)));
    ASSERT_TRUE(guitest::PumpUntil([&] { return TasksOf(first).size() == 1; }));
    const DownloadTaskDTO task = TasksOf(first).front();
    // The ending comes from the document's type: "FT-word" gives ".doc", although the address ends
    // in ".bin".
    EXPECT_EQ(task.GetFileName(), "Switch guide.doc");
    EXPECT_EQ(task.GetFromPage(), "NON_KPG_QUERY_DOWNLOAD");
    EXPECT_TRUE(task.addtohs);
    // Both folders get a closing slash, so that one written without it still compares equal.
    EXPECT_EQ(HFile::AppendSlash(task.GetPath()), HFile::AppendSlash(BasicSetDao::GetInstance()->GetDownloadDirectory()));
    EXPECT_NE(m_frame.FindTaskItem(task.id), nullptr);
    EXPECT_EQ(SysText(DownloadButton(0)->GetText()), Text(u"keldowisp.tab.search.search_result.item.downloaded"));
    EXPECT_EQ(DownloadButton(0)->Css("background-color"), "#ccd7e2");
    EXPECT_EQ(TextOf("addtasktips"), Text(u"keldowisp.tab.search.search_result.addtask"));
    Screenshot("wisp-search-added");
    // No click clears the tip; it goes by itself while messages are pumped.
    ASSERT_TRUE(guitest::PumpUntil([&] { return TextOf("addtasktips").empty(); }, 30000));
    EXPECT_EQ(Box("addtasktips")->Css("background-color"), "#ffffff");

    // A name from the reply that leaves the folder: the address's name.
    ASSERT_TRUE(ClickOn(DownloadButton(1)));
    ASSERT_TRUE(guitest::PumpUntil([&] { return TasksOf(second).size() == 1; }));
    EXPECT_EQ(TasksOf(second).front().GetFileName(), "search-2.bin");

    // Clicked again: the download tab at the task, no second task.
    ASSERT_TRUE(guitest::PumpUntil([&] {
        DownloadTaskDTO t;
        return DownloadTaskDao::GetInstance()->GetTaskById(task.IdText(), &t) && t.state == kTaskFinished;
    }, 60000));
    ASSERT_TRUE(ClickOn("searchresulttabbtn"));
    ASSERT_TRUE(ClickOn(DownloadButton(0)));
    // The task was awaited as finished before the click, so it is the finished list that must come
    // up with it.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("right") && Visible("download_finished"); }));
    EXPECT_NE(m_frame.FindListItem(Box("download_finished"), "taskitem", task.id), nullptr);
    EXPECT_EQ(TasksOf(first).size(), 1u);

    // Placed again, the page offers the download again of the finished
    // task: a second task of the address.
    ASSERT_TRUE(ClickOn("searchresulttabbtn"));
    ChooseOption("resultsorting", Text(u"keldowisp.tab.search.search_result.sort_namedesc"));
    // Descending by name, "Switch guide" still comes before "../../switch escape", since "S" sorts
    // after ".". The choice places the page again, but index 0 stays the same document.
    ASSERT_EQ(ItemNames().front(), "Switch guide");
    ASSERT_FALSE(DownloadButton(0, "itemredownloadbtn")->IsDisabled());
    EXPECT_EQ(DownloadButton(0, "itemredownloadbtn")->GetFont().color, "#0294c7");
    Screenshot("wisp-search-again");
    ASSERT_TRUE(ClickOn(DownloadButton(0, "itemredownloadbtn")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return TasksOf(first).size() == 2; }));

    // Deleting one task keeps the downloaded look; deleting both restores
    // the download look.
    const std::vector<DownloadTaskDTO> tasks = TasksOf(first);
    for (size_t i = 0; i < tasks.size(); ++i) {
        ASSERT_TRUE(guitest::PumpUntil([&] {
            DownloadTaskDTO t;
            // The delete below goes to the finished list, so the task must have the finished
            // category as well as the finished state.
            return DownloadTaskDao::GetInstance()->GetTaskById(tasks[i].IdText(), &t) && t.state == kTaskFinished &&
                   t.GetCategory() == kCategoryFinished;
        }, 60000)) << tasks[i].GetCategory();
        // KeldoHS has placed the document (no load holds the delete).
        DownloadTaskDao::GetInstance()->SetTaskAttribute(tasks[i].id, "libloadstate", "0");
        m_frame.ShowFinishedList();
        // The message carries the list control as a pointer and the task's id in a block made for
        // it, so both are meaningful only within this process. The test does not free the block
        // after posting it.
        ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_CMD_DELETE_PRECONFIG, reinterpret_cast<uintptr_t>(Box("download_finished")),
                                     static_cast<int64_t>(wisp::MakeTaskIdBlock(tasks[i].id))));
        // With two tasks, 2 - 0 - 1 = 1 is left after the first round and 2 - 1 - 1 = 0 after the
        // second.
        ASSERT_TRUE(guitest::PumpUntil([&] { return TasksOf(first).size() == tasks.size() - i - 1; }));
        // The button changes in answer to the deletion, so the messages that follow it are handled
        // before the button is read.
        guitest::PumpPending();
        const bool last = i + 1 == tasks.size();
        EXPECT_EQ(SysText(DownloadButton(0)->GetText()),
                  Text(last ? u"keldowisp.add.task.download.btn" : u"keldowisp.tab.search.search_result.item.downloaded"));
        // Downloading again is offered as long as one task of the address is left, and so is
        // disabled only after the last deletion.
        EXPECT_EQ(DownloadButton(0, "itemredownloadbtn")->IsDisabled(), last);
    }
    // A number posted as 2418 or 2423 is no address of this window.
    ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_MSG_TASK_URL_ADDED, 12345, 0));
    ASSERT_TRUE(gui::PostMessage(m_hwnd, WISP_MSG_TASK_URL_REMOVED, 12345, 0));
    guitest::PumpPending();
    EXPECT_EQ(SysText(DownloadButton(0)->GetText()), Text(u"keldowisp.add.task.download.btn"));
}

// No login is made here: pushed resources must show and download without one. The markup pairs a
// refused address with an accepted one for both links and buttons, so the accepted one shows that
// the clicks do arrive.
TEST_F(SearchPaneTest, PushedResourcesDownloadAndOpenOnlyWebAddresses) {
    ScopedEnv browser("BROWSER", "/bin/true");
    const std::string pushed = Online().Url("http", "/files/push.bin");
    const std::string markup =
        "<div class=\"pushdatatext\" onlineurl=\"file:///etc/passwd\">A local file</div>"
        "<div class=\"pushdataitemdownloadbtn\" downloadurl=\"" +
        SysText(UrlEncode(SysToWide(pushed))) +
        "\"></div>"
        "<div class=\"pushdatatext\" onlineurl=\"http://push.example/page\">A web page</div>"
        "<div class=\"pushdataitemdownloadbtn\" downloadurl=\"ftp://push.example/file.bin\"></div>";
    // The whole markup is encoded for sending, so the download address inside it, already encoded
    // as an attribute, is encoded twice on its way.
    ASSERT_TRUE(plat::SendCopyData(m_hwnd, WISP_CD_PUSH_DATA, 0, SysText(UrlEncode(SysToWide(markup)))));
    guitest::PumpPending();
    ASSERT_TRUE(ClickOn("resourcetabbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("pushdata"); }));
    // The controls found here are used until the end of the test, so the pane must not be filled
    // anew in between.
    const auto buttons = Box("pubdatecontent")->FindAllByClass("pushdataitemdownloadbtn");
    const auto links = Box("pubdatecontent")->FindAllByClass("pushdatatext");
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(SysText(buttons[0]->GetText()), Text(u"keldowisp.add.task.download.btn"));
    Screenshot("wisp-search-pushdata");

    // The ftp button is clicked before the http one. When the http task has appeared, the earlier
    // click is past, so a total of one task shows that ftp added none.
    ASSERT_TRUE(ClickOn(buttons[1]));
    ASSERT_TRUE(ClickOn(buttons[0]));
    ASSERT_TRUE(guitest::PumpUntil([&] { return TasksOf(pushed).size() == 1; }));
    EXPECT_EQ(DownloadTaskDao::GetInstance()->GetAllTasks().size(), 1u);
    EXPECT_EQ(SysText(buttons[0]->GetText()), Text(u"keldowisp.tab.search.search_result.item.downloaded"));
    EXPECT_EQ(SysText(buttons[1]->GetText()), Text(u"keldowisp.add.task.download.btn"));

    m_shell.Clear();
    // The same order serves here: the file link is clicked first, and with the web page opened
    // after it, a list of just that page shows that the file link opened nothing.
    ASSERT_TRUE(ClickOn(links[0]));
    ASSERT_TRUE(ClickOn(links[1]));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Opened().empty(); }));
    guitest::PumpPending();
    EXPECT_EQ(Opened(), std::vector<std::string>{"http://push.example/page"});
    // Both links take the visited look.
    EXPECT_EQ(links[0]->GetFont().color, "#bcbcbc");
}

}  // namespace
