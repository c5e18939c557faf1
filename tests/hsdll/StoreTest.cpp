// The settings library's store on small fixture files: what each value of
// appearance/LibPath.xml and appearance/DownloadUserConfigFile.xml does to
// the record, what each save writes, and that a file's other attributes
// and elements survive every save.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KeldoHSDll/dao/KeldoHSDllDao.h"
#include "KeldoHSDll/utils/GlobalResource.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"
#include "utils/Singleton.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with a new settings record and a home folder of its own. A test writes fixture
// XML below that home, drives loads and saves through Dao(), then checks either the record's
// getters or the file itself, parsed afresh by Attr and Listed. The record and GlobalResource are
// shared by the whole process, so SetUp has to reset both.
class HSDllStore : public testing::Test {
protected:
    void SetUp() override {
        // The record outlives a test, and loads add to it or leave values standing, so one left
        // from an earlier test would change what these tests see.
        Singleton<KeldoHSDllDao>::Destroy();
        fs::create_directories(home / "appearance");
        fs::create_directories(home / "libraries");
        GlobalResource::GetInstance()->Init(home.Slash().c_str());
    }
    void TearDown() override { Singleton<KeldoHSDllDao>::Destroy(); }

    KeldoHSDllDao* Dao() { return KeldoHSDllDao::GetInstance(); }
    std::string LibPath() const { return home / "appearance/LibPath.xml"; }
    std::string UserFile() const { return home / "appearance/DownloadUserConfigFile.xml"; }
    // The folder is made on disk because a load leaves out folders that do not exist. The result
    // ends in a slash, the form the record holds, so tests can compare it directly.
    std::string Folder(const std::string& name) {
        fs::create_directories(home / name);
        return home / name + "/";
    }
    // The root element of a file as the server would read it.
    static std::string Attr(const std::string& path, const char* name) {
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement()) return "<unreadable>";
        const char* v = doc.RootElement()->Attribute(name);
        // Two markers keep an unreadable file and a missing attribute apart from an attribute that
        // is present but empty. The text is copied into the returned string before doc, which owns
        // it, goes away.
        return v ? v : "<none>";
    }
    // Gives the values in document order, from the first library_path_list alone. A missing list
    // and an empty one both give an empty vector, and an unreadable file returns its marker before
    // defaultValue is set.
    static std::vector<std::string> Listed(const std::string& path, std::string* defaultValue = nullptr) {
        std::vector<std::string> out;
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement()) return {"<unreadable>"};
        const TiXmlElement* list = doc.RootElement()->FirstChildElement("library_path_list");
        for (const TiXmlElement* e = list ? list->FirstChildElement("library_path") : nullptr; e;
             e = e->NextSiblingElement("library_path"))
            out.push_back(e->Attribute("value") ? e->Attribute("value") : "");
        if (defaultValue) {
            const TiXmlElement* def = doc.RootElement()->FirstChildElement("library_default_path");
            *defaultValue = def && def->Attribute("value") ? def->Attribute("value") : "<none>";
        }
        return out;
    }

    TempDir home;
};

// The values are pasted in without XML escaping, so a folder name given here must not hold a
// quote, an ampersand or an angle bracket.
std::string LibPathXml(const std::vector<std::string>& folders, const std::string& defaultFolder) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><library_path_list>";
    for (const std::string& f : folders) xml += "<library_path value=\"" + f + "\"/>";
    return xml + "</library_path_list><library_default_path value=\"" + defaultFolder + "\"/></config>";
}

// The attributes are raw XML text, placed as given in the root element. The support child is
// content the record has no getter for here, which lets a test see whether a save keeps it.
std::string UserXml(const std::string& attributes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config " + attributes + "><support nPort=\"80\"/></config>";
}

TEST_F(HSDllStore, LibraryFoldersAreNormalisedAndAVanishedOneIsDroppedAtTheNextSave) {
    const std::string kept = Folder("kept");
    const std::string other = Folder("other");
    // Either separator and with or without the final one; an empty value
    // and a folder that is gone are left out.
    std::string backslashed = other.substr(0, other.size() - 1);
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    WriteAll(LibPath(), LibPathXml({kept.substr(0, kept.size() - 1), backslashed, "", home / "gone/"}, ""));
    Dao()->LoadLibPathFile();
    // The empty value and gone/ are already missing after the load, before anything is saved.
    EXPECT_EQ(Dao()->GetLibraryPaths(), (std::set<std::string>{kept, other}));
    Dao()->SaveLibPathFile();
    // The file has the folders in the set's order. Both share the home prefix and "kept" sorts
    // before "other", so the expected list is written that way round.
    EXPECT_EQ(Listed(LibPath()), (std::vector<std::string>{kept, other}));

    // A later load adds to the set and takes nothing out of it.
    WriteAll(LibPath(), LibPathXml({}, ""));
    Dao()->LoadLibPathFile();
    EXPECT_EQ(Dao()->GetLibraryPaths().size(), 2u);
}

TEST_F(HSDllStore, TheDefaultFolder) {
    const std::string own = Folder("own");
    const std::string second = Folder("second");
    struct Case {
        const char* what;
        std::string stored;    // library_default_path's value in the file
        std::string expected;  // the record's default folder after the load (held before: own/)
    };
    const std::string libraries = home / "libraries";
    std::string backslashed = libraries;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    // Loading does not turn the built-in folder into an empty value: the last case holds
    // libraries/ spelled out, while the second holds "". The two are brought together when saving,
    // which the loop further down checks.
    const Case cases[] = {
        {"an existing folder, normalised", second.substr(0, second.size() - 1), second},
        {"empty: the built-in default", "", ""},
        {"a folder that is gone keeps the value before", home / "gone", own},
        {"the built-in default with backslashes", backslashed, libraries + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, so that a load which leaves the default alone shows own/ and
        // not the result of the case before.
        Dao()->SetDefaultPath(own);
        WriteAll(LibPath(), LibPathXml({}, c.stored));
        Dao()->LoadLibPathFile();
        EXPECT_EQ(Dao()->GetDefaultPath(), c.expected);
    }

    // The home folder's libraries/ in any form is saved as an empty value;
    // any other folder as it is held.
    for (const std::string& chosen : {libraries, libraries + "/", backslashed, backslashed + "\\"}) {
        SCOPED_TRACE(chosen);
        Dao()->SetDefaultPath(chosen);
        Dao()->SaveLibPathFile();
        std::string value;
        // Called for the default value it hands out; the list it returns is not needed.
        Listed(LibPath(), &value);
        EXPECT_EQ(value, "");
    }
    Dao()->SetDefaultPath(own);
    Dao()->SaveLibPathFile();
    std::string value;
    Listed(LibPath(), &value);
    EXPECT_EQ(value, own);
}

TEST_F(HSDllStore, TheUserSettingsFile) {
    struct Case {
        const char* what;
        std::string attributes;
        bool flag, clearDoc, clearOverTime;
        int pushLoop;  // the record held 24 before the load
        // Place of the period in the list of offered frequencies, or -1 when it is not one of
        // them.
        int index;
    };
    // A missing bflag turns the reminder off, but a missing clean-up switch counts as on. For the
    // period, "x" becomes 0 and overwrites the 24 held before, giving index -1, whereas "-5" and
    // an empty value leave 24 standing, giving index 1.
    const Case cases[] = {
        {"all given", "bflag=\"1\" bClearDoc=\"0\" bClearOverTimeDoc=\"1\" nPushLoop=\"168\"", true, false, true, 168, 2},
        {"clean-up switches missing: both on", "bflag=\"1\" nPushLoop=\"2\"", true, true, true, 2, 0},
        {"a switch other than 1 is off", "bflag=\"yes\" bClearDoc=\"true\" bClearOverTimeDoc=\"\"", false, false, false,
         24, 1},
        {"no bflag: the reminder is off", "nPushLoop=\"720\"", false, true, true, 720, 3},
        {"a period that is no number reads as 0", "nPushLoop=\"x\"", false, true, true, 0, -1},
        {"a negative period leaves the one before", "nPushLoop=\"-5\"", false, true, true, 24, 1},
        {"300 is kept and has no place in the list", "nPushLoop=\"300\"", false, true, true, 300, -1},
        {"an empty period leaves the one before", "nPushLoop=\"\"", false, true, true, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case, then a flag of true and a period of 24. With these set
        // beforehand, a flag the load turns off and a period it leaves alone can both be told from
        // untouched defaults.
        Singleton<KeldoHSDllDao>::Destroy();
        Dao()->SetFlag(true);
        Dao()->SetPushLoop(24);
        WriteAll(UserFile(), UserXml(c.attributes));
        Dao()->LoadUserConfigFile();
        EXPECT_EQ(Dao()->GetFlag(), c.flag);
        EXPECT_EQ(Dao()->GetClearDoc(), c.clearDoc);
        EXPECT_EQ(Dao()->GetClearOverTimeDoc(), c.clearOverTime);
        EXPECT_EQ(Dao()->GetPushLoop(), c.pushLoop);
        EXPECT_EQ(Dao()->GetFrequencyIndex(), c.index);
    }
    // The missing switches were set in the loaded document only.
    WriteAll(UserFile(), UserXml("nPushLoop=\"2\""));
    Dao()->LoadUserConfigFile();
    EXPECT_EQ(Attr(UserFile(), "bClearDoc"), "<none>");
    // With the indexes in the cases above this fixes the whole list: 2, 24, 168, 720 and 2160
    // hours at places 0 to 4. A place outside it gives 0 hours.
    EXPECT_EQ(KeldoHSDllDao::GetFrequencyHours(4), 2160);
    EXPECT_EQ(KeldoHSDllDao::GetFrequencyHours(5), 0);
    EXPECT_EQ(KeldoHSDllDao::GetFrequencyHours(-1), 0);
}

TEST_F(HSDllStore, AFileThatIsNoConfigurationFileIsReplacedByItsTemplateFirst) {
    // Empty, not XML, another root: each becomes the template, and the save
    // then adds its values to the template's root.
    for (const std::string& bad : {std::string(), std::string("not xml"), std::string("<other a=\"1\"/>")}) {
        SCOPED_TRACE(bad);
        WriteAll(UserFile(), bad);
        Dao()->SetFlag(true);
        Dao()->SetPushLoop(24);
        Dao()->SaveUserConfigFile();
        EXPECT_EQ(Attr(UserFile(), "bflag"), "1");
        EXPECT_EQ(Attr(UserFile(), "nPushLoop"), "24");
        // The old root is discarded with its attributes, not renamed or merged into the new one.
        EXPECT_EQ(Attr(UserFile(), "a"), "<none>");
        // None of the three bad texts has a support element, so finding one shows that the
        // template was written before the values were added.
        EXPECT_NE(ReadAll(UserFile()).find("<support"), std::string::npos);

        WriteAll(LibPath(), bad);
        Dao()->SaveLibPathFile();
        // The record holds no folders in this test, so the list is empty. A file left broken would
        // give the unreadable marker instead, and the comparison would fail.
        EXPECT_EQ(Listed(LibPath()), std::vector<std::string>{});
    }
    // A missing file and its missing folder are made from the template.
    fs::remove_all(home / "appearance");
    Dao()->LoadUserConfigFile();
    // The text matches the template exactly, so a load that creates the file adds no values of its
    // own. The folder exists again from here on, and the next load has just its file to make.
    EXPECT_EQ(ReadAll(UserFile()), KeldoHSDllDao::kUserConfigTemplate);
    Dao()->LoadLibPathFile();
    EXPECT_EQ(ReadAll(LibPath()), KeldoHSDllDao::kLibPathTemplate);
}

TEST_F(HSDllStore, EverySaveKeepsWhatElseTheFileHolds) {
    const std::string kept = Folder("kept");
    // The second list and the second default are there on purpose: a save has to reduce them to
    // one each while version and extra stay.
    WriteAll(LibPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config version=\"7\"><extra a=\"b\"/>"
                        "<library_path_list><library_path value=\"" + kept + "\"/></library_path_list>"
                        "<library_path_list/><library_default_path value=\"\"/><library_default_path value=\"x\"/>"
                        "</config>");
    WriteAll(UserFile(), UserXml("bflag=\"0\" strLang=\"zh\" bAutoUpgrade=\"1\" tmLastPushTime=\"5\""));
    // Both loads must come before the saves. A new record has no folders, so saving it straight
    // away would write an empty list over the kept folder.
    Dao()->LoadLibPathFile();
    Dao()->LoadUserConfigFile();

    const std::vector<std::pair<const char*, std::function<void()>>> saves = {
        {"SaveLibPathFile", [this] { Dao()->SaveLibPathFile(); }},
        {"SaveUserConfigFile", [this] { Dao()->SaveUserConfigFile(); }},
        {"SaveClearFlags", [this] { Dao()->SaveClearFlags(); }},
        {"SaveTimes", [this] { Dao()->SaveTimes("10", "20"); }},
    };
    // The saves run one after another on the same two files, and both files are checked after
    // each, including the one that save does not write.
    for (const auto& save : saves) {
        SCOPED_TRACE(save.first);
        save.second();
        EXPECT_EQ(Attr(LibPath(), "version"), "7");
        EXPECT_NE(ReadAll(LibPath()).find("<extra a=\"b\""), std::string::npos);
        EXPECT_EQ(Attr(UserFile(), "strLang"), "zh");
        EXPECT_EQ(Attr(UserFile(), "bAutoUpgrade"), "1");
        EXPECT_NE(ReadAll(UserFile()).find("<support nPort=\"80\""), std::string::npos);
    }
    // One list and one default, as the record has them.
    EXPECT_EQ(CountOccurrences(ReadAll(LibPath()), "<library_path_list"), 1u);
    // The count is of opening tags, since a closing tag has a slash after its bracket.
    EXPECT_EQ(CountOccurrences(ReadAll(LibPath()), "<library_default_path"), 1u);
    EXPECT_EQ(Listed(LibPath()), std::vector<std::string>{kept});
    // SaveClearFlags wrote the two switches only; SaveUserConfigFile all four.
    EXPECT_EQ(Attr(UserFile(), "bClearDoc"), "1");
    // The file gave no period, so the record still held its initial 0, and SaveUserConfigFile
    // wrote that.
    EXPECT_EQ(Attr(UserFile(), "nPushLoop"), "0");
}

TEST_F(HSDllStore, TheTimesAreWrittenAsGiven) {
    WriteAll(UserFile(), UserXml("bflag=\"1\""));
    for (const auto& [upgrade, push] : std::vector<std::pair<std::string, std::string>>{
             {"1700000000", "1700000300"}, {"", "not a time"}, {"2024-01-01 10:00", "<&>\""}}) {
        // The times are plain text to the store: an empty value and one that is no time are
        // accepted alike. The last pair holds XML's special characters, which must be escaped in
        // the file to come back unchanged through the parser.
        Dao()->SaveTimes(upgrade, push);
        EXPECT_EQ(Attr(UserFile(), "tmLastUpgradeTime"), upgrade);
        EXPECT_EQ(Attr(UserFile(), "tmLastPushTime"), push);
        EXPECT_EQ(Attr(UserFile(), "bflag"), "1");
    }
}

TEST_F(HSDllStore, AReadOnlyTemplateFileIsReplacedAndTheInfoTextCarriesTheSwitch) {
    WriteAll(UserFile(), "broken");
    fs::permissions(UserFile(), fs::perms::owner_read);
    Dao()->SetNeedRestart(true);
    // No load is called first. BuildInfoText reads the user file itself, which here means
    // replacing the broken one, and the template yields 0 for both values.
    EXPECT_EQ(Dao()->BuildInfoText().Str(), u"EnableLibraryUpgradeFlag=0\nLibraryPushFrequency=0");
    // Building the text also clears the restart mark set above.
    EXPECT_FALSE(Dao()->IsNeedRestart());
    EXPECT_EQ(ReadAll(UserFile()), KeldoHSDllDao::kUserConfigTemplate);
    WriteAll(UserFile(), UserXml("bflag=\"1\" nPushLoop=\"24\""));
    // The file changed and the record was not told, so 1 and 24 show that each of these calls
    // reads the file again.
    EXPECT_EQ(Dao()->BuildInfoText().Str(), u"EnableLibraryUpgradeFlag=1\nLibraryPushFrequency=24");
}

TEST_F(HSDllStore, WithoutAHomeFolderNothingIsReadOrWritten) {
    TempDir elsewhere;
    const fs::path before = fs::current_path();
    // With an empty home, a path such as appearance/LibPath.xml would be relative to the working
    // directory. Moving to an empty folder makes a stray file visible there.
    fs::current_path(elsewhere.Path());
    GlobalResource::GetInstance()->Init("no-separator");
    EXPECT_EQ(GlobalResource::GetInstance()->GetHome(), "");
    Dao()->LoadLibPathFile();
    Dao()->SaveUserConfigFile();
    Dao()->SaveTimes("1", "2");
    EXPECT_FALSE(fs::exists(elsewhere / "appearance"));
    // The working directory belongs to the process, so later tests would otherwise run from the
    // temporary folder. The home needs no such step, as the next SetUp sets it.
    fs::current_path(before);
}

}  // namespace
