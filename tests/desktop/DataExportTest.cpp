// The data file builder: installations (their configuration files, the
// plug-ins' declarations, the system configuration, the tabs' data files as
// the last start left them) and the tab files a start makes of them; runs
// over their own output, a truncated tab file, a builder killed at any
// moment, hostile plug-in declarations, and the version and level rules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "desktop/BuilderFixture.h"
#include "support/KillLoop.h"
#include "support/LogCapture.h"
#include "utils/XmlLimits.h"

using namespace desktoptest;

namespace {

// Writes configuration files, plug-in declarations and earlier tab files into a fresh
// installation, starts the builder over them and compares the tab files it leaves, mostly as
// outlines, along with the log. What is written must be in place before Build, which reads the
// plug-in map and the item table first and then merges everything into the tabs. A second Build
// over the same folder takes the first one's output as its input, and the repeat and kill tests
// rest on that. The tab table test calls two steps of the builder by itself, and the
// DataExportRules tests call static functions without a folder.
const char* const kVellSourceCarrier =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellsource><from source=\"carrier\"/></vellsource>\n";

class DataExport : public BuilderTest {};

TEST_F(DataExport, InstallationsAndTheTabFilesAStartMakesOfThem) {
    struct Row {
        const char* what;
        std::map<std::string, std::string> files;  // written before the start
        std::map<int, std::string> tabs;           // outlines of the tabs named
        std::vector<std::string> logs;             // texts the log holds
        // Receives the builder as well, because the source and the verification list are held by
        // it and not written to a tab file.
        std::function<void(BuilderTest&, const DesktopFolder&, CDataExportD&)> check;
    };
    // Item 30 stands for something the user put into a system catalog: its level 6000 lies outside
    // the system levels, so it has to survive whatever happens to catalog 90003.
    const std::string toolStoreOnTab1 = DataFileText(
        "<catalog id=\"90003\" level=\"2002\" title=\"Tool store\"><commonitem id=\"30\" level=\"6000\" "
        "title=\"Mine\"/></catalog><commonitem id=\"1\" level=\"1001\" title=\"Home\"/>");
    // The placeholder stands in both the catalog and its child, because each element names its tab
    // for itself.
    const std::string toolStoreConf = "<shortcut id=\"1\" title=\"Home\" level=\"1001\"/><catalog id=\"90003\" %TAB% "
                                      "level=\"2002\" title=\"Tool store\"><shortcut id=\"90005\" %TAB% "
                                      "parentid=\"90003\" level=\"2007\" title=\"Plug-ins\"/></catalog>";
    // Replaces until no placeholder is left, so the text put in must not contain %TAB% itself, or
    // the loop would not end. An empty text removes the attribute, and the items then belong to
    // tab 1.
    auto withTab = [&](const std::string& tab) {
        std::string text = toolStoreConf;
        for (size_t at; (at = text.find("%TAB%")) != std::string::npos;) text.replace(at, 5, tab);
        return text;
    };
    // Most rows write appearance/desktconf.xml themselves, so the installed items do not mix into
    // the outlines; ConfText("") leaves a configuration without items. The first two rows put a
    // shortcut 8 into the configuration file that must not be read for their source, and it would
    // show in tab 1's outline if it were.
    const Row rows[] = {
        {"no VellSource.xml: desktconf.xml, and 90003 moves to tab 13 with what the user put in it",
         {{"userdata/product.xml", toolStoreOnTab1},
          {"appearance/desktconf.xml", ConfText(withTab("itemtab=\"13\""))},
          {"appearance/desktconf_carrier.xml", ConfText("<shortcut id=\"8\" level=\"1500\"/>")}},
         {{0, ""}, {1, "commonitem 1"}, {2, ""}, {13, "catalog 90003(commonitem 90005, commonitem 30)"}},
         {"LoadVellSourceFile: file [%ROOT%VellSource.xml] is not exist!"},
         nullptr},
        {"carrier: desktconf_carrier.xml, and 90003 stays",
         {{"VellSource.xml", kVellSourceCarrier},
          {"userdata/product.xml", toolStoreOnTab1},
          {"appearance/desktconf_carrier.xml", ConfText(withTab(""))},
          {"appearance/desktconf.xml", ConfText("<shortcut id=\"8\" level=\"1500\"/>")}},
         {{1, "catalog 90003(commonitem 90005, commonitem 30), commonitem 1"}, {13, ""}},
         {},
         [](BuilderTest&, const DesktopFolder&, CDataExportD& b) { EXPECT_EQ(b.GetSource(), "carrier"); }},
        {"a commonitem in the configuration: that pass saves nothing, the plug-ins and the system configuration "
         "still merge",
         {{"appearance/desktconf.xml", ConfText("<shortcut id=\"1\" level=\"1001\"/><commonitem id=\"7\"/>"
                                                "<shortcut id=\"3\" level=\"1002\"/>")},
          {"plugins/tool/PlugInConfig.xml",
           PluginText("tool", "false", "<shortcut id=\"50\" itemtab=\"2\" title=\"Tool\" level=\"6000\"/>")},
          {"plugins/desktop/sysconfig/a.xml", ConfText("<shortcut id=\"60\" level=\"6000\"/>", "sysconfig")},
          {"plugins/desktop/sysconfig/desktop_sysconfig.xml",
           ConfText("<shortcut id=\"61\" level=\"6000\"/>", "sysconfig")}},
         {{1, "commonitem 60"}, {2, "commonitem 50"}},
         {"ExportConfig, the element [commonitem] of the file [%ROOT%appearance/desktconf.xml] is no catalog or "
          "shortcut, nothing saved"},
         [](BuilderTest&, const DesktopFolder& f, CDataExportD&) {
             // Item 61 was written to this file alone. Tab 1's outline holds only 60, so the file
             // was not merged before it went.
             EXPECT_FALSE(std::filesystem::exists(f.Path("plugins/desktop/sysconfig/desktop_sysconfig.xml")))
                 << "the merged file of the last start is removed first";
         }},
        {"a shortcut without itemtab goes to tab 1",
         {{"appearance/desktconf.xml", ConfText("<shortcut id=\"5\" title=\"No tab\" level=\"1500\"/>")}},
         {{0, ""}, {1, "commonitem 5"}, {2, ""}, {13, ""}},
         {},
         nullptr},
        {"a manager=\"true\" plug-in's item without itemtab is skipped, one with its tab is merged",
         {{"appearance/desktconf.xml", ConfText("")},
          {"userdata/pluginmanager.xml",
           "<pluginmanager><shortcut id=\"com.x.tool\" hide=\"false\" itemtabid=\"2\"/></pluginmanager>"},
          {"plugins/tool/PlugInConfig.xml",
           PluginText("com.x.tool", "true",
                      "<shortcut id=\"51\" level=\"6000\"/><shortcut id=\"52\" itemtab=\"2\" level=\"6000\"/>")}},
         {{1, ""}, {2, "commonitem 52"}},
         {},
         nullptr},
        {"a plug-in missing from pluginmanager.xml counts as hidden, in its declaration and in the system "
         "configuration (but for tab 1's items not governed by the manager)",
         {{"appearance/desktconf.xml", ConfText("")},
          {"plugins/absent/PlugInConfig.xml",
           PluginText("com.x.absent", "true", "<shortcut id=\"53\" itemtab=\"2\" level=\"6000\"/>")},
          {"plugins/desktop/sysconfig/a.xml",
           ConfText("<shortcut id=\"54\" manager=\"true\" level=\"6000\"/><shortcut id=\"55\" itemtab=\"2\" "
                    "level=\"6000\"/><shortcut id=\"56\" level=\"6000\"/>",
                    "sysconfig")}},
         {{1, "commonitem 56"}, {2, ""}},
         {},
         nullptr},
        {"system catalogs: one whose children are product-deleted, one no longer configured and a new empty one "
         "go; one with a live child stays",
         {{"userdata/desktop_tools.xml",
           DataFileText("<catalog id=\"900005\" level=\"2003\"><commonitem id=\"900007\" level=\"2005\"/></catalog>"
                        "<catalog id=\"40\" level=\"2400\"><commonitem id=\"41\" level=\"2401\"/></catalog>")},
          {"userdata/productdelitems.xml", "<productdelitems><item id=\"900007\"/></productdelitems>"},
          {"appearance/desktconf.xml",
           ConfText("<catalog id=\"900005\" itemtab=\"2\" level=\"2003\"><shortcut id=\"900007\" itemtab=\"2\" "
                    "parentid=\"900005\" level=\"2005\"/></catalog><catalog id=\"20\" itemtab=\"2\" "
                    "level=\"2500\"><shortcut id=\"21\" itemtab=\"2\" parentid=\"20\" level=\"2501\"/></catalog>"
                    "<catalog id=\"22\" itemtab=\"2\" level=\"2600\"/>")}},
         {{2, "catalog 20(commonitem 21)"}},
         {},
         nullptr},
        {"a user's item outside the system levels is never marked nor removed",
         {{"userdata/product.xml", DataFileText("<commonitem id=\"25\" level=\"6000\" title=\"Mine\"/><commonitem "
                                                "id=\"26\" level=\"2500\" title=\"Gone\"/>")},
          {"appearance/desktconf.xml", ConfText("")}},
         {{1, "commonitem 25"}},
         {},
         [](BuilderTest& t, const DesktopFolder& f, CDataExportD&) {
             // Item 26, at level 2500 and no longer configured, is removed, while 25 at 6000 is
             // left alone. The check makes sure that no mark of the clean-up was written to the
             // item that stays.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 25), "notexist"), "(none)");
         }},
        {"a changed level moves the item in level order, a changed title is updated in place",
         {{"userdata/product.xml",
           DataFileText("<commonitem id=\"5\" level=\"1500\" title=\"Five\"/><commonitem id=\"6\" level=\"1600\" "
                        "title=\"Six\" pos=\"2\"/><commonitem id=\"7\" level=\"1700\" title=\"Seven\"/>")},
          {"appearance/desktconf.xml",
           ConfText("<shortcut id=\"5\" level=\"1650\" title=\"Five\"/><shortcut id=\"6\" level=\"1600\" "
                    "title=\"Six again\"/><shortcut id=\"7\" level=\"1700\" title=\"Seven\"/>")}},
         {{1, "commonitem 6, commonitem 5, commonitem 7"}},
         {},
         [](BuilderTest& t, const DesktopFolder& f, CDataExportD&) {
             // Item 5 goes from level 1500 to 1650 and so lands between 6 at 1600 and 7 at 1700.
             // The configuration gives no pos, so the old value on item 6 can only be there if its
             // element was not replaced by a new one.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 6), "title"), "Six again");
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 6), "pos"), "2") << "the element itself was updated";
         }},
        {"needverified=\"1\" goes to the verification list, never to a file",
         {{"appearance/desktconf.xml", ConfText("<shortcut id=\"70\" itemtab=\"2\" needverified=\"1\" "
                                                "level=\"1500\"/><shortcut id=\"71\" needverified=\"1\"/>")}},
         {{1, ""}, {2, ""}},
         {},
         [](BuilderTest&, const DesktopFolder& f, CDataExportD& b) {
             // Both shortcuts ask for verification, but 71 names no tab and is dropped instead of
             // falling back to tab 1 as an ordinary shortcut does.
             const std::vector<VerifyItem> items = b.GetVerifyItems();
             ASSERT_EQ(items.size(), 1u) << "one without itemtab is not listed";
             EXPECT_EQ(items[0].id, u"70");
             // The entry names the configuration file the item was declared in, not the data file
             // of its tab.
             EXPECT_EQ(items[0].file, SysToWide(f.Path("appearance/desktconf.xml")));
             EXPECT_EQ(items[0].tab, 2);
         }},
        {"new shortcuts of a configured catalog go under the element their parentid names, else to the top",
         {{"appearance/desktconf.xml",
           ConfText("<catalog id=\"20\" level=\"1500\"><shortcut id=\"21\" parentid=\"20\" level=\"1501\"/>"
                    "<shortcut id=\"22\" level=\"1502\"/><shortcut id=\"23\" parentid=\"99\" level=\"1503\"/>"
                    "</catalog>")}},
         {{1, "catalog 20(commonitem 21), commonitem 22, commonitem 23"}},
         {},
         nullptr},
        {"texts: the installation's files keep their GBK bytes, a plug-in's UTF-8 texts become GBK",
         {{"appearance/desktconf.xml", ConfText("<shortcut id=\"5\" title=\"\xCE\xC4\xBC\xFE\" level=\"1500\"/>")},
          {"plugins/tool/PlugInConfig.xml",
           PluginText("tool", "false",
                      "<shortcut id=\"6\" title=\"\xE6\x96\x87\xE4\xBB\xB6\" remark=\"\xE6\x96\x87\" "
                      "level=\"6000\"/>")}},
         {{1, "commonitem 5, commonitem 6"}},
         {},
         [](BuilderTest& t, const DesktopFolder& f, CDataExportD&) {
             // Both titles are the same two characters. The configuration's four GBK bytes pass
             // through unchanged, while the plug-in's six UTF-8 bytes must shrink to the same
             // four; remark is converted as well.
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 5), "title"), "\xCE\xC4\xBC\xFE");
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 6), "title"), "\xCE\xC4\xBC\xFE");
             EXPECT_EQ(Attr(t.ItemOf(f, 1, 6), "remark"), "\xCE\xC4");
         }},
        {"tool-store items: an installed newer version is not merged, an equal one is, a beta counts as older",
         {{"userdata/pluginmanager.xml",
           "<pluginmanager><shortcut id=\"100002\" version=\"2.0\" hide=\"false\"/><shortcut id=\"100003\" "
           "version=\"1.0\" hide=\"false\"/><shortcut id=\"100004\" version=\"1.0\" hide=\"false\"/></pluginmanager>"},
          {"appearance/desktconf.xml",
           ConfText("<shortcut id=\"100002\" level=\"3500\" remove=\"1\" iconversion=\"1.0\"/><shortcut "
                    "id=\"100003\" level=\"3500\" remove=\"1\" iconversion=\"1.0\"/><shortcut id=\"100004\" "
                    "level=\"3500\" remove=\"1\" iconversion=\"1.0beta\"/>")}},
         {{1, "commonitem 100003"}},
         {},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DesktopFolder& f = Fresh();
        // Everything has to be on disk before Build, including pluginmanager.xml, which is read
        // ahead of the merge.
        for (const auto& file : row.files) f.Write(file.first, file.second);
        LogCapture log;
        // The builder is kept until the end of the round because the row's check may still ask it
        // for its state.
        std::unique_ptr<CDataExportD> builder = Build(f);
        const std::map<int, std::string> outlines = Outlines(f);
        // Tabs a row does not name are not compared. An empty outline is a stronger claim than it
        // looks: it needs a file that exists and holds no item, as a missing one reads "(none)".
        for (const auto& tab : row.tabs) EXPECT_EQ(outlines.at(tab.first), tab.second) << "tab " << tab.first;
        for (std::string line : row.logs) {
            // Replaces the first %ROOT% only; no text in the rows holds more than one.
            const size_t at = line.find("%ROOT%");
            if (at != std::string::npos) line.replace(at, 6, f.Root());
            EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
        }
        if (row.check) row.check(*this, f, *builder);
    }
}

TEST_F(DataExport, TheTabTableTakesTheFirstTabOfAnIdAndMakesTab1WhenThereIsNone) {
    DesktopFolder& f = Fresh();
    // Makes a tab entry with its data file inside the case's folder. The name is the same for
    // each, so the tabs are told apart by id and file.
    auto tab = [&](int id, const char* file, bool hidden, bool enterprise) {
        DesktopTab t;
        t.id = id;
        t.name = u"Tab";
        t.dataFile = SysToWide(f.Path(file));
        t.hidden = hidden;
        t.enterprise = enterprise;
        return t;
    };
    // Id 2 occurs twice with different files, and there is no tab 1, so both rules of the test's
    // name are exercised by one table.
    const DesktopTabTable table{tab(2, "userdata/first.xml", false, false), tab(2, "userdata/second.xml", false, false),
                                tab(5, "userdata/enterprise.xml", true, true)};
    // The empty source has to come first. Both rounds share one folder, and VellSource.xml stays
    // there once it is written.
    for (const char* source : {"", "enterprise"}) {
        SCOPED_TRACE(source);
        if (*source)
            f.Write("VellSource.xml", std::string("<v><from source=\"") + source + "\"/></v>");
        CDataExportD builder(f.Root());
        // Must come before BuildTabTable, since the source decides whether the enterprise tab is
        // hidden.
        builder.LoadVellSourceFile();
        builder.BuildTabTable(table);
        const std::map<int, TabDocument>& tabs = builder.GetTabTable();
        // Three tabs remain: the first one with id 2, the one with id 5, and tab 1, which the
        // builder adds.
        ASSERT_EQ(tabs.size(), 3u);
        EXPECT_EQ(tabs.at(2).dataFile, f.Path("userdata/first.xml"));
        // The table says hidden for tab 5. That holds with no source and is lifted when the source
        // is enterprise.
        EXPECT_EQ(tabs.at(5).hidden, !*source) << "an enterprise tab shows in the enterprise edition";
        // Tab 1 is not in the table handed over, so its name, file and icon here are the builder's
        // own defaults.
        EXPECT_EQ(tabs.at(1).name, "My products");
        EXPECT_EQ(tabs.at(1).dataFile, f.Root() + "userdata/product.xml");
        EXPECT_EQ(tabs.at(1).icon, f.Root() + "plugins/desktop/img/product");
        EXPECT_FALSE(tabs.at(1).hidden);
    }
}

TEST_F(DataExport, TheInstalledConfigurationGivesEveryTabItsItemsAndASecondStartChangesNoByte) {
    for (const char* source : {"", "carrier", "enterprise"}) {
        SCOPED_TRACE(source);
        DesktopFolder& f = Fresh();
        if (*source) f.Write("VellSource.xml", std::string("<v><from source=\"") + source + "\"/></v>");
        // What a user and the plug-ins add beside the installation's items.
        f.Write("userdata/product.xml", DataFileText("<commonitem id=\"25\" level=\"6000\" title=\"Mine\"/>"));
        // A catalog with a child in tab 2, at levels outside the system's, so that the plug-in
        // pass is also run twice over its own result.
        f.Write("plugins/tool/PlugInConfig.xml",
                PluginText("tool", "false",
                           "<catalog id=\"200\" itemtab=\"2\" level=\"6000\"><shortcut id=\"201\" itemtab=\"2\" "
                           "parentid=\"200\" level=\"6000\"/></catalog>"));
        f.Write("plugins/desktop/sysconfig/tools.xml",
                ConfText("<shortcut id=\"300\" level=\"6001\"/>", "sysconfig"));
        Build(f);
        // Kept as bytes rather than outlines: the comparison after the second start then also
        // catches changed attributes and spacing.
        const std::map<int, std::string> first = Texts(f);
        const std::map<int, std::string> outlines = Outlines(f);
        EXPECT_EQ(outlines.at(0), "commonitem 2");
        if (std::string(source) == "carrier") {
            // With this source the catalog 90003 sits on tab 1 and tab 13 stays empty; in the
            // other two it is the other way round.
            EXPECT_EQ(outlines.at(1), "commonitem 1, commonitem 3, catalog 90003(commonitem 90005), commonitem 25, "
                                      "commonitem 300");
            EXPECT_EQ(outlines.at(13), "");
        } else {
            // A source that is not empty can only be enterprise in this branch, and there tab 1
            // has item 90001 in addition.
            EXPECT_EQ(outlines.at(1), std::string("commonitem 1, commonitem 3, ") +
                                          (*source ? "commonitem 90001, " : "") + "commonitem 25, commonitem 300");
            EXPECT_EQ(outlines.at(13), "catalog 90003(commonitem 90005)");
        }
        // Tab 2 is the same for all three sources, with the plug-in's catalog behind the installed
        // items.
        EXPECT_EQ(outlines.at(2), "catalog 900005(commonitem 900007), commonitem 4, catalog 200(commonitem 201)");
        // The second start finds its own items in the files. It has to recognise them by id, or
        // they would be doubled, and it must neither reorder them nor write their attributes
        // differently.
        Build(f);
        EXPECT_EQ(Texts(f), first) << "a start over the last one's files changes nothing";
    }
}

TEST_F(DataExport, AnUnreadableTabFileIsKeptAsideAndMadeAgain) {
    DesktopFolder& f = Fresh();
    // The first 90 bytes of a valid file, which break off before its end, so it cannot be parsed.
    const std::string truncated = DataFileText("<commonitem id=\"25\" level=\"6000\" title=\"Mine\"/>").substr(0, 90);
    f.Write("userdata/product.xml", truncated);
    LogCapture log;
    Build(f);
    const std::vector<std::string> kept = KeptAsideOf(f.Path("userdata/product.xml"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), truncated) << "kept whole";
    EXPECT_TRUE(log.Contains("LoadTabDocuments, the unreadable file [" + f.Path("userdata/product.xml") +
                             "] is kept as [" + kept[0] + "]"))
        << log.Text();
    // The file is made again from the configuration alone. Item 25 is not recovered into it and
    // remains only in the copy kept aside.
    EXPECT_EQ(OutlineOfFile(f.Path("userdata/product.xml")), "commonitem 1, commonitem 3");
}

TEST_F(DataExport, ABuilderKilledAtAnyMomentLeavesEveryTabFileWholeAndTheNextStartCompletesThem) {
    // Enough items that a start takes a while, in every tab and pass.
    std::string conf, plugin;
    // Configured items are spread over tabs 0, 1 and 2 by i % 3, fifty to each, and the 150
    // plug-in items all go to tab 13. The configured levels run from 1500 to 1649 without a
    // repeat, so the order within a tab is fixed.
    for (int i = 0; i < 150; ++i) {
        conf += "<shortcut id=\"" + std::to_string(1000 + i) + "\" itemtab=\"" + std::to_string(i % 3) +
                "\" level=\"" + std::to_string(1500 + i) + "\" title=\"Configured item number " +
                std::to_string(i) + "\"/>";
        plugin += "<shortcut id=\"" + std::to_string(5000 + i) + "\" itemtab=\"13\" level=\"6000\" title=\"Item\"/>";
    }
    // The items name no icon or link. A link can be written out as a full path of its folder, and
    // then the files of two folders could not be compared byte for byte.
    conf += "<catalog id=\"90003\" itemtab=\"13\" level=\"2002\"><shortcut id=\"90005\" itemtab=\"13\" "
            "parentid=\"90003\" level=\"2007\"/></catalog>";
    // Both folders are filled by the same steps, because the texts of one serve as the expected
    // result for the other.
    auto install = [&](DesktopFolder& f) {
        f.Write("appearance/desktconf.xml", ConfText(conf));
        f.Write("plugins/tool/PlugInConfig.xml", PluginText("tool", "false", plugin));
    };
    DesktopFolder& reference = Fresh();
    install(reference);
    const auto start = std::chrono::steady_clock::now();
    Build(reference);
    // The kills fall across a whole start, however fast this machine is.
    const auto runUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // Taken from a start that nobody interrupted; each round below must arrive at exactly these
    // bytes.
    const std::map<int, std::string> done = Texts(reference);

    DesktopFolder f;
    install(f);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The delay grows from nothing to the whole measured time: a start of 19000 microseconds
        // is cut at 0, 1000, 2000 and so on up to 19000. The folder is not emptied between rounds,
        // so later kills hit a start that works over complete files.
        KillLoopAfter(static_cast<int>(runUs.count() * round / 19), [&] { Build(f); });
        for (const auto& tab : TabFiles()) {
            const std::string path = f.Path(tab.second);
            // A missing file is allowed, as the kill may come before a tab's first save. A file
            // that exists but is cut short is not.
            if (!std::filesystem::exists(path)) continue;
            TiXmlDocument doc;
            EXPECT_TRUE(doc.LoadFile(path.c_str()) && doc.RootElement()) << tab.second << " parses whole";
            // A copy kept aside would mean that the killed start had itself met a file it could
            // not read.
            EXPECT_TRUE(KeptAsideOf(path).empty()) << "nothing was unreadable";
        }
        // The start after the kill runs undisturbed and must reach the same bytes, whatever state
        // the kill left behind.
        Build(f);
        EXPECT_EQ(Texts(f), done);
    }
}

TEST_F(DataExport, HostilePluginDeclarationsStayInTheInstallation) {
    DesktopFolder& f = Fresh();
    f.Write("appearance/desktconf.xml", ConfText(""));
    // A folder outside the installation that holds the target of the symbolic link made further
    // down.
    TempDir outsideDir;
    const std::string outside = outsideDir.Path();
    // Six values lead out of the folder: icon and link of 1001, the link of 1002, the icons of
    // 1004 and 1005 and the link of 1006. The others show what is allowed: a path with backslashes
    // below the installation, a full path inside it, a web address even with ".." in it, and a
    // relative path.
    const std::string items =
        "<shortcut id=\"1001\" itemtab=\"2\" level=\"6000\" icon=\"../../../etc/x.png\" link=\"/etc/passwd\" "
        "smallitemtype=\"1\"/>"
        "<shortcut id=\"1002\" itemtab=\"2\" level=\"6000\" icon=\"\\plugins\\tool\\icon.png\" "
        "link=\"../../../bin\" smallitemtype=\"2\"/>"
        "<shortcut id=\"1003\" itemtab=\"2\" level=\"6000\" icon=\"" +
        f.Path("plugins/tool/icon.png") +
        "\" link=\"http://example.org/../x\" smallitemtype=\"3\"/>"
        "<shortcut id=\"1004\" itemtab=\"2\" level=\"6000\" icon=\"/etc/passwd\" link=\"tools/run.sh\" "
        "smallitemtype=\"1\"/>"
        "<catalog id=\"1005\" itemtab=\"2\" level=\"6000\" icon=\"../../x.png\"><shortcut id=\"1006\" itemtab=\"2\" "
        "parentid=\"1005\" level=\"6000\" link=\"/bin/sh\"/></catalog>";
    f.Write("plugins/tool/PlugInConfig.xml", PluginText("tool", "false", items));
    // Past the bounds of outside input: never parsed.
    std::string big = PluginText("big", "false", "<shortcut id=\"1100\" itemtab=\"2\" level=\"6000\"/>");
    // The padding is an XML comment, so the text stays well formed and its size is the only reason
    // to refuse it. The blanks alone reach the limit, and the markup around them goes past it.
    big += "<!--" + std::string(XmlLimits::kMaxBytes, ' ') + "-->";
    f.Write("plugins/big/PlugInConfig.xml", big);
    std::string deep;
    // One level more than the limit by itself, and properly closed, so depth is the only thing
    // wrong. Shortcut 1101 stands ahead of the nest and is still not merged: the file is refused
    // as a whole.
    for (int i = 0; i < XmlLimits::kMaxDepth + 1; ++i) deep += "<a>";
    for (int i = 0; i < XmlLimits::kMaxDepth + 1; ++i) deep += "</a>";
    f.Write("plugins/deep/PlugInConfig.xml",
            PluginText("deep", "false", "<shortcut id=\"1101\" itemtab=\"2\" level=\"6000\"/>" + deep));
    // A file of another place linked in, and a folder linked back up.
    WriteAll(outside + "/PlugInConfig.xml",
             PluginText("out", "false", "<shortcut id=\"1102\" itemtab=\"2\" level=\"6000\"/>"));
    std::filesystem::create_directories(f.Path("plugins/linked"));
    // The declaration behind the link is valid; only the place it really lies in keeps item 1102
    // out.
    std::filesystem::create_symlink(outside + "/PlugInConfig.xml", f.Path("plugins/linked/PlugInConfig.xml"));
    std::filesystem::create_directories(f.Path("plugins/loop"));
    // This link points to a folder above itself, so a search that followed it would come back to
    // the same declarations again and again.
    std::filesystem::create_directory_symlink(f.Path("plugins"), f.Path("plugins/loop/up"));

    LogCapture log;
    Build(f);
    // The items themselves are merged even when their paths are not accepted. Items 1100, 1101 and
    // 1102 must be missing here.
    EXPECT_EQ(OutlineOfFile(f.Path("userdata/desktop_tools.xml")),
              "commonitem 1001, commonitem 1002, commonitem 1003, commonitem 1004, catalog 1005(commonitem 1006)");
    // What icon and link must read after the merge. An empty text means that the attribute is
    // there but was emptied; "(none)" for 1005 means that there is no link at all, as none was
    // declared. The relative link of 1004 comes back as a full path.
    struct Kept {
        int id;
        const char* icon;
        std::string link;
    } kept[] = {
        {1001, "", ""},
        {1002, "\\plugins\\tool\\icon.png", ""},
        {1003, "", "http://example.org/../x"},
        {1004, "", f.Path("tools/run.sh")},
        {1005, "", "(none)"},
        {1006, "", ""},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.id);
        const TiXmlElement* e = ItemOf(f, 2, k.id);
        EXPECT_EQ(Attr(e, "link"), k.link);
        // The icon of 1003 is a full path known only at run time, so it is built here and not in
        // the table.
        EXPECT_EQ(Attr(e, "icon"), k.id == 1003 ? f.Path("plugins/tool/icon.png") : std::string(k.icon));
    }
    // One line per value dropped, matching the six in the declaration above.
    EXPECT_EQ(log.Count("leads out of the installation, written empty"), 6u) << log.Text();
    // The line quotes the value as it was declared, since the data file no longer shows it.
    EXPECT_TRUE(log.Contains("ExportPlugins, icon [../../../etc/x.png] of item [1001] in [" +
                             f.Path("plugins/tool/PlugInConfig.xml") + "] leads out of the installation"))
        << log.Text();
    EXPECT_TRUE(log.Contains("ExportPlugins, the configuration [" + f.Path("plugins/big/PlugInConfig.xml") +
                             "] is refused"))
        << log.Text();
    EXPECT_TRUE(log.Contains("ExportPlugins, the configuration [" + f.Path("plugins/deep/PlugInConfig.xml") +
                             "] is refused"))
        << log.Text();
    EXPECT_TRUE(log.Contains("ExportPlugins, the configuration [" + f.Path("plugins/linked/PlugInConfig.xml") +
                             "] leads out of the plug-ins folder, not read"))
        << log.Text();
}

// Newer is meant strictly, so equal versions give false once blanks around them are stripped. The
// comparison goes by text: 1.10 is not newer than 1.9. A beta in any spelling ranks below the same
// version without it. The tool-store row above rests on this: installed 1.0 is newer than the
// configured 1.0beta, so 100004 is not merged, while the equal 100003 is.
TEST(DataExportRules, IsNewerVersion) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool newer;
    } rows[] = {
        {u"2.0", u"1.0", true},        {u"1.0", u"2.0", false},      {u"1.0", u"1.0", false},
        {u" 1.0 ", u"1.0", false},     {u"1.0", u"1.0beta", true},   {u"1.0", u"1.0BETA2", true},
        {u"1.0beta", u"1.0", false},   {u"1.0Beta", u"1.0", false},  {u"1.0.1", u"1.0", true},
        {u"1.0", u"1.0.1", false},     {u"1.10", u"1.9", false},     {u"", u"1.0", false},
        {u"1.0", u"", true},           {u"1.1", u"1.0beta", true},   {u"1.0a", u"1.0", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CDataExportD::IsNewerVersion(r.a, r.b), r.newer) << SysText(r.a) << " / " << SysText(r.b);
}

// Some ids have a fixed level whatever the current one is, as 20000 goes from 7000 to 1006. Ids
// from 100001 to 200001 keep a current level strictly between 3000 and 5000 and are otherwise set
// to 3001, so 150000 stays at 3500 but is moved from -1. The neighbour 200002 and ordinary ids
// such as 5 have no fixed level.
TEST(DataExportRules, SystemLevelOf) {
    const struct {
        int id;
        double current;
        bool fixed;
        double level;
    } rows[] = {
        {1, -1, true, 1001},       {20000, 7000, true, 1006},   {900008, 1, true, 2001},
        {90004, 2002, true, 2002.1}, {900004, 0, true, 2004.03}, {4, 3001, true, 3001},
        {100001, 3000, true, 3001}, {200001, 5000, true, 3001},  {150000, -1, true, 3001},
        {150000, 3500, false, 0},  {150000, 4999.9, false, 0},  {200002, 1, false, 0},
        {5, 1500, false, 0},       {0, 0, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " at " + std::to_string(r.current));
        // A value no row expects, so a call that returns true without writing the level fails the
        // comparison below.
        double level = -7;
        EXPECT_EQ(CDataExportD::SystemLevelOf(r.id, r.current, &level), r.fixed);
        if (r.fixed) {
            // Compared exactly, also for 2002.1 and 2004.03, so the function has to return these
            // very numbers and not a sum that comes close.
            EXPECT_EQ(level, r.level);
        }
    }
    // The samples lie between 1000 and 2000, 2000 and 3000, or 3000 and 5000. The bounds
    // themselves do not count, as the next line shows, and neither does 6000, the level the tests
    // give to items of users and plug-ins.
    for (double level : {1000.5, 1999.0, 2001.0, 2999.9, 3000.1, 4999.0}) EXPECT_TRUE(CDataExportD::IsSystemLevel(level));
    for (double level : {1000.0, 2000.0, 3000.0, 5000.0, 6000.0, -1.0}) EXPECT_FALSE(CDataExportD::IsSystemLevel(level));
}

}  // namespace
