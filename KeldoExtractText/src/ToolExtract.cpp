// The formats read by outside tools: the old binary Office formats, PDF,
// and the .xlsx a spreadsheet is re-saved from. Every tool runs through the
// shared runner in the run's private folder and writes its output there.
#include <cstdio>
#include <string>
#include <vector>

#include "KeldoExtractText/src/Extractors.h"
#include "KeldoExtractText/src/TextDecode.h"
#include "platform/PlatFile.h"
#include "platform/ToolRunner.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Runs the tool and logs why it failed; true when it ended with 0.
bool RunLogged(const std::vector<std::string>& argv, const std::string& runFolder, const std::string& stdoutPath,
               int defaultTimeoutMs, const std::string& source) {
    const int timeoutMs = plat::ToolTimeoutMs(defaultTimeoutMs);
    const plat::ToolRun run = plat::RunTool(argv, runFolder, stdoutPath, timeoutMs);
    const char* tool = argv[0].c_str();
    switch (run.outcome) {
        case plat::ToolRun::kNotFound:
            ETLOG(Log::kError, "ext file [%s] is not exist", tool);
            return false;
        case plat::ToolRun::kNotStarted:
            ETLOG(Log::kError, "create process [%s] fail, error=%d", tool, run.error);
            return false;
        case plat::ToolRun::kTimedOut:
            ETLOG(Log::kError, "%s did not end within %d ms, file [%s]; its processes were ended", tool, timeoutMs,
                  source.c_str());
            return false;
        case plat::ToolRun::kExited:
            break;
    }
    // A tool that ran to its end with a nonzero code counts as failed, even if it wrote some
    // output; the callers then leave that output unread.
    if (run.exitCode != 0) {
        ETLOG(Log::kError, "%s extract file [%s] fail return code is [%u] ", tool, source.c_str(), run.exitCode);
        return false;
    }
    return true;
}

// The text is changed only after a successful read, so a failure leaves the caller's document as
// it was.
bool ReadToolText(const std::string& path, std::u16string& text) {
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) return false;
    text = extract_text::DecodeText(bytes);
    return true;
}

// The file name without folder and last extension.
std::string Stem(const std::string& path) {
    const std::string name = HFile::GetFileName(path);
    const size_t dot = name.rfind('.');
    // "a.tar.gz" gives "a.tar"; "notes" and ".profile" come back whole, as a dot in front starts a
    // name and not an extension.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

namespace extract_text {

bool ExtractByConverter(const std::string& path, const std::string& ext, const std::string& runFolder,
                        ExtractedDocument& doc) {
    std::vector<std::string> argv;
    // The comparison is exact: ext has to come in lower case with its dot, and anything but .doc
    // and .xls ends up with catppt.
    if (ext == ".doc") {
        argv = {"antiword", "-m", "UTF-8.txt", "-w", "0", path};
    } else if (ext == ".xls") {
        argv = {"xls2csv", "-d", "utf-8", "-q", "0", "-c", " ", path};
    } else {
        argv = {"catppt", "-d", "utf-8", path};
    }
    // The converters write to standard output, which the runner puts into this file; the fixed
    // name means a second call in the same folder reuses it.
    const std::string output = runFolder + "converted.txt";
    if (!RunLogged(argv, runFolder, output, plat::kTextToolTimeoutMs, path)) return false;
    if (!ReadToolText(output, doc.text)) {
        ETLOG(Log::kError, "cannot read the text of [%s]", path.c_str());
        return false;
    }
    return true;
}

// pdfinfo goes first, and its failure ends the work before any text is extracted. The text
// follows, and the properties are picked from the saved pdfinfo output last.
bool ExtractPdf(const std::string& path, const std::string& runFolder, ExtractedDocument& doc) {
    const std::string info = runFolder + "pdfinfo.txt";
    if (!RunLogged({"pdfinfo", "-enc", "UTF-8", path}, runFolder, info, plat::kTextToolTimeoutMs, path)) return false;
    const std::string text = runFolder + "pdftext.txt";
    if (!ExtractTextByXpdf(path, text, runFolder) || !ReadToolText(text, doc.text)) return false;
    std::string lines;
    plat::ReadWholeFile(info, lines);
    static const std::pair<const char*, const char16_t*> kNames[] = {
        {"Title", u"Title"}, {"Subject", u"Subject"}, {"Author", u"Author"},
        {"Keywords", u"Keywords"}, {"Pages", u"PageCount"}};
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        // Steps over the line break; when the last line has none, end is the size and start passes
        // it, which ends the loop.
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        // "Title:   A: B" splits at the first colon into the key "Title" and the value "A: B". A
        // line with nothing but spaces after the colon yields npos and adds no property.
        const size_t value = line.find_first_not_of(' ', colon + 1);
        for (const auto& name : kNames)
            if (key == name.first && value != std::string::npos)
                doc.properties.emplace_back(name.second, Utf8ToWString(line.substr(value)));
    }
    return true;
}

}  // namespace extract_text

bool ExtractTextByXpdf(const std::string& pdf, const std::string& outputPath, const std::string& runFolder) {
    if (!HFile::IsFileExist(pdf)) {
        ETLOG(Log::kError, "pdf file [%s] is not exist", pdf.c_str());
        return false;
    }
    return RunLogged({"pdftotext", "-enc", "UTF-8", "-nopgbrk", pdf, outputPath}, runFolder, std::string(),
                     plat::kTextToolTimeoutMs, pdf);
}

// The source is changed only on success, when it names the converted .xls; the caller must go on
// with that path. Other extensions return true with the source as it was.
bool PreProcessFile(std::string& source, const std::string& runFolder) {
    if (extract_text::GetLowerExtension(source) != ".xlsx") return true;
    // Has to match the name the office tool gives its output: report.v2.xlsx is looked for as
    // report.v2.xls in the run folder.
    const std::string target = runFolder + Stem(source) + ".xls";
    const std::vector<std::string> argv = plat::OfficeConvertArgv(runFolder + "profile", "xls", runFolder, source);
    if (!RunLogged(argv, runFolder, std::string(), plat::kOfficeToolTimeoutMs, source) ||
        !HFile::IsFileExist(target)) {
        // Tested after a failure, where it only adds a likely reason to the log; the result is
        // false either way.
        if (extract_text::IsRmsOfficeFile(source)) ETLOG(Log::kError, "file [%s] is rms office file", source.c_str());
        ETLOG(Log::kError, "SaveAs xls failed, strFileName=%s, strNewFileName=%s", source.c_str(), target.c_str());
        return false;
    }
    ETLOG(Log::kInfo, "PreProcessFile [%s] to [%s] successfully", source.c_str(), target.c_str());
    source = target;
    return true;
}
