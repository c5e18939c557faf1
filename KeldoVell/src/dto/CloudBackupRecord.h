// One backup the cloud data service keeps for the user, as its list
// (backnamelist.xml) describes it: narrow texts, copied by value.
#pragma once

#include <string>

struct CloudBackupRecord {
    std::string strBackupName;      // the decoded "value"
    std::string strLastUpdateTime;  // "lastupdatetime" as read
    std::string strVellVersion;     // "vellversion"
    std::string strUrlDownload;     // "URLDownload": the archive
    std::string strUrlDelete;       // "URLDelete": deletes the backup on the service
};
