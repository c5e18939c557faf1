// /pluginManager.cgi: the shell's plug-in manager loads and unloads single
// servlet plug-ins by folder name.
#pragma once

#include "httpd/HttpServlet.h"

class PluginManagerServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
