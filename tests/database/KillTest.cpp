// A writer of the store killed at growing delays: after every kill the file
// opens, passes the engine's integrity check and holds every change the
// writer reported as done (and at most the one it was making). The same
// around the take-over of a large data.bin: the old notes once, or data.bin
// kept and nothing copied; and during the import of a large workbook: all of
// its rows or none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "NotesScript.h"
#include "NotesTestSupport.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "utils/HExcel/HExcel.h"

using namespace notes_test;

namespace {

const std::string kWriter = std::string(KELDO_BIN_DIR) + "/test_notes_writer";

ScriptRows RowsOf(PlainDb& plain) {
    ScriptRows rows;
    for (const auto& r : plain.Query("SELECT nNoteId,strTitle,strContent FROM userTbNote"))
        rows.notes[std::stoull(r[0])] = {r[1], r[2]};
    for (const auto& r : plain.Query("SELECT nBookmarkId,strTitle FROM userTbBookmark"))
        rows.bookmarks[std::stoull(r[0])] = r[1];
    return rows;
}

// Every line the writer printed before it died.
std::vector<std::string> LinesLeft(PipedChild& child) {
    std::vector<std::string> lines;
    for (std::string line = child.ReadLine(2000); !line.empty(); line = child.ReadLine(2000)) lines.push_back(line);
    return lines;
}

TEST(NotesKill, EveryReportedChangeSurvives) {
    TempDir folder, logs;
    uint64_t done = 0;  // changes in the file
    int killedWhileWriting = 0;
    for (int round = 0; round < 24; ++round) {
        PipedChild child;
        ASSERT_TRUE(child.Start({kWriter, "changes", folder.Path(), std::to_string(done), logs.Path()}));
        ASSERT_EQ(child.ReadLine(30000), "ready") << round;
        // Kills while it opens, in the first change, and further on.
        usleep(static_cast<useconds_t>(round * 4000));
        child.proc.Terminate();
        child.proc.Wait(kProcessEndMs);
        uint64_t reported = done;
        for (const std::string& line : LinesLeft(child)) {
            ASSERT_EQ(line.find("fail"), std::string::npos) << line;
            reported = std::stoull(line) + 1;
        }
        PlainDb plain(folder / "newdata.bin");
        ASSERT_TRUE(plain.IsOpen()) << round;
        ASSERT_EQ(plain.Value("PRAGMA integrity_check"), "ok") << round;
        const ScriptRows rows = RowsOf(plain);
        if (rows == ScriptRowsAfter(reported)) {
            done = reported;
        } else {
            // The change being made when the kill came was committed.
            ASSERT_TRUE(rows == ScriptRowsAfter(reported + 1))
                << "round " << round << ": the file holds neither the " << reported << " reported changes nor one more";
            done = reported + 1;
            ++killedWhileWriting;
        }
    }
    EXPECT_GT(done, 50u);
    // Seen through the store as well.
    DataBaseManage db;
    ASSERT_TRUE(db.Open(folder.Slash(), false));
    const ScriptRows rows = ScriptRowsAfter(done);
    for (const auto& note : rows.notes) {
        NoteDTO found;
        ASSERT_TRUE(db.FindNoteById(note.first, found));
        EXPECT_EQ(U(found.GetTitle()), note.second.first);
        EXPECT_EQ(U(found.GetContent()), note.second.second);
    }
    EXPECT_EQ(db.CountBookmarks(), rows.bookmarks.size());
    RecordProperty("killed_while_writing", killedWhileWriting);
}

TEST(NotesKill, TakingOverALargeDataBin) {
    TempDir templ, logs;
    const int kNotes = 10000, kBookmarks = 100;
    std::vector<OldNote> notes;
    for (int i = 0; i < kNotes; ++i)
        notes.push_back({std::to_string(i + 1), "old note " + std::to_string(i), "content " + std::to_string(i) +
                                                                                   "<br/>" + std::string(200, 'x'),
                         "t" + std::to_string(i % 50)});
    std::vector<OldBookmark> bookmarks;
    for (int i = 0; i < kBookmarks; ++i) bookmarks.push_back({std::to_string(i + 1), "bm " + std::to_string(i), "t"});
    WriteOldDataBin(templ / "data.bin", notes, bookmarks);
    const std::string bytes = ReadAll(templ / "data.bin");

    int copiedBeforeKill = 0, keptBeforeKill = 0;
    bool finishedBeforeKill = false;
    for (int round = 0; round < 40 && !finishedBeforeKill; ++round) {
        TempDir folder;
        WriteAll(folder / "data.bin", bytes);
        {
            PipedChild child;
            ASSERT_TRUE(child.Start({kWriter, "open", folder.Path(), logs.Path()}));
            // Growing delays; from round 30 on, however slow the machine,
            // the kill waits for the open to finish.
            const bool waitForOpen = round >= 30;
            if (waitForOpen)
                finishedBeforeKill = child.ReadLine(120000) == "opened";
            else
                usleep(static_cast<useconds_t>(round * round * 1000));
            child.proc.Terminate();
            child.proc.Wait(30000);
            if (!waitForOpen) finishedBeforeKill = child.ReadLine(2000) == "opened";
        }
        long count = 0;
        if (HFile::IsFileExist(folder / "newdata.bin")) {
            PlainDb plain(folder / "newdata.bin");
            ASSERT_EQ(plain.Value("PRAGMA integrity_check"), "ok") << round;
            count = plain.Count("userTbNote");
            ASSERT_TRUE(count == 0 || count == kNotes) << "round " << round << ": " << count << " notes";
            ASSERT_EQ(plain.Count("userTbBookmark"), count ? kBookmarks : 0) << round;
        }
        if (count == 0) {
            ASSERT_EQ(ReadAll(folder / "data.bin"), bytes) << round;
            ++keptBeforeKill;
        } else {
            ++copiedBeforeKill;
        }
        // The next start ends what the killed one left: the old notes once.
        PipedChild child;
        ASSERT_TRUE(child.Start({kWriter, "open", folder.Path(), logs.Path()}));
        ASSERT_EQ(child.ReadLine(60000), "opened") << round;
        ASSERT_EQ(child.proc.Wait(30000), plat::WaitResult::kSignalled);
        EXPECT_FALSE(HFile::IsPathExist(folder / "data.bin")) << round;
        PlainDb plain(folder / "newdata.bin");
        ASSERT_EQ(plain.Count("userTbNote"), kNotes) << round;
        ASSERT_EQ(plain.Count("userTbBookmark"), kBookmarks) << round;
        ASSERT_EQ(plain.Value("SELECT count(DISTINCT strTitle) FROM userTbNote"), std::to_string(kNotes)) << round;
    }
    EXPECT_TRUE(finishedBeforeKill);
    EXPECT_GT(keptBeforeKill, 0);
    RecordProperty("copied_before_kill", copiedBeforeKill);
}

// The kill moments of the import, spread over three tests that run side by
// side (each reads the whole workbook in every round, which is long under the
// sanitizers): test k kills at the moments k, k + 3, k + 6, … twelfths of
// the insert time, and each also right at its start.
class NotesKillImport : public ::testing::TestWithParam<int> {};

TEST_P(NotesKillImport, AnImportOfFiftyThousandRowsStaysWholeOrAbsent) {
    const int shard = GetParam();
    TempDir templ, logs;
    const long kRows = 50000;
    const int kBefore = 5;
    const std::string workbook = templ / "rows.xlsx";
    {
        HExcel excel;
        excel.NewWorkbook();
        DataBaseManage::WriteExcelHeader(excel);
        for (long r = 2; r < 2 + kRows; ++r)
            DataBaseManage::WriteExcelNoteRow(excel, r, MakeNote("row " + std::to_string(r), std::string(200, 'c')));
        excel.SaveAs(W(workbook));
    }
    {
        DataBaseManage db;
        ASSERT_TRUE(db.Open(templ.Slash() + "store/", false));
        for (int i = 0; i < kBefore; ++i) ASSERT_TRUE(db.AddNote(MakeNote("before " + std::to_string(i))));
    }
    const std::string store = ReadAll(templ / "store/newdata.bin");

    // One import to its end gives the time the inserts and the commit take;
    // the kills then fall at spread moments of it, and past it.
    double insertMs = 0;
    int all = 0, none = 0;
    for (int round = -1; round < 14; round = round < 0 ? 0 : round == 0 && shard ? shard : round + 3) {
        TempDir folder;
        WriteAll(folder / "newdata.bin", store);
        PipedChild child;
        ASSERT_TRUE(child.Start({kWriter, "import", folder.Path(), workbook, logs.Path()}));
        ASSERT_EQ(child.ReadLine(120000), "inserting") << round;
        const auto inserting = std::chrono::steady_clock::now();
        bool finished = false;
        if (round < 0) {
            ASSERT_EQ(child.ReadLine(120000), "imported");
            insertMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inserting).count();
            ASSERT_EQ(child.proc.Wait(30000), plat::WaitResult::kSignalled);
        } else {
            usleep(static_cast<useconds_t>(insertMs * 1000 * round / 12));
            child.proc.Terminate();
            child.proc.Wait(kProcessEndMs);
            finished = child.ReadLine(2000) == "imported";
        }
        PlainDb plain(folder / "newdata.bin");
        ASSERT_TRUE(plain.IsOpen()) << round;
        ASSERT_EQ(plain.Value("PRAGMA integrity_check"), "ok") << round;
        const long count = plain.Count("userTbNote");
        ASSERT_TRUE(count == kBefore || count == kBefore + kRows) << "round " << round << ": " << count << " notes";
        // A reported import is in the file.
        if (finished || round < 0) {
            ASSERT_EQ(count, kBefore + kRows) << round;
        }
        if (round >= 0) ++(count == kBefore ? none : all);
        ASSERT_EQ(plain.Value("SELECT count(*) FROM userTbNote WHERE strTitle LIKE 'before %'"),
                  std::to_string(kBefore));
    }
    EXPECT_GT(none, 0);
    RecordProperty("killed_before_commit", none);
    RecordProperty("insert_ms", static_cast<int>(insertMs));
}

INSTANTIATE_TEST_SUITE_P(KillMoments, NotesKillImport, ::testing::Values(0, 1, 2));

}  // namespace
