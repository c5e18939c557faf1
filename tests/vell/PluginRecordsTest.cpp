// The plug-in records as the store reads them from its files, the local
// list's backup taken over, the hide look-ups, the tab table and the known
// ids.
#include <tinyxml.h>

#include "vell/PluginStoreFixture.h"

namespace plugin_records_test {

using namespace plugintest;

// The elements belong to doc, which dies when this returns, so callers get a PluginInfo by value
// and never touch the XML. The parse result is not checked: a text without any element would hand
// FromElement a null root.
PluginInfo Read(const std::string& xml) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    return PluginInfo::FromElement(doc.RootElement());
}

// Starts with an element that has nothing but an id, to pin the value each absent attribute falls
// back to. The table after it then changes one or two attributes per row, so a default and a
// parsed value cannot be mistaken for one another.
TEST(PluginInfoTest, TheReadersRulesForEachAttribute) {
    const PluginInfo bare = Read("<shortcut id=\"a\"/>");
    EXPECT_TRUE(bare.hide);  // no hide: not added
    EXPECT_EQ(bare.status, "noadd");
    EXPECT_TRUE(bare.needdownload);
    EXPECT_EQ(bare.vesttype, "carrier");
    EXPECT_EQ(bare.icon, "img/default.png");
    EXPECT_EQ(bare.itemtabid, "1");
    EXPECT_EQ(bare.taskState, 6);
    EXPECT_FALSE(bare.restart || bare.isDelete || bare.islibrary || bare.isNew);

    // The flags do not share one parsing rule. For hide, 'true' counts and 'True' does not;
    // needdownload stays on for 'no' and goes off for 'false'; restart takes '1' but not 'true'.
    // An empty vesttype stays empty, while an absent one becomes carrier. Numbers stop at the
    // first non-digit, so '12abc' gives 12, and 99999999999 ends at INT32_MAX instead of wrapping.
    struct Row {
        const char* xml;
        std::function<bool(const PluginInfo&)> holds;
    } rows[] = {
        {"<s id='a' hide='true'/>", [](const PluginInfo& i) { return i.hide; }},
        {"<s id='a' hide='True'/>", [](const PluginInfo& i) { return !i.hide; }},
        {"<s id='a' hide='false'/>", [](const PluginInfo& i) { return !i.hide; }},
        {"<s id='a' needdownload='false'/>", [](const PluginInfo& i) { return !i.needdownload; }},
        {"<s id='a' needdownload='no'/>", [](const PluginInfo& i) { return i.needdownload; }},
        {"<s id='a' restart='1'/>", [](const PluginInfo& i) { return i.restart; }},
        {"<s id='a' restart='true'/>", [](const PluginInfo& i) { return !i.restart; }},
        {"<s id='a' delete='true' islibrary='true'/>", [](const PluginInfo& i) { return i.isDelete && i.islibrary; }},
        {"<s id='a' icon='img\\a.png'/>", [](const PluginInfo& i) { return i.icon == "img/a.png"; }},
        {"<s id='a' vesttype='enterprise'/>", [](const PluginInfo& i) { return i.vesttype == "enterprise"; }},
        {"<s id='a' vesttype=''/>", [](const PluginInfo& i) { return i.vesttype.empty(); }},
        {"<s id='a' length='12abc' percent='-3'/>",
         [](const PluginInfo& i) { return i.length == 12 && i.percent == -3; }},
        {"<s id='a' length='99999999999'/>", [](const PluginInfo& i) { return i.length == INT32_MAX; }},
        {"<s id='a' signature='c2ln'/>", [](const PluginInfo& i) { return i.signature == "c2ln"; }},
    };
    for (const Row& row : rows) EXPECT_TRUE(row.holds(Read(row.xml))) << row.xml;
}

// signature, taskState and isNew all get a value that is not their default, so if ToElement wrote
// any of them, an extra name would turn up in the comparison.
TEST(PluginInfoTest, WrittenBackWithEveryStoredAttributeInItsOrderAndNothingElse) {
    PluginInfo info = Read("<s id='a' icon='img\\a.png' signature='c2ln' md5='m'/>");
    info.taskState = 7;
    info.isNew = true;
    TiXmlElement element("shortcut");
    info.ToElement(&element);
    std::vector<std::string> names;
    // TinyXML keeps attributes in the order they were first set, so this walk yields the order in
    // which ToElement wrote them.
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    // Comparing whole vectors checks order, spelling and count together: 24 names, with nothing
    // added or left out. A name such as errodescription is part of the stored form and has to stay
    // spelled that way.
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "id",      "name",    "vesttype",        "itemtabid", "itemname",    "length",       "md5",    "version",
            "restart", "hide",    "delete",          "url",       "description", "needdownload", "icon",   "parentid",
            "status",  "percent", "errodescription", "islibrary", "path",        "pluginname",   "online", "type"}));
    EXPECT_STREQ(element.Attribute("icon"), "img/a.png");
    EXPECT_STREQ(element.Attribute("vesttype"), "carrier");
    // The source element had no hide and no restart, so the defaults themselves get written out.
    // The two flags differ in form, true/false against 1/0, which matches what the reader accepts
    // for each.
    EXPECT_STREQ(element.Attribute("hide"), "true");
    EXPECT_STREQ(element.Attribute("restart"), "0");
}

class PluginListLoadTest : public PluginStoreTest {};

TEST_F(PluginListLoadTest, TheBackupIsTakenOverAndTheMainFilesRecordWins) {
    // Three cases in one backup: an id found here alone, an id that the main file also has under
    // another name, and a record without an id.
    WriteAll(Path("userdata/pluginmanager_bak.xml"),
             "<root><shortcut id='fromBackup' name='B' hide='false' status='added'/>"
             "<shortcut id='both' name='backup record'/><shortcut name='no id'/></root>");
    // The library's middle child has no id, and the last entry is not called shortcut, so the
    // checks below can tell what the reader skips from what it accepts.
    WriteAll(Path("userdata/pluginmanager.xml"),
             "<?xml version='1.0'?><root><shortcut id='both' name='main record'/>"
             "<shortcut id='lib' islibrary='true' hide='false'><plugin id='c1' pluginname='one'/>"
             "<plugin pluginname='no id'/><plugin id='c2' pluginname='two'/></shortcut>"
             "<other id='anyname' icon='img\\x.png'/></root>");
    auto store = MakeStore();
    store->LoadFile();
    EXPECT_FALSE(std::filesystem::exists(Path("userdata/pluginmanager_bak.xml")));
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_TRUE(PluginStoreTestEntry::Local(*store, "fromBackup"));
    EXPECT_EQ(PluginStoreTestEntry::Local(*store, "fromBackup")->status, "added");
    EXPECT_EQ(PluginStoreTestEntry::Local(*store, "both")->name, "main record");
    EXPECT_EQ(PluginStoreTestEntry::Local(*store, "anyname")->icon, "img/x.png");  // any element name is read
    const auto children = PluginStoreTestEntry::LocalChildren(*store, "lib");
    // Of the three plugin elements two remain. That children[1] is 'two' shows the one without an
    // id was dropped and the others kept their file order.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].pluginname, "two");
    // The merged list is the main file now.
    const std::string saved = ReadAll(Path("userdata/pluginmanager.xml"));
    // Both input files quote their attributes with single quotes. Finding id="fromBackup" in
    // double quotes therefore also proves that the main file was written anew by the store.
    EXPECT_NE(saved.find("id=\"fromBackup\""), std::string::npos);
    EXPECT_NE(saved.find("id=\"anyname\""), std::string::npos);
    EXPECT_NE(saved.find("name=\"main record\""), std::string::npos);

    // GetHideValue: the entry, a library's child, nothing.
    EXPECT_EQ(store->GetHideValue("fromBackup", "hide"), "false");
    // The record of 'both' carries no hide attribute, so this is the reader's default coming
    // through: not added means hidden.
    EXPECT_EQ(store->GetHideValue("both", "hide"), "true");
    // The child c2 has no hide of its own, which by itself would read as true. The answer is its
    // library's hide='false'.
    EXPECT_EQ(store->GetHideValue("c2", "hide"), "false");
    EXPECT_EQ(store->GetHideValue("unknown", "hide"), "");
    // The entry does have status 'added', yet any name but hide is answered with an empty string
    // here. An unknown id gives the same empty string, and IsPluginHidden takes that as not
    // hidden.
    EXPECT_EQ(store->GetHideValue("fromBackup", "status"), "");
    EXPECT_TRUE(store->IsPluginHidden("both"));
    EXPECT_FALSE(store->IsPluginHidden("unknown"));
}

// Goes through three failures in turn on one store: no file, a file cut off in the middle, and a
// backup that is no XML. Entry 'a' comes from the one good load between them and must outlive the
// bad one.
TEST_F(PluginListLoadTest, AFileThatCannotBeReadLeavesTheListAsItWas) {
    auto store = MakeStore();
    store->LoadFile();
    EXPECT_TRUE(log.Contains("LoadFile: '" + Path("userdata/pluginmanager.xml") + "' isn't exists."));
    WriteAll(Path("userdata/pluginmanager.xml"), "<root><shortcut id='a'/></root>");
    store->LoadFile();
    WriteAll(Path("userdata/pluginmanager.xml"), "<root><shortcut id='a'");
    store->LoadFile();
    EXPECT_TRUE(log.Contains("Upgrade: cannot load '" + Path("userdata/pluginmanager.xml") + "'."));
    EXPECT_TRUE(PluginStoreTestEntry::Local(*store, "a"));
    // A backup that does not load stays where it is.
    WriteAll(Path("userdata/pluginmanager_bak.xml"), "not xml");
    // The main file is still the cut-off one at this point, so neither file loads.
    store->LoadFile();
    EXPECT_TRUE(std::filesystem::exists(Path("userdata/pluginmanager_bak.xml")));
}

TEST_F(PluginListLoadTest, TabsAreHiddenOnlyOnceTheUserHasChosen) {
    // An absent bchecked and '0' both mean that the user has not chosen, and then no tab counts as
    // hidden whatever its bhide says. Any other value tried here, even 'yes', puts bhide into
    // force.
    struct Row {
        const char* root;
        std::vector<std::string> hidden;
    } rows[] = {
        {"<itemtable>", {}},
        {"<itemtable bchecked='0'>", {}},
        {"<itemtable bchecked='1'>", {"1", "3"}},
        {"<itemtable bchecked='yes'>", {"1", "3"}},
    };
    for (const Row& row : rows) {
        WriteAll(Path("userdata/itemtable.xml"),
                 std::string(row.root) +
                     "<itemtab id='0' name='Common' bhide='false'/><itemtab id='1' name='Products' bhide='true'/>"
                     "<itemtab id='2' name='Tools'/><itemtab id='3' name='Other' bhide='TRUE' remind='x'/>"
                     "<itemtab id='4' bhide='true'/></itemtable>");
        auto store = MakeStore();
        store->LoadItemTable();
        // Tab 3 is hidden through 'TRUE', so bhide ignores case, unlike the plug-in's own hide.
        // Tab 4 says bhide='true' but has no name, so it is missing here as well.
        EXPECT_EQ(store->GetHiddenTabIds(), row.hidden) << row.root;
        const auto tabs = store->GetItemTabs();
        ASSERT_EQ(tabs.size(), 4u) << row.root;  // the one without a name is left out
        EXPECT_TRUE(tabs[3].m_bRemind);
        EXPECT_FALSE(tabs[2].m_bHidden);  // absent: shown
    }
    EXPECT_TRUE(log.Contains("TabName is empty. Tab ID[4]."));
    std::filesystem::remove(Path("userdata/itemtable.xml"));
    auto store = MakeStore();
    store->LoadItemTable();
    EXPECT_TRUE(store->GetHiddenTabIds().empty());
}

TEST_F(PluginListLoadTest, KnownIdsAreTheDisplayListsOrElseKeptAsTheyAre) {
    auto store = MakeStore();
    store->LoadKnownIds();
    EXPECT_TRUE(log.Contains("LoadFile: '" + Path("userdata/pluginmanager_remade.xml") + "' isn't exists."));
    // An empty display list writes the known ids as they are (none yet).
    store->SaveKnownIds();
    EXPECT_EQ(CrLfLines(ReadAll(Path("userdata/pluginmanager_remade.xml"))),
              (std::vector<std::string>{"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>",
                                        "<root />"}));
    // zeta goes in before alpha on purpose: the file must follow the display list and not the
    // alphabet.
    PluginStoreTestEntry::AddCatalogueItem(*store, Plugin("zeta"));
    PluginStoreTestEntry::AddCatalogueItem(*store, Plugin("alpha"));
    store->SaveKnownIds();
    EXPECT_EQ(CrLfLines(ReadAll(Path("userdata/pluginmanager_remade.xml"))),
              (std::vector<std::string>{"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>",
                                        "<root>", "    <shortcut id=\"zeta\" />", "    <shortcut id=\"alpha\" />",
                                        "</root>"}));
    // A second store has nothing in memory, so its ids can only come from the file. They are
    // compared as a set, which drops the order.
    auto again = MakeStore();
    again->LoadKnownIds();
    EXPECT_EQ(PluginStoreTestEntry::KnownIds(*again), (std::set<std::string>{"alpha", "zeta"}));
}

}  // namespace plugin_records_test
