// The task record: its attribute keys, speed samples and display texts
// under the tick seam, its form in the task list file, and the list items
// it builds.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"

namespace {

// Drives a task record directly, with no window or download running: the tests set its fields and
// then compare the texts, XML attributes or item HTML it gives back. The tick count is the state
// the tests share, so SetUp stops it and each speed sample is placed by an explicit step. Item
// HTML is checked by fragments, and wording that depends on the language is looked up by key
// instead of being written out. Reading and building are not always passive: WriteXml and
// BuildItemHtml both change the record, so the order of calls within a test matters.
class DownloadTaskDTOTest : public ::testing::Test {
protected:
    // The speed texts are exact to the millisecond: the clock moves by the
    // test's steps only.
    void SetUp() override {
        // Called for its effect alone. GlobalResource works from this root, so it has to stand
        // before Text looks anything up.
        wisptest::TestRoot::Get();
        wisp::FreezeTickCount(true);
    }
    // The freeze is not tied to the record or the fixture object, so without this call it would
    // outlast the test and stop the clock for the next ones.
    void TearDown() override { wisp::FreezeTickCount(false); }
    static StdString Text(const char16_t* key) { return GlobalResource::GetInstance()->GetText(key); }
    // An exact substring search over UTF-16: spacing, quotes and attribute order inside a fragment
    // all count.
    static bool Has(const StdString& html, const std::u16string& part) { return html.Str().find(part) != std::u16string::npos; }
};

TEST_F(DownloadTaskDTOTest, ANewRecordAndItsAttributeKeys) {
    DownloadTaskDTO r;
    EXPECT_EQ(r.GetCategory(), "dl_default");
    EXPECT_TRUE(r.isneedconf);
    EXPECT_EQ(r.GetSpeedText(), "0B/S");
    EXPECT_EQ(r.GetRemainingTimeText(), u"--:--:--");
    // Equal marks mean no running time is waiting to be added to downloadingtimes.
    EXPECT_EQ(r.startMark, r.lastMark);
    const struct {
        const char* key;
        const char* value;
    } keys[] = {{"id", "123456789012"}, {"title", "a.kpg"},     {"path", "/d/"},       {"state", "5"},
                {"filesize", "100"}, {"error", "7"},           {"category", "dl_done"}, {"isneedconf", "TRUE"},
                {"addtohs", "true"}, {"delafterunzipkpg", "1"}, {"libloadstate", "-1"}, {"zipfilelistid", "99"},
                {"keldo_cookie", "c=1"}, {"displayicon", "kpg"}};
    // A true result says only that the key is known, not that the value had the wanted form:
    // "TRUE" and "1" are accepted here, yet leave their flags false below.
    for (const auto& k : keys) EXPECT_TRUE(r.SetAttribute(k.key, k.value)) << k.key;
    // Keys are matched by exact case, so "title" is taken and "Title" refused.
    EXPECT_FALSE(r.SetAttribute("Title", "x"));
    EXPECT_FALSE(r.SetAttribute("speed", "1"));
    // The id is past the 32-bit limit of 4294967295, so a narrower parse would show here.
    EXPECT_EQ(r.id, 123456789012);
    // The "title" key sets the file name; the task list file stores the same field as "filename".
    EXPECT_EQ(r.GetFileName(), "a.kpg");
    EXPECT_EQ(r.state, 5);
    EXPECT_EQ(r.filesize, 100u);
    EXPECT_EQ(r.error, 7);
    EXPECT_EQ(r.GetCategory(), "dl_done");
    EXPECT_FALSE(r.isneedconf);  // only "true" sets it
    EXPECT_TRUE(r.addtohs);
    EXPECT_FALSE(r.delafterunzipkpg);
    EXPECT_EQ(r.GetLibLoadState(), "-1");
    EXPECT_EQ(r.GetCookie(), "c=1");
}

TEST_F(DownloadTaskDTOTest, SpeedSamplesMoveAtMostEveryThreeSeconds) {
    DownloadTaskDTO r;
    r.filesize = 10 << 20;
    // The first sample has nothing before it to measure against, so the speed stays zero whatever
    // the size.
    r.SetDownloadSize(1 << 20);
    EXPECT_EQ(r.GetSpeedText(), "0B/S");
    wisp::AdvanceTickCount(1000);
    r.SetDownloadSize(2 << 20);
    // 1 MiB in a second over the first sample.
    EXPECT_EQ(r.GetSpeedText(), "1.0MB/S");
    // 10 MiB in all less the 2 MiB loaded leaves 8 MiB, which takes 8 s at 1 MiB a second.
    EXPECT_EQ(r.GetRemainingTimeText(), u"00:00:08");
    wisp::AdvanceTickCount(1000);
    r.SetDownloadSize(3 << 20);
    // Within 3 s of the last sample the samples stay: 2 MiB over 2 s.
    EXPECT_EQ(r.GetSpeedText(), "1.0MB/S");
    wisp::AdvanceTickCount(2000);
    r.SetDownloadSize(5 << 20);
    // The samples moved: 4 MiB over 4 s from the earlier one.
    EXPECT_EQ(r.GetSpeedText(), "1.0MB/S");
    // The clock goes from 4000 to 7001 ms, just past the three-second step. The base is now the
    // sample of 5 MiB at 4000 ms, and 3072 KiB / 3.001 s gives 1023.7.
    wisp::AdvanceTickCount(3001);
    r.SetDownloadSize(8 << 20);
    // 3 MiB over 3.001 s: a little under 1 MiB a second.
    EXPECT_EQ(r.GetSpeedText(), "1023.7KB/S");
    // The size reaches filesize while the clock stands still; a complete file shows no speed,
    // however fast its last bytes came.
    r.SetDownloadSize(10 << 20);
    EXPECT_EQ(r.GetSpeedText(), "0B/S");
    // FormatRemainingTime(0) gives dashes, so a complete download has to get its zero time apart
    // from that function's reading of 0 as unknown.
    EXPECT_EQ(r.GetRemainingTimeText(), u"00:00:00");
    // A speed that leaves less than a second still shows one.
    DownloadTaskDTO fast;
    fast.filesize = 3000;
    fast.SetDownloadSize(1000);
    wisp::AdvanceTickCount(100);
    // 1999 bytes in 100 ms is 19990 bytes a second, and the one byte left needs far less than a
    // second.
    fast.SetDownloadSize(2999);
    EXPECT_EQ(fast.GetRemainingTimeText(), u"00:00:01");
}

TEST_F(DownloadTaskDTOTest, RemainingTimes) {
    EXPECT_EQ(DownloadTaskDTO::FormatRemainingTime(0), u"--:--:--");
    EXPECT_EQ(DownloadTaskDTO::FormatRemainingTime(1), u"00:00:01");
    // 3723 s is 1 x 3600 + 2 x 60 + 3. The clock form holds up to 86399 s, the last second below a
    // full day; from 86400 a fixed text takes its place.
    EXPECT_EQ(DownloadTaskDTO::FormatRemainingTime(3723), u"01:02:03");
    EXPECT_EQ(DownloadTaskDTO::FormatRemainingTime(86399), u"23:59:59");
    EXPECT_EQ(DownloadTaskDTO::FormatRemainingTime(86400), Text(u"keldowisp.task.leaving.downloadtime.over"));
    // Without this check a missing key could give an empty text on both sides of the comparison
    // above and still pass.
    EXPECT_FALSE(Text(u"keldowisp.task.leaving.downloadtime.over").IsEmpty());
}

TEST_F(DownloadTaskDTOTest, TheFileFormRoundTripsAndDropsRepeatedMembers) {
    DownloadTaskDTO r;
    r.id = 42;
    // The ampersand and the quotes would break an XML attribute if they were written unescaped.
    r.SetUrl("http://dl.example/a&b.zip?x=\"1\"");
    r.SetFileName("手册 <1>.zip");
    r.SetPath("/data/dl/");
    r.state = kTaskFinished;
    r.error = kErrorSplitArchive;
    // More than 32 bits can hold, so both sizes must be written and parsed as 64-bit numbers.
    r.filesize = 5000000000ull;
    r.downloadsize = 5000000000ull;
    // This disagrees with kTaskFinished on purpose: ReadXml has to settle the pair, as the
    // category check below shows.
    r.SetCategory(kCategoryDownloading);
    r.SetErrorMsg("part\nfile");
    r.SetFromPage("NON_KPG_QUERY_DOWNLOAD");
    r.addtohs = true;
    r.SetAttribute("libloadstate", "100");
    r.SetAttribute("zipfilelistid", "1700000000000");
    r.addtasktime = 1700000000;
    r.downloadingtimes = 12;
    // The marks lie 500 apart, and WriteXml adds that to the 12 already counted, giving 512.
    r.startMark = 1000;
    r.lastMark = 1500;
    // Id 7 comes twice. AddMember takes ownership of each record through the unique_ptr.
    for (int64_t id : {7, 8, 7}) {
        auto m = std::make_unique<DownloadTaskDTO>();
        m->id = id;
        m->SetKpgPathInZip("docs/" + std::to_string(id) + ".kpg");
        r.AddMember(std::move(m));
    }
    TiXmlElement task("task");
    r.WriteXml(&task, true);
    EXPECT_EQ(r.downloadingtimes, 512u);  // the time between the marks folded in
    std::string names;
    for (const TiXmlAttribute* a = task.FirstAttribute(); a; a = a->Next()) names += std::string(a->Name()) + " ";
    // Pins the full set of attributes and their order, so a newly stored field has to be added
    // here too. The cookie and isneedconf are not among them, which is why they come back at their
    // defaults.
    EXPECT_EQ(names,
              "id url filename path state error filesize downloadsize category errormsg applydec firstdownloadtime "
              "finishdownloadtime downloadingtimes frompage browseurl displayicon addtohs kpg_path_in_zip "
              "delafterunzipkpg libloadstate zipfilelistid addtasktime ");
    // An assertion that ends the test, since the next line dereferences the element.
    ASSERT_NE(task.FirstChildElement("item"), nullptr);
    // Attribute returns null for a name that is absent: a member is written without the list id
    // its archive carries.
    EXPECT_EQ(task.FirstChildElement("item")->Attribute("zipfilelistid"), nullptr);

    // Printed to text and parsed again, so that escaping and encoding are tested as well as the
    // element tree.
    TiXmlDocument doc;
    doc.InsertEndChild(task);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    TiXmlDocument back;
    // The encoding is named because the printed text has no XML declaration to tell it, and the
    // file name is not ASCII.
    back.Parse(printer.CStr(), nullptr, TIXML_ENCODING_UTF8);
    DownloadTaskDTO read;
    read.ReadXml(back.RootElement());
    EXPECT_EQ(read.id, 42);
    EXPECT_EQ(read.GetUrl(), r.GetUrl());
    EXPECT_EQ(read.GetFileName(), "手册 <1>.zip");
    EXPECT_EQ(read.filesize, 5000000000ull);
    EXPECT_EQ(read.GetErrorMsg(), "part\nfile");
    EXPECT_EQ(read.GetLibLoadState(), "100");
    EXPECT_EQ(read.GetZipFileListId(), "1700000000000");
    EXPECT_EQ(read.addtasktime, 1700000000);
    EXPECT_EQ(read.downloadingtimes, 512u);
    EXPECT_TRUE(read.addtohs);
    // Finished in the downloading list: read as finished.
    EXPECT_EQ(read.GetCategory(), "dl_done");
    // The second member of id 7 is dropped.
    ASSERT_EQ(read.MemberCount(), 2u);
    // Members keep their order and the first of a repeated id stays, so 7, 8, 7 becomes 7, 8.
    EXPECT_EQ(read.GetMemberTasks()[1].id, 8);
    // What is not stored comes back at its default.
    EXPECT_TRUE(read.isneedconf);
    EXPECT_TRUE(read.GetCookie().empty());
}

TEST_F(DownloadTaskDTOTest, UnreadableNumbersKeepTheirDefaults) {
    TiXmlElement e("task");
    // A number followed by other characters is refused whole; it is not read as 12.
    e.SetAttribute("id", "12x");
    // A negative size must not wrap round to a huge unsigned one.
    e.SetAttribute("filesize", "-5");
    e.SetAttribute("state", "4");
    e.SetAttribute("category", "dustbin");
    DownloadTaskDTO r;
    r.ReadXml(&e);
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.filesize, 0u);
    EXPECT_EQ(r.GetCategory(), "dustbin");
    EXPECT_FALSE(r.addtohs);
}

TEST_F(DownloadTaskDTOTest, TheDownloadingItemByState) {
    DownloadTaskDTO r;
    r.id = 77;
    r.SetUrl("http://dl.example/a.kpg");
    r.SetProposedName("a&b  c.kpg");
    // 5 of 10 MiB is half, which gives the 169px bar expected below.
    r.filesize = 10 << 20;
    r.downloadsize = 5 << 20;
    // A state this list has no item for gives an empty text.
    r.state = 3;
    EXPECT_TRUE(r.BuildItemHtml().IsEmpty());
    // Building the item rewrites this state, so the checks after the call see a changed record.
    r.state = kTaskFinished;
    StdString html = r.BuildItemHtml();
    // Shown, and kept, as downloading; the name came from the proposed one.
    EXPECT_EQ(r.state, kTaskDownloading);
    EXPECT_EQ(r.GetFileName(), "a&b  c.kpg");
    EXPECT_TRUE(Has(html, u"dlstate=\"1\""));
    EXPECT_TRUE(Has(html, u"downloadid=\"77\""));
    EXPECT_TRUE(Has(html, u"width:169px;height:2px;"));
    EXPECT_TRUE(Has(html, u"filename=\"a&amp;b  c.kpg\""));
    // The visible name is escaped twice: & becomes &amp; and then &amp;amp;, and each of the two
    // spaces becomes &amp;nbsp;. The filename attribute above is escaped once and keeps its
    // spaces.
    EXPECT_TRUE(Has(html, u">a&amp;amp;b&amp;nbsp;&amp;nbsp;c.kpg</div>"));
    EXPECT_TRUE(Has(html, u"class=\"pausebtn\""));
    EXPECT_TRUE(Has(html, u"class=\"taskapply\" style=\"display:none;\""));
    // An unknown total must give an empty bar, not a division by zero.
    r.filesize = 0;
    EXPECT_TRUE(Has(r.BuildItemHtml(), u"width:0px;height:2px;"));

    r.state = kTaskPaused;
    html = r.BuildItemHtml();
    EXPECT_TRUE(Has(html, u"progressfrontdisable.png"));
    EXPECT_TRUE(Has(html, u"class=\"continuebtn\""));
    EXPECT_TRUE(Has(html, u"0B/S"));

    r.state = kTaskFailed;
    // With this error the item shows the apply text as its message and uses the error message as
    // the link address, so one field serves two purposes by error code.
    r.error = kErrorNeedsApplication;
    r.SetApplyDec("请先申请");
    r.SetErrorMsg("http://apply.example/?a=1&b=<2>");
    html = r.BuildItemHtml();
    EXPECT_TRUE(Has(html, u"color:#ff005b;"));
    EXPECT_TRUE(Has(html, u">请先申请</div>"));
    EXPECT_TRUE(Has(html, u"class=\"taskapply\" style=\"display:block;\""));
    EXPECT_TRUE(Has(html, u"applydownloadhref=\"http://apply.example/?a=1&amp;b=&lt;2&gt;\""));
    // With another error code the same message is shown as text, escaped twice, and the apply
    // block is hidden.
    r.error = 7;
    html = r.BuildItemHtml();
    EXPECT_TRUE(Has(html, u"display:none;\" applydownloadhref"));
    EXPECT_TRUE(Has(html, u"&amp;lt;2&amp;gt;"));
    r.state = kTaskWaiting;
    EXPECT_TRUE(Has(r.BuildItemHtml(), (u">" + Text(u"keldowisp.task.waitting.text") + u"</div>").Str()));
}

TEST_F(DownloadTaskDTOTest, TheFinishedDustbinAndMemberItems) {
    DownloadTaskDTO r;
    r.id = 5;
    r.SetFileName("pack.zip");
    r.state = kTaskFinished;
    // This id, not the record's own 5, marks the member block.
    r.SetAttribute("zipfilelistid", "1700");
    StdString html = r.BuildFinishedItemHtml();
    // An archive without members still has its member block.
    EXPECT_TRUE(Has(html, u"<div class=\"ziplist\" downloadid=\"1700\"></div>"));
    EXPECT_TRUE(Has(html, u"<div class=\"libloadstatepanel\"></div>"));
    // At 100 the open and delete buttons are disabled and drawn with their grey pictures.
    r.SetAttribute("libloadstate", "100");
    auto m = std::make_unique<DownloadTaskDTO>();
    m->id = 6;
    m->SetFileName("a.kpg");
    m->SetAttribute("libloadstate", "-2");
    r.AddMember(std::move(m));
    html = r.BuildFinishedItemHtml();
    // Has searches the whole item, and the member's markup lies inside it.
    EXPECT_TRUE(Has(html, u"class=\"openfile\" disabled=\"disabled\" style=\"background:url(img/file_grey.png) no-repeat;\""));
    EXPECT_TRUE(Has(html, u"class=\"deltaskbtn\" disabled=\"disabled\" style=\"background:url(img/delete_disable.png)"));
    EXPECT_TRUE(Has(html, u"color:#0000ff;"));
    EXPECT_TRUE(Has(html, u"<div class=\"ziptaskitem\" downloadid=\"6\""));
    EXPECT_TRUE(Has(html, u"color:#ff005b;"));
    // A load state of -1 leaves the dustbin's panel empty.
    r.SetAttribute("libloadstate", "-1");
    html = r.BuildDustbinItemHtml();
    // The dustbin shows only loaded and failed packages.
    EXPECT_TRUE(Has(html, u"<div class=\"libloadstatedustpanel\"></div>"));
    EXPECT_TRUE(Has(html, u"dlstatusimgdone"));
    EXPECT_TRUE(Has(html, u"class=\"restorebtn\""));
}

}  // namespace
