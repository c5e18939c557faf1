// What the download pages share: reading the module name and the task id,
// the record they hand to the engine, the answer of a failed task call and
// the check of the addresses they fetch.
#pragma once

#include <cstdint>
#include <string>

#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "utils/DownloadRecords.h"

namespace DownloadPage {
// "module_name" unescaped once more, as UTF-8: valid with 1 to 39 bytes.
bool ReadModuleName(const HttpServletRequest& request, std::string& module);
// "taskid" as a signed 64-bit decimal; 0 when empty or not a number.
int64_t ReadTaskId(const HttpServletRequest& request);
bool HasTaskId(const HttpServletRequest& request);
// A zero-filled record of the task and module.
DownloadTaskRecord MakeRecord(int64_t taskId, const std::string& module);
// A number as a reply header value ("%d").
void AddNumberHeader(HttpServletResponse& response, const char16_t* name, int32_t value);
// The engine does not know the task (101, 102): 404 with "ErrString".
bool AnswerUnknownTask(const DownloadTaskRecord& record, HttpServletResponse& response);
// Only http and https addresses of a host named in onlineServiceHosts of
// appearance/support.ini (comma-separated, whole names, any case) are
// fetched; a refusal is logged with the page.
bool IsAllowedUrl(const std::string& url, const char* page);
}  // namespace DownloadPage
