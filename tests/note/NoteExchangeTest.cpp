// The classic note list's import and export through the real KeldoHS:
// uploads stored under the server's own names in its private folder and
// removed afterwards, whatever the client called them; the accepted header
// rows; a comma-separated import; the export of the ticked notes; exports
// beside exports and imports; and an upload larger than an import reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "server/ServerFixture.h"
#include "support/TempDir.h"
#include "support/TextHas.h"
#include "utils/HExcel/HExcel.h"
#include "utils/core/StringConvert.h"

using namespace server_test;
namespace fs = std::filesystem;

namespace {

// Counts without overlap, as the search goes on behind each match: "aa" is found twice in "aaaa".
// The part must not be empty, or the search would never move on.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// Pieces of the answer page that tell the outcomes apart: imported, refused for its header row, or
// failed before the rows were looked at.
const char* const kImported = "The notes were imported.";
const char* const kFormatError = "The file is not a notes workbook";
const char* const kFailed = "The notes could not be imported.";

// All tests share one server and its notes, so they compare NoteCount with a value taken at their
// start instead of expecting fixed totals.
class NoteExchange : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new ServerFixture();
        port = server->StartServing();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_NE(port, 0) << server->Log(); }

    // Contains the Host line already, so it goes to Get or Request as it is. The referer is the
    // note list page, from which imports and exports are started.
    static std::string Own() {
        const std::string p = std::to_string(port);
        return "Host: 127.0.0.1:" + p + "\r\nReferer: http://127.0.0.1:" + p +
               "/noteaction.cgi?action=query\r\nOrigin: http://127.0.0.1:" + p + "\r\n";
    }
    static std::string GetOwn(const std::string& path) { return Get(port, path, Own()); }
    static std::string Upload(const std::string& action, const std::string& fileName, const std::string& bytes,
                              int timeoutMs = 30000) {
        // In the body each boundary is preceded by two dashes, and the last one is also followed
        // by two. The uploaded bytes must not contain the boundary. The file name is put in
        // unescaped, so that names with ../ or backslashes reach the server just as written.
        const std::string b = "----kpgNoteBoundary";
        const std::string body =
            "--" + b + "\r\nContent-Disposition: form-data; name=\"importnoteInput\"; filename=\"" + fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + b + "--\r\n";
        return Request(port,
                       "POST /noteaction.cgi?action=" + action + " HTTP/1.1\r\n" + Own() +
                           "Content-Type: multipart/form-data; boundary=" + b +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                       timeoutMs);
    }
    static void AddNote(const std::string& title) {
        // The title comes last and is not escaped, so callers may pass only plain words.
        const std::string body =
            "action=add&libId=L&libVersion=1.0&topicId=t1&topicLibId=L&topicLibVersion=1.0"
            "&topicURL=resources%2Fa.html&content=c&position=1%23x%231%232&title=" +
            title;
        const std::string reply = Request(port, "POST /noteaction.cgi HTTP/1.1\r\n" + Own() +
                                                    "Content-Type: application/x-www-form-urlencoded\r\n"
                                                    "Content-Length: " +
                                                    std::to_string(body.size()) + "\r\n\r\n" + body);
        ASSERT_TRUE(Has(reply, "kpg_showRes")) << reply.substr(0, 300);
    }
    static size_t NoteCount() {
        // Counts the tick boxes of one list page, one for each note. The page is asked for with
        // 100 rows, so the suite has to stay below that number for the differences to hold.
        return Count(GetOwn("/noteaction.cgi?action=query&rowPerPage=100"), "name=\"noteIds\"");
    }
    // The export's redirect target, downloaded: the workbook's bytes.
    static std::string Export(const std::string& ids, std::string* location = nullptr) {
        // The ids go into the address as they are, so the caller escapes the commas between them.
        const std::string reply = GetOwn("/noteaction.cgi?action=export&batchnotesId=" + ids);
        const size_t at = reply.find("Location: ");
        // On failure a short text is returned in place of the workbook, so a test that then cannot
        // open the bytes can print what went wrong.
        if (at == std::string::npos) return "no redirect: " + reply.substr(0, 300);
        const size_t end = reply.find("\r\n", at);
        // 10 is the length of "Location: ", so the target runs from behind it to the end of that
        // header line.
        std::string target = reply.substr(at + 10, end - at - 10);
        const size_t path = target.find("/exportNotes/");
        if (path == std::string::npos) return "bad target: " + target;
        // Drops scheme and host, as Get takes only the path. The location is handed out only from
        // here on; after an earlier return it keeps its old value.
        target = target.substr(path);
        if (location) *location = target;
        // The download is asked for with Host alone, without a referer of ours.
        const std::string file = Get(port, target, "Host: 127.0.0.1:" + std::to_string(port) + "\r\n");
        if (!Has(file, "Content-Disposition: attachment; filename=\"Keldo_Notes_")) return "not a download";
        return BodyOf(file);
    }
    static std::string Root() { return server->Root(); }
    // Looks into subfolders too and lists regular files only. A folder that does not exist gives
    // an empty list, so a check for no files also passes then.
    static std::vector<std::string> Files(const std::string& dir) {
        std::vector<std::string> out;
        std::error_code ec;
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file()) out.push_back(e.path().string());
        return out;
    }
    // A workbook with the header row and one note in row 2, as bytes.
    static std::string Workbook(const std::vector<std::string>& header, const std::string& title) {
        // The folder lasts only until the return, so the workbook is handed back as bytes and not
        // as a path.
        TempDir dir;
        HExcel excel;
        excel.NewWorkbook();
        // Cells count from 1, so header[0] goes to column 1. An empty header leaves row 1 blank.
        for (size_t c = 0; c < header.size(); ++c)
            excel.SetCellText(1, static_cast<long>(c + 1), StdString(Utf8ToWString(header[c])));
        // The title and content stand in columns 2 and 3 whatever the header says, and the id
        // column of the note stays empty.
        excel.SetCellText(2, 2, StdString(Utf8ToWString(title)));
        excel.SetCellText(2, 3, u"imported content");
        const std::string path = dir.Slash() + "w.xlsx";
        excel.SaveAs(StdString(Utf8ToWString(path)));
        excel.Quit();
        return ReadAll(path);
    }

    static ServerFixture* server;
    static int port;
};
ServerFixture* NoteExchange::server = nullptr;
int NoteExchange::port = 0;

TEST_F(NoteExchange, UploadsAreStoredUnderTheServersNamesAndRemoved) {
    const std::string book = Workbook({"Remark ID", "Title", "Content"}, "named");
    // Three equal names must not get in each other's way, the paths must not lead out of the
    // folder, and the last name, with 305 characters, is longer than common file systems allow for
    // one file.
    const std::string names[] = {"same.xlsx",     "same.xlsx", "same.xlsx", "../../x.xls",
                                 "..\\..\\y.xls", "a\\b.xls",  "",          std::string(300, 'n') + ".xlsx"};
    const size_t before = NoteCount();
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::string reply = Upload("importXLS", name, book);
        EXPECT_TRUE(Has(BodyOf(reply), kImported)) << reply.substr(0, 400);
        // Checked after every upload, so the trace names the file name that left something behind.
        EXPECT_TRUE(Files(Root() + "temp/noteImport").empty());
        for (const std::string& served : Files(Root() + "doc_root/exportNotes"))
            EXPECT_EQ(fs::path(served).filename().string().rfind("Keldo_Notes_", 0), 0u) << served;
    }
    // Each of the eight uploads brings one note; this number has to follow the length of the names
    // list.
    EXPECT_EQ(NoteCount(), before + 8);
    // Places relative to the installation folder where the client's names could have landed if
    // they had been used.
    for (const char* escaped : {"x.xls", "y.xls", "b.xls", "doc_root/x.xls", "../x.xls", "same.xlsx"})
        EXPECT_FALSE(fs::exists(Root() + escaped)) << escaped;
    // The import folder itself stays after its files are removed, open to its owner alone. The
    // mask leaves out special bits such as setgid, so only the nine access bits are compared.
    EXPECT_EQ(fs::status(Root() + "temp/noteImport").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(NoteExchange, HeaderRows) {
    // The headings are accepted as whole sets: "Remark ID" goes with "Content" and "Remarks No."
    // with "Contents", and a mix of the two is refused. Spaces around a heading do not matter, but
    // the order does.
    const struct {
        std::vector<std::string> header;
        bool accepted;
    } cases[] = {
        {{"Remark ID", "Title", "Content"}, true},   {{"Remarks No.", "Title", "Contents"}, true},
        {{"批注编号", "标题", "内容"}, true},        {{"  Remark ID ", "Title  ", " Content"}, true},
        {{"Remark ID", "Title", "Contents"}, false}, {{"Remarks No.", "Title", "Content"}, false},
        {{"Title", "Remark ID", "Content"}, false},  {{}, false},
    };
    for (const auto& c : cases) {
        // Reads the third heading, so a header in the table is either empty or has at least three
        // entries.
        SCOPED_TRACE(c.header.empty() ? "empty" : c.header[0] + "|" + c.header[2]);
        const size_t before = NoteCount();
        const std::string body = BodyOf(Upload("importXLS", "h.xlsx", Workbook(c.header, "header case")));
        EXPECT_EQ(Has(body, kImported), c.accepted) << body.substr(0, 400);
        // Exactly one of the two messages may appear, so a refused header cannot also be reported
        // as imported.
        EXPECT_EQ(Has(body, kFormatError), !c.accepted);
        EXPECT_EQ(NoteCount(), before + (c.accepted ? 1 : 0));
        EXPECT_TRUE(Files(Root() + "temp/noteImport").empty());
    }
}

TEST_F(NoteExchange, CommaSeparatedImportAndTheTickedNotesExport) {
    const size_t before = NoteCount();
    // The quoted field holds a comma that must not split it, both rows leave the id empty, and the
    // lines end in CRLF. The upload's name ends in upper-case letters, which must be accepted as
    // well.
    const std::string csv = "Remark ID,Title,Content\r\n,From csv,\"a, b\"\r\n,Second csv,plain\r\n";
    const std::string body = BodyOf(Upload("importCSV", "notes.CSV", csv));
    EXPECT_TRUE(Has(body, kImported)) << body.substr(0, 400);
    ASSERT_EQ(NoteCount(), before + 2);
    EXPECT_TRUE(Files(Root() + "temp/noteImport").empty());

    // Added after the import, so these two are the newest notes and stand first in the list.
    AddNote("first");
    AddNote("second");
    const std::string list = GetOwn("/noteaction.cgi?action=query&rowPerPage=100");
    // The ids of the two newest notes.
    std::vector<std::string> ids;
    for (size_t at = list.find("name=\"noteIds\" id=\"chk\" value=\""); at != std::string::npos && ids.size() < 2;
         at = list.find("name=\"noteIds\" id=\"chk\" value=\"", at + 1)) {
        // 31 is the length of the text searched for, so the id starts here and ends at the next
        // quote.
        at += 31;
        ids.push_back(list.substr(at, list.find('"', at) - at));
    }
    ASSERT_EQ(ids.size(), 2u);
    // Decodes to the first id, an empty entry, an x and the second id. The entries that are no ids
    // must be passed over without spoiling the export.
    const std::string bytes = Export(ids[0] + "%2C%2Cx%2C" + ids[1]);
    TempDir dir;
    WriteAll(dir.Slash() + "e.xlsx", bytes);
    HExcel excel;
    excel.OpenWorkbook(StdString(Utf8ToWString(dir.Slash() + "e.xlsx")));
    // One header row and the two ticked notes; the imported ones must not be in it.
    EXPECT_EQ(excel.GetLastRow(), 3);
    EXPECT_EQ(WideToUtf8(excel.GetCellValue(1, 1)), "Remark ID");
    // The export fills 19 columns, and the next one has no heading.
    EXPECT_FALSE(excel.GetCellValue(1, 19).IsEmpty());
    EXPECT_TRUE(excel.GetCellValue(1, 20).IsEmpty());
    // Collected in a set because the order of the two rows is left open.
    std::set<std::string> titles = {WideToUtf8(excel.GetCellValue(2, 2)), WideToUtf8(excel.GetCellValue(3, 2))};
    EXPECT_EQ(titles, (std::set<std::string>{"first", "second"}));

    // Our own export imports again, as a workbook.
    const size_t count = NoteCount();
    EXPECT_TRUE(Has(BodyOf(Upload("importXLS", "again.xlsx", bytes)), kImported));
    // The rows come in as new notes beside the exported ones and do not replace them.
    EXPECT_EQ(NoteCount(), count + 2);
}

TEST_F(NoteExchange, ExportsBesideExportsAndImportsDownloadWhole) {
    // Makes sure there is at least one note, so that both exports have a row below the header.
    AddNote("busy");
    const std::string book = Workbook({"Remark ID", "Title", "Content"}, "during export");
    // Each thread writes only its own strings, and they are read after the joins, so no lock is
    // needed.
    std::string first, second, firstAt, secondAt, imported;
    {
        std::thread a([&] { first = Export("", &firstAt); });
        std::thread b([&] { second = Export("", &secondAt); });
        std::thread c([&] { imported = BodyOf(Upload("importXLS", "busy.xlsx", book)); });
        a.join();
        b.join();
        c.join();
    }
    EXPECT_TRUE(Has(imported, kImported)) << imported.substr(0, 300);
    // Even exports running at the same moment need file names of their own, or one would write
    // over the other.
    EXPECT_NE(firstAt, secondAt);
    TempDir dir;
    for (const std::string* bytes : {&first, &second}) {
        WriteAll(dir.Slash() + "d.xlsx", *bytes);
        HExcel excel;
        EXPECT_NO_THROW(excel.OpenWorkbook(StdString(Utf8ToWString(dir.Slash() + "d.xlsx")))) << bytes->substr(0, 200);
        // No exact number is possible, as the import may finish before or after either export
        // reads the notes.
        EXPECT_GE(excel.GetLastRow(), 2);
    }
    // The first export is still there after the second one.
    EXPECT_TRUE(Has(Get(port, firstAt, "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"), "HTTP/1.1 200"));
}

TEST_F(NoteExchange, AnUploadLargerThanAnImportReadsIsDiscardedUnstored) {
    const size_t before = NoteCount();
    // One byte above the limit, the smallest size that must be turned down. The text has no valid
    // header row either, so kFailed in place of kFormatError shows that the size decided.
    const std::string big(static_cast<size_t>(HExcel::MaxFileSize()) + 1, 'a');
    // The body is far larger than in the other tests, so the wait is raised from 30 to 120
    // seconds.
    const std::string reply = Upload("importCSV", "big.csv", big, 120000);
    EXPECT_TRUE(Has(BodyOf(reply), kFailed)) << reply.substr(0, 300);
    EXPECT_EQ(NoteCount(), before);
    EXPECT_TRUE(Files(Root() + "temp/noteImport").empty());
}

// A failed export answers the alert page; nothing of it is served.
TEST_F(NoteExchange, AFailedExportAnswersTheAlertPage) {
    const std::string folder = Root() + "doc_root/exportNotes";
    std::error_code ec;
    // A regular file takes the folder's place, so the export cannot create anything in it, even as
    // root. The error code is ignored because the folder may not exist yet when this test runs
    // alone.
    fs::rename(folder, folder + ".kept", ec);
    WriteAll(folder, "not a folder");
    const std::string reply = GetOwn("/noteaction.cgi?action=export&batchnotesId=");
    // The folder is put back before the checks, as later tests use the same server.
    fs::remove(folder);
    fs::rename(folder + ".kept", folder, ec);
    EXPECT_EQ(reply.find("Location:"), std::string::npos);
    EXPECT_TRUE(Has(BodyOf(reply), "alert(\"The notes could not be exported.\");")) << reply.substr(0, 400);
}

TEST_F(NoteExchange, PackagePagesAndOtherSitesCannotImportOrExport) {
    const std::string p = std::to_string(port);
    const std::string host = "Host: 127.0.0.1:" + p + "\r\n";
    // Two senders are tried, a package page with our own origin and another site. Each must be
    // refused the export as well as the bookmark routes, which follow the same rule.
    for (const std::string& headers : {host + "Referer: http://127.0.0.1:" + p +
                                           "/pages/L/1.0/L/1.0/resources/a.html\r\nSec-Fetch-Site: same-origin\r\n",
                                       host + "Origin: http://example.invalid\r\nSec-Fetch-Site: cross-site\r\n"}) {
        EXPECT_EQ(Get(port, "/noteaction.cgi?action=export&batchnotesId=", headers).rfind("HTTP/1.1 403", 0), 0u);
        EXPECT_EQ(Get(port, "/markaction.cgi?action=batchDel&bookmarkId=1,2", headers).rfind("HTTP/1.1 403", 0), 0u);
        EXPECT_EQ(Get(port, "/markaction.cgi?action=delete&bookmarkId=1", headers).rfind("HTTP/1.1 403", 0), 0u);
        EXPECT_EQ(Get(port, "/addmark.cgi?libId=L", headers).rfind("HTTP/1.1 403", 0), 0u);
    }
}

}  // namespace
