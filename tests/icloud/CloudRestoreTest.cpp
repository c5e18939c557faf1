// A restored data file merged into the server library list and the library
// tree: known libraries stay out of both, folders merge by name, new
// folders and virtual folders are appended, equal restored items are both
// kept, only tree elements reach the tree, and a restore that cannot merge
// the tree leaves it as it was. A process killed while it restores leaves a
// whole tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "icloud/CloudFixture.h"
#include "libraries/dao/IcloudDataProcessor.h"
#include "platform/AtomicFile.h"
#include "support/Eventually.h"
#include "support/KillLoop.h"

using namespace cloud_test;

namespace {

const std::vector<std::string> kTreeAttrs = {"name", "libid", "libversion", "virtualId", "folderId"};
const std::vector<std::string> kListAttrs = {"libid", "libversion", "downloadurl"};

std::string Item(const std::string& id, const std::string& version, const std::string& url = "") {
    return "<item libid=\"" + id + "\" libversion=\"" + version + "\" libname=\"Library " + id +
           "\" downloadurl=\"" + url + "\" browseurl=\"http://docs.example/" + id + "\"/>";
}

class CloudRestoreTest : public CloudTest {
protected:
    // A data file with this tree (the root folder's children) and list.
    std::string DataFile(const std::string& tree, const std::string& list) {
        const std::string path = Root() + "restore/libinfotoserver.xml";
        std::filesystem::create_directories(Root() + "restore");
        WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<serverdata version=\"V100R001C00\"><libtree>"
                       "<folder name=\"root\">" +
                           tree + "</folder></libtree><liblist>" + list + "</liblist></serverdata>");
        return path;
    }
};

TEST_F(CloudRestoreTest, KnownLibrariesStayOutFoldersMergeByName) {
    Install("INST", "01");
    WriteServerList(Item("KNOWN", "01", "https://dl.example/known.zip"));
    WriteTree("<folder name=\"Work\" folderId=\"7\"><item libid=\"INST\" libversion=\"01\"/></folder>"
              "<item libid=\"KNOWN\" libversion=\"01\"/>");
    const std::string data = DataFile(
        "<folder name=\"Work\" folderId=\"7\"><item libid=\"INST\" libversion=\"01\"/>"
        "<item libid=\"NEW1\" libversion=\"01\"/><folder name=\"Deep\" folderId=\"8\">"
        "<item libid=\"NEW2\" libversion=\"02\"/></folder></folder>"
        "<folder name=\"Home\" folderId=\"7\"><item libid=\"KNOWN\" libversion=\"01\"/></folder>"
        "<virtualFolder virtualId=\"vf1\"/>",
        Item("INST", "01") + Item("KNOWN", "01", "https://dl.example/known.zip") +
            Item("NEW1", "01", "https://dl.example/new1.zip") + Item("NEW2", "02") +
            Item("NEW1", "01", "https://dl.example/new1.zip"));
    ASSERT_TRUE(IcloudDataProcessor::SplitDataXml(data)) << m_log.Text();

    // The installed and the known library stay out of the list; the two
    // equal restored items are both appended.
    EXPECT_EQ(FileShape(ServerListFile(), kListAttrs),
              "liblist{item(libid=KNOWN libversion=01 downloadurl=https://dl.example/known.zip),"
              "item(libid=NEW1 libversion=01 downloadurl=https://dl.example/new1.zip),"
              "item(libid=NEW2 libversion=02 downloadurl=),"
              "item(libid=NEW1 libversion=01 downloadurl=https://dl.example/new1.zip)}");
    // Work merged (its new item and sub-folder appended), the known items
    // dropped, Home and the virtual folder appended; the appended folders
    // take new ids from the tree.
    EXPECT_EQ(FileShape(TreeFile(), kTreeAttrs),
              "folder(name=root){folder(name=Work folderId=7){item(libid=INST libversion=01),"
              "item(libid=NEW1 libversion=01),folder(name=Deep){item(libid=NEW2 libversion=02)}},item(libid=KNOWN libversion=01),"
              "folder(name=Home),virtualFolder(virtualId=vf1)}");
    // The server list in memory is the file's.
    ServerLibItemMap items;
    ServerLibList::GetInstance()->GetAllEntries(items);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items.count(W("NEW2 02")), 1u);
}

TEST_F(CloudRestoreTest, OnlyTreeElementsReachTheTree) {
    WriteTree("<folder name=\"Work\"/>");
    const std::string data = DataFile(
        "<script>alert(1)</script><folder name=\"Work\"><virtualItem virtualId=\"v\" virtualName=\"x\"/>"
        "<iframe src=\"x\"/><item libid=\"A\" libversion=\"01\"><b>bold</b></item></folder>"
        "<folder name=\"New\">text<img src=\"x\"/><folder name=\"Inner\"><style/></folder></folder>",
        "<item libid=\"A\" libversion=\"01\"><item libid=\"B\" libversion=\"01\"/></item>");
    ASSERT_TRUE(IcloudDataProcessor::SplitDataXml(data));
    EXPECT_EQ(FileShape(TreeFile(), kTreeAttrs),
              "folder(name=root){folder(name=Work){item(libid=A libversion=01)},"
              "folder(name=New){folder(name=Inner)}}");
    EXPECT_EQ(ReadAll(TreeFile()).find("text"), std::string::npos);
    EXPECT_TRUE(m_log.Contains("restored element [script] is no part of a library tree, left out.")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("[virtualItem]"));
    // An item of the list is appended without what it held (B is named by
    // the nested item itself: both are restored items).
    EXPECT_EQ(FileShape(ServerListFile(), kListAttrs),
              "liblist{item(libid=A libversion=01),item(libid=B libversion=01)}");
}

TEST_F(CloudRestoreTest, ATreeThatCannotBeMergedIsKept) {
    const std::string local = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<folder name=\"root\"><folder "
                              "name=\"Mine\"/></folder>\n";
    WriteAll(TreeFile(), local);
    // No folder in the restored tree, or no tree at all.
    for (const std::string& tree : {std::string("<libtree/>"), std::string("<libtree><item libid=\"A\"/></libtree>"),
                                    std::string("")}) {
        const std::string path = Root() + "restore/libinfotoserver.xml";
        std::filesystem::create_directories(Root() + "restore");
        WriteAll(path, "<serverdata>" + tree + "<liblist>" + Item("L", "01") + "</liblist></serverdata>");
        EXPECT_FALSE(IcloudDataProcessor::SplitDataXml(path)) << tree;
        EXPECT_EQ(ReadAll(TreeFile()), local) << tree;
    }
    EXPECT_TRUE(m_log.Contains("the restored library tree has no folder, the local tree is kept.")) << m_log.Text();
    // The list was merged all the same.
    EXPECT_EQ(FileShape(ServerListFile(), kListAttrs), "liblist{item(libid=L libversion=01 downloadurl=)}");

    // A local tree that does not load is not written over.
    const std::string broken = "<folder name=\"root\"><folder";
    WriteAll(TreeFile(), broken);
    EXPECT_FALSE(IcloudDataProcessor::SplitDataXml(DataFile("<folder name=\"X\"/>", "")));
    EXPECT_EQ(ReadAll(TreeFile()), broken);
    EXPECT_TRUE(m_log.Contains("cannot be loaded, the local tree is kept.")) << m_log.Text();
    // A missing or broken data file.
    EXPECT_FALSE(IcloudDataProcessor::SplitDataXml(Root() + "nothing/libinfotoserver.xml"));
    EXPECT_TRUE(m_log.Contains("SplitDataXml is not exit!"));
    WriteAll(Root() + "restore/libinfotoserver.xml", "<serverdata><libtree>");
    EXPECT_FALSE(IcloudDataProcessor::SplitDataXml(Root() + "restore/libinfotoserver.xml"));
    EXPECT_TRUE(m_log.Contains("SplitDataXml: split xml failed!"));
    // A server list that does not load is kept as it is.
    const std::string brokenList = "<liblist><item";
    WriteAll(ServerListFile(), brokenList);
    WriteTree("");
    EXPECT_TRUE(IcloudDataProcessor::SplitDataXml(DataFile("", Item("M", "01"))));
    EXPECT_EQ(ReadAll(ServerListFile()), brokenList);
    EXPECT_TRUE(m_log.Contains("Load file failed! [" + ServerListFile() + "]")) << m_log.Text();
}

TEST_F(CloudRestoreTest, AKilledRestoreLeavesAWholeTree) {
    // A large tree, so that the write takes a while.
    std::string local;
    for (int i = 0; i < 400; ++i)
        local += "<folder name=\"f" + std::to_string(i) + "\"><item libid=\"L" + std::to_string(i) +
                 "\" libversion=\"01\" libname=\"" + std::string(200, 'n') + "\"/></folder>";
    WriteTree(local);
    const std::string before = ReadAll(TreeFile());
    std::string restored;
    for (int i = 0; i < 400; ++i)
        restored += "<folder name=\"r" + std::to_string(i) + "\"><item libid=\"R" + std::to_string(i) +
                    "\" libversion=\"01\"/></folder>";
    // No list: nothing becomes known, so every pass merges the same tree.
    const std::string data = DataFile(restored, "");
    ASSERT_TRUE(IcloudDataProcessor::SplitDataXml(data));
    const std::string after = FileShape(TreeFile(), kTreeAttrs);
    WriteAll(TreeFile(), before);
    const std::string beforeShape = FileShape(TreeFile(), kTreeAttrs);
    ASSERT_NE(beforeShape, after);

    auto cycle = [&] {
        WriteFileAtomic(TreeFile(), before);
        IcloudDataProcessor::SplitDataXml(data);
    };
    auto timedCycle = [&] {
        const auto start = std::chrono::steady_clock::now();
        cycle();
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    auto cycleUs = timedCycle();
    // Kills spread over two passes, until both ends were seen. A machine
    // that gets slower than it was at the first pass only takes more rounds:
    // each sweep without a merge times a pass again.
    int merged = 0, kept = 0, round = 0;
    bool whole = true;
    Eventually(
        [&] {
            if (round > 0 && round % 12 == 0 && merged == 0) cycleUs = std::max(cycleUs, timedCycle());
            KillLoopAfter(static_cast<int>(500 + cycleUs * (round % 12 + 1) / 6), cycle);
            const std::string shape = FileShape(TreeFile(), kTreeAttrs);
            if (shape != beforeShape && shape != after) {
                ADD_FAILURE() << round << ": " << shape.substr(0, 200);
                whole = false;
                return true;
            }
            (shape == after ? merged : kept)++;
            return ++round >= 24 && merged > 0 && kept > 0;
        },
        120000);
    ASSERT_TRUE(whole);
    EXPECT_GT(merged, 0);
}

}  // namespace
