// The desktop's reports of feature use to KeldoHS, which keeps them in its
// usage statistics: one "/postMessage.cgi?message=feature" request per
// event. Item events are counted under the module that
// appearance/deskfeaturelog.ini of the installation gives the item id.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class DeskFeatureLog {
public:
    static DeskFeatureLog* GetInstance();

    // Reads the table (replacing the one before) and keeps the server's
    // address.
    void Init(const std::string& root, const std::string& host, int port);
    // Sends the event; the reply is not read further and a server that
    // cannot be reached changes nothing. Always true.
    bool SendEvent(const StdString& module, const StdString& from);
    // SendEvent of the item's module; false, with nothing sent, when the
    // table has no module for the item.
    bool SendItemEvent(int itemId, const StdString& from);

private:
    std::mutex m_mutex;
    std::map<StdString, StdString> m_mapModules;
    std::string m_strHost;
    int m_nPort = 0;
};
