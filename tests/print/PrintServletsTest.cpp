// The print and save servlets in process: the wait page, trylater, the
// status, count and cancel answers, the save dialog's path, statusStart's
// checks and the save through this machine's HTTP, the saved file's path
// and opening it, the busy and progress dialogs.
#include <gtest/gtest.h>

#include <atomic>

#include "httpd/BundleText.h"
#include "pages/PagesTestSupport.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/ShellExecutor.h"
#include "print/PrintTopics.h"
#include "servlet/DownloadPageSatusServlet.h"
#include "servlet/GetPrintTaskStatusServlet.h"
#include "servlet/SavePageGetPathServlet.h"
#include "servlet/SavePageServlet.h"
#include "servlet/SendPrintTaskServlet.h"
#include "support/ScopedEnv.h"
#include "PrintTestSupport.h"

using pages_test::Ask;
using print_test::PrintTest;

namespace {

// A one-page HTTP server on 127.0.0.1 for the save's fetch.
class PageServer {
public:
    // The address is zeroed, so bind asks for port 0 and the system picks a free one; getsockname
    // then reads it back into the same structure. Listening starts before the thread does, so a
    // client that connects right after construction is queued and not refused.
    explicit PageServer(const std::string& body) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listener, 8);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The body is captured by value because the thread outlives the constructor's argument.
        m_thread = std::thread([this, body] {
            for (;;) {
                int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                // accept fails once the destructor has shut the listener down, and that is the
                // loop's only way out.
                if (s < 0) return;
                char buffer[4096];
                ssize_t n = read(s, buffer, sizeof buffer);
                // The request isn't parsed: any address gets the same page. Only connections that
                // sent something are counted.
                if (n > 0) ++m_requests;
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                          "\r\n\r\n" + body;
                ssize_t ignored = write(s, reply.data(), reply.size());
                (void)ignored;
                close(s);
            }
        });
    }
    ~PageServer() {
        // shutdown wakes a thread blocked in accept, which close alone need not do. The join must
        // follow, since destroying a joinable std::thread ends the program.
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    int Port() const { return m_port; }
    size_t RequestCount() const { return m_requests.load(); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    // Atomic because the server thread counts while the test thread reads.
    std::atomic<size_t> m_requests{0};
};

// Puts a scripted dialog and a recording shell in place of the desktop's own, so no window opens
// and no program starts. Both are members of the fixture, so the global pointers to them must be
// cleared before it is destroyed.
class PrintServletsTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        plat::SetDesktopDialog(&dialog);
        plat::SetShellExecutor(&shell);
    }
    void TearDown() override {
        // PrintTopics is one shared instance that outlives the test. Its worker is joined first,
        // so that it can't run on while the fixture's data is taken down or into the next test.
        PrintTopics::GetInstance()->JoinWorkerForTest();
        plat::SetDesktopDialog(nullptr);
        plat::SetShellExecutor(nullptr);
        PrintTest::TearDown();
    }
    template <class Servlet>
    static std::string Body(const std::string& target) {
        return Ask<Servlet>(target).body;
    }
    // The path the save dialog answers, as the server keeps it.
    std::string ChoosePath(const std::string& path) {
        // The answer has to be queued before the request, because the servlet asks the dialog
        // while handling it. The result is the path if the servlet accepts it and empty if not.
        dialog.PushSaveFile(path);
        return Body<SavePageGetPathServlet>("/savePageGetPath.cgi?getSaveFilePath=1&saveFilename=a.doc");
    }
    static std::string Enc(const std::string& text) {
        // Escaped twice for the save servlets, then once for the address.
        return U8(UrlEncode(Escape(Escape(SysToWide(text)))));
    }
    static bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

    plat::ScriptedDesktopDialog dialog;
    plat::RecordingShellExecutor shell;
};

TEST_F(PrintServletsTest, PrintStartStatusAndCancel) {
    // Both ways of naming topics are sent at once: hib for a single position, and ptHibs for a
    // list in which a tab (%09) parts the position from its flag.
    const std::string wait = Body<SendPrintTaskServlet>("/sendPrintTask.cgi?id=L&v=V&hib=3&ptHibs=1%090");
    for (const char* h : {"<div id=\"loadtip\">", "id=\"kpgbtnCancel\"", "onclick=\"cancelPrint();\"",
                          "js/sendPrintTask.js\"", "css/printWin.css?time=", "var printMsgMax=\""})
        EXPECT_TRUE(Has(wait, h)) << h;
    // Joining makes the answers below final; -1 is the status of an idle printer.
    PrintTopics::GetInstance()->JoinWorkerForTest();
    EXPECT_EQ(Body<GetPrintTaskStatusServlet>("/getPrintTaskStatus.cgi"), "-1");
    // The single position won: topic 3 and its child.
    EXPECT_EQ(Body<GetPrintTaskStatusServlet>("/getPrintTaskStatus.cgi?nodeCount=1&statusCancel=1"), "2");
    // With nodeCount in the same request statusCancel has no effect: the count is answered and the
    // flag stays clear. Sent alone, statusCancel answers nothing and sets the flag, even with no
    // task running.
    EXPECT_FALSE(PrintTopics::GetInstance()->IsCancelled());
    EXPECT_EQ(Body<GetPrintTaskStatusServlet>("/getPrintTaskStatus.cgi?statusCancel=1"), "");
    EXPECT_TRUE(PrintTopics::GetInstance()->IsCancelled());
    // Nothing to print: the fail page.
    EXPECT_TRUE(Has(Body<SendPrintTaskServlet>("/sendPrintTask.cgi?id=L&v=V"),
                    U8(GetBundleText("msgph.navi.printtopics.fail"))));
}

TEST_F(PrintServletsTest, SaveDialogPages) {
    EXPECT_EQ(Body<SavePageServlet>("/savePage.cgi?id=L&v=V&hib=1&sPrint=1"), "");
    // Read without a join, so a task started by the sPrint request could show up here.
    EXPECT_EQ(PrintTopics::GetInstance()->GetStatus(), -1);
    const std::string progress =
        Body<SavePageServlet>("/savePage.cgi?id=L&v=V&ptHibs=2.1%090&savePath=%252Ftmp%252Fx%2522.PDF");
    // Reading the address takes off one layer, so %2522 arrives as %22 and goes into the script in
    // that form. The quote in the file name therefore can't end the script's string.
    for (const char* h : {"class=\"savePageProgessDiv\"", "openFileOrDir('file')", "js/savePage.js?time=",
                          "var g_savePathWithDoubleEscape=\"%2Ftmp%2Fx%22.PDF\";", "cancelSave();"})
        EXPECT_TRUE(Has(progress, h)) << h;
    PrintTopics::GetInstance()->JoinWorkerForTest();
    // The failure text names the extension and the pdf conversion.
    const std::string failure = U8(SavePageServlet::FailureText(u"/tmp/a.PDF"));
    // The extension keeps the user's capitals in the text, while the choice of conversion ignores
    // case: .PDF is still a pdf conversion.
    EXPECT_TRUE(Has(failure, "PDF")) << failure;
    EXPECT_TRUE(Has(failure, "pdf conversion")) << failure;
    EXPECT_TRUE(Has(U8(SavePageServlet::FailureText(u"/tmp/a.doc")), "office conversion"));
    EXPECT_TRUE(Has(failure, "<a href='mailto:"));
    // Busy: the error dialog with trylater.
    std::string busy;
    {
        // The gate is set before the task starts and holds its worker, so both requests below meet
        // a busy printer every time and not by luck of timing.
        print_test::StatusGate gate(0);
        ASSERT_TRUE(PrintTopics::GetInstance()->StartPrintTask(u"L", u"V", u"1", false));
        gate.WaitHeld();
        busy = Body<SavePageServlet>("/savePage.cgi?id=L&v=V&hib=1");
        EXPECT_TRUE(Has(Body<SendPrintTaskServlet>("/sendPrintTask.cgi?id=L&v=V&hib=1"),
                        U8(GetBundleText("msgph.navi.printtopics.trylater"))));
    }
    EXPECT_TRUE(Has(busy, "Error Page"));
    EXPECT_TRUE(Has(busy, U8(GetBundleText("msgph.navi.savepage.trylater"))));
    EXPECT_TRUE(Has(busy, "css/error.css?time="));
}

TEST_F(PrintServletsTest, SavePathChecks) {
    TempDir out;
    // answered tells whether the chosen path comes back to the page. Refused are a relative path
    // and one with a parent step; the empty path stands for a closed dialog.
    struct Case {
        std::string chosen;
        bool answered;
    } cases[] = {
        {out / "a.doc", true},
        {out / "new/dir/a.html", true},
        {"a.doc", false},
        {out / "../a.doc", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The dialog keeps its boxes from case to case, so only the growth counts: one more for
        // a.doc, none for an accepted path and none for the empty one.
        const size_t boxes = dialog.Boxes().size();
        const std::string answer = ChoosePath(c.chosen);
        EXPECT_EQ(answer, c.answered ? c.chosen : std::string()) << c.chosen;
        EXPECT_EQ(dialog.Boxes().size(), boxes + (c.answered || c.chosen.empty() ? 0 : 1)) << c.chosen;
    }
    // Folders missing from the second path were made when it was chosen, before any save.
    EXPECT_TRUE(std::filesystem::is_directory(out / "new/dir"));
    // back() on an empty list is undefined, so the test has to stop here if no box was shown.
    ASSERT_FALSE(dialog.Boxes().empty());
    EXPECT_EQ(U8(dialog.Boxes().back().text), U8(GetBundleText("msg.savepage.wrong1")));
    EXPECT_EQ(U8(dialog.Boxes().back().title), U8(GetBundleText("msg.savepage.errorHints")));
    // The chooser starts on the desktop (else the home folder) with the name.
    ScopedEnv home("HOME", out.Path().c_str());
    // Home and configuration both point into the temporary folder, so the desktop settings of the
    // machine running the test can't change the result.
    ScopedEnv config("XDG_CONFIG_HOME", (out / "config").c_str());
    ChoosePath("");
    // No user-dirs.dirs exists yet, so the chooser falls back to the home folder. The name a.doc
    // comes from the saveFilename that ChoosePath sends.
    EXPECT_EQ(dialog.SaveFileRequests().back(), out / "a.doc");
    std::filesystem::create_directories(out / "config");
    WriteAll(out / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    ChoosePath("");
    EXPECT_EQ(dialog.SaveFileRequests().back(), out / "a.doc") << "a desktop folder that does not exist";
    std::filesystem::create_directories(out / "Desk");
    ChoosePath("");
    // Only the folder is new since the last call, so its existence is checked on each request.
    // $HOME in the file is expanded: $HOME/Desk becomes Desk below the temporary folder.
    EXPECT_EQ(dialog.SaveFileRequests().back(), out / "Desk/a.doc");
}

TEST_F(PrintServletsTest, SaveStartsOnlyForThePrintedPageAndTheChosenPath) {
    PageServer page("<html><body>printed</body></html>");
    // Makes the page server's port count as the server's own; otherwise the address in local would
    // be refused like the one with port 1.
    Config::GetInstance()->GetSysParam().SetServerPort(page.Port());
    const std::string local = "http://127.0.0.1:" + std::to_string(page.Port()) + "/printtopics.html?time=1";
    TempDir out;
    const std::string chosen = out / "a.html";
    // The later saves depend on this call: the servlet accepts only the path chosen last through
    // the dialog.
    ASSERT_EQ(ChoosePath(chosen), chosen);
    // Refused: another path, another host or port, another page; nothing fetched or written.
    struct Case {
        std::string url;
        std::string path;
    } refused[] = {
        {local, out / "b.html"},
        {"http://example.com:" + std::to_string(page.Port()) + "/printtopics.html", chosen},
        {"http://127.0.0.1:1/printtopics.html", chosen},
        {"http://127.0.0.1:" + std::to_string(page.Port()) + "/index.cgi", chosen},
        {"http://127.0.0.1:" + std::to_string(page.Port()) + "/printtopics.html/../x", chosen},
    };
    // Each case breaks one condition and keeps the others. The last address begins with the right
    // page name, so comparing only the start of the path would let it through.
    for (const Case& c : refused) {
        EXPECT_EQ(Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(c.url) +
                                                 "&savePath=" + Enc(c.path)),
                  "");
        // The count covers all the cases so far and must stay 0: a refusal comes before any fetch,
        // not after it.
        EXPECT_EQ(page.RequestCount(), 0u) << c.url;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.url;
    }
    // A relative path gets the box first.
    const size_t boxes = dialog.Boxes().size();
    Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=a.doc");
    EXPECT_EQ(dialog.Boxes().size(), boxes + 1);
    // The chosen path: saved, done, its path.
    Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=" +
                                   Enc(chosen));
    // A UTF-8 page is saved with its byte-order mark.
    EXPECT_EQ(ReadAll(chosen), "\xEF\xBB\xBF<html><body>printed</body></html>");
    // Despite the parameter's name, a finished save answers done here.
    EXPECT_EQ(Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?isTaskCancelled=1"), "done");
    EXPECT_EQ(Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi"), "100");
    EXPECT_EQ(Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?getFilePath=1"), chosen);
    // A .doc target is kept as name.doc.html.
    const std::string doc = out / "b.doc";
    // This choice replaces a.html as the accepted path, so it has to come before the save to
    // b.doc.
    ASSERT_EQ(ChoosePath(doc), doc);
    Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=" +
                                   Enc(doc));
    // The answer has two parts: the path really written and, after the comma, the mark that the
    // file kept its HTML form.
    EXPECT_EQ(Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?getFilePath=1"), doc + ".html,changetypefail");
    // Only the saved file opens.
    const size_t before = dialog.Boxes().size();
    // a.html was saved by this test too and still exists, but the save of b.doc has taken its
    // place as the file that may be opened. The request gets a box, and nothing reaches the shell.
    Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?openFileOrDir=file&path=" + Enc(chosen));
    EXPECT_EQ(dialog.Boxes().size(), before + 1);
    EXPECT_EQ(U8(dialog.Boxes().back().text), U8(GetBundleText("msg.savepage.file_path_error")));
    EXPECT_TRUE(shell.Calls().empty());
    Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?openFileOrDir=file&path=" + Enc(doc + ".html"));
    // Exactly one call also shows that the refused request wasn't passed on late.
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_TRUE(Has(shell.Calls().back().target, doc + ".html"));
    // Cancel: the print's flag and the save's state.
    Body<DownloadPageSatusServlet>("/downloadPageStatus.cgi?statusCancel=1");
    EXPECT_TRUE(PrintTopics::GetInstance()->IsCancelled());
}

}  // namespace
