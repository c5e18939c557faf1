#include "servlet/UpgradeAddLibServlet.h"

#include "httpd/Config.h"
#include "httpd/ServletRegistry.h"
#include "libraries/service/LibService.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(UpgradeAddLibServlet)

namespace {

// The code of a successful addition; other results keep their distance.
const int kResultOffset = 13;

}  // namespace

void UpgradeAddLibServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void UpgradeAddLibServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    StdString file = request.GetParameter(u"file");
    file.Trim();
    file.ReplaceChar(u'\\', u'/');
    const std::string relative = SysText(file);
    const std::string folder = Config::GetInstance()->GetLibraryDefaultPath();

    // The name stays inside the library folder: no absolute path, no ".."
    // and no link leading out of it.
    std::string inside;
    const std::string resolved = HFile::ResolveUnder(folder, relative, &inside);
    if (resolved.empty() || inside.empty()) {
        LOG_WARN("upgradeAddLib: file [%s] is not inside the library folder [%s]", relative.c_str(), folder.c_str());
        response.Write(StdString(u"0"));
        return;
    }
    const std::string path = folder + inside;
    if (!HFile::IsFileExist(path)) {
        response.Write(StdString(u"0"));
        return;
    }
    StdString answer;
    answer.Format(u"%d", LibService::AddLibFile(path, 0) + kResultOffset);
    response.Write(answer);
}
