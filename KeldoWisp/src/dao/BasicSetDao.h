// The user's settings of KeldoWisp. A stand-in: the defaults in memory and
// the folder of the last download, no settings file yet.
#pragma once

#include <string>

struct BasicSetting {
    std::string maxdowntasknum = "5";
    std::string lastcatalog = "true";
    std::string lastpath;
    std::string appointcatalog = "false";
    std::string appointedFolder;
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
    static BasicSetDao* GetInstance();

    // Takes the appointed folder from GlobalResource; no file is read yet.
    bool Load();
    bool Save();
    BasicSetRecord GetSettings() const { return m_record; }
    BasicSetting GetBasicSetting() const { return m_record.basic; }
    std::string GetOtherNodeSkin() const { return m_record.skin; }
    bool SetOtherNodeSkin(const std::string& skin);
    // The folder of the last download (narrow, "/" form).
    void SetLastPath(const std::string& folder);
    // The appointed folder when appointcatalog is "true" or no last folder
    // is known, else the last folder.
    std::string GetDownloadDirectory() const;

private:
    BasicSetRecord m_record;
};
