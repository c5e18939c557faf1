/*
 * Turns a presentation into slide images; an empty output or a type other than "html" is refused
 * before anything is run.
 */
#include "KeldoMsOffice/dao/PPtOperation.h"

#include "KeldoMsOffice/dao/OfficeSaveAs.h"

bool PPtOperation::SaveAs(const std::string& path, const std::string& output, const std::string& type) {
    if (output.empty() || type != "html") return false;
    return OfficeSaveAs::SaveSlides(path, output);
}
