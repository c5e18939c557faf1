// The files of the after-login steps: the public-interface texts downloaded
// through the real download engine from the online double's files (and the
// item list's lines as a table), and each account's loginstate.xml.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/UpdateProductNameDao.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/AtomicFile.h"
#include "shell/ShellTestFolders.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RawRequestDouble.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

// Three items are fit for the file: one at the top level, one in a group, and one a level deeper
// whose scheme is in capitals. The other five each have one defect for a name=address line: a
// newline in the name, an equals sign in the name, a file address, a carriage return in the
// address, and an empty name.
const char kNested[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><list>"
    "<item name=\"a.url\" url=\"https://a.example/x\"/>"
    "<group><item name=\"b.url\" url=\"http://b.example/\"/><deeper><item name=\"c\" url=\"HTTPS://c.example/?q=1\"/>"
    "</deeper></group>"
    "<item name=\"bad&#10;line\" url=\"https://d.example/\"/>"
    "<item name=\"k=v\" url=\"https://e.example/\"/>"
    "<item name=\"local\" url=\"file:///etc/passwd\"/>"
    "<item name=\"cr\" url=\"https://f.example/&#13;x=y\"/>"
    "<item name=\"\" url=\"https://g.example/\"/>"
    "</list>";
// The kept items follow document order whatever their depth, and an address keeps its own
// spelling, so HTTPS stays in capitals.
const char kNestedLines[] = "a.url=https://a.example/x\nb.url=http://b.example/\nc=HTTPS://c.example/?q=1\n";

TEST(PublicInterfaceLinesTest, EveryItemAnywhereIsALineUnlessItWouldBreakTheFile) {
    LogCapture log;
    std::string lines;
    ASSERT_TRUE(DlgLogin::ItemLines(kNested, lines));
    EXPECT_EQ(lines, kNestedLines);
    // One log line for each of the five refused items, so none is dropped silently.
    EXPECT_EQ(log.Count("UpdatePubilcInterface:: item ["), 5u) << log.Text();
    EXPECT_FALSE(DlgLogin::ItemLines("this is no xml", lines));
    // A list without items is a success with no lines, unlike text that is no XML. The same string
    // is passed again, so the empty result also shows that nothing is left of the three lines from
    // the first call.
    ASSERT_TRUE(DlgLogin::ItemLines("<list/>", lines));
    EXPECT_EQ(lines, "");
}

// The folder and the registry come from the base class and outlive the members here. The dialog
// holds a plain pointer to the GlobalFun object, so it is declared after it and destroyed before
// it.
class AfterLoginFilesTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Slash() + "appearance");
        std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR "/install/tray_en_us.properties"),
                                   dir.Slash() + "tray_en_us.properties");
        fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        login = std::make_unique<DlgLogin>(0, fun.get());
    }
    std::string Folder() const { return dir.Slash() + "appearance/"; }

    LogCapture log;
    std::unique_ptr<GlobalFun> fun;
    std::unique_ptr<DlgLogin> login;
};

// Adds the real download engine and an HTTPS file server. The members depend on each other in
// declaration order: the server needs the path of the files folder, and the environment variable
// needs the server's certificate file. All three exist before SetUp loads the engine.
class PublicInterfaceTest : public AfterLoginFilesTest {
protected:
    void SetUp() override {
        AfterLoginFilesTest::SetUp();
        ASSERT_TRUE(online.Ready());
        ASSERT_TRUE(DownloadUtils::InitLibFromDLL(std::string(KELDO_BIN_DIR) + "/"));
        DownloadUtils::InitDownloadParam(dir.Slash(), dir.Slash() + "skins", dir.Slash() + "skins/");
    }
    void Serve(const std::string& name, const std::string& text) { WriteFileAtomic(files.Slash() + name, text); }
    // Runs the whole step: download to the temporary name, then conversion into the properties
    // file. The result tells only whether the download worked; a list that arrives but cannot be
    // parsed still gives true.
    bool Fetch(const std::string& name) {
        return login->RequestServerData(online.Url("https", "/files/" + name), Folder(), "publicinterface.temp.xml",
                                        "publicinterface.properties");
    }
    std::string Target() const { return ReadAll(Folder() + "publicinterface.properties"); }

    TempDir files;
    OnlineDouble online{{"--files", files.Path()}};
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
};

TEST_F(PublicInterfaceTest, TheItemListBecomesTheTextsFile) {
    Serve("list.xml", kNested);
    // Text from an earlier run, so that the exact comparison below shows the file is replaced and
    // not added to.
    WriteFileAtomic(Folder() + "publicinterface.properties", "old=https://old.example/\n");
    ASSERT_TRUE(Fetch("list.xml")) << log.Text();
    EXPECT_EQ(Target(), kNestedLines);
    // The download itself goes.
    EXPECT_FALSE(std::filesystem::exists(Folder() + "publicinterface.temp.xml"));
    EXPECT_NE(log.Text().find("begin download url["), std::string::npos);
}

TEST_F(PublicInterfaceTest, AListThatIsNoXmlLeavesTheOldTexts) {
    // The list element is never closed, so the download succeeds and only the conversion fails.
    Serve("broken.xml", "<list><item name=\"a\" url=\"https://a.example/\">");
    WriteFileAtomic(Folder() + "publicinterface.properties", "old=https://old.example/\n");
    EXPECT_TRUE(Fetch("broken.xml"));
    EXPECT_EQ(Target(), "old=https://old.example/\n");
    EXPECT_FALSE(std::filesystem::exists(Folder() + "publicinterface.temp.xml"));
}

TEST_F(PublicInterfaceTest, AFailedTaskDeletesItsFile) {
    WriteFileAtomic(Folder() + "publicinterface.properties", "old=https://old.example/\n");
    // Nothing was served under this name, so here the download task itself fails, and the result
    // is false.
    EXPECT_FALSE(Fetch("missing.xml"));
    EXPECT_EQ(log.Count("DlgLogin::RequestServerData task sdi download failed"), 1u) << log.Text();
    EXPECT_EQ(Target(), "old=https://old.example/\n");
    EXPECT_FALSE(std::filesystem::exists(Folder() + "publicinterface.temp.xml"));
}

TEST_F(AfterLoginFilesTest, TheLoginStateOfEachAccountAndNamesThatAreNoFolder) {
    // A new account: the default file, an empty value.
    EXPECT_EQ(login->ReadConfirmState("alice"), "");
    // The read alone has created this file; nothing was written for the account before.
    EXPECT_EQ(ReadAll(dir.Slash() + "userdata/alice/loginstate.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><root><loginstate/></root>");
    for (const char* value : {"true", "false"}) {
        login->WriteConfirmState("alice", value);
        EXPECT_EQ(login->ReadConfirmState("alice"), value);
    }
    // The first four names could lead out of the account's own folder or split into several. The
    // backslash is refused too, although Linux allows it in a file name. The Chinese name goes in
    // as GBK, while its folder on disk is expected in UTF-8.
    const struct {
        const char* name;
        std::string user;  // the account library's narrow text
        const char* folder;  // null: none may be made
    } cases[] = {
        {"up and out", "../x", nullptr},
        {"a path", "a/b", nullptr},
        {"the parent", "..", nullptr},
        {"a backslash", "a\\b", nullptr},
        {"a Chinese name", Utf8ToGbk("\xe5\xbc\xa0\xe4\xb8\x89"), "\xe5\xbc\xa0\xe4\xb8\x89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log runs on through all cases, so each round compares with its own starting count.
        // The write and the read below each add one refusal, hence the plus two.
        const size_t refused = log.Count("the account name is no folder name, no login state kept");
        login->WriteConfirmState(c.user, "false");
        EXPECT_EQ(login->ReadConfirmState(c.user), c.folder ? "false" : "");
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::exists(dir.Slash() + "userdata/" + c.folder + "/loginstate.xml"));
        } else {
            EXPECT_EQ(log.Count("the account name is no folder name, no login state kept"), refused + 2);
        }
    }
    // Where the refused names would have led: "../x" taken from userdata is x beside it, and "a/b"
    // would have needed userdata/a.
    EXPECT_FALSE(std::filesystem::exists(dir.Slash() + "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.Slash() + "userdata/a"));
    // A link named like the account leads nowhere else.
    TempDir outside;
    std::filesystem::create_directory_symlink(outside.Path(), dir.Slash() + "userdata/linked");
    EXPECT_EQ(login->ReadConfirmState("linked"), "");
    // The empty answer above proves little, since a new account gives the same. But a read creates
    // the default file, so a followed link would have left one here.
    EXPECT_FALSE(std::filesystem::exists(outside.Slash() + "loginstate.xml"));
}

// The product names: the two lists from the double's files through the
// real download engine, and the reload request KeldoHS (a recording
// stand-in) gets after the login code's run.
class ProductNamesTest : public PublicInterfaceTest {
protected:
    void SetUp() override {
        PublicInterfaceTest::SetUp();
        fun->SetHSPort(server.Port());
        Texts("zh.xml", "en.xml");
    }
    // The probe is static and would otherwise stay set for later tests in this process. Resetting
    // it here also covers a test that ends early on a failed assertion.
    void TearDown() override { HFile::SetFreeBytesProbe(nullptr); }
    // The addresses of the two lists, as the message texts hold them.
    void Texts(const std::string& zh, const std::string& en) {
        WriteFileAtomic(Folder() + "publicinterface.properties",
                        "kpg.time.updata.productname.zh=" + online.Url("https", "/files/" + zh) +
                            "\nkpg.time.updata.productname.en=" + online.Url("https", "/files/" + en) + "\n");
        // Loaded again after the write, so that the addresses just written are the ones in use,
        // also when a test calls this a second time.
        fun->InitResource();
    }
    std::string Names() const { return dir.Slash() + "userdata/productname/"; }
    size_t Fetched(const std::string& name) const { return online.RequestsWith("/files/" + name).size(); }
    // Reports exactly the needed amount, the edge case: free space must be more than this, since
    // an equal amount counts as too little.
    static uint64_t NoRoom(const std::string&) { return CUpdateProductNameDao::kNeededSpace; }

    RawRequestDouble server;
};

TEST_F(ProductNamesTest, BothListsAndThenTheReload) {
    Serve("zh.xml", "<names lang=\"zh\"/>");
    Serve("en.xml", "<names lang=\"en\"/>");
    login->UpdateProductName();
    const std::string reload = "GET /upgradeAction.cgi?action=updateproductname HTTP/1.0\r\n\r\n";
    // The reload request comes after both downloads, so once it is seen the two files can be read
    // without further waiting.
    ASSERT_TRUE(Eventually(
        [&] {
            for (const std::string& r : server.Requests())
                if (r == reload) return true;
            return false;
        },
        60000))
        << log.Text();
    EXPECT_EQ(ReadAll(Names() + "libproductname_zh_cn.xml"), "<names lang=\"zh\"/>");
    EXPECT_EQ(ReadAll(Names() + "libproductname_en_us.xml"), "<names lang=\"en\"/>");
    EXPECT_EQ(log.Count("DownloadNewVersionFileEx:: DownloadENFile Url_EN successed"), 1u);
}

TEST_F(ProductNamesTest, AFailedChineseListLeavesTheEnglishOneAlone) {
    // Only the English list is served; the Chinese address leads to a missing file.
    Serve("en.xml", "<names lang=\"en\"/>");
    std::filesystem::create_directories(Names());
    WriteFileAtomic(Names() + "libproductname_en_us.xml", "old");
    EXPECT_FALSE(CUpdateProductNameDao(fun.get()).DownloadNewVersionFileEx());
    EXPECT_EQ(log.Count("DownloadNewVersionFileEx:: DownloadZHFile Url_ZH failed"), 1u) << log.Text();
    EXPECT_EQ(log.Count("CUpdateProductNameDao::RequestServerData task sdi download failed"), 1u);
    EXPECT_EQ(ReadAll(Names() + "libproductname_en_us.xml"), "old");
    // The unchanged old file could also mean a failed download. The absent request shows that the
    // English list is not even asked for once the Chinese one has failed.
    EXPECT_EQ(Fetched("en.xml"), 0u);
    EXPECT_FALSE(std::filesystem::exists(Names() + "libproductname_zh_cn.xml"));
}

TEST_F(ProductNamesTest, AListSavedUnderANewNameReplacesTheOldOne) {
    Serve("zh.xml", "<names lang=\"zh\" v=\"2\"/>");
    Serve("en.xml", "<names lang=\"en\" v=\"2\"/>");
    std::filesystem::create_directories(Names());
    WriteFileAtomic(Names() + "libproductname_zh_cn.xml", "old zh");
    WriteFileAtomic(Names() + "libproductname_en_us.xml", "old en");
    EXPECT_TRUE(CUpdateProductNameDao(fun.get()).DownloadNewVersionFileEx()) << log.Text();
    EXPECT_EQ(ReadAll(Names() + "libproductname_zh_cn.xml"), "<names lang=\"zh\" v=\"2\"/>");
    EXPECT_EQ(ReadAll(Names() + "libproductname_en_us.xml"), "<names lang=\"en\" v=\"2\"/>");
    // Counting the files shows that no temporary or renamed copy stays beside the two lists.
    size_t lists = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Names())) lists += entry.is_regular_file();
    EXPECT_EQ(lists, 2u);
}

TEST_F(ProductNamesTest, WithoutRoomNothingIsDownloaded) {
    Serve("zh.xml", "<names/>");
    Serve("en.xml", "<names/>");
    HFile::SetFreeBytesProbe(&NoRoom);
    EXPECT_FALSE(CUpdateProductNameDao(fun.get()).DownloadNewVersionFileEx());
    EXPECT_EQ(log.Count("productname: have not enough disk space to download"), 2u) << log.Text();
    // The space check comes before any request and before the folder is made.
    EXPECT_TRUE(online.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(Names()));
}

TEST_F(ProductNamesTest, AListThatNeverEndsIsGivenUp) {
    Serve("zh.xml", std::string(100000, 'x'));
    Texts("zh.xml?rate=10", "en.xml");
    // The shell stops.
    int pauses = 0;
    // The callback answers true at the first two pauses and false at the third, which ends the
    // task as a stopping shell would.
    CUpdateProductNameDao stopping(fun.get(), [&](int) { return ++pauses < 3; });
    EXPECT_FALSE(stopping.DownloadNewVersionFileEx());
    EXPECT_EQ(log.Count("CUpdateProductNameDao::RequestServerData the shell is stopping, task given up"), 1u)
        << log.Text();
    // It takes too long.
    CUpdateProductNameDao slow(fun.get());
    // This object has no callback, so only the time limit can end the task; the limit appears in
    // the message below.
    slow.SetTaskLimitMs(1000);
    EXPECT_FALSE(slow.DownloadNewVersionFileEx());
    EXPECT_EQ(log.Count("CUpdateProductNameDao::RequestServerData the task took longer than 1000 ms"), 1u)
        << log.Text();
    // Neither abandoned run leaves a partial list under the final name.
    EXPECT_FALSE(std::filesystem::exists(Names() + "libproductname_zh_cn.xml"));
}

}  // namespace
