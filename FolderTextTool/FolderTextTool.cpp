// The virtual-folder index worker: the server runs it once per file or
// index with two arguments, a record of fields joined by ";" and the verb,
// and reads only its exit code. A wrong field count ends the run with 0
// before anything is logged; an unknown verb with 1.
#include <string>
#include <vector>

#include "FolderTextTool/FolderTextTool.h"
#include "FolderTextTool/dao/FolderTextToolDao.h"
#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "FolderTextTool"

void InitLog(const std::string& rootFolder) {
    const std::string root = !rootFolder.empty() && rootFolder.back() == '/' ? rootFolder : rootFolder + "/";
    Log::Init(root + "log/", "FolderTextTool", "system.log");
}

}  // namespace

namespace folder_text_tool {

std::vector<std::string> SplitRecord(const std::string& record) {
    return SplitStr(record, ";");
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) return 0;
    // Only the verb: it is the record as well, and fails every field count.
    const std::string& verb = args.back();
    const std::vector<std::string> f = SplitRecord(args.front());
    if (verb == "QueryIndex") {
        if (f.size() != 3) return 0;
        InitLog(f[2]);
        return FolderTextToolDao::QueryFile(f, f[1]) ? 1 : 0;
    }
    if (verb == "ExtraceText") {
        if (f.size() != 8) return 0;
        InitLog(f[3]);
        IPLOGW(Log::kInfo, u"ExtractText, file is[%s]", Utf8ToStdString(f[4]).CStr());
        return FolderTextToolDao::ExtractFile(f[4], f[6], f[0], f[1], f[2], f[3], f[7]) ? 1 : 0;
    }
    if (verb == "AddIndex") {
        if (f.size() != 11) return 0;
        InitLog(f[6]);
        IPLOGW(Log::kInfo, u"AddIndex, file is[%s]", Utf8ToStdString(f[7]).CStr());
        // 1 tells the server the file is indexed: only when it is.
        return FolderTextToolDao::AddFileToIndex(f[7], f[9], Utf8ToStdString(f[2]), Utf8ToStdString(f[4]),
                                                 Utf8ToStdString(f[5]), f[6], f[10])
                   ? 1
                   : 0;
    }
    if (verb == "DeleteFileFromIndex") {
        if (f.size() < 4) return 0;
        InitLog(f[3]);
        return DeleteFileFromIndex(f[0], f[2]) ? 1 : 0;
    }
    if (verb == "OptimizeIndex") {
        if (f.size() != 4) return 0;
        InitLog(f[1]);
        return OptimizeIndex(f[3], f[0], f[1]) ? 1 : 0;
    }
    return 1;
}

}  // namespace folder_text_tool
