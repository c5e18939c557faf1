// /newIcloudActionServlet.cgi, the shell's own (programs only): "upload"
// (any action not below) builds temp/libinfotoserver.xml for a backup and
// answers ",uploadstate=0,filepath=" with its path ("uploadstate=1" when it
// could not be built); "download" merges the data file of the folder
// dlfilepath names into the server list and the library tree, marks the
// restore and answers ",uploadstate=0,filepath=" ("1" when the merge
// failed); "modify_restart" stores the backup window's status.
#pragma once

#include "httpd/HttpServlet.h"

class NewIcloudActionServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
