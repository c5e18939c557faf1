#include "KeldoMsOffice/dao/WordOperation.h"

#include "KeldoMsOffice/dao/OfficeSaveAs.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kWordOperationSource = "KeldoMsOffice/dao/WordOperation";
}

bool WordOperation::SaveAs(const std::string& path, const std::string& output, const std::string& type) {
    if (output.empty()) return false;
    // A page being saved is opened as a text document, not as a web page,
    // so that it can be written in the Word forms.
    StdString ext = HFile::GetFileExtFromUtf8(path);
    ext.ToLower();
    const std::string inFilter = ext == u"htm" || ext == u"html" ? "HTML (StarWriter)" : "";
    if (type == "html") return OfficeSaveAs::SaveView(path, output, "html:HTML (StarWriter)", inFilter);
    if (type == "pdf") return OfficeSaveAs::SaveFile(path, output, "pdf:writer_pdf_Export", inFilter);
    if (type == "doc") return OfficeSaveAs::SaveFile(path, output, "doc:MS Word 97", inFilter);
    Log::Write(Log::kError, kWordOperationSource, __LINE__, "output type [%s] is not supported, file name is %s", type.c_str(),
               path.c_str());
    return false;
}
