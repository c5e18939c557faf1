// The desktop's item table: the tabs of the desktop window, in file order,
// from userdata/itemtable.xml of the installation (the shell keeps it), or
// appearance/itemtable.xml as installed while there is none.
#pragma once

#include <string>
#include <vector>

#include "utils/core/StdString.h"

struct DesktopTab {
    int id = 0;
    StdString name;
    // The installation folder followed by the icon names and the data file.
    StdString icon;
    StdString largeIcon;
    StdString dataFile;  // empty when the tab names none
    // As the table has it: a name under each user's folder.
    StdString privateFile;
    bool hidden = true;
    bool enterprise = false;
};

using DesktopTabTable = std::vector<DesktopTab>;

// Clears the table and reads the tabs: each child element of the root with
// an id, an iconD and an iconHd (others are no tabs). Only bhide "false"
// shows a tab, except that an enterprise tab (isenterprise "1") shows in
// the "enterprise" edition; of two tabs with one id the first stays.
void LoadItemTable(DesktopTabTable& table, const std::string& installFolder, const StdString& edition);
// The data file of the first tab of that id; empty when there is none.
std::string GetItemTabDataFile(const DesktopTabTable& table, int tabId);
