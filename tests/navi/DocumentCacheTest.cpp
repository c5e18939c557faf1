// The shared navi.xml documents: parsed once per change of the file, and
// whole for every reader while other threads replace them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NaviTestSupport.h"
#include "navi/dto/NaviTopicNumDTO.h"
#include "navi/service/DomHandleXML.h"
#include "navi/service/NaviTree.h"
#include "platform/AtomicFile.h"
#include "support/LogCapture.h"

namespace {

std::string NaviOf(int topics) {
    std::string text = "<topics>";
    for (int i = 1; i <= topics; ++i) text += "<topic id=\"t" + std::to_string(i) + "\" url=\"p.htm\"/>";
    return text + "</topics>";
}

int CountTopics(const NaviDocumentPtr& doc) {
    int n = 0;
    for (NaviElement el = doc->RootElement()->FirstChildElement("topic"); el; el = el->NextSiblingElement()) ++n;
    return n;
}

void SetModificationTime(const std::string& path, time_t seconds, long nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

using DocumentCacheTest = NaviTest;

TEST_F(DocumentCacheTest, ParsedAgainOnlyWhenTheFileChanged) {
    const std::string path = File("navi.xml", NaviOf(2));
    NaviDocumentPtr first = DomHandleXML::LoadNaviDocument(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(path), first);

    // Rewritten within the same second: nanoseconds or size tell it apart.
    SetModificationTime(path, 1700000000, 100);
    NaviDocumentPtr stamped = DomHandleXML::LoadNaviDocument(path);
    ASSERT_TRUE(stamped);
    EXPECT_NE(stamped, first);
    WriteText(path, NaviOf(3));
    SetModificationTime(path, 1700000000, 200);
    NaviDocumentPtr third = DomHandleXML::LoadNaviDocument(path);
    ASSERT_TRUE(third);
    EXPECT_EQ(CountTopics(third), 3);
    WriteText(path, NaviOf(4));
    SetModificationTime(path, 1700000000, 200);  // same time, other size
    NaviDocumentPtr fourth = DomHandleXML::LoadNaviDocument(path);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(CountTopics(fourth), 4);
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(path), fourth);
    // A reader's document outlives its replacement.
    EXPECT_EQ(CountTopics(first), 2);

    // A file that no longer parses gives null; a missing one too.
    WriteText(path, "<topics><topic>");
    EXPECT_FALSE(DomHandleXML::LoadNaviDocument(path));
    WriteText(path, NaviOf(1));
    NaviDocumentPtr again = DomHandleXML::LoadNaviDocument(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(CountTopics(again), 1);
    EXPECT_FALSE(DomHandleXML::LoadNaviDocument(dir / "missing.xml"));
}

// The topic look-up's index belongs to the document it was made from: a
// navigation replaced under it is looked up in the new document (the old
// index pointed into a freed one).
TEST_F(DocumentCacheTest, TopicLookUpFollowsAReplacedNavigation) {
    const std::string path = File("navi.xml", "<topics><topic id=\"a\" url=\"p.htm\" libId=\"L\" libVersion=\"1\"/></topics>");
    EXPECT_EQ(DomHandleXML::FindTopicAttrs(path, {"url"}, {"p.htm"}), (std::vector<std::string>{"a", "L", "1"}));
    WriteText(path, "<topics><topic id=\"first\" url=\"q.htm\"/><topic id=\"second\" url=\"p.htm\" libId=\"M\" "
                    "libVersion=\"2\"/></topics>");
    SetModificationTime(path, 1700000000, 300);
    // A reader of the document alone first, as the tree pages are.
    ASSERT_TRUE(DomHandleXML::LoadNaviDocument(path));
    EXPECT_EQ(DomHandleXML::FindTopicAttrs(path, {"url"}, {"p.htm"}), (std::vector<std::string>{"second", "M", "2"}));
    EXPECT_EQ(DomHandleXML::FindTopicAttrs(path, {"id"}, {"FIRST"}), (std::vector<std::string>{"q.htm", "", ""}));
}

// A navigation that failed (here nested beyond the XML bound) is answered
// as failed without being read again, until its file changes.
TEST_F(DocumentCacheTest, FailedFileIsRememberedUntilItChanges) {
    LogCapture log;
    std::string deep = "<topics>";
    for (int i = 0; i < 300; ++i) deep += "<topic id=\"t\">";
    const std::string path = File("navi.xml", deep);
    auto refusals = [&] {
        const std::string text = log.Text();
        size_t n = 0;
        for (size_t at = text.find("refused: elements nested deeper"); at != std::string::npos;
             at = text.find("refused: elements nested deeper", at + 1))
            ++n;
        return n;
    };
    EXPECT_FALSE(DomHandleXML::LoadNaviDocument(path));
    EXPECT_EQ(refusals(), 1u);
    EXPECT_FALSE(DomHandleXML::LoadNaviDocument(path));
    EXPECT_FALSE(DomHandleXML::LoadNaviDocument(path));
    EXPECT_EQ(refusals(), 1u);
    WriteText(path, NaviOf(2));
    NaviDocumentPtr now = DomHandleXML::LoadNaviDocument(path);
    ASSERT_TRUE(now);
    EXPECT_EQ(CountTopics(now), 2);
}

// The cache keeps the documents used last within its byte bound: an older
// one goes and is read again when asked for, while its holders keep theirs;
// a document larger than the whole bound is answered but not kept.
TEST_F(DocumentCacheTest, DocumentsUsedLongestAgoGoBeyondTheByteBound) {
    const std::string a = File("a.xml", NaviOf(300)), b = File("b.xml", NaviOf(300)), c = File("c.xml", NaviOf(300)),
                      big = File("big.xml", NaviOf(3000));
    const size_t before = DomHandleXML::CacheBytes();
    NaviDocumentPtr first = DomHandleXML::LoadNaviDocument(a);
    ASSERT_TRUE(first);
    const size_t one = DomHandleXML::CacheBytes() - before;
    ASSERT_GT(one, first->Bytes());
    struct BoundBack {
        size_t bound;
        ~BoundBack() { DomHandleXML::SetCacheBound(bound); }
    } back{DomHandleXML::SetCacheBound(one * 5 / 2)};
    EXPECT_LE(DomHandleXML::CacheBytes(), one * 5 / 2);
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(a), first);

    NaviDocumentPtr second = DomHandleXML::LoadNaviDocument(b);
    ASSERT_TRUE(second);
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(a), first);  // b is now the older
    NaviDocumentPtr third = DomHandleXML::LoadNaviDocument(c);
    ASSERT_TRUE(third);
    EXPECT_LE(DomHandleXML::CacheBytes(), one * 5 / 2);
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(a), first);
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(c), third);
    NaviDocumentPtr secondAgain = DomHandleXML::LoadNaviDocument(b);
    ASSERT_TRUE(secondAgain);
    EXPECT_NE(secondAgain, second);
    EXPECT_EQ(CountTopics(second), 300);
    EXPECT_EQ(CountTopics(secondAgain), 300);

    NaviDocumentPtr large = DomHandleXML::LoadNaviDocument(big);
    ASSERT_TRUE(large);
    EXPECT_EQ(CountTopics(large), 3000);
    EXPECT_NE(DomHandleXML::LoadNaviDocument(big), large);
    EXPECT_LE(DomHandleXML::CacheBytes(), one * 5 / 2);
}

// Besides the bytes, the number of documents kept is bounded.
TEST_F(DocumentCacheTest, NumberOfDocumentsKeptIsBounded) {
    std::vector<std::string> paths;
    std::vector<NaviDocumentPtr> held;
    for (size_t i = 0; i <= DomHandleXML::kCacheEntries; ++i) {
        paths.push_back(File("n" + std::to_string(i) + ".xml", NaviOf(1)));
        held.push_back(DomHandleXML::LoadNaviDocument(paths.back()));
        ASSERT_TRUE(held.back());
    }
    EXPECT_EQ(DomHandleXML::LoadNaviDocument(paths.back()), held.back());
    EXPECT_NE(DomHandleXML::LoadNaviDocument(paths.front()), held.front());
}

// Readers count the topics of the document they hold twice while writers
// replace the file: each sees one whole version, never a mixture.
TEST_F(DocumentCacheTest, ReadersKeepWholeDocumentsWhileOthersReplaceThem) {
    const std::string path = File("navi.xml", NaviOf(5));
    const std::string versions[2] = {NaviOf(5), NaviOf(9)};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            WriteFileAtomic(path, versions[i % 2]);
            // A distinct time for each version, also within one second.
            struct timespec times[2] = {{1700000000 + i, i}, {1700000000 + i, i}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        stop = true;
    });
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            NaviTopicNumDTO numbers;
            while (!stop) {
                NaviDocumentPtr doc = DomHandleXML::LoadNaviDocument(path);
                if (!doc) continue;  // between a rename and the next stamp
                const int before = CountTopics(doc);
                std::this_thread::yield();
                if ((before != 5 && before != 9) || CountTopics(doc) != before) ++bad;
                const int total = numbers.GetTotalTopicNum(path);
                if (total != 0 && total != 5 && total != 9) ++bad;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad, 0);
}

// An element whose tag its file no longer holds (cut short in place under
// the outline) answers no attribute; once the file holds it again, the next
// look-up reads it: a failed read is not kept as the element's attributes.
TEST_F(DocumentCacheTest, AFailedAttributeReadIsReadAgain) {
    const std::string text = "<topics><topic id=\"a\" url=\"p.htm\"/></topics>";
    const std::string path = File("navi.xml", text);
    HFile::FileStamp stamp;
    std::shared_ptr<const NaviTree> tree = NaviTree::Load(path, stamp);
    ASSERT_TRUE(tree);
    const NaviElement topic = tree->RootElement()->FirstChildElement("topic");
    ASSERT_TRUE(topic);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(GetXmlAttribute(topic, "url"), "");
    WriteText(path, text);  // in place: the file the outline reads
    EXPECT_EQ(GetXmlAttribute(topic, "url"), "p.htm");
    EXPECT_EQ(GetXmlAttribute(topic, "id"), "a");
}

}  // namespace
