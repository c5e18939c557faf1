// The user's settings of KeldoWisp, in memory and in settingframe.xml (the
// program's userdata/keldowisp/ folder): the basic download settings, the
// two message switches, the three proxy switches and the main window's
// skin. Texts are narrow system text; switches hold "true" or "false".
//
// The file is UTF-8 XML under the root "basicsetframe" with one element
// per part. A save edits the document as it is on disk, so elements and
// attributes this store does not know stay; it is written whole under a
// temporary name and renamed. A file that does not parse is kept aside as
// settingframe.xml.bad (logged) before the initial text replaces it.
//
// The proxy's address, port, user and password are held here in memory
// only: the proxy store (AesIVProxyDAO) keeps them, the password in the
// desktop's secret store.
//
// Used from the main window's thread only; no lock.
#pragma once

#include <string>

struct BasicSetting {
    std::string maxdowntasknum = "5";
    std::string lastcatalog = "true";
    std::string lastpath;
    std::string appointcatalog = "false";
    std::string appointedFolder;  // not in the file: GlobalResource's download folder
    std::string isusectrlrate = "false";
    std::string dlrate;
    std::string showtipframe = "true";
};

struct MsgSetting {
    std::string taskdownloadedshow = "true";
    std::string taskdownfailedshow = "true";
};

struct AgencySetting {
    std::string unuseproxy = "true";
    std::string useieproxy = "false";
    std::string usecustomproxy = "false";
    // In memory only.
    std::string address;
    std::string port = "80";
    std::string user;
    std::string password;
};

struct BasicSetRecord {
    BasicSetting basic;
    MsgSetting msg;
    AgencySetting agency;
    std::string skin = "skins/default/";
};

class BasicSetDao {
public:
    static constexpr const char* kFileName = "settingframe.xml";
    static constexpr const char* kInitialText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><basicsetframe><basicsetting/><msgsetting/>"
        "<agencysetting/><keldowispothernode/></basicsetframe>";

    static BasicSetDao* GetInstance();

    // Reads the file into the record (the initial text when it is missing
    // or does not parse); false when it could neither be read nor created,
    // the record then keeping its values.
    bool Load();
    // Writes the record into the loaded document; false when the file
    // could neither be read nor created, or could not be written (the old
    // file then stays as it was).
    bool Save();
    // The settings file.
    std::string GetFilePath() const;

    BasicSetRecord GetSettings() const { return m_record; }
    // The whole record back in memory (one taken by GetSettings); Save
    // writes it.
    void SetSettings(const BasicSetRecord& record) { m_record = record; }
    BasicSetting GetBasicSetting() const { return m_record.basic; }
    MsgSetting GetMsgSetting() const { return m_record.msg; }
    AgencySetting GetAgencySetting() const { return m_record.agency; }
    // These replace a part in memory; Save writes them.
    void SetBasicSetting(const BasicSetting& basic) { m_record.basic = basic; }
    void SetMsgSetting(const std::string& taskdownloadedshow, const std::string& taskdownfailedshow);
    void SetAgencySetting(const AgencySetting& agency) { m_record.agency = agency; }
    std::string GetOtherNodeSkin() const { return m_record.skin; }
    // False for an empty skin; else stored, and the result of Save.
    bool SetOtherNodeSkin(const std::string& skin);
    // The folder of the last download (narrow, "/" form), saved.
    void SetLastPath(const std::string& folder);
    // The appointed folder when appointcatalog is "true" or no last folder
    // is known, else the last folder.
    std::string GetDownloadDirectory() const;

    // Tests: the defaults again, as a new process starts.
    void ResetForTest() { m_record = BasicSetRecord(); }

private:
    BasicSetRecord m_record;
};
