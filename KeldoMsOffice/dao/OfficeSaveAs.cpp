/*
 * Converts documents by running the office suite in a scratch folder and renaming the finished
 * result to the output. The three save methods start alike: a WorkFolder is made, and its Convert
 * leaves the suite's result in out/. SaveFile moves that result directly, SaveView first gathers
 * the pictures and rewrites their links under stage/, and SaveSlides sends a PDF through pdftoppm.
 * A failed step returns false at once, and the WorkFolder's destructor then clears whatever was
 * not moved out.
 */
#include "KeldoMsOffice/dao/OfficeSaveAs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/ToolRunner.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kOfficeSaveAsSource = "KeldoMsOffice/dao/OfficeSaveAs";

// For a link inside the view: percent-encoded, blanks as %20.
std::string LinkText(const std::string& name) {
    // In the path of a link a plus means a plus, not a blank, so "a b.png" written as "a+b.png"
    // would point to another file.
    StdString encoded = UrlEncode(SysToWide(name));
    encoded.ReplaceAll(u"+", u"%20");
    return SysText(encoded);
}

std::string WithoutExtension(const std::string& path) {
    // A dot counts when it comes after the last slash: "/a.b/report" has its dot at 2 and its
    // slash at 4 and stays as it is, while "/a.b/report.docx" loses ".docx".
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// The switch serves the log alone, naming the reason for a failure; the answer comes from
// Succeeded().
bool RunLogged(const std::vector<std::string>& argv, const std::string& workDir, int defaultTimeoutMs) {
    const plat::ToolRun run = plat::RunTool(argv, workDir, std::string(), plat::ToolTimeoutMs(defaultTimeoutMs));
    switch (run.outcome) {
        case plat::ToolRun::kExited:
            if (run.exitCode != 0)
                Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "[%s] ended with %u", argv[0].c_str(), run.exitCode);
            break;
        case plat::ToolRun::kNotFound:
            Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "[%s] is not on PATH", argv[0].c_str());
            break;
        case plat::ToolRun::kNotStarted:
            Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "[%s] cannot be started, errno=%d", argv[0].c_str(), run.error);
            break;
        case plat::ToolRun::kTimedOut:
            Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "[%s] did not end in time and was ended", argv[0].c_str());
            break;
    }
    return run.Succeeded();
}

// The scratch folder of one run, removed on every way out.
class WorkFolder {
public:
    // Absolute: the suite runs inside the folder, not where we were started.
    explicit WorkFolder(const std::string& output)
        : m_path(std::filesystem::absolute(OfficeSaveAs::WorkFolderOf(output)).string() + "/") {
        // Leftovers of an earlier run for the same output would be taken for pictures by SaveView,
        // which treats the extra files in out/ as such. Two runs for one output must not overlap,
        // since they share this folder.
        HFileEx::DeletePath(OfficeSaveAs::WorkFolderOf(output));
        m_ok = HFile::CreateDirs(m_path + "out") && HFile::CreateDirs(m_path + "stage");
    }
    // Runs after MoveIntoPlace has renamed the result out of the folder, so a delivered result is
    // not touched.
    ~WorkFolder() { HFileEx::DeletePath(m_path); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    bool Ok() const { return m_ok; }
    // m_path ends in "/", so a name is simply appended, and an empty name gives the folder itself.
    std::string Path(const std::string& name) const { return m_path + name; }

    // Lets the suite convert the source into out/; the path of the result,
    // or empty (logged in the words of the document's application). The
    // suite names it after the source.
    std::string Convert(const std::string& source, const std::string& format, const std::string& inFilter,
                        bool presentation = false) {
        const std::vector<std::string> argv = plat::OfficeConvertArgv(
            Path("profile"), format, Path("out"), std::filesystem::absolute(source).string(), inFilter);
        // The part of format before ":" is the extension: "/in/a.docx" with "html:HTML
        // (StarWriter)" is expected as out/a.html. Without a colon, as in "pdf", substr takes the
        // whole text.
        const std::string result =
            Path("out/") + HFile::GetFileName(WithoutExtension(source)) + "." + format.substr(0, format.find(':'));
        // Nothing is run when the folders could not be made. A good exit code is not enough: the
        // expected file must also be there.
        if (m_ok && RunLogged(argv, m_path, plat::kOfficeToolTimeoutMs) && HFile::IsFileExist(result)) return result;
        if (presentation)
            Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "saveas failed! file name is %s", source.c_str());
        else
            Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "SaveAs failed! file name is %s", source.c_str());
        return std::string();
    }

private:
    std::string m_path;
    // A constructor cannot return a failure, so it is kept here and Convert turns it into an empty
    // path.
    bool m_ok = false;
};

// Replaces what lay at target by the finished file or folder.
bool MoveIntoPlace(const std::string& from, const std::string& target) {
    // A rename cannot put a folder over a filled one, so the old result goes first and target is
    // missing for a moment. The scratch folder lies beside the output because a rename does not
    // cross file systems.
    HFileEx::DeletePath(target);
    if (std::rename(from.c_str(), target.c_str()) != 0) {
        Log::Write(Log::kError, kOfficeSaveAsSource, __LINE__, "moving [%s] into place failed, errno=%d", target.c_str(), errno);
        return false;
    }
    return true;
}

std::string ReadWhole(const std::string& path) {
    // A size of zero or below gives an empty text. The text is then cut to the count ReadToBuffer
    // returns, so a short read leaves no zero bytes at the end.
    const int64_t size = HFile::GetFileSize(path);
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (!bytes.empty()) bytes.resize(HFile::ReadToBuffer(path, &bytes[0], bytes.size()));
    return bytes;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a "to" that contains "from" is not replaced
    // again. An empty "from" would match without end; SaveView passes at least the two quotes.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}
}  // namespace

std::string OfficeSaveAs::WorkFolderOf(const std::string& output) {
    return output + ".work";
}

bool OfficeSaveAs::SaveView(const std::string& source, const std::string& output, const std::string& format,
                            const std::string& inFilter) {
    WorkFolder work(output);
    const std::string converted = work.Convert(source, format, inFilter);
    if (converted.empty()) return false;
    const std::string htmlName = HFile::GetFileName(converted);
    std::string view = ReadWhole(converted);
    StdString outputExt = HFile::GetFileExtFromUtf8(output);
    outputExt.ToLower();
    const bool htm = outputExt == u"htm" || outputExt == u"html";
    // "/w/a.htm" puts its pictures in "/w/a_files", while "/w/a.txt" keeps its extension and gives
    // "/w/a.txt_files".
    const std::string pictures = (htm ? WithoutExtension(output) : output) + "_files";
    const std::string picturesName = HFile::GetFileName(pictures);
    bool anyPicture = false;
    for (const std::string& file : HFileEx::ListFiles(work.Path("out"), StdString())) {
        const std::string name = HFile::GetFileName(file);
        if (name == htmlName) continue;
        // The folder is made with the first picture, so a view without pictures gets none.
        if (!anyPicture && !HFile::CreateDirs(work.Path("stage/pictures"))) return false;
        anyPicture = true;
        if (std::rename(file.c_str(), (work.Path("stage/pictures/") + name).c_str()) != 0) return false;
        const std::string link = LinkText(picturesName) + "/" + LinkText(name);
        // The quotes belong to the search: "1.png" is not found inside "11.png", and a link is
        // changed where the bare name is the whole quoted text. For output a.htm, "p 1.png"
        // becomes "a_files/p%201.png".
        ReplaceAll(view, "\"" + name + "\"", "\"" + link + "\"");
    }
    if (!WriteFileAtomic(work.Path("stage/view.htm"), view)) return false;
    // The pictures first: once the view is there, its links work.
    if (anyPicture && !MoveIntoPlace(work.Path("stage/pictures"), pictures)) return false;
    return MoveIntoPlace(work.Path("stage/view.htm"), output);
}

// The converted file needs no further work, so it goes from out/ to the output without passing
// through stage/.
bool OfficeSaveAs::SaveFile(const std::string& source, const std::string& output, const std::string& format,
                            const std::string& inFilter) {
    WorkFolder work(output);
    const std::string converted = work.Convert(source, format, inFilter);
    if (converted.empty()) return false;
    return MoveIntoPlace(converted, output);
}

// Works in two steps, the suite making one PDF and pdftoppm drawing a PNG of each page into
// stage/slides. The folder is moved as a whole after the last page has its final name.
bool OfficeSaveAs::SaveSlides(const std::string& source, const std::string& output) {
    WorkFolder work(output);
    const std::string pdf = work.Convert(source, "pdf", std::string(), true);
    if (pdf.empty()) return false;
    const std::string slides = work.Path("stage/slides/");
    if (!HFile::CreateDirs(slides) ||
        !RunLogged({"pdftoppm", "-png", "-r", "96", pdf, slides + "slide"}, work.Path(""), plat::kTextToolTimeoutMs))
        return false;
    // pdftoppm pads the numbers ("slide-01.png"); the pages name them plainly.
    int count = 0;
    for (const std::string& file : HFileEx::ListFiles(slides, StdString())) {
        const std::string name = HFile::GetFileName(file);
        if (name.compare(0, 6, "slide-") != 0) continue;
        // atoi stops at the dot: "slide-01.png" read from position 6 is "01.png", giving 1 and the
        // name "slide1.png". A name without a number gives 0 and fails the save.
        const int number = std::atoi(name.c_str() + 6);
        if (number <= 0 || std::rename(file.c_str(), (slides + "slide" + std::to_string(number) + ".png").c_str()) != 0)
            return false;
        ++count;
    }
    // A run that left no page image counts as failed, so an existing .imgs folder is not replaced
    // by an empty one.
    if (count == 0) return false;
    return MoveIntoPlace(work.Path("stage/slides"), WithoutExtension(output) + ".imgs");
}
