// The conversion of the older desktop's data: old layouts (the shared
// desktop_config.xml, desktop_pd.xml and desktop_mt.xml, each user's
// usercfg.xml and desktop_pd.xml) and the tab files, private.xml and
// ptprivate.xml they become, with what remains of them afterwards; saves
// that fail, unreadable files, and the rules of the old attributes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "KeldoMiniDesktop/src/dao/ConvertData.h"
#include "desktop/BuilderFixture.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"

using namespace desktoptest;

namespace {

// Lays old files into a fresh installation folder, runs CConvertData over it and checks what is on
// disk afterwards, together with the log. The item table decides which file a tab is saved to; the
// conversion fills those files and then deletes the old ones. The cases hinge on that last step:
// an old file may go once what it held is saved, and stays when the save it depends on fails. The
// ConvertRules tests at the end need no folder: they call the static rules one by one, and the
// numbers seen in the converted files, such as status and stage, can be traced back to them.
const char* const kConfig = "userdata/desktop_config.xml";
const char* const kProduct = "userdata/desktop_pd.xml";
const char* const kCommon = "userdata/desktop_mt.xml";
const char* const kProductTab = "userdata/product.xml";
const char* const kCommonTab = "userdata/desktop_common.xml";

// Every file under the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Paths are the keys, so a file created or deleted shows up as a difference just as a changed
    // byte does. Folders are not recorded.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = ReadAll(e.path().string());
    return files;
}

// Adds to the builder's fixture one way to run the conversion, so that the tests differ only in
// the files they write beforehand.
class ConvertData : public BuilderTest {
protected:
    // The conversion over the folder with its item table.
    static void Convert(const DesktopFolder& f) {
        DesktopTabTable table;
        // The table is read from the folder at this moment, so a case with its own
        // userdata/itemtable.xml has to write it before calling Convert.
        LoadItemTable(table, f.Root(), StdString());
        CConvertData convert(f.Root(), table);
        // The result is true even in the cases where a save fails. Such a failure shows in the log
        // and in the old file that stays, so the tests must look there.
        EXPECT_TRUE(convert.Convert());
    }
};

TEST_F(ConvertData, OldLayoutsAndWhatTheyBecome) {
    struct Row {
        const char* what;
        std::map<std::string, std::string> files;     // the old layout
        std::map<std::string, std::string> outlines;  // files afterwards ("(none)": missing)
        // Each text must occur somewhere in the log, with %ROOT% standing for the case's folder.
        // An empty list makes no claim that the log is silent.
        std::vector<std::string> logs;
        // Null where the outlines already say enough. The fixture is passed in because ItemOf is
        // its member.
        std::function<void(ConvertData&, const DesktopFolder&)> check;
    };
    // Neither item reaches a tab file in the rows below. Alone, this file leads to no saved tab
    // file and stays; beside desktop_pd.xml, tab 1's file is saved in the same run and this one is
    // deleted.
    const std::string config = DataFileText("<shortcut id=\"2\" title=\"Search\"/><shortcut id=\"40\" toolid=\"t40\" "
                                            "title=\"Forty\"/>");
    // A plain shortcut and a catalog with a child: the conversion has to go down into the catalog,
    // and it turns shortcuts into commonitem elements while a catalog keeps its name.
    const std::string products = DataFileText("<shortcut id=\"30\" title=\"Manual\"/><catalog id=\"50\" "
                                              "title=\"Docs\"><shortcut id=\"51\" title=\"Guide\"/></catalog>");
    // The first three are matched by their toolid with the toolstoreid entries of each
    // usercfg.xml. Item 4 is the only one to reach tab 0's file.
    const std::string tools = DataFileText(
        "<shortcut id=\"70001\" toolid=\"toolA\" title=\"A\" status=\"8\"/><shortcut id=\"70002\" toolid=\"toolB\" "
        "status=\"8\"/><shortcut id=\"70003\" toolid=\"toolC\" status=\"8\"/><shortcut id=\"4\" title=\"Tools\"/>");
    const Row rows[] = {
        {"only desktop_config.xml: nothing it held reaches a file, so it stays",
         {{kConfig, config}},
         {{kConfig, "shortcut 2, shortcut 40"}, {kProductTab, "(none)"}, {kCommonTab, "(none)"}},
         {"CConvertData, the old file [%ROOT%userdata/desktop_config.xml] is kept: no save of what it held "
          "succeeded"},
         nullptr},
        {"desktop_config.xml with desktop_pd.xml: converted, tab 1's file saved, both deleted",
         {{kConfig, config}, {kProduct, products}},
         {{kConfig, "(none)"}, {kProduct, "(none)"}, {kProductTab, "commonitem 30, catalog 50(commonitem 51)"},
          {kCommonTab, "(none)"}},
         {},
         [](ConvertData& t, const DesktopFolder& f) {
             // The old child carries neither parentid nor pos, so both values must come from its
             // nesting. ItemOf loads the file anew, and the fixture keeps the document, so the
             // pointer stays valid until the test ends.
             const TiXmlElement* guide = t.ItemOf(f, 1, 51);
             EXPECT_EQ(Attr(guide, "parentid"), "50");
             EXPECT_EQ(Attr(guide, "pos"), "1") << "the first in its catalog";
             // The old catalog names no icon, so the conversion has to supply this one.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 50), "icon"), "\\plugins\\desktop\\img\\catalog.png");
         }},
        {"desktop_mt.xml: tab 0's file, and each user's tools of it in private.xml (an entry without delete "
         "leaves its tool out, delete=\"0\" keeps it)",
         {{kCommon, tools},
          {"userdata/alice/usercfg.xml", "<root><tool toolstoreid=\"toolA\" delete=\"0\"/><tool "
                                         "toolstoreid=\"toolB\"/><tool toolstoreid=\"toolC\" delete=\"1\"/></root>"},
          {"userdata/bob/usercfg.xml", "<root><tool toolstoreid=\"toolB\"/></root>"},
          {"userdata/.hidden/usercfg.xml", "<root><tool toolstoreid=\"toolA\" delete=\"0\"/></root>"}},
         {{kCommon, "(none)"}, {kCommonTab, "commonitem 4"}, {"userdata/alice/private.xml", "progressitem 70001"},
          {"userdata/bob/private.xml", "(none)"}, {"userdata/.hidden/private.xml", "(none)"}},
         {},
         nullptr},
        {"an item table without tab 0: its save fails and desktop_mt.xml stays",
         {{kCommon, tools},
          {"userdata/itemtable.xml",
           "<itemtable><itemtab id=\"1\" iconD=\"a\" iconHd=\"b\" dataFile=\"userdata/product.xml\" "
           "bhide=\"false\"/></itemtable>"}},
         {{kCommon, "shortcut 70001, shortcut 70002, shortcut 70003, shortcut 4"}},
         {"CConvertData::SaveFile, Save file error.[] [no file name]",
          "CConvertData, the old file [%ROOT%userdata/desktop_mt.xml] is kept"},
         nullptr},
        {"tool-store items of desktop_pd.xml: in status 9 or 10, or to be upgraded, they go to tab 1 like "
         "shortcuts; the others are the users'",
         {{kProduct, DataFileText("<shortcut id=\"70010\" toolid=\"t10\" status=\"9\"/><shortcut id=\"70011\" "
                                  "toolid=\"t11\" status=\"10\"/><shortcut id=\"70012\" toolid=\"t12\" "
                                  "status=\"2\"/><shortcut id=\"70013\" toolid=\"t13\" upgrade=\"1\" "
                                  "status=\"4\"/>")}},
         {{kProduct, "(none)"}, {kProductTab, "progressitem 70010, progressitem 70011, progressitem 70013"}},
         {},
         [](ConvertData& t, const DesktopFolder& f) {
             // The numbers are those of MapProgressStatus: old 9 becomes 8, 10 becomes 9 and 4
             // becomes 3.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 70010), "status"), "8");
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 70011), "status"), "9");
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 70013), "status"), "3");
             // Stage 2 comes from upgrade="1", as StageOf gives it. It is also this upgrade that
             // sends 70013 to tab 1, since its status 4 alone would leave it to the users.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 70013), "stage"), "2");
             // The old toolid lives on as key.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 70010), "key"), "t10");
         }},
        {"a user's desktop_pd.xml: its tool-store items go to ptprivate.xml, then it goes; one with nothing to "
         "save goes too",
         {{kProduct, DataFileText("<shortcut id=\"30\" title=\"Manual\"/>")},
          {"userdata/alice/desktop_pd.xml",
           DataFileText("<shortcut id=\"70030\" toolid=\"t30\" status=\"3\"/><shortcut id=\"31\"/>")},
          {"userdata/bob/desktop_pd.xml", DataFileText("<shortcut id=\"32\"/>")}},
         {{kProduct, "(none)"}, {kProductTab, "commonitem 30"}, {"userdata/alice/ptprivate.xml", "progressitem 70030"},
          {"userdata/alice/desktop_pd.xml", "(none)"}, {"userdata/bob/ptprivate.xml", "(none)"},
          {"userdata/bob/desktop_pd.xml", "(none)"}},
         {},
         nullptr},
        {"a second shortcut with the same id, or the same toolid, updates the first",
         {{kProduct, DataFileText("<shortcut id=\"30\" title=\"First\"/><shortcut id=\"30\" title=\"Second\"/>"
                                  "<shortcut id=\"32\" toolid=\"k\" title=\"Keyed\"/><shortcut id=\"33\" toolid=\"k\" "
                                  "title=\"Same key\"/>")}},
         {{kProductTab, "commonitem 30, commonitem 33"}},
         {},
         [](ConvertData& t, const DesktopFolder& f) {
             // The second shortcut 30 is recognised by its id and overwrites the title. Shortcut
             // 33 is recognised by the toolid it shares with 32, and there the id is overwritten
             // as well.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 30), "title"), "Second");
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 33), "title"), "Same key");
             // Shortcut 32 was the third in the old file. The repeated 30 used up a place without
             // leaving an element of its own, and the later update by 33 does not touch the
             // position.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 33), "pos"), "3") << "the position the first was given";
         }},
        {"an unreadable desktop_config.xml is kept aside, never deleted",
         {{kConfig, config.substr(0, 80)}, {kProduct, products}},
         {{kConfig, "(none)"}, {kProduct, "(none)"}},
         {"CConvertData::ConvertFile, the unreadable file [%ROOT%userdata/desktop_config.xml] is kept as ["},
         [](ConvertData&, const DesktopFolder& f) {
             // Cut to 80 bytes, the file no longer parses. Its own name is free afterwards, and
             // exactly one copy may exist, since the run sets the file aside once.
             EXPECT_EQ(KeptAsideOf(f.Path(kConfig)).size(), 1u);
         }},
        {"an unreadable tab 1 file is kept aside before the converted items are saved",
         {{kProductTab, DataFileText("<commonitem id=\"25\" level=\"6000\"/>").substr(0, 70)}, {kProduct, products}},
         {{kProduct, "(none)"}, {kProductTab, "commonitem 30, catalog 50(commonitem 51)"}},
         {"CConvertData::LoadOrCreateDocument, the unreadable file [%ROOT%userdata/product.xml] is kept as ["},
         [](ConvertData&, const DesktopFolder& f) {
             // The new file starts empty, so item 25 is missing from its outline and can be found
             // only in the copy.
             EXPECT_EQ(KeptAsideOf(f.Path(kProductTab)).size(), 1u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each call to Fresh destroys the folder it gave before, so a reference must not be used
        // past the next call.
        DesktopFolder& f = Fresh();
        for (const auto& file : row.files) f.Write(file.first, file.second);
        LogCapture log;
        Convert(f);
        for (const auto& file : row.outlines) EXPECT_EQ(OutlineOfFile(f.Path(file.first)), file.second) << file.first;
        for (std::string line : row.logs) {
            // Only the first %ROOT% is replaced, which is enough because no text holds two. Root
            // ends with a slash, so the relative path follows it directly.
            const size_t at = line.find("%ROOT%");
            if (at != std::string::npos) line.replace(at, 6, f.Root());
            EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
        }
        if (row.check) row.check(*this, f);
    }
}

TEST_F(ConvertData, NoOldFilesChangeNothingOnDisk) {
    DesktopFolder& f = Fresh();
    // A user folder without any old file gives the conversion a user to look at and nothing to
    // convert.
    f.Write("userdata/alice/keldodesk.txt", "a=b\r\n");
    const std::map<std::string, std::string> before = Snapshot(f.Root());
    Convert(f);
    // Compares names and bytes: an empty tab file or private.xml made on the way would fail here,
    // whereas a rewrite with the same bytes would not.
    EXPECT_EQ(Snapshot(f.Root()), before);
}

TEST_F(ConvertData, ASaveThatFailsKeepsTheOldFileItWouldHaveReplaced) {
    DesktopFolder& f = Fresh();
    f.Write(kProduct, DataFileText("<shortcut id=\"30\"/>"));
    const std::string alice = DataFileText("<shortcut id=\"70030\" toolid=\"t30\" status=\"3\"/>");
    f.Write("userdata/alice/desktop_pd.xml", alice);
    // Bob is the counterpart: his folder stays writable, which shows that one user's failed save
    // does not hold up another's.
    f.Write("userdata/bob/desktop_pd.xml", DataFileText("<shortcut id=\"70031\" toolid=\"t31\" status=\"3\"/>"));
    LogCapture log;
    {
        // The braces end this object's life right after the run, before the results are read.
        ReadOnlyFolder readOnly(f.Path("userdata/alice"));
        // A skip leaves the whole test, so the second half below can rely on read-only folders
        // working and does not ask again.
        if (!readOnly.Ok()) GTEST_SKIP() << "no read-only folder here";
        Convert(f);
    }
    // The old file must be unchanged byte for byte, because it is now the only place that holds
    // the item.
    EXPECT_EQ(ReadAll(f.Path("userdata/alice/desktop_pd.xml")), alice) << "alice's items are not on disk";
    EXPECT_FALSE(std::filesystem::exists(f.Path("userdata/alice/ptprivate.xml")));
    EXPECT_TRUE(log.Contains("CConvertData::ExportData, Save file error.[" + f.Path("userdata/alice/ptprivate.xml")))
        << log.Text();
    EXPECT_TRUE(log.Contains("CConvertData, the old file [" + f.Path("userdata/alice/desktop_pd.xml") + "] is kept"))
        << log.Text();
    EXPECT_EQ(OutlineOfFile(f.Path("userdata/bob/ptprivate.xml")), "progressitem 70031");
    EXPECT_FALSE(std::filesystem::exists(f.Path("userdata/bob/desktop_pd.xml")));
    // The shared file depends on tab 1's save alone, so alice's failure does not keep it.
    EXPECT_FALSE(std::filesystem::exists(f.Path(kProduct))) << "tab 1's file was saved";

    // Tab 1's file cannot be written: the shared desktop_pd.xml and the
    // desktop_config.xml that fed it stay.
    DesktopFolder& g = Fresh();
    // Since Fresh was called again, f now refers to a destroyed folder; only g may be used from
    // here on.
    g.Write(kProduct, DataFileText("<shortcut id=\"30\"/>"));
    g.Write(kConfig, DataFileText("<shortcut id=\"40\"/>"));
    // Moves tab 1's data file into a folder of its own. Were userdata itself read-only, the old
    // files could not be deleted in any case, and their staying would prove nothing.
    g.Write("userdata/itemtable.xml", "<itemtable><itemtab id=\"1\" iconD=\"a\" iconHd=\"b\" "
                                      "dataFile=\"userdata/ro/product.xml\" bhide=\"false\"/></itemtable>");
    std::filesystem::create_directories(g.Path("userdata/ro"));
    {
        ReadOnlyFolder readOnly(g.Path("userdata/ro"));
        Convert(g);
    }
    EXPECT_TRUE(std::filesystem::exists(g.Path(kProduct)));
    EXPECT_TRUE(std::filesystem::exists(g.Path(kConfig)));
    // The capture began before the first half and holds both runs, so the full path is needed to
    // tell this failure from alice's.
    EXPECT_TRUE(log.Contains("CConvertData::SaveFile, Save file error.[" + g.Path("userdata/ro/product.xml")))
        << log.Text();
}

TEST_F(ConvertData, OutsideConvertModeTheSharedToolFilesGo) {
    DesktopFolder& f = Fresh();
    for (const char* old : {kConfig, kProduct, kCommon}) f.Write(old, DataFileText("<shortcut id=\"30\"/>"));
    DesktopTabTable table;
    LoadItemTable(table, f.Root(), StdString());
    // Convert is not called, so no save has taken place. The two tool files go all the same, while
    // desktop_config.xml stays.
    CConvertData(f.Root(), table).DeleteOldFiles();
    EXPECT_TRUE(std::filesystem::exists(f.Path(kConfig)));
    EXPECT_FALSE(std::filesystem::exists(f.Path(kProduct)));
    EXPECT_FALSE(std::filesystem::exists(f.Path(kCommon)));
    EXPECT_FALSE(std::filesystem::exists(f.Path(kProductTab))) << "nothing is converted";
}

// These tests hand single elements to the static rules, so ItemTest is enough and no installation
// is copied for them.
class ConvertRules : public ItemTest {};

TEST_F(ConvertRules, StatusDragAndChangePosition) {
    // old status -> new status
    const std::pair<const char*, int> statuses[] = {{"2", 2},  {"3", 4}, {"4", 3},  {"5", 8}, {"6", 5},
                                                    {"8", 7},  {"9", 8}, {"10", 9}, {"11", 2}, {"1", 1},
                                                    {"7", 1},  {"12", 1}, {"", 1}, {nullptr, 1}};
    // The mapping cannot be undone or repeated: 2 and 11 both become 2, and 3 and 4 change places,
    // so a second pass over converted items would turn 3 back into 4. Numbers outside the mapping,
    // such as 7 and 12, give 1.
    for (const auto& s : statuses) {
        // A null status leaves the attribute out altogether, which is a different input from an
        // empty value even though both give 1.
        const std::string attr = s.first ? std::string(" status=\"") + s.first + "\"" : std::string();
        EXPECT_EQ(CConvertData::MapProgressStatus(Element("<shortcut id=\"70001\"" + attr + "/>")), s.second)
            << (s.first ? s.first : "absent");
    }
    // Pairs of id and default drag flag. The ends of the ranges matter: 4 gives 0 and 5 gives 1,
    // 900005 gives 0 and 900006 gives 1. An id outside the listed ones, even -1, can be dragged.
    const std::pair<int, int> drags[] = {{1, 0},      {2, 0},      {3, 0},      {4, 0},      {5, 1},
                                         {10, 0},     {11, 0},     {12, 1},     {90006, 0},  {900000, 0},
                                         {900005, 0}, {900006, 1}, {100001, 1}, {200001, 1}, {70000, 1},
                                         {90000, 1},  {90001, 1},  {-1, 1}};
    for (const auto& d : drags) EXPECT_EQ(CConvertData::DefaultDragOf(d.first), d.second) << d.first;
    // The rows fix the order of the sources: a parentid of 10 forces 0 even against drag="1", then
    // the old drag counts, then that of the existing element, and last the default of the id. So
    // id 1, whose default is 0, gets 1 from its own attribute.
    const struct {
        const char* old;
        const char* existing;  // null: a new element
        int drag;
    } dragRows[] = {
        {"<shortcut id=\"5\" parentid=\"10\" drag=\"1\"/>", nullptr, 0},
        {"<shortcut id=\"1\" drag=\"1\"/>", nullptr, 1},
        {"<shortcut id=\"5\" drag=\"0\"/>", "<commonitem drag=\"1\"/>", 0},
        {"<shortcut id=\"5\"/>", "<commonitem drag=\"0\"/>", 0},
        {"<shortcut id=\"1\"/>", "<commonitem/>", 0},
        {"<shortcut id=\"5\"/>", nullptr, 1},
    };
    for (const auto& r : dragRows)
        EXPECT_EQ(CConvertData::DragFlagOf(Element(r.old), r.existing ? Element(r.existing) : nullptr), r.drag)
            << r.old << " / " << (r.existing ? r.existing : "new");
    // Close to the drag defaults but not the same: 75000 may not change position, although ids
    // such as 70000 and 90000 can be dragged. An element without an id gives 1 and logs a line.
    const std::pair<const char*, int> moves[] = {
        {"<shortcut id=\"1\"/>", 0},      {"<shortcut id=\"4\"/>", 0},     {"<shortcut id=\"5\"/>", 1},
        {"<shortcut id=\"10\"/>", 0},     {"<shortcut id=\"11\"/>", 0},    {"<shortcut id=\"90006\"/>", 0},
        {"<shortcut id=\"900003\"/>", 0}, {"<shortcut id=\"75000\"/>", 0}, {"<shortcut id=\"100001\"/>", 1},
        {"<shortcut/>", 1},
    };
    LogCapture log;
    for (const auto& m : moves) EXPECT_EQ(CConvertData::ChangePositionFlagOf(Element(m.first)), m.second) << m.first;
    // Only the last row lacks an id, so one log line is expected for the whole loop.
    EXPECT_EQ(log.Count("No id exit in node"), 1u) << log.Text();
    // What the new element gets: 0 when it is not dragged, else the old
    // chgposition, else the rule above.
    EXPECT_EQ(CConvertData::ChangePositionOf(Element("<shortcut id=\"5\" chgposition=\"1\"/>"), 0), 0);
    // The old attribute outweighs the rule in both directions: id 1 would get 0 by the rule but
    // keeps its 1, and id 5 would get 1 but keeps its 0. Without the attribute, 75000 falls back
    // to the rule.
    EXPECT_EQ(CConvertData::ChangePositionOf(Element("<shortcut id=\"1\" chgposition=\"1\"/>"), 1), 1);
    EXPECT_EQ(CConvertData::ChangePositionOf(Element("<shortcut id=\"5\" chgposition=\"0\"/>"), 1), 0);
    EXPECT_EQ(CConvertData::ChangePositionOf(Element("<shortcut id=\"75000\"/>"), 1), 0);
    // The stage of a tool-store item from its upgrade.
    EXPECT_EQ(CConvertData::StageOf(Element("<shortcut/>")), 0);
    EXPECT_EQ(CConvertData::StageOf(Element("<shortcut upgrade=\"1\"/>")), 2);
    // A present upgrade="0" is not the same as a missing one: it gives 1, the missing attribute 0.
    EXPECT_EQ(CConvertData::StageOf(Element("<shortcut upgrade=\"0\"/>")), 1);
}

TEST_F(ConvertRules, WhereEachOldItemGoes) {
    using C = CConvertData;
    const struct {
        const char* old;
        // The same element can go to different places depending on the old file it was read from,
        // so each row carries one target per file. From desktop_pd.xml, for example, 70001 with
        // status 2 goes to kUserProgress, but with status 9 or an upgrade to kProduct.
        C::Target config, product, common;
    } rows[] = {
        {"<shortcut id=\"70001\" upgrade=\"1\" status=\"2\"/>", C::kTabZero, C::kProduct, C::kTabZero},
        {"<shortcut id=\"70001\" status=\"2\"/>", C::kCommon, C::kUserProgress, C::kCommon},
        {"<shortcut id=\"70001\"/>", C::kCommon, C::kUserProgress, C::kCommon},
        {"<shortcut id=\"70001\" status=\"9\"/>", C::kCommon, C::kProduct, C::kTabZero},
        {"<shortcut id=\"70001\" status=\"10\"/>", C::kCommon, C::kProduct, C::kTabZero},
        {"<shortcut id=\"150000\" status=\"9\"/>", C::kTabZero, C::kProduct, C::kTabZero},
        {"<shortcut id=\"2\"/>", C::kTabZero, C::kProduct, C::kTabZero},
        {"<shortcut id=\"4\"/>", C::kTabZero, C::kProduct, C::kTabZero},
        {"<shortcut id=\"900003\"/>", C::kTabZero, C::kProduct, C::kTabZero},
        {"<shortcut id=\"3\"/>", C::kCommon, C::kProduct, C::kTabZero},
        {"<catalog id=\"50\"/>", C::kCommon, C::kProduct, C::kTabZero},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.old);
        // The second argument names the file the element came from, not the one it goes to.
        EXPECT_EQ(C::TargetDocumentOf(Element(r.old), C::kConfigFile), r.config);
        EXPECT_EQ(C::TargetDocumentOf(Element(r.old), C::kProductFile), r.product);
        EXPECT_EQ(C::TargetDocumentOf(Element(r.old), C::kCommonFile), r.common);
    }
}

}  // namespace
