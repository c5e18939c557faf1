// The library tables of the new home page's management tabs: the product
// menu, the table of installed and server-offered libraries, the table of
// one folder of the user's library tree, and the row of a library not
// installed yet; the download start of such a library and the download
// states of the registry that the tables show.
//
// The writers build their product tree afresh on each call and take no
// lock of their own. Every value from a library, the server list or the
// tree file is escaped for its place; the literal mark-up around it is the
// pages' own (the page scripts look for its classes and handlers).
#pragma once

#include <string>

#include "utils/core/StdString.h"

class TiXmlElement;

class LibTableRender {
public:
    // Written between the parts of an action reply with several parts.
    static const char16_t kPartSeparator[];

    // The UTF-8 text ends with a date in parentheses: "(yyyy-mm-dd)".
    static bool IsDateSuffixed(const std::string& textUtf8);

    // The row of a "lib" element of a server library (one with a
    // "downloadstatus"); the row number chooses the stripe.
    static StdString WriteNoDownloadRow(const TiXmlElement* lib, int rowNumber);

    // The registry's download states.
    static void SetDownloadStatus(const StdString& libId, const StdString& libVersion, int status);
    static void RemoveFinishedDownloads();
    // index: 1-based place in a batch of count libraries; 0 and 0 alone.
    static void AddDownloadStatus(int index, int count, const StdString& libId, const StdString& libVersion);

    // Starts the download of a library of the server list: its download
    // state, the task to the upgrade service, "downloadstatus" "1" in
    // userdata/serverliblist.xml. A library the list does not hold gets
    // its download state and nothing more.
    static void StartServerLibDownload(int index, int count, const StdString& libId, const StdString& libVersion);

    // The left menu of product types and versions; empty when there is none.
    // The last menu is kept with everything it was written from (the
    // registry's tree fields, the server items' types and versions) and
    // answered again while those are the same.
    static StdString WriteProductMenu();
    // Drops the kept menu: the next one is written afresh.
    static void ForgetProductMenu();
    // Head and body of the library table: every library for an empty
    // product type, else those of the type (and the version, when given).
    // Empty when a library of the product tree is no longer registered.
    static StdString WriteLibTable(const StdString& productType, const StdString& productVersion);
    // Head and rows of the custom table of one folder of the library tree
    // (the whole tree for an empty id).
    static StdString WriteCustomLibTable(const StdString& folderId);
};
