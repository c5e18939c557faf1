// The download, tool and document folders over a registry store of the
// test's own (an older version's value, folders that cannot be made, the
// changed flag), and the interface list of the copy-data messages.
#include "KeldoVell/src/dao/InterfaceManagerDao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "utils/HFileEx.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kShellKey = u"SOFTWARE\\Keldo\\KeldoVell\\";

// The folders are a base class and not a member, so the registry is constructed before dao, which
// is handed a reference to it, and destroyed after it.
class InterfaceManagerDaoTest : public ::testing::Test, protected VellTestFolders {
protected:
    // An absent value reads as "(none)", which keeps it apart from one that is present but empty.
    std::string Value(const char16_t* name) const {
        StdString value;
        if (!registry.GetString(plat::RegRoot::kCurrentUser, kShellKey, name, &value)) return "(none)";
        return SysText(value);
    }
    void SetValue(const char16_t* name, const std::string& value) {
        registry.SetString(plat::RegRoot::kCurrentUser, kShellKey, name, SysToWide(value));
    }
    // Computed from the drive the helper picks, as the default depends on the machine the test
    // runs on.
    static std::string Default(const char* tail) { return HFileEx::GetLargestFreeDrive() + tail; }

    LogCapture log;
    InterfaceManagerDao dao{registry};
};

}  // namespace

// Found by the list's comparison (in the namespace of the record).
static bool operator==(const InterfaceInfo& a, const InterfaceInfo& b) {
    return a.type == b.type && a.url == b.url;
}

TEST_F(InterfaceManagerDaoTest, AnOlderVersionsDownloadFolderIsUsedAndCopiedIntoItsNewValue) {
    const std::string old = home.Slash() + "Older Downloads";  // not there yet: made on use
    // The blanks around the path are stripped on reading but stay in the stored value, which is
    // checked again below.
    SetValue(u"downloadpath", "  " + old + "  ");
    EXPECT_EQ(dao.GetDownloadPath(), old);
    EXPECT_TRUE(fs::is_directory(old));
    // Reading the download folder makes it but writes nothing; the new values appear with
    // GetPathConfig.
    EXPECT_EQ(Value(u"download"), "(none)");
    PathConfig& paths = dao.GetPathConfig();
    EXPECT_EQ(paths.GetDownloadPathAtStart(), old);
    // The current path carries a trailing "/" and the one at start does not. That difference in
    // form must not count as a change.
    EXPECT_EQ(paths.GetDownloadPath(), old + "/");
    EXPECT_FALSE(paths.IsChanged());
    // The folders in use are in the registry from the first use on; the
    // defaults are not made.
    EXPECT_EQ(Value(u"download"), old + "/");
    EXPECT_EQ(Value(u"downloadpath"), "  " + old + "  ");
    EXPECT_EQ(Value(u"installpath"), Default("KeldoInstall/"));
    EXPECT_EQ(Value(u"nonkpgdocpath"), Default("KeldoDownload/NonKpgDoc/"));
    // The default is already in normalised form, so writing it and comparing it later cannot
    // differ by a slash.
    EXPECT_EQ(HFileEx::NormalizeDirPath(Default("KeldoInstall/")), Default("KeldoInstall/"));
    // The new value wins over the older one.
    SetValue(u"download", home.Slash() + "New");
    EXPECT_EQ(dao.GetDownloadPath(), home.Slash() + "New");
}

TEST_F(InterfaceManagerDaoTest, AStoredFolderThatCannotBeMadeGivesTheDefaultWhichIsWrittenBack) {
    // An ordinary file in the place of a parent folder makes creating "a file/below" fail whatever
    // the user's rights.
    WriteAll(home / "a file", "");
    const std::string here = fs::current_path().string();
    const struct {
        const char16_t* value;
        std::string stored;
        const char* tail;
    } cases[] = {
        {u"download", home.Slash() + "a file/below", "KeldoDownload/"},
        {u"installpath", "D:\\KeldoInstall\\", "KeldoInstall/"},  // relative here: never made in the working folder
        {u"nonkpgdocpath", "relative/docs", "KeldoDownload/NonKpgDoc/"},
    };
    for (const auto& c : cases) SetValue(c.value, c.stored);
    EXPECT_EQ(dao.GetDownloadPath(), Default("KeldoDownload/"));
    EXPECT_EQ(dao.GetInstallPath(), Default("KeldoInstall/"));
    EXPECT_EQ(dao.GetNonKpgDocPath(), Default("KeldoDownload/NonKpgDoc/"));
    // The getters above return the defaults; this call is what puts them in the registry in place
    // of the unusable values.
    dao.GetPathConfig();
    for (const auto& c : cases) EXPECT_EQ(Value(c.value), Default(c.tail)) << SysText(c.value);
    // A backslash is an ordinary character in file names here, so the stored path would be one
    // oddly named entry in the working folder.
    EXPECT_FALSE(fs::exists(here + "/D:\\KeldoInstall\\"));
    EXPECT_FALSE(fs::exists(here + "/relative"));
    EXPECT_FALSE(dao.GetPathConfig().IsChanged());
}

TEST_F(InterfaceManagerDaoTest, TheChangedFlagComesWithTheFirstRealChangeAndStays) {
    const std::string downloads = home.Slash() + "down";
    SetValue(u"download", downloads);
    SetValue(u"installpath", home.Slash() + "tools/");
    SetValue(u"nonkpgdocpath", home.Slash() + "docs/");
    // A reference into dao, so the later Set calls show through it.
    PathConfig& paths = dao.GetPathConfig();
    // The same folder in another form.
    std::string backslashed = downloads + "\\";
    // Turns the leading slash as well: "/h/down" becomes "\h\down\", which must still normalise to
    // "/h/down/".
    for (char& ch : backslashed)
        if (ch == '/') ch = '\\';
    dao.SetDownloadPath(backslashed);
    EXPECT_EQ(paths.GetDownloadPath(), downloads + "/");
    dao.SetDownloadPath(downloads + "//");
    EXPECT_FALSE(paths.IsChanged());
    dao.SaveDownloadPath();
    EXPECT_EQ(Value(u"download"), downloads + "/");
    // Another folder.
    dao.SetNonKpgDocPath(home.Slash() + "other docs");
    EXPECT_TRUE(paths.IsChanged());
    EXPECT_EQ(paths.GetNonKpgDocPath(), home.Slash() + "other docs/");
    // Set changes the value in memory alone; the registry keeps the old folder until the matching
    // Save.
    EXPECT_EQ(Value(u"nonkpgdocpath"), home.Slash() + "docs/");
    dao.SaveNonKpgDocPath();
    EXPECT_EQ(Value(u"nonkpgdocpath"), home.Slash() + "other docs/");
    // Back to the first one: the flag stays.
    dao.SetNonKpgDocPath(home.Slash() + "docs");
    EXPECT_TRUE(paths.IsChanged());
    dao.SetInstallPath(home.Slash() + "elsewhere");
    dao.SaveInstallPath();
    EXPECT_EQ(Value(u"installpath"), home.Slash() + "elsewhere/");
    // The path at start stays what was first read, even after another one has been set and saved.
    EXPECT_EQ(paths.GetInstallPathAtStart(), home.Slash() + "tools/");
}

TEST_F(InterfaceManagerDaoTest, InterfaceMessagesAddTheirInterfacesInOrder) {
    // Deeper than any document that is parsed.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep = "<a>" + deep + "</a>";
    // A good interface stands before the deep part, and still nothing is added: the document is
    // refused as a whole.
    deep = "<m><interface url=\"z\"/>" + deep + "</m>";
    const char* const kNoRoot = "[InterfaceManagerDao::AddOneInterface]:XmlMessage not find root element!";
    const char* const kNoUrl =
        "[InterfaceManagerDao::AddOneInterface]: XmlMessage find a node wich does not have a url attribute!";
    // An interface without a type takes that of the one before it in the message, starting from 0,
    // and "12x" reads as 12. One without a url is logged and skipped, yet its type 5 passes on to
    // "d". Interfaces below another element are not looked at.
    const struct {
        std::string xml;
        std::vector<InterfaceInfo> added;
        size_t noRoot, noUrl;  // log lines
    } cases[] = {
        {"<m><interface type=\"3\" url=\"a\"/><interface url=\"b\"/></m>", {{3, "a"}, {3, "b"}}, 0, 0},
        {"<any><interface url=\"first\"/><other url=\"x\"/><interface type=\"12x\" url=\"c\"/>"
         "<g><interface type=\"9\" url=\"deep\"/></g></any>",
         {{0, "first"}, {12, "c"}},
         0, 0},
        {"<m><interface type=\"5\"/><interface url=\"d\"/></m>", {{5, "d"}}, 0, 1},
        {"not xml at all", {}, 1, 0},
        {"", {}, 1, 0},
        {deep, {}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 80));
        // The log runs through all cases, so each is judged by the difference from these counts.
        const size_t noRoot = log.Count(kNoRoot), noUrl = log.Count(kNoUrl);
        // The existing entry has type 1, while "first" gets 0: the type is not taken over from the
        // list.
        std::vector<InterfaceInfo> list{{1, "kept"}};
        InterfaceManagerDao::AddOneInterface(list, c.xml);
        std::vector<InterfaceInfo> expected{{1, "kept"}};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_TRUE(list == expected) << list.size();
        EXPECT_EQ(log.Count(kNoRoot) - noRoot, c.noRoot);
        EXPECT_EQ(log.Count(kNoUrl) - noUrl, c.noUrl);
    }
    // The process's list grows message by message.
    InterfaceManagerDao::AddOneInterface(dao.GetInterfaceList(), "<m><interface type=\"2\" url=\"x\"/></m>");
    InterfaceManagerDao::AddOneInterface(dao.GetInterfaceList(), "<m><interface url=\"y\"/></m>");
    // "y" has type 0 and not 2, as the carried type begins anew with each message.
    EXPECT_TRUE(dao.GetInterfaceList() == (std::vector<InterfaceInfo>{{2, "x"}, {0, "y"}}));
}
