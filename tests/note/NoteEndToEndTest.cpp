// The note routes through the real KeldoHS: the answers for the page
// scripts and the panel's reply heads, the refusal of requests of another
// site and of package pages (nothing changes), and an installation whose
// configuration folder cannot be written, where the note dialogs answer the
// read-only notice with its close button.
#include <gtest/gtest.h>

#include "server/ServerFixture.h"
#include "support/TempDir.h"
#include "support/TextHas.h"

using namespace server_test;

namespace {

// The request is built by hand, with Content-Length taken from the body's byte count. Extra
// headers must be empty or whole lines that each end in CRLF, because the blank line that closes
// the head follows them directly.
std::string Post(int port, const std::string& path, const std::string& body, const std::string& headers = "") {
    return Request(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body);
}

// Host is added here, so callers pass only what tells one sender from another: Referer, Origin and
// Sec-Fetch-Site. The rule for the headers argument is the same as in Post.
std::string GetPath(int port, const std::string& path, const std::string& headers = "") {
    return Get(port, path, "Host: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers);
}

// Has no leading or trailing ampersand, so callers join it to the action and to further fields
// themselves.
const char* const kTopic = "libId=L&libVersion=1.0&topicId=t1&topicLibId=L&topicLibVersion=1.0";

// One server process serves the whole suite, so notes stored by one test are still there in the
// next. A test that expects a topic without notes needs a topic of its own or must come before the
// first note.
class NoteServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new ServerFixture();
        port = server->StartServing();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // A port of 0 means the server did not start. The fatal check in SetUp keeps the test body
    // from running and shows the server's log instead.
    void SetUp() override { ASSERT_NE(port, 0) << server->Log(); }
    // Names a page of the server itself as the sender, which the note routes ask for before they
    // answer.
    static std::string Own() { return "Referer: http://127.0.0.1:" + std::to_string(port) + "/kpg.cgi?lib=L\r\n"; }
    // Only the exact body "true" counts. Every other answer, a refusal included, reads as no
    // notes, so the request has to carry the headers of our own page.
    static bool TopicHasNotes(const std::string& topic = kTopic) {
        return BodyOf(GetPath(port, "/noteaction.cgi?action=hasNote&" + topic, Own())) == "true";
    }
    // A failed ASSERT leaves only this helper, not the calling test, so a test that depends on the
    // note checks for it again.
    static void AddNote() {
        // The escapes decode to the address resources/a.html and the position 1#x#1#2.
        const std::string reply = Post(port, "/noteaction.cgi",
                                       std::string("action=add&") + kTopic +
                                           "&topicURL=resources%2Fa.html&title=t&content=c&position=1%23x%231%232",
                                       Own() + "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n");
        ASSERT_TRUE(Has(reply, "kpg_showRes")) << reply;
    }

    static ServerFixture* server;
    static int port;
};
ServerFixture* NoteServer::server = nullptr;
int NoteServer::port = 0;

TEST_F(NoteServer, AnswersForThePageScriptsAndThePanel) {
    // Asked before AddNote, while the topic has no note yet, so that both answers of hasNote are
    // seen.
    const std::string none = GetPath(port, std::string("/noteaction.cgi?action=hasNote&") + kTopic, Own());
    EXPECT_TRUE(Has(none, "Content-Type: text/plain;charset=utf-8\r\n")) << none;
    EXPECT_TRUE(Has(none, "X-Content-Type-Options: nosniff\r\n"));
    EXPECT_EQ(BodyOf(none), "false");
    AddNote();
    EXPECT_TRUE(TopicHasNotes());
    const std::string list = GetPath(port, std::string("/noteaction.cgi?action=getNoteList&") + kTopic, Own());
    EXPECT_TRUE(Has(list, "X-Content-Type-Options: nosniff\r\n"));
    // Each field follows its own separator: the title t and then the content c, as AddNote sent
    // them.
    EXPECT_TRUE(Has(BodyOf(list), "========\t\t\t=========t========\t\t\t=========c"));
    const std::string panel = GetPath(port, std::string("/noteaction.cgi?action=listTopicNote&") + kTopic, Own());
    EXPECT_TRUE(Has(panel, "Content-Type: text/html;charset=utf-8\r\n")) << panel.substr(0, 300);
    // The script address must carry the host and port of this request. The check ends at the time
    // parameter's name and leaves its value open.
    EXPECT_TRUE(Has(panel, "src=\"http://127.0.0.1:" + std::to_string(port) + "/js/navi/iframe_position.js?time="));
    // Fetches the script the panel refers to, so the address is shown to lead to a served file and
    // not just to be printed.
    const std::string script = GetPath(port, "/js/navi/iframe_position.js");
    EXPECT_TRUE(Has(script, "function setNotePosition")) << script.substr(0, 300);
}

// A package page shares our origin; neither it nor another site deletes a
// note, whatever the way the request comes.
TEST_F(NoteServer, RequestsOfPackagePagesAndOtherSitesChangeNothing) {
    AddNote();
    ASSERT_TRUE(TopicHasNotes());
    const std::string p = std::to_string(port);
    const std::string del = std::string("/noteaction.cgi?action=deleteNote&noteId=1");
    const std::string batch = std::string("/noteaction.cgi?action=batchDel&batchnotesId=1,2,3");
    // Each row is one GET that must be refused: a name for the failure message, the address, and
    // the headers such a sender would give.
    const struct {
        const char* name;
        std::string path;
        std::string headers;
    } refused[] = {
        {"package page fetch", del,
         "Referer: http://127.0.0.1:" + p + "/pages/L/1.0/L/1.0/resources/a.html\r\nSec-Fetch-Site: same-origin\r\n"},
        {"package page batch", batch,
         "Referer: http://127.0.0.1:" + p +
             "/pages/L/1.0/L/1.0/resources/a.html?id=x\r\nSec-Fetch-Site: same-origin\r\n"},
        {"package page without site header", del,
         "Referer: http://localhost:" + p + "/pages/L/V/L/V/resources/a.html\r\n"},
        {"other site", del, "Origin: http://example.invalid\r\nSec-Fetch-Site: cross-site\r\n"},
        {"other site by origin", batch, "Origin: http://127.0.0.1:1\r\n"},
        {"no referer from a browser", del, "Sec-Fetch-Site: same-origin\r\n"},
        {"add dialog from a package page", "/addnote.cgi?x=1",
         "Referer: http://127.0.0.1:" + p + "/pages/L/1.0/L/1.0/resources/a.html\r\nSec-Fetch-Site: same-origin\r\n"},
        // What a package page's element with referrerpolicy="origin" sends.
        {"package page's origin only", del, "Referer: http://127.0.0.1:" + p + "/\r\nSec-Fetch-Site: same-origin\r\n"},
        {"package page's origin only by a form", batch,
         "Referer: http://127.0.0.1:" + p + "/\r\nOrigin: http://127.0.0.1:" + p + "\r\n"},
        {"package text answered as it stands", del,
         "Referer: http://127.0.0.1:" + p +
             "/getTopicSrc.cgi?libid=L&libversion=1.0&path=resources/a.html\r\nSec-Fetch-Site: same-origin\r\n"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string reply = GetPath(port, r.path, r.headers);
        // rfind with position 0 matches only at the very start, so this tests the status line and
        // not a 403 somewhere in the text.
        EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply.substr(0, 200);
        EXPECT_TRUE(TopicHasNotes());
    }
    // Our own list page deletes them.
    const std::string reply =
        GetPath(port, batch,
                "Referer: http://127.0.0.1:" + p + "/noteaction.cgi?action=query\r\nSec-Fetch-Site: same-origin\r\n");
    // The loop was refused this very batch address, so the headers alone make the difference. In
    // declaration order two notes have been added by now, so at least one of the ids 1,2,3 has no
    // note, and the batch must still answer 200 and delete the others.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 200);
    EXPECT_FALSE(TopicHasNotes());
}

// Another site's <img referrerpolicy="no-referrer"> in a browser without
// Fetch Metadata: the GET carries Host alone, and stores no note.
TEST_F(NoteServer, AGetThatShowsNoPageOfOursStoresNoNote) {
    // Topic t2 is used by no other test here, so the check for no note cannot be upset by notes
    // added elsewhere.
    const std::string topic = "libId=L&libVersion=1.0&topicId=t2&topicLibId=L&topicLibVersion=1.0";
    // Here the fields travel in the address itself, where a bare # would start a fragment, so the
    // position has to be escaped as %23.
    const std::string add = "/noteaction.cgi?action=add&" + topic +
                            "&topicURL=resources%2Fb.html&title=t&content=c&position=1%23x%231%232";
    const std::string reply =
        GetPath(port, add, "User-Agent: Mozilla/5.0 (Macintosh) Version/15.6 Safari/605.1.15\r\nAccept: image/*\r\n");
    // The whole reply is compared: a refusal has neither headers nor a body.
    EXPECT_EQ(reply, "HTTP/1.1 403\r\n\r\n");
    // TopicHasNotes asks as our own page, so this question is answered although the request before
    // it was refused.
    EXPECT_FALSE(TopicHasNotes(topic));
    EXPECT_TRUE(server->LogHas("request of a page not ours refused: [/noteaction.cgi] referer [] origin []"));
    // The same GET from our page stores it.
    EXPECT_TRUE(Has(GetPath(port, add, Own()), "kpg_showRes"));
    EXPECT_TRUE(TopicHasNotes(topic));
}

// An installation folder mounted read-only in a mount namespace of its own
// (its log folder stays writable), so that the write test of the
// configuration folder fails even for root.
TEST(NoteReadOnly, TheNoteDialogsAnswerTheNoticeWithItsCloseButton) {
    // Creating a mount namespace needs rights that many build machines and containers do not give,
    // so it is tried first and the test is skipped where it fails.
    if (system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace here";
    ServerFixture server;
    // Root() ends in a slash; it is cut off so that paths can be joined with one of their own.
    const std::string root = server.Root().substr(0, server.Root().size() - 1);
    // The folder must exist before the script runs, since a bind mount needs an existing target.
    fs::create_directories(root + "/log");
    // The log folder is first bound to itself to become a mount of its own, and --rbind carries
    // that mount along. The read-only remount then changes only the upper mount, so logs can still
    // be written; with a plain --bind the log folder would turn read-only too. In sh -c the words
    // after the script become $0 and $@, here the server's command line, and exec puts the server
    // in the shell's place.
    const std::string script = "mount --bind '" + root + "/log' '" + root + "/log' && mount --rbind '" + root + "' '" +
                               root + "' && mount -o remount,bind,ro '" + root + "' && exec \"$0\" \"$@\"";
    // Has to be set before StartServing, which is what launches the process.
    server.SetLauncher({"unshare", "-m", "sh", "-c", script});
    const int port = server.StartServing();
    ASSERT_NE(port, 0) << server.Log() << server.Stdout();
    // Checked before the requests and again after them, so neither the start nor a refused add may
    // leave this file behind.
    ASSERT_FALSE(fs::exists(root + "/userdata/newdata.bin"));
    const std::string own = "Referer: http://127.0.0.1:" + std::to_string(port) + "/kpg.cgi?lib=L\r\n";
    // The list, the add, the panel and the add dialog must all give the same notice, though they
    // are different routes and actions.
    for (const std::string& path :
         {std::string("/noteaction.cgi?action=query"), std::string("/noteaction.cgi?action=add&") + kTopic + "&title=x",
          std::string("/noteaction.cgi?action=listTopicNote&") + kTopic,
          std::string("/addnote.cgi?") + kTopic + "&topicURL=a&title=x"}) {
        SCOPED_TRACE(path);
        const std::string reply = GetPath(port, path, own);
        const std::string body = BodyOf(reply);
        EXPECT_TRUE(Has(body, "This function is not available in read-only mode.")) << body.substr(0, 400);
        EXPECT_TRUE(Has(body, "id=\"btn_tr_closebtn\" onclick=\"closeDialog()\">Close</button>"));
        // The button itself has the id btn_tr_closebtn, while the script shows the element
        // btn_tr_close, so the page needs both parts for the button to be seen.
        EXPECT_TRUE(Has(body, "$(\"#btn_tr_close\").show();"));
    }
    EXPECT_FALSE(fs::exists(root + "/userdata/newdata.bin"));
}

}  // namespace
