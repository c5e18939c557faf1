// The skins' list file and archives in an installation folder of the
// test's own: userdata/skin_download.xml made, replaced when damaged and
// read for its task numbers; what needs a download; and the unpacking of
// an archive, which takes only the archive the installation's list names
// by its SHA-256 and writes only below its own folder under skins/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/SkinDownloadDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/FileDigest.h"
#include "server/ServerFixture.h"
#include "support/ZipForge.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

// Gives the digest as hex text, or an empty string when the file cannot be read. A record with an
// empty digest is refused by Unzip, so a failure here cannot pass for a match.
std::string Sha256(const std::string& path) {
    std::string digest;
    return plat::DigestFile(path, "SHA256", digest) ? BytesToHex(digest) : std::string();
}

// downloads is built on plain pointers to global and config, and config on one to global. The
// order of the members lets each go before what it was given.
class SkinDownloadTest : public ::testing::Test {
protected:
    server_test::ServerFixture server;
    VellTestFolders folders;
    std::unique_ptr<GlobalFun> global;
    std::unique_ptr<SkinConfigDao> config;
    std::unique_ptr<SkinDownloadDao> downloads;

    // Nothing is loaded here: the test of the list file calls Load itself, and the others work on
    // records they build or take from config.
    void SetUp() override {
        global = std::make_unique<GlobalFun>(server.Root() + "KeldoVell", folders.registry);
        config = std::make_unique<SkinConfigDao>(global.get());
        downloads = std::make_unique<SkinDownloadDao>(global.get(), config.get());
    }
    std::string Root() const { return server.Root(); }
    std::string Skins() const { return Root() + "skins/"; }
    // The expected messages are looked up by key through the same GlobalFun, so the comparisons
    // hold in whatever language the shell runs.
    std::string Text(const char16_t* key) const { return WideToUtf8(global->GetText(StdString(key))); }
    // Makes a record by hand, so that a test can pair a digest with an archive without writing
    // skins.xml. The title matters too: a refused digest replaces it, and the test of refused
    // archives looks for the new text.
    SkinDto Record(const std::string& zipName, const std::string& path, const std::string& sha256) const {
        SkinDto skin;
        skin.m_nId = 1000;
        skin.m_strZipName = SysToWide(zipName);
        skin.m_strPath = SysToWide(path);
        skin.m_strSha256 = SysToWide(sha256);
        skin.m_strTitle = u"Blue";
        return skin;
    }
    // Everything under the installation folder outside the skins' own
    // folder, as relative paths.
    std::vector<std::string> Tree() const {
        // The walk takes in skins/ as well, so a forgotten archive or folder shows. It is sorted
        // because a directory walk has no fixed order, and it compares names only, not contents.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(Root())) out.push_back(fs::relative(e.path(), Root()));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SkinDownloadTest, TheListFileIsMadeReplacedWhenDamagedAndGivesItsTaskNumbers) {
    // Three elements stand for two ids, and the list must come out with one record for each id.
    WriteAll(Skins() + "skins.xml",
             "<skins><skin id=\"1000\" language=\"en_us\" title=\"Blue\" path=\"skins/blue/\" zip_name=\"blue.zip\"/>"
             "<skin id=\"2000\" language=\"en_us\" title=\"Green\" path=\"skins/green/\" zip_name=\"green.zip\"/>"
             "<skin id=\"2000\" language=\"zh_cn\" title=\"绿色\" path=\"skins/green/\" zip_name=\"green.zip\"/>"
             "</skins>");
    const std::string file = downloads->DlXmlPath();
    fs::remove(file);
    ASSERT_TRUE(downloads->Load());
    EXPECT_EQ(ReadAll(file), SkinDownloadDao::kDefaultXml);
    ASSERT_EQ(downloads->GetSkinList().size(), 2u);

    // A document cut off in the middle, text that is no XML and an empty file are each replaced by
    // the default text, with Load still succeeding.
    for (const char* damaged : {"<skin_download><skin id=\"1000\"", "not xml at all", ""}) {
        SCOPED_TRACE(damaged);
        WriteAll(file, damaged);
        // A new object for each damaged file keeps the result of an earlier Load from hiding a
        // failure.
        SkinDownloadDao again(global.get(), config.get());
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(ReadAll(file), SkinDownloadDao::kDefaultXml);
        EXPECT_EQ(again.GetSkinList().size(), 2u) << "the page still lists the skins";
    }

    // The ids stand here in the reverse of their order in skins.xml. The records keep the order of
    // skins.xml and take their numbers by id, so 1000 comes first with 7. The other number is 2^64
    // - 1, the largest a 64-bit unsigned value holds, and a signed or floating-point conversion on
    // the way would spoil it.
    WriteAll(file, "<skin_download><skin id=\"2000\" downloadid=\"18446744073709551615\"/><skin id=\"1000\" "
                   "downloadid=\"7\"/></skin_download>");
    SkinDownloadDao kept(global.get(), config.get());
    ASSERT_TRUE(kept.Load());
    const std::vector<SkinDto> skins = kept.GetSkinList();
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].m_ulDownloadId, 7u);
    EXPECT_EQ(skins[1].m_ulDownloadId, 18446744073709551615u);
    // A second load replaces the records, never doubles them.
    ASSERT_TRUE(kept.Load());
    EXPECT_EQ(kept.GetSkinList().size(), 2u);
}

TEST_F(SkinDownloadTest, ADownloadIsNeededOnlyWithoutArchiveAndFolder) {
    const SkinDto skin = Record("blue.zip", "skins/blue/", "");
    EXPECT_TRUE(downloads->NeedsDownload(skin));
    EXPECT_TRUE(downloads->IsSkinFolderMissing(skin));
    // Three letters that are no archive are enough: the question is only whether the file exists,
    // and its content is judged by Unzip.
    WriteAll(Skins() + "blue.zip", "zip");
    EXPECT_FALSE(downloads->NeedsDownload(skin));
    fs::remove(Skins() + "blue.zip");
    // An empty folder counts as an unpacked skin, for both questions.
    fs::create_directories(Skins() + "blue");
    EXPECT_FALSE(downloads->NeedsDownload(skin));
    EXPECT_FALSE(downloads->IsSkinFolderMissing(skin));
    // A name that is no plain file name names no archive.
    EXPECT_TRUE(downloads->ArchivePath(Record("../blue.zip", "skins/x/", "")).empty());
    EXPECT_TRUE(downloads->NeedsDownload(Record("../blue.zip", "skins/x/", "")));
}

TEST_F(SkinDownloadTest, AListedArchiveUnpacksIntoItsFolder) {
    const std::string archive = Skins() + "blue.zip";
    // The second entry lies in a subfolder, which has to be made while unpacking.
    ASSERT_TRUE(WriteRawArchive(archive, {{"skin.xml", "<skin/>"}, {"img/a.png", "png"}}));
    SkinDto skin = Record("blue.zip", "skins/blue/", Sha256(archive));
    ASSERT_TRUE(downloads->Unzip(skin)) << WideToUtf8(skin.m_strMessage);
    EXPECT_EQ(ReadAll(Skins() + "blue/skin.xml"), "<skin/>");
    EXPECT_EQ(ReadAll(Skins() + "blue/img/a.png"), "png");
    EXPECT_TRUE(fs::exists(archive)) << "the archive stays";
    // The digest's letters in either case.
    fs::remove_all(Skins() + "blue");
    std::string upper = Sha256(archive);
    for (char& c : upper) c = static_cast<char>(toupper(c));
    skin = Record("blue.zip", "skins/blue/", upper);
    EXPECT_TRUE(downloads->Unzip(skin));
}

TEST_F(SkinDownloadTest, RefusedArchivesWriteNothingOutsideAndLeaveNoHalfFolder) {
    // 4 << 20 is 4194304 bytes of zero. The last row needs an archive smaller than a third of
    // that, so that unpacking goes past the limit of three times the archive.
    const std::string zeros(4 << 20, '\0');
    // Each archive has a good skin.xml as its first entry, so the skin's folder may already hold a
    // file when the bad entry is met; it must be gone afterwards all the same.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* link;    // the entry made a symbolic link
        int digest;          // 0 right, 1 wrong, 2 none
        const char16_t* key;  // the text the skin gets
    } rows[] = {
        {"a wrong sha256", {{"skin.xml", "<skin/>"}}, "", 1, u"DlgSkinSetting.err.digest"},
        {"no sha256", {{"skin.xml", "<skin/>"}}, "", 2, u"DlgSkinSetting.err.digest"},
        {"an entry ../x", {{"skin.xml", "<skin/>"}, {"../x", "out"}}, "", 0, u"DlgSkinSetting.err.unzipfailed"},
        {"an absolute entry", {{"skin.xml", "<skin/>"}, {folders.temp.Slash() + "abs-x", "out"}}, "", 0,
         u"DlgSkinSetting.err.unzipfailed"},
        {"a link entry", {{"skin.xml", "<skin/>"}, {"up", "../../"}}, "up", 0, u"DlgSkinSetting.err.unzipfailed"},
        {"a bomb past three times the archive", {{"skin.xml", "<skin/>"}, {"big.bin", zeros}}, "", 0,
         u"DlgSkinSetting.err.unzipfailed"},
    };
    // Taken before the first archive is written, so each row has to bring the tree back to this
    // state.
    const std::vector<std::string> before = Tree();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string archive = Skins() + "blue.zip";
        ASSERT_TRUE(WriteRawArchive(archive, r.entries, r.link));
        // The wrong digest has the 64 hex digits of a real SHA-256, so it is refused for its value
        // and not for its form.
        const std::string sha = r.digest == 0 ? Sha256(archive) : r.digest == 1 ? std::string(64, 'a') : "";
        SkinDto skin = Record("blue.zip", "skins/blue/", sha);
        // The state is set beforehand to show which refusals change it.
        skin.m_nState = SkinDto::kUnpacking;
        EXPECT_FALSE(downloads->Unzip(skin));
        EXPECT_EQ(WideToUtf8(skin.m_strMessage), Text(r.key));
        EXPECT_FALSE(fs::exists(Skins() + "blue")) << "no half folder";
        EXPECT_FALSE(fs::exists(Root() + "x"));
        EXPECT_FALSE(fs::exists(folders.temp.Slash() + "abs-x"));
        // The two kinds of refusal end differently. A digest that does not match, or is not there,
        // deletes the archive and marks the skin as failed with a new title. An archive with the
        // right digest that cannot be unpacked stays, and the record keeps its state.
        if (r.digest) {
            EXPECT_FALSE(fs::exists(archive)) << "a refused download is deleted";
            EXPECT_EQ(skin.m_nState, SkinDto::kFailed);
            EXPECT_EQ(WideToUtf8(skin.m_strTitle), Text(u"DlgSkinSetting.err.download.failed"));
        } else {
            EXPECT_TRUE(fs::exists(archive)) << "kept for another try";
            EXPECT_EQ(skin.m_nState, SkinDto::kUnpacking);
        }
        // The archive may already be gone here; fs::remove then just returns false.
        fs::remove(archive);
        // This finds a stray file anywhere in the installation, such as skins/x, where ../x leads
        // from skins/blue/. The absolute entry points into the temp folder and so has its own
        // check above.
        EXPECT_EQ(Tree(), before);
    }
}

TEST_F(SkinDownloadTest, AnArchiveThatIsMissingNoZipOrNoArchiveIsRefusedByItsName) {
    // The message shows which check stopped the archive. The rows without a file have no digest
    // either, yet they report the file and not the digest, so name and existence are checked
    // first. blue.tar exists with its right digest and is refused for its ending. blue.ZIP passes
    // both checks, capitals included, and fails only when it is opened.
    const struct {
        const char* what;
        const char* zipName;
        const char* write;  // the file put under skins/ first (null: none)
        const char16_t* key;
    } rows[] = {
        {"missing", "blue.zip", nullptr, u"DlgSkinSetting.err.fileisnotexists"},
        {"not .zip", "blue.tar", "blue.tar", u"DlgSkinSetting.err.fileisnotexists"},
        {"a name with a folder", "sub/blue.zip", nullptr, u"DlgSkinSetting.err.fileisnotexists"},
        {"not an archive", "blue.ZIP", "blue.ZIP", u"DlgSkinSetting.upzip.err.open.failed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.write) WriteAll(Skins() + r.write, "no zip");
        SkinDto skin = Record(r.zipName, "skins/blue/", r.write ? Sha256(Skins() + r.write) : "");
        EXPECT_FALSE(downloads->Unzip(skin));
        EXPECT_EQ(WideToUtf8(skin.m_strMessage), Text(r.key));
        EXPECT_FALSE(fs::exists(Skins() + "blue"));
        if (r.write) fs::remove(Skins() + r.write);
    }
}

}  // namespace

namespace {

// The skins the build offers: each archive it makes unpacks against the
// digest its list names, in both languages' elements.
TEST_F(SkinDownloadTest, TheInstallationsSkinsUnpackAgainstTheirListedDigests) {
    // The two literals are joined at compile time, so KELDO_BIN_DIR must be a macro that gives a
    // string literal. The skins are looked for in the folder above it.
    const std::string built = KELDO_BIN_DIR "/../";
    ASSERT_TRUE(fs::exists(built + "skins/skins.xml"));
    fs::copy_file(built + "skins/skins.xml", Skins() + "skins.xml", fs::copy_options::overwrite_existing);
    std::vector<SkinDto> skins;
    ASSERT_TRUE(config->LoadSkinList("en_us", skins));
    // The number follows the build's own list: a skin added to it or taken out changes this count
    // and the Chinese one.
    ASSERT_EQ(skins.size(), 5u);
    std::vector<SkinDto> chinese;
    ASSERT_TRUE(config->LoadSkinList("zh_cn", chinese));
    // Of the Chinese list only the length is checked; the archives unpacked below are those of the
    // English elements.
    ASSERT_EQ(chinese.size(), 5u);
    for (SkinDto& skin : skins) {
        SCOPED_TRACE(WideToUtf8(skin.m_strZipName));
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(WideToUtf8(skin.m_strSkinUrl).rfind("https://", 0), 0u);
        // Without the overwrite option the copy throws when the target exists, so two skins that
        // name the same archive end the test here.
        fs::copy_file(built + "skin-archives/" + WideToUtf8(skin.m_strZipName), Skins() + WideToUtf8(skin.m_strZipName));
        // The digest comes from the list and is not worked out here, so an archive built anew
        // without its entry in skins.xml being updated is refused.
        ASSERT_TRUE(downloads->Unzip(skin)) << WideToUtf8(skin.m_strMessage);
        EXPECT_FALSE(downloads->IsSkinFolderMissing(skin));
        EXPECT_TRUE(fs::exists(Root() + WideToUtf8(skin.m_strPath) + "skin.xml"));
    }
}

}  // namespace
