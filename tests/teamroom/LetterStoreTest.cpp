// The letter database of the online user (opening, repair, import, the
// record operations) and the letter HTML written from it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "PageTestSupport.h"
#include "TeamRoom/dao/MemberListDao.h"
#include "TeamRoom/dao/MsgDao.h"
#include "online/OnlineDouble.h"
#include "support/HostileInputs.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"

using namespace teamroom_test;

namespace {

MsgDao* Letters() {
    return MsgDao::GetInstance();
}

// A value as an XML attribute.
std::string Attr(const std::string& name, const std::string& value) {
    std::string out = " " + name + "=\"";
    // The value stands between double quotes, so an apostrophe can pass as it is. The input it's
    // would come out as name="it's".
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A literal line break or tab in an attribute is turned into a space by XML parsers,
            // while a character reference keeps it. Without these three cases a letter of several
            // lines would be imported as one.
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Attributes are written in the order given and their values go through Attr. The tag and the
// attribute names go in unescaped, so they have to be valid XML names.
std::string Element(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& attrs) {
    std::string out = "<" + tag;
    for (const auto& [name, value] : attrs) out += Attr(name, value);
    return out + "/>";
}

// All four attributes are written even when they are empty, so the importer meets an empty send or
// receive, not a missing one. The date is free text too, which lets tests pass "0" or "".
std::string Letter(const std::string& date, const std::string& send, const std::string& receive,
                   const std::string& content = "hi") {
    return Element("msg", {{"content", content}, {"date", date}, {"send", send}, {"receive", receive}});
}

// The account is used as the name as well, so a page that shows "bob" does not tell which of the
// two it took. The letters address ends in the id, which the conversation test looks for as
// letters/m1.
std::string Member(const std::string& id, const std::string& account, const std::string& icon = "") {
    return Element("member", {{"id", id},
                              {"account", account},
                              {"name", account},
                              {"iconurl", icon},
                              {"msgurl", "https://support.example/letters/" + id}});
}

using Rows = std::vector<std::vector<std::string>>;

// The fixture for tests that need no server. A test opens the store with Open, feeds it through
// Import the way a received letter file would, and checks the result with Query or One, which read
// the database file on a connection of their own.
class LetterStoreTest : public PageTest {
protected:
    // The user is remembered because Query builds its path from it. Opening "newcomer" therefore
    // makes later queries read userdata/newcomer/teamroom.db.
    void Open(const std::string& user = "alice") {
        user_ = user;
        Start(user);
        ASSERT_TRUE(Letters()->InitDB());
    }
    std::string DbPath(const std::string& user = "alice") const {
        return root_ / ("userdata/" + user + "/teamroom.db");
    }
    // A server letter file with the lists given; its path.
    std::string LetterFile(const std::string& apps, const std::string& letters, const std::string& members) {
        // The counter gives every file of a test its own name (letters1.xml, letters2.xml), so a
        // later import cannot be mixed up with an earlier file.
        std::string path = received_ / ("letters" + std::to_string(++files_) + ".xml");
        // The three lists are pasted in as they are, so callers pass finished elements from
        // Letter, Member or Element, never raw text.
        WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><applist>" + apps + "</applist><msglist>" +
                           letters + "</msglist><memberlist>" + members + "</memberlist></root>");
        return path;
    }
    // Letters come first here because most tests need only them, whereas LetterFile takes the
    // lists in document order, with the apps first.
    void Import(const std::string& letters, const std::string& members = "", const std::string& apps = "") {
        Letters()->ImportFile(LetterFile(apps, letters, members));
    }
    // The rows of a query, read beside the store's connection.
    Rows Query(const std::string& sql) const {
        // Being a second connection, this one sees committed rows only, so an expectation met here
        // also shows that the store has ended its transaction. Failures come back as a row with a
        // marker text, which makes a comparison fail with a readable value.
        Rows rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(DbPath(user_).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // then too. Closing a null handle does nothing.
            sqlite3_close(db);
            return {{"(no database)"}};
        }
        // If the store's connection holds a lock, the read retries for up to ten seconds before it
        // gives up as busy.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {{"(error)"}};
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* text = sqlite3_column_text(st, i);
                // SQL NULL has no text pointer. It becomes "(null)" so that it stays distinct from
                // an empty string, such as the memberid of a letter from nobody.
                row.push_back(text ? reinterpret_cast<const char*>(text) : "(null)");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }
    // The first column of the first row, as text, so counts are compared with strings like "3". No
    // rows give "(none)", and the markers of Query pass through unchanged.
    std::string One(const std::string& sql) {
        Rows rows = Query(sql);
        return rows.empty() ? "(none)" : rows[0][0];
    }
    int files_ = 0;
    std::string user_ = "alice";
};

TEST_F(LetterStoreTest, FirstStartMakesTheFolderTheFileAndTheFourTables) {
    Open("newcomer");
    EXPECT_TRUE(fs::is_regular_file(DbPath("newcomer")));
    const std::map<std::string, std::string> columns = {
        {"applist", "appid varchar(128),title TEXT,home varchar(1024)"},
        {"memberlist",
         "memberid varchar(128),uid varchar(64),name varchar(256),iconurl varchar(1024),msgurl varchar(1024),indexurl "
         "varchar(1024),account varchar(128),email varchar(256),joinTime varchar(64),last varchar(64),date "
         "varchar(64),exp varchar(64),score varchar(64),level varchar(64),appid varchar(128)"},
        {"msglist",
         "id INTEGER,content TEXT,date varchar(64),memberid varchar(128),action varchar(128),isread "
         "varchar(64),issuccess varchar(10)"},
        {"config", "id INTEGER,updatetime varchar(64)"}};
    for (const auto& [table, expected] : columns) {
        std::string got;
        for (const auto& row : Query("PRAGMA table_info(" + table + ")"))
            got += (got.empty() ? "" : ",") + row[1] + " " + row[2];
        EXPECT_EQ(got, expected) << table;
    }
    EXPECT_EQ(One("SELECT count(*) FROM config"), "0");
    // WAL mode is recorded in the database file itself, which is why this separate connection can
    // see what the store has set.
    EXPECT_EQ(One("PRAGMA journal_mode"), "wal");
}

TEST_F(LetterStoreTest, DamagedFileIsSetAsideAndAFreshOneStarted) {
    fs::create_directories(root_ / "userdata/alice");
    // The content lacks the header every SQLite file starts with. Comparing all 4096 bytes of the
    // .broken file afterwards shows that the damaged file was moved aside whole and not rewritten.
    const std::string junk(4096, 'x');
    WriteAll(DbPath(), junk);
    Open();
    EXPECT_EQ(ReadAll(DbPath() + ".broken"), junk);
    EXPECT_EQ(One("SELECT count(*) FROM sqlite_master WHERE type='table'"), "4");
    EXPECT_TRUE(log_.Contains("database may be corrupted"));
}

TEST_F(LetterStoreTest, FolderWithoutWritePermissionFailsAndDeletesNothing) {
    Open();
    Import(Letter("1700000001000", "m1", ""), Member("m1", "bob"));
    // When the last connection closes, SQLite writes the WAL back into the main file. The bytes
    // read next therefore include the imported letter and can serve as the reference for the
    // comparison.
    Letters()->CloseDB();
    const std::string before = ReadAll(DbPath());
    ASSERT_FALSE(before.empty());
    const std::string folder = root_ / "userdata/alice";
    {
        // The guard lives in this block only, so the folder has its rights back before the file is
        // compared and the store is opened again.
        ReadOnlyFolder readOnly(folder);
        if (!readOnly.Ok()) GTEST_SKIP() << "no read-only folders here";
        EXPECT_FALSE(Letters()->InitDB());
    }
    EXPECT_EQ(ReadAll(DbPath()), before);
    EXPECT_FALSE(fs::exists(DbPath() + ".broken"));
    EXPECT_TRUE(log_.Contains("init database error"));
    // With the right back, the letters are all there.
    ASSERT_TRUE(Letters()->InitDB());
    EXPECT_EQ(One("SELECT count(*) FROM msglist"), "1");
}

TEST_F(LetterStoreTest, ImportRunsBatchesOf500AndFollowsTheSendAndReceiveRules) {
    Open();
    std::string letters;
    // These 1198 letters and the three below make 1201, enough for two full batches and a rest:
    // 500 + 500 + 201.
    for (int i = 0; i < 1198; ++i) letters += Letter(std::to_string(1700000000000LL + i), "m1", "");
    letters += Letter("1800000000001", "m2", "me");  // both set: from m2
    letters += Letter("1800000000002", "", "m3");    // only receive: to m3
    letters += Letter("1800000000000", "", "");      // neither: from nobody
    // Every statement the connection starts.
    std::vector<std::string> trace;
    sqlite3_trace_v2(
        Letters()->HandleForTest(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            auto* t = static_cast<std::vector<std::string>*>(context);
            // sqlite3_sql returns the statement with its placeholders, not with the bound values.
            // The text is copied because it belongs to the statement and goes away with it.
            t->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            return 0;
        },
        &trace);
    const std::string file = LetterFile("", letters, "");
    Letters()->ImportFile(file);
    // Tracing ends here so that later statements on this connection, such as the SearchRecord
    // below, do not add to the list while it is examined.
    sqlite3_trace_v2(Letters()->HandleForTest(), 0, nullptr, nullptr);
    // Inserts between each BEGIN and its COMMIT.
    std::vector<int> groups;
    // Each BEGIN opens a new count, and letter inserts add to the latest one. Other groups may
    // follow the letter batches, so at least three are required and only the first three are
    // compared.
    for (const std::string& sql : trace) {
        if (sql == "BEGIN;") groups.push_back(0);
        if (sql.rfind("INSERT INTO msglist", 0) == 0 && !groups.empty()) ++groups.back();
    }
    ASSERT_GE(groups.size(), 3u);
    EXPECT_EQ(std::vector<int>(groups.begin(), groups.begin() + 3), (std::vector<int>{500, 500, 201}));
    // The dates of the first 1198 letters start with these digits. Finding them in no statement
    // text shows that values are bound and not pasted into the SQL.
    for (const std::string& sql : trace) EXPECT_EQ(sql.find("1700000000"), std::string::npos) << sql;
    EXPECT_EQ(One("SELECT count(*) FROM msglist"), "1201");
    // Dates are text and compare as such: '1800000000000' is greater than '18' while
    // '1700000000000' is smaller, so just the three special letters are selected. In the rows,
    // action "send" marks a letter that came from the member, "receive" one that went to the
    // member.
    EXPECT_EQ(
        Query("SELECT memberid,action,isread,issuccess FROM msglist WHERE date>'18' ORDER BY date"),
        (Rows{{"", "send", "unread", "true"}, {"m2", "send", "unread", "true"}, {"m3", "receive", "unread", "true"}}));
    // The arguments are the value sought, the table, the column wanted and the column searched.
    // The stamp is the greatest date of the import, not the last one in the file, which is
    // 1800000000000.
    EXPECT_EQ(Letters()->SearchRecord("1", "config", "updatetime", "id"), "1800000000002");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(LetterStoreTest, StampZeroOrNoLettersLeaveTheConfigAlone) {
    Open();
    Import(Letter("1700000000005", "m1", ""));
    // None of these files has a usable newest date, so the stamp of the first import has to
    // survive. A refresh asks the server for letters from this stamp on, and a lower one would
    // fetch old letters again.
    struct Case {
        const char* name;
        std::string letters;
    } cases[] = {{"newest is 0", Letter("0", "m1", "")}, {"no letters", ""}, {"no dates", Letter("", "m1", "")}};
    for (const Case& c : cases) {
        Import(c.letters);
        EXPECT_EQ(Query("SELECT id,updatetime FROM config"), (Rows{{"1", "1700000000005"}})) << c.name;
    }
    // A file that is no XML is deleted unread.
    const std::string broken = received_ / "broken.xml";
    WriteAll(broken, "<root><msglist>");
    Letters()->ImportFile(broken);
    EXPECT_FALSE(fs::exists(broken));
}

TEST_F(LetterStoreTest, ExistingMemberFailsAloneAndOthersOfTheBatchStay) {
    Open();
    Import("", Member("m1", "bob") + Member("m2", "carol"), Element("app", {{"id", "g1"}, {"title", "One"}}));
    // The known m1 and the foreign element stand before the new m3, so m3 is stored only if a
    // failure does not end or undo the batch. The app list has the same shape, with g1 known and
    // g2 new.
    Import("", Member("m1", "robert") + Element("person", {{"id", "x"}}) + Member("m3", "dave"),
           Element("app", {{"id", "g1"}, {"title", "Again"}}) + Element("app", {{"id", "g2"}, {"title", "Two"}}));
    EXPECT_EQ(Query("SELECT memberid,account FROM memberlist ORDER BY memberid"),
              (Rows{{"m1", "bob"}, {"m2", "carol"}, {"m3", "dave"}}));
    EXPECT_EQ(Query("SELECT appid,title FROM applist ORDER BY appid"), (Rows{{"g1", "One"}, {"g2", "Two"}}));
    EXPECT_TRUE(log_.Contains("exe save values failed"));
    EXPECT_TRUE(log_.Contains("pEle is null or is not member"));
    // No transaction stays open after the failures.
    EXPECT_NE(sqlite3_get_autocommit(Letters()->HandleForTest()), 0);
}

TEST_F(LetterStoreTest, QuotesAndSqlMarksAreStoredAndFoundUnchanged) {
    Open();
    const std::vector<std::string> values = {"it's", "say \"hi\"", "'); DROP TABLE msglist;--", "100%", "a_b",
                                             "%",    "_",          "\xe4\xb8\xad\xe6\x96\x87"};
    std::string letters, members;
    // Each value serves as member id, account, sender and letter text, so it passes through both
    // the stored columns and the search conditions.
    for (size_t i = 0; i < values.size(); ++i) {
        letters += Letter(std::to_string(1700000000000LL + i), values[i], "", values[i]);
        members += Member(values[i], values[i]);
    }
    Import(letters, members);
    for (const std::string& v : values) {
        EXPECT_EQ(Letters()->SearchRecord(v, "memberlist", "account", "memberid"), v);
        EXPECT_EQ(Letters()->SearchRecord(v, "msglist", "content", "memberid"), v);
    }
    // "%" and "_" match themselves only.
    EXPECT_EQ(Letters()->SearchRecord("a%", "memberlist", "account", "memberid"), "");
    // Read as a pattern, "%" would delete every letter. Exactly one of the eight may go, which
    // leaves seven.
    EXPECT_TRUE(Letters()->DeleteRecord("msglist", "memberid", "%"));
    EXPECT_EQ(One("SELECT count(*) FROM msglist"), std::to_string(values.size() - 1));
    // Names outside the schema are refused.
    EXPECT_FALSE(Letters()->DeleteRecord("msglist; DROP TABLE config", "id", "1"));
    EXPECT_FALSE(Letters()->DeleteRecord("msglist", "1=1 OR id", "1"));
    EXPECT_FALSE(Letters()->DeleteRecord("", "id", "1"));
    EXPECT_EQ(Letters()->SearchRecord("1", "config", "updatetime FROM config --", "id"), "");
    EXPECT_EQ(One("SELECT count(*) FROM sqlite_master WHERE type='table'"), "4");
    // No letter text reaches the log.
    EXPECT_FALSE(log_.Contains("DROP TABLE msglist"));
}

TEST_F(LetterStoreTest, SendingRowsAreGoneAtTheNextOpen) {
    Open();
    Import(Letter("1700000000001", "m1", ""), Member("m1", "bob"));
    // The rows are written directly on the store's connection to get a letter whose post never
    // ended ("sending") beside one in state "send", which must outlive the reopening.
    sqlite3_exec(Letters()->HandleForTest(),
                 "INSERT INTO msglist(content,date,memberid,action,isread,issuccess) VALUES"
                 "('a','1','m1','receive','read','sending'),('b','2','m1','receive','read','send')",
                 nullptr, nullptr, nullptr);
    Letters()->CloseDB();
    EXPECT_FALSE(Letters()->IsOpen());
    ASSERT_TRUE(Letters()->InitDB());
    // The imported letter comes first because dates sort as text: "1700000000001" is less than
    // "2".
    EXPECT_EQ(Query("SELECT content,issuccess FROM msglist ORDER BY date"), (Rows{{"hi", "true"}, {"b", "send"}}));
}

TEST_F(LetterStoreTest, ClosedStoreAnswersNothing) {
    // The user is started but InitDB is not called, so the store has no connection. Reads then
    // answer with empty text, and a batch reports failure instead of running.
    Start();
    EXPECT_EQ(U8(Letters()->GetLetterHtml(u"0", u"m1")), "");
    EXPECT_EQ(Letters()->SearchRecord("1", "config", "updatetime", "id"), "");
    EXPECT_FALSE(Letters()->ExecBatch({BoundSql("DELETE FROM config")}));
    EXPECT_TRUE(log_.Contains("database savevalues faile m_db"));
}

TEST_F(LetterStoreTest, MemberListKeepsOneRecordPerIdWithTheNewestValues) {
    MemberListDao* list = MemberListDao::GetInstance();
    // The list is a single shared instance, so records from earlier use would spoil the count.
    list->Clear();
    Jquery xml;
    const std::string file = received_ / "members.xml";
    // m1 comes twice with m2 in between. The later record has to replace the values of the first,
    // giving two members with m1 as robert.
    WriteAll(file, "<root>" + Member("m1", "bob") + Member("m2", "carol") + Member("m1", "robert") + "</root>");
    ASSERT_TRUE(xml.LoadFile(file, true));
    ASSERT_TRUE(list->Parse(xml));
    EXPECT_EQ(list->Count(), 2u);
    ASSERT_NE(list->Find("m1"), nullptr);
    EXPECT_EQ(list->Find("m1")->account, "robert");
    EXPECT_EQ(list->Find("m1")->name, "robert");
    // Ids are compared with regard to case, so M1 is a different and unknown member.
    EXPECT_EQ(list->Find("M1"), nullptr);
    // This is sound XML without a member: LoadFile succeeds, and it is Parse that reports the
    // lack.
    WriteAll(file, "<root><app id=\"g\"/></root>");
    Jquery none;
    ASSERT_TRUE(none.LoadFile(file, true));
    EXPECT_FALSE(list->Parse(none));
    list->Clear();
    EXPECT_EQ(list->Find("m2"), nullptr);
}

// --- the HTML ---

TEST_F(LetterStoreTest, LetterBoxShowsUnreadThenReadRowsAndTheFooter) {
    Open();
    Import(Letter("1700000000001", "m1", "") + Letter("1700000000002", "m1", "") + Letter("1700000000003", "m2", "") +
               Letter("1700000000004", "", "m3"),
           Member("m1", "bob", "https://support.example/bob.png") + Member("m2", "carol") + Member("m3", "dave"));
    // Reading a conversation marks its letters as read, and the test uses this side effect to get
    // one read row beside an unread one.
    Letters()->GetLetterHtml(u"0", u"m2");  // carol's letters read
    const std::string box = U8(Letters()->GetLetterBoxText());
    // Two separators for two rows and a footer mean that each row is followed by one.
    EXPECT_EQ(Count(box, "===<>===\n"), 2u);
    const size_t bob = box.find("memberid=\"m1\""), carol = box.find("memberid=\"m2\"");
    ASSERT_NE(bob, std::string::npos);
    ASSERT_NE(carol, std::string::npos);
    // Carol's letter (…003) is newer than both of bob's, so this order can only come from putting
    // unread rows before read ones.
    EXPECT_LT(bob, carol);
    EXPECT_TRUE(Has(box, "<div class=\"msg_unread box\" memberid=\"m1\">"));
    EXPECT_TRUE(Has(box, "<div class=\"msg_read box\" memberid=\"m2\">"));
    EXPECT_TRUE(Has(box,
                    "onclick=\"toLookLetter('m1')\">bob</a> sent you <a class=\"colorEn\" "
                    "href=\"javascript:void(0);\" onclick=\"toLookLetter('m1')\">2 new letters</a>"));
    EXPECT_TRUE(Has(box, "toLookLetter('m2')\">carol</a> wrote to you"));
    EXPECT_TRUE(Has(box, "src=\"https://support.example/bob.png\" width=\"60\" height=\"60\""));
    // Carol was imported with an empty iconurl, and so the default picture takes its place.
    EXPECT_TRUE(Has(box, "src=\"teamroom/css/images/person_pic.jpg\""));
    EXPECT_FALSE(Has(box, "m3"));  // only letters to the user count
    const size_t footer = box.find("<div class=\"loading msg_loading\" id=\"msg_loading\">");
    ASSERT_NE(footer, std::string::npos);
    EXPECT_GT(footer, carol);
    EXPECT_TRUE(Has(box.substr(footer), "onclick=\"getMsgMore()\""));
}

// The box is read on the reading connection and written again only after a
// commit: it follows every kind of change at once, and a conversation read
// again changes nothing.
TEST_F(LetterStoreTest, LetterBoxFollowsEveryChange) {
    Open();
    Import(Letter("1700000000001", "m1", "") + Letter("1700000000002", "m1", ""), Member("m1", "bob"));
    const std::string unread = U8(Letters()->GetLetterBoxText());
    EXPECT_TRUE(Has(unread, "<div class=\"msg_unread box\" memberid=\"m1\">")) << unread;
    EXPECT_TRUE(Has(unread, "2 new letters"));
    EXPECT_EQ(U8(Letters()->GetLetterBoxText()), unread);
    Letters()->GetLetterHtml(u"0", u"m1");
    EXPECT_TRUE(Has(U8(Letters()->GetLetterBoxText()), "<div class=\"msg_read box\" memberid=\"m1\">"));
    EXPECT_EQ(One("SELECT count(*) FROM msglist WHERE isread='unread'"), "0");
    // SQLite counts the rows a connection has inserted, changed or deleted since it was opened. An
    // equal number after the second read shows that no row was updated again, not even to the
    // value it already had.
    const int64_t changes = sqlite3_total_changes64(Letters()->HandleForTest());
    Letters()->GetLetterHtml(u"0", u"m1");
    EXPECT_EQ(sqlite3_total_changes64(Letters()->HandleForTest()), changes);
    Import(Letter("1700000000003", "m1", ""), Member("m1", "bob"));
    // The two earlier letters are read by now, so the count covers the new one alone.
    EXPECT_TRUE(Has(U8(Letters()->GetLetterBoxText()), "1 new letters"));
    // No method of the store takes part in this deletion. The box must notice the commit on the
    // connection itself, or it would go on showing bob's row.
    sqlite3_exec(Letters()->HandleForTest(), "DELETE FROM msglist", nullptr, nullptr, nullptr);
    EXPECT_TRUE(Has(U8(Letters()->GetLetterBoxText()), "box_empty"));
    Import(Letter("1700000000004", "m1", ""), Member("m1", "bob"));
    EXPECT_TRUE(Has(U8(Letters()->GetLetterBoxText()), "1 new letters"));
    Letters()->CloseDB();
    // A closed store still yields a complete empty box here, unlike GetLetterHtml, which answers
    // with empty text when closed.
    EXPECT_TRUE(Has(U8(Letters()->GetLetterBoxText()), "box_empty"));
}

TEST_F(LetterStoreTest, EmptyLetterBoxInBothLanguages) {
    Open();
    // The only letter went to dave. The table is therefore not empty, but the box is, because it
    // shows letters to the user alone.
    Import(Letter("1700000000004", "", "m3"), Member("m3", "dave"));
    for (const char* language : {"en_us", "zh_cn"}) {
        Resource()->SetLanguageAndWindow(language, 0);
        const std::string box = U8(Letters()->GetLetterBoxText());
        const bool zh = std::string(language) == "zh_cn";
        EXPECT_TRUE(Has(box, "<div class=\"box_empty\"><img src=\"teamroom/css/images/no_msg.jpg\"")) << language;
        EXPECT_TRUE(Has(box, "onclick=\"toSupport('https://teamroom.invalid/teamroom/space.do?action=letters')\""));
        // The line break with the extra link, and its picture, belong to the Chinese page only, so
        // both checks must give the same answer as zh.
        EXPECT_EQ(Has(box, "<br/><a class=\"colorBlue\""), zh) << language;
        EXPECT_EQ(Has(box, "outlink.gif"), zh) << language;
        EXPECT_FALSE(Has(box, "msg_loading")) << language;
    }
    // Other tests here look for English texts such as "new letters".
    Resource()->SetLanguageAndWindow("en_us", 0);
}

TEST_F(LetterStoreTest, ConversationShowsTheNewestFiveThenAllWithTheSupportLink) {
    Open();
    std::string letters;
    for (int i = 1; i <= 12; ++i)
        letters += Letter(std::to_string(1700000000000LL + i * 1000), "m1", "", "L" + std::to_string(i) + ".");
    Import(letters, Member("m1", "bob"));
    // Page "0" gives the newest five letters with a button for more, page "1" the whole
    // conversation with the link to the support site instead.
    const std::string first = U8(Letters()->GetLetterHtml(u"0", u"m1"));
    EXPECT_TRUE(Has(first, "onclick=\"getLetterMore()\""));
    // Of twelve letters the newest five are 8 to 12. The surrounding marks keep ">L1.<" from
    // matching L10, L11 or L12.
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(Has(first, ">L" + std::to_string(i) + ".<"), i >= 8) << i;
    EXPECT_TRUE(Has(first, "id=\"msg_letter_replay\""));
    // All twelve letters count as read, although the page showed only five of them.
    EXPECT_EQ(One("SELECT count(*) FROM msglist WHERE isread='unread'"), "0");
    const std::string all = U8(Letters()->GetLetterHtml(u"1", u"m1"));
    EXPECT_FALSE(Has(all, "getLetterMore"));
    EXPECT_TRUE(Has(all, "onclick=\"toSupport('https://support.example/letters/m1')\""));
    for (int i = 1; i <= 12; ++i) EXPECT_TRUE(Has(all, ">L" + std::to_string(i) + ".<")) << i;
    // Within the page the order is oldest first, even though the newest letters are the ones
    // chosen.
    EXPECT_LT(all.find(">L1.<"), all.find(">L12.<"));
    // The page has to be a plain number from start to end. "1x" is refused and not read as 1, and
    // a refused page gives empty text, not the first page.
    for (const char16_t* bad : {u"-1", u"", u"x", u"1x"}) EXPECT_EQ(U8(Letters()->GetLetterHtml(bad, u"m1")), "");
    EXPECT_EQ(U8(Letters()->GetLetterHtml(u"0", u"")), "");
}

TEST_F(LetterStoreTest, MemberWithoutRowShowsNoLettersAndContactsStopAtTen) {
    Open();
    std::string letters, members;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "m" + std::to_string(i);
        letters += Letter(std::to_string(1700000000100LL + i), id, "");
        members += Member(id, "account" + std::to_string(i));
    }
    // The ghost has a letter but no memberlist row. Its date is older than the others, so it could
    // not push any of the ten newest contacts out.
    letters += Letter("1700000000001", "ghost", "", "boo");
    Import(letters, members);
    EXPECT_FALSE(Has(U8(Letters()->GetLetterHtml(u"0", u"ghost")), "boo"));
    const std::string contacts = U8(Letters()->GetRecentContactsHtml());
    EXPECT_EQ(Count(contacts, "<div class=\"contacts\">"), 10u);
    EXPECT_TRUE(Has(contacts, "title=\"account11\""));
    // The closing quote matters, since account10 and account11 are on the page and begin with the
    // same text.
    EXPECT_FALSE(Has(contacts, "account1\""));  // the two oldest are left out
    EXPECT_TRUE(Has(contacts, "onclick=\"msg_toletter('m11')\""));
}

TEST_F(LetterStoreTest, OwnFailedLetterIsMarked) {
    Open("alice");
    // The user's own member row is the one whose account is "alice". Its picture has to appear
    // beside the letters the user wrote.
    Import(Letter("1700000000001", "m1", ""),
           Member("m1", "bob") + Member("me", "alice", "https://support.example/me.png"));
    sqlite3_exec(Letters()->HandleForTest(),
                 "INSERT INTO msglist(content,date,memberid,action,isread,issuccess) VALUES"
                 "('lost','1700000000002','m1','receive','read','false'),"
                 "('kept','1700000000003','m1','receive','read','send')",
                 nullptr, nullptr, nullptr);
    const std::string html = U8(Letters()->GetLetterHtml(u"0", u"m1"));
    EXPECT_EQ(Count(html, "class=\"send_fail\""), 1u);
    // The mark must stand after "lost" and before "kept", so that it belongs to the letter in
    // state "false". A letter in state "send" gets none.
    const size_t lost = html.find(">lost<"), fail = html.find("send_fail"), kept = html.find(">kept<");
    EXPECT_LT(lost, fail);
    EXPECT_LT(fail, kept);
    EXPECT_EQ(Count(html, "letter_list_Right"), 2u);
    EXPECT_EQ(Count(html, "src=\"https://support.example/me.png\""), 2u);
    EXPECT_TRUE(Has(html, "<div class=\"name colorf14\">alice</div>"));
}

TEST_F(LetterStoreTest, HostileContentsAndAccountsStayInTheirPlaces) {
    Open();
    const std::vector<std::string> values = HostileValues();
    std::string letters, members;
    for (size_t i = 0; i < values.size(); ++i) {
        // The index keeps ids distinct, and the leading h gives the script argument a known start
        // that can be checked further down.
        const std::string id = "h" + std::to_string(i) + values[i];
        letters += Letter(std::to_string(1700000000000LL + i), id, "", values[i]);
        members += Member(id, values[i], values[i]);
    }
    Import(letters, members);
    // These are the attribute names the pages write themselves. A value that broke out of its
    // quotes would show up as an attribute with another name.
    static const std::set<std::string> known = {"class",   "memberid", "src",    "width", "height",
                                                "href",    "onclick",  "title",  "id",    "maxlength",
                                                "onfocus", "onblur",   "oninput"};
    std::string html = U8(Letters()->GetLetterBoxText()) + U8(Letters()->GetRecentContactsHtml());
    for (size_t i = 0; i < values.size(); ++i)
        html += U8(Letters()->GetLetterHtml(u"0", Utf8ToWString("h" + std::to_string(i) + values[i])));
    for (const char* raw : {"<img src=x", "<svg", "<script", "</title>"}) EXPECT_FALSE(Has(html, raw)) << raw;
    size_t handlers = 0;
    for (const auto& [name, value] : Attributes(html)) {
        EXPECT_TRUE(known.count(name)) << name << "=" << value;
        if (name != "onclick") continue;
        for (const char* call : {"toLookLetter", "msg_toletter"}) {
            // Other onclick calls, such as the one for more letters, carry no member id and are
            // passed over.
            if (value.rfind(std::string(call) + "('", 0) != 0) continue;
            bool ok = false;
            const std::string argument = ScriptArgument(value, call, ok);
            EXPECT_TRUE(ok) << value;
            EXPECT_EQ(argument.rfind("h", 0), 0u) << value;
            ++handlers;
        }
    }
    // The loop above would also pass on a page without any handler. Asking for at least one per
    // value makes sure that it checked something.
    EXPECT_GE(handlers, values.size());
}

// --- posts and refreshes over HTTPS through the download engine ---

const char kLetterModel[] = R"({
  "pagesize": 2,
  "apps": [{"id": "g1", "title": "One", "home": "https://support.example/g1"}],
  "members": [{"id": "m1", "account": "bob", "msgurl": "https://support.example/letters/m1"},
              {"id": "me", "account": "alice"}],
  "letters": [{"id": "l1", "content": "first", "date": "1700000001000", "send": "m1", "receive": "me"},
              {"id": "l2", "content": "second", "date": "1700000002000", "send": "m1", "receive": "me"},
              {"id": "l3", "content": "third", "date": "1700000003000", "send": "m1", "receive": "me"}]
})";

// The fixture for tests that post and refresh over the network. It starts a local double of the
// server with the model above, points the program's addresses at it and opens the store, so
// letters travel through the real download code.
class LetterPostTest : public LetterStoreTest {
protected:
    // Members are built in the order of their declaration, not of this list: the folder first,
    // then the double, which needs the model file in it, then the variable, which needs the
    // double's CA file. Moving the declarations below would break this.
    LetterPostTest() : double_(ModelArgs(model_)), ca_("KELDO_CA_FILE", double_.CaFile().c_str()) {}
    static std::vector<std::string> ModelArgs(const TempDir& dir) {
        WriteAll(dir / "model.json", kLetterModel);
        return {"--teamroom", dir / "model.json"};
    }
    void SetUp() override {
        // The steps build on each other: the base class prepares the folders, the addresses are
        // pointed at the double, and the download engine starts before Open. The CA variable is
        // already set by the constructor.
        ASSERT_TRUE(double_.Ready());
        LetterStoreTest::SetUp();
        InstallTextsPointedAt(root_.Slash(), double_.Url("https", ""));
        DownloadUtils::Init();
        Open();
    }
    // Faults of the double (a JSON object's members), after a reset.
    void Faults(const std::string& json) {
        const std::string url = double_.Url("http", "/teamroom/control?reset=1");
        char* reply = nullptr;
        int length = 0, status = 0;
        ASSERT_TRUE(DownloadUtils::UrlDirectPostDataEx(url, json.data(), static_cast<int>(json.size()),
                                                       "Content-Type: application/json", &reply, &length, 0, &status));
        // The reply is allocated by DownloadUtils, so it is given back through DownloadUtils as
        // well.
        DownloadUtils::DeleteBuff(&reply);
    }
    // A refresh started and seen to its end.
    bool Refreshed() {
        Letters()->StartRefresh();
        return Eventually([] { return !Letters()->IsRefreshing(); });
    }
    std::string LetterRows(const std::string& where) { return One("SELECT count(*) FROM msglist WHERE " + where); }
    size_t Requests(const std::string& text) const { return double_.RequestsWith(text).size(); }

    TempDir model_;
    OnlineDouble double_;
    ScopedEnv ca_;
};

TEST_F(LetterPostTest, FirstRefreshAsksForEverythingLaterOnesFromTheStamp) {
    ASSERT_TRUE(Refreshed());
    EXPECT_TRUE(Letters()->LastRefreshOk());
    // The closing quote ends the request's address in the record, so the text matches exactly -1
    // and no longer number. With no stamp stored, -1 asks for everything.
    EXPECT_EQ(Requests("letters.do?since=-1\""), 1u);
    EXPECT_EQ(LetterRows("action='send' AND memberid='m1'"), "3");
    EXPECT_EQ(One("SELECT account FROM memberlist WHERE memberid='m1'"), "bob");
    EXPECT_EQ(One("SELECT title FROM applist"), "One");
    EXPECT_EQ(Letters()->SearchRecord("1", "config", "updatetime", "id"), "1700000003000");
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Requests("letters.do?since=1700000003000\""), 1u);
    // Asking again from the newest stamp must not store a letter twice, so the three rows stay
    // three.
    EXPECT_EQ(LetterRows("1=1"), "3");
    // A failed download changes nothing.
    Faults(R"({"status": 500})");
    ASSERT_TRUE(Refreshed());
    EXPECT_FALSE(Letters()->LastRefreshOk());
    EXPECT_EQ(LetterRows("1=1"), "3");
}

TEST_F(LetterPostTest, LetterWithLineBreaksIsPostedEncodedTwiceAndComesBackOnce) {
    ASSERT_TRUE(Refreshed());
    const std::string html = U8(Letters()->SendLetter(u"m1", u"one\ntwo & \u4e2d\ntwo"));
    EXPECT_TRUE(Has(html, "letter_list_Right"));
    // On the page spaces become &nbsp; and the ampersand is escaped, while the line breaks stay as
    // they are.
    EXPECT_TRUE(Has(html, "one\ntwo&nbsp;&amp;&nbsp;\xe4\xb8\xad\ntwo"));
    EXPECT_FALSE(Has(html, "send_fail"));
    // The server's copy replaces the own one: the letter is there once.
    ASSERT_TRUE(
        Eventually([&] { return LetterRows("content='one\ntwo & \xe4\xb8\xad\ntwo' AND issuccess='true'") == "1"; }));
    // The state is left out here, so a leftover row of the user's own copy would make this 2.
    EXPECT_EQ(LetterRows("content LIKE 'one%'"), "1");
    const std::vector<std::string> posts = double_.RequestsWith("letter.do?to=m1");
    ASSERT_EQ(posts.size(), 1u);
    // A line break is sent as CR LF, encoded to %0D%0A, and the second encoding turns each percent
    // sign into %25, which gives %250D%250A. The text has two breaks, hence two matches.
    EXPECT_EQ(Count(posts[0], "%250D%250A"), 2u) << posts[0];
    EXPECT_TRUE(Has(posts[0], "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(Has(posts[0], "\"tls\":true"));
}

TEST_F(LetterPostTest, RepliesDecideSuccessAndFailuresAreMarked) {
    // Success takes both a good status and the reply SUCCESS. An empty reply is a failure even
    // though the request itself went through.
    struct Case {
        const char* faults;
        bool ok;
    } cases[] = {{R"({"letter_reply": "SUCCESS"})", true},
                 {R"({"letter_reply": ""})", false},
                 {R"({"letter_reply": "failed"})", false},
                 {R"({"letter_status": 500})", false}};
    int n = 0;
    for (const Case& c : cases) {
        Faults(c.faults);
        const std::string text = "letter" + std::to_string(++n);
        Letters()->SendLetter(u"m1", Utf8ToWString(text));
        const std::string state = c.ok ? "true" : "false";
        EXPECT_TRUE(Eventually([&] {
            return LetterRows("content='" + text + "' AND issuccess='" + state + "'") == "1";
        })) << c.faults;
        // An accepted letter starts a refresh of its own. The next case may change the faults only
        // when posts and refreshes are both finished, or they would hit the wrong request.
        EXPECT_TRUE(Eventually([] { return Letters()->LettersInFlight() == 0 && !Letters()->IsRefreshing(); }));
        EXPECT_EQ(LetterRows("content='" + text + "'"), "1") << c.faults;
        const std::string html = U8(Letters()->GetLetterHtml(u"1", u"m1"));
        const size_t at = html.find(">" + text + "<");
        ASSERT_NE(at, std::string::npos);
        // The mark has to follow the letter's own text directly. Searching the whole page would
        // also find the marks that earlier failed letters left there.
        const std::string marked = ">" + text + "</div><div class=\"send_fail\"";
        EXPECT_EQ(html.compare(at, marked.size(), marked) == 0, !c.ok) << c.faults;
    }
    EXPECT_TRUE(log_.Contains("ConnectToServer failed!"));
    EXPECT_FALSE(log_.Contains("letter2"));
}

TEST_F(LetterPostTest, MemberIdStaysOneValueOfTheAddress) {
    Faults(R"({"letter_status": 500})");
    Letters()->SendLetter(u"x/../y?to=z&a=1#f@evil.example", u"hello");
    ASSERT_TRUE(Eventually([] { return Letters()->LettersInFlight() == 0; }));
    const std::vector<std::string> posts = double_.RequestsWith("/teamroom/letter.do?");
    ASSERT_EQ(posts.size(), 1u);
    // Slash, question mark, equals sign, ampersand and hash are encoded, so the whole id stays the
    // value of "to" and cannot add a parameter, cut the address short or change the path.
    EXPECT_TRUE(Has(posts[0], "\"target\":\"/teamroom/letter.do?to=x%2F..%2Fy%3Fto%3Dz%26a%3D1%23f@evil.example\""))
        << posts[0];
}

TEST_F(LetterPostTest, TwoLettersOfTheSameSecondAreBothKept) {
    Faults(R"({"letter_status": 503})");
    // Two posts in a row may fall on either side of a change of second, so up to five pairs are
    // tried. The test ends with the first pair whose dates are equal.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string a = "a" + std::to_string(attempt), b = "b" + std::to_string(attempt);
        Letters()->SendLetter(u"m1", Utf8ToWString(a));
        Letters()->SendLetter(u"m1", Utf8ToWString(b));
        ASSERT_TRUE(Eventually([] { return Letters()->LettersInFlight() == 0; }));
        // Both letters share member, state and possibly date. Two rows show that the date alone
        // does not decide which row a result is written to.
        EXPECT_EQ(LetterRows("content IN ('" + a + "','" + b + "') AND issuccess='false'"), "2");
        if (One("SELECT count(DISTINCT date) FROM msglist WHERE content IN ('" + a + "','" + b + "')") == "1") return;
    }
    ADD_FAILURE() << "no two letters fell into one second";
}

TEST_F(LetterPostTest, LetterAcceptedWhileARefreshDownloadsIsImportedByThePostsRefresh) {
    Faults(R"({"letters_stall": 2})");
    Letters()->StartRefresh();
    // The letter is sent only after the server has the refresh's request, so that the two surely
    // overlap.
    ASSERT_TRUE(Eventually([&] { return Requests("letters.do?since=-1\"") == 1; }));
    Letters()->SendLetter(u"m1", u"meanwhile");
    ASSERT_TRUE(Eventually([&] { return LetterRows("content='meanwhile' AND issuccess='true'") == "1"; }));
    ASSERT_TRUE(Eventually([] { return !Letters()->IsRefreshing() && Letters()->LettersInFlight() == 0; }));
    // The stalled refresh skipped its import (no stamp stored), the post's
    // own refresh imported: each letter once.
    EXPECT_EQ(Requests("letters.do?since=-1\""), 2u);
    for (const char* text : {"first", "second", "third", "meanwhile"})
        EXPECT_EQ(LetterRows(std::string("content='") + text + "'"), "1") << text;
}

TEST_F(LetterPostTest, CloseWhileARefreshStallsEndsInTimeAndHoldsNoLock) {
    Faults(R"({"letters_stall": 60})");
    Letters()->StartRefresh();
    ASSERT_TRUE(Eventually([&] { return Requests("letters.do?since=-1\"") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    // The server holds its answer for sixty seconds. Closing in under ten shows that the store
    // gives up on the download instead of waiting for it.
    Letters()->CloseDB();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(Letters()->IsRefreshing());
    EXPECT_FALSE(Letters()->IsOpen());
    EXPECT_TRUE(log_.Contains("cannot Exit Refresh Msg thread normally in 500 ms"));
    // No lock stays taken: the store opens and answers again.
    ASSERT_TRUE(Letters()->InitDB());
    // The reopened store is empty, so the given-up refresh has not brought its letters in.
    EXPECT_EQ(LetterRows("1=1"), "0");
}

TEST_F(LetterPostTest, ReleaseWithPostsInFlightHarmsNothing) {
    // "letter_stall" delays the posts, whereas "letters_stall" in the tests above delays the
    // download of a refresh.
    Faults(R"({"letter_stall": 1})");
    for (int i = 0; i < 5; ++i) Letters()->SendLetter(u"m1", Utf8ToWString("late" + std::to_string(i)));
    Release();
    // Posts may still be running after Release. Waiting for the letters and the threads to end
    // keeps a late result from reaching the store that is opened next.
    EXPECT_TRUE(Eventually([] { return Letters()->LettersInFlight() == 0 && PluginLife::RunningThreads() == 0; }));
    Open();
    // A post cut off midway could leave its row as "sending", and opening the store removes such
    // rows.
    EXPECT_EQ(LetterRows("issuccess='sending'"), "0");
    EXPECT_EQ(One("PRAGMA integrity_check"), "ok");
}

// Posts, refreshes, conversation reads and a close from many threads.
TEST_F(LetterPostTest, PostsRefreshesReadsAndCloseTogether) {
    ASSERT_TRUE(Refreshed());
    // Four threads with five rounds each make twenty posts, mixed with refreshes and with all
    // three pages. Reading the conversation also writes, since it marks letters as read.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                Letters()->SendLetter(u"m1", Utf8ToWString("t" + std::to_string(t) + "-" + std::to_string(i)));
                Letters()->StartRefresh();
                Letters()->GetLetterHtml(u"0", u"m1");
                Letters()->GetLetterBoxText();
                Letters()->GetRecentContactsHtml();
            }
        });
    for (std::thread& t : threads) t.join();
    // The threads have made their calls, but posts and refreshes they started may still be
    // running, so this close meets work in progress.
    Letters()->CloseDB();
    EXPECT_TRUE(Eventually([] { return Letters()->LettersInFlight() == 0 && PluginLife::RunningThreads() == 0; }));
    ASSERT_TRUE(Letters()->InitDB());
    EXPECT_EQ(One("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(LetterRows("issuccess='sending'"), "0");
}

}  // namespace
