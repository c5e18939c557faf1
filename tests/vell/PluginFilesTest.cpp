// userdata/pluginmanager.xml byte for byte, and as the server reads it.
#include "utils/InitPluginManager.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_files_test {

using namespace plugintest;

class PluginFilesTest : public PluginStoreTest {};

TEST_F(PluginFilesTest, TheLocalListIsWrittenAsTheGoldenFileAndTheServerReadsWhatWasWritten) {
    // Out of order, with a library and its children, a text to escape, a
    // Windows icon path and entries without vesttype.
    WriteAll(Path("userdata/pluginmanager.xml"),
             "<?xml version='1.0' encoding='UTF-8'?><pluginmanager>"
             "<shortcut id='\xC3\xA9t\xC3\xA9' name='\xE5\xB7\xA5\xE5\x85\xB7' hide='false' status='added'"
             " itemtabid='2' length='1024' md5='0123abcd' version='1.2' url='https://h/p.zip?a=1&amp;b=2'"
             " needdownload='false' path='desktop/sysconfig/t.xml' restart='1'/>"
             "<shortcut id='alpha' hide='true' icon='img\\alpha.png' description='Say \"hi\" &lt;here&gt;'"
             " vesttype='enterprise' itemtabid='0'/>"
             "<shortcut id='Zed' islibrary='true' hide='false' status='added' itemtabid='3' pluginname='zedlib'"
             " online='on' type='t'>"
             "<plugin id='z1' pluginname='zone' type='cfg' online='x'/><plugin id='z2' pluginname='ztwo'/>"
             "</shortcut></pluginmanager>");
    auto store = MakeStore();
    store->LoadFile();
    ASSERT_TRUE(store->SaveFile());
    const std::string written = ReadAll(Path("userdata/pluginmanager.xml"));
    EXPECT_EQ(written, ReadAll(KELDO_SOURCE_DIR "/tests/vell/golden/pluginmanager.xml"));
    EXPECT_EQ(written.compare(0, 3, "\xEF\xBB\xBF"), 0);

    InitPluginManager server;
    server.Init(Root());
    const auto& shortcuts = server.GetShortcuts();
    EXPECT_EQ(shortcuts.size(), 4u);  // the two shortcuts and the library's two children
    EXPECT_FALSE(server.IsShortcutHidden("\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(server.IsShortcutHidden("alpha"));
    EXPECT_EQ(shortcuts.at("alpha").m_strItemTabId, "0");
    EXPECT_EQ(shortcuts.count("Zed"), 0u);
    for (const char* child : {"z1", "z2"}) {
        ASSERT_EQ(shortcuts.count(child), 1u) << child;
        EXPECT_EQ(shortcuts.at(child).m_strHide, "false") << child;
        EXPECT_EQ(shortcuts.at(child).m_strItemTabId, "3") << child;
    }

    // What the store wrote it reads back unchanged.
    auto again = MakeStore();
    again->LoadFile();
    ASSERT_TRUE(again->SaveFile(Path("copy.xml")));
    EXPECT_EQ(ReadAll(Path("copy.xml")), written);
}

TEST_F(PluginFilesTest, AListThatCannotBeReplacedStaysWhole) {
    auto store = MakeStore();
    WriteAll(Path("userdata/pluginmanager.xml"), "<root><shortcut id='kept'/></root>");
    store->LoadFile();
    // A folder in the way of the new file: nothing is written, the old list stays.
    std::filesystem::create_directories(Path("blocked.xml"));
    EXPECT_FALSE(store->SaveFile(Path("blocked.xml")));
    EXPECT_TRUE(log.Contains("CPluginStatusDao: Save file is error![" + Path("blocked.xml") + "]"));
    // A missing folder is made first.
    EXPECT_TRUE(store->SaveFile(Path("new/folder/list.xml")));
    EXPECT_NE(ReadAll(Path("userdata/pluginmanager.xml")).find("kept"), std::string::npos);
}

}  // namespace plugin_files_test
