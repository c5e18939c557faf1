// /uploadVirtualFolder.cgi: the folder chooser on the user's desktop; a
// chosen local folder with room on the installation's disk becomes a new
// virtual folder. The reply line names it ("tmId\t\npath\tname\tstatus\t
// warning\n"), or "error\t" and the reason when it is one already; a
// refused choice is explained in a message box and answers nothing.
#pragma once

#include <string>

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"

class UploadVirtualFolderServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The chooser and the checks of the chosen folder; empty when cancelled
    // or refused (after the box that says why).
    static StdString SelectFolder();
    // An absolute path on a file system that is not a network one
    // (HFileEx::IsNetworkPath).
    static bool IsLocalPath(const StdString& path);
    // The warning of the text extractors that are missing; empty when all
    // are found.
    static StdString GetIFilterWarning();
    // 0 when the extractors of the extension are found (or it is read in
    // process), 1 when one is missing.
    static int CheckIFilter(const StdString& extension);
    // Registers the folder ("/" at its end) and gives the reply's parts:
    // false when it is a virtual folder already.
    static bool AddChosenFolder(const StdString& folder, std::string& path, std::string& tmId);

    // Room kept free on the installation's disk for a new folder's index.
    static constexpr uint64_t kFolderSpaceNeeded = 206569472;

};

// /newUploadVirtualFolder.cgi: the same for the new page set
// ("tmId\tpath\tname"), without the extractor warning.
class NewUploadVirtualFolderServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
