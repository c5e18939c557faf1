/*
 * Converts a document by running soffice on a copy inside a scratch folder, then moves the
 * finished result to its place. SaveView yields an HTML page with its pictures in a "_files"
 * folder; SaveSlides goes through a PDF and yields a folder of PNG pages. Both assemble the result
 * under stage/ and touch the target only at the end, so a failed conversion leaves an earlier
 * result alone. The scratch folder lies beside the output, which normally keeps the final rename
 * within one file system.
 */
#include "KeldoMsOffice/dao/OfficeHtmlExport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kSource = "KeldoMsOffice/dao/OfficeHtmlExport";

// The copy the suite opens has a plain name, so its outputs have plain names too.
const char kCopyStem[] = "document";

std::string FileUrl(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken as unsigned because each half indexes kHex: 0xE9 gives 14 and 9, so
    // "%E9", while a negative char would index before the table. "/" is kept, as it separates the
    // folders.
    for (unsigned char b : path) {
        if (b == '/' || !IsUrlUnsafeByte(b)) {
            url += static_cast<char>(b);
        } else {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 15];
        }
    }
    return url;
}

// For a link inside the view: percent-encoded, blanks as %20.
std::string LinkText(const std::string& name) {
    // In a link's path a "+" is a plain plus sign, not a blank, hence the replacement that
    // follows.
    StdString encoded = UrlEncode(SysToWide(name));
    encoded.ReplaceAll(u"+", u"%20");
    return SysText(encoded);
}

std::string WithoutExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: in "/a.b/view" the dot is at 2 and the
    // slash at 4, so the path is returned whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// Blocks until the program ends; success means it started and ended with code 0. argv needs at
// least the program's name, which the log lines also use.
bool RunAndWait(const std::vector<std::string>& argv) {
    plat::ChildProcess child;
    if (!child.Start(argv)) {
        Log::Write(Log::kError, kSource, __LINE__, "[%s] cannot be started, errno=%d", argv[0].c_str(), errno);
        return false;
    }
    child.Wait();
    unsigned int code = 0;
    child.GetExitCode(&code);
    if (code != 0) Log::Write(Log::kError, kSource, __LINE__, "[%s] ended with %u", argv[0].c_str(), code);
    return code == 0;
}

// The scratch folder of one run, removed on every way out.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& output) : m_path(output + ".work/") {
        // Clears what an earlier run may have left. SaveView takes each extra file in out/ for a
        // picture, so stale files there would end up in the new view.
        HFileEx::DeletePath(output + ".work");
        m_ok = HFile::CreateDirs(m_path + "in") && HFile::CreateDirs(m_path + "out") && HFile::CreateDirs(m_path + "stage");
    }
    ~WorkFolder() { HFileEx::DeletePath(m_path); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    bool Ok() const { return m_ok; }
    std::string Path(const std::string& name) const { return m_path + name; }

    // Copies the source in and lets the suite convert it into out/.
    bool Convert(const std::string& source, const std::string& format) {
        const std::string ext = SysText(HFile::GetFileExtFromUtf8(source));
        // The extension is kept, so "Plan 3.docx" becomes "document.docx"; the stem is fixed,
        // which lets the callers know the names of the results.
        const std::string copy = Path("in/") + kCopyStem + (ext.empty() ? "" : "." + ext);
        if (!HFile::CopyFile(source, copy)) {
            Log::Write(Log::kError, kSource, __LINE__, "copy of [%s] failed", source.c_str());
            return false;
        }
        // A profile of its own keeps this soffice from handing the job to an instance already
        // running under the user's profile. The result is checked as well, since an exit code of 0
        // does not prove that a file was written. format is also the result's extension, so it has
        // to be a plain one such as "html" or "pdf".
        return RunAndWait({"soffice", "-env:UserInstallation=" + FileUrl(Path("profile")), "--headless", "--norestore",
                           "--nolockcheck", "--convert-to", format, "--outdir", Path("out"), copy}) &&
               HFile::IsFileExist(Path("out/") + kCopyStem + "." + format);
    }

private:
    std::string m_path;
    bool m_ok = false;
};

// Replaces what lay at target by the finished file or folder.
bool MoveIntoPlace(const std::string& from, const std::string& target) {
    // Needed because rename does not replace a folder that has contents. The old result is gone
    // after this, so call it only once the new one is complete.
    HFileEx::DeletePath(target);
    if (std::rename(from.c_str(), target.c_str()) != 0) {
        Log::Write(Log::kError, kSource, __LINE__, "moving [%s] into place failed, errno=%d", target.c_str(), errno);
        return false;
    }
    return true;
}

std::string ReadWhole(const std::string& path) {
    const int64_t size = HFile::GetFileSize(path);
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // Cut to the bytes really read, so a short read leaves no zero bytes at the end. A size of 0
    // or less gives an empty string.
    if (!bytes.empty()) bytes.resize(HFile::ReadToBuffer(path, &bytes[0], bytes.size()));
    return bytes;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Goes on behind the inserted text, so a replacement that contains the searched text is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa". from must not be empty, as that would
    // match at every position.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}
}  // namespace

bool OfficeHtmlExport::SaveView(const std::string& source, const std::string& output) {
    WorkFolder work(output);
    if (!work.Ok() || !work.Convert(source, "html")) {
        Log::Write(Log::kError, kSource, __LINE__, "SaveAs failed! file name is %s", source.c_str());
        return false;
    }
    const std::string htmlName = std::string(kCopyStem) + ".html";
    std::string view = ReadWhole(work.Path("out/") + htmlName);
    StdString outputExt = HFile::GetFileExtFromUtf8(output);
    outputExt.ToLower();
    const bool htm = outputExt == u"htm" || outputExt == u"html";
    // "/o/a.html" gets "/o/a_files", while "/o/a.doc" keeps its extension and gets
    // "/o/a.doc_files".
    const std::string pictures = (htm ? WithoutExtension(output) : output) + "_files";
    const std::string picturesName = HFile::GetFileName(pictures);
    bool anyPicture = false;
    for (const std::string& file : HFileEx::ListFiles(work.Path("out"), StdString())) {
        const std::string name = HFile::GetFileName(file);
        if (name == htmlName) continue;
        // Made at the first extra file only, so a view without pictures brings no folder.
        if (!anyPicture && !HFile::CreateDirs(work.Path("stage/pictures"))) return false;
        anyPicture = true;
        if (std::rename(file.c_str(), (work.Path("stage/pictures/") + name).c_str()) != 0) return false;
        const std::string link = LinkText(picturesName) + "/" + LinkText(name);
        // The quotes are part of the search, so a picture "1.png" does not also change a link to
        // "11.png". The new link is relative, so the view and its folder can be moved together.
        ReplaceAll(view, "\"" + name + "\"", "\"" + link + "\"");
    }
    if (!WriteFileAtomic(work.Path("stage/view.htm"), view)) return false;
    // The pictures first: once the view is there, its links work.
    if (anyPicture && !MoveIntoPlace(work.Path("stage/pictures"), pictures)) return false;
    return MoveIntoPlace(work.Path("stage/view.htm"), output);
}

bool OfficeHtmlExport::SaveSlides(const std::string& source, const std::string& output) {
    WorkFolder work(output);
    if (!work.Ok() || !work.Convert(source, "pdf")) {
        Log::Write(Log::kError, kSource, __LINE__, "saveas failed! file name is %s", source.c_str());
        return false;
    }
    // The folder is filled and renumbered here and moved as a whole at the end.
    const std::string slides = work.Path("stage/slides/");
    // Renders each PDF page at 96 dots per inch, with "slide" as the start of the file names.
    if (!HFile::CreateDirs(slides) ||
        !RunAndWait({"pdftoppm", "-png", "-r", "96", work.Path("out/") + kCopyStem + ".pdf", slides + "slide"}))
        return false;
    // pdftoppm pads the numbers ("slide-01.png"); the pages name them plainly.
    int count = 0;
    for (const std::string& file : HFileEx::ListFiles(slides, StdString())) {
        const std::string name = HFile::GetFileName(file);
        if (name.compare(0, 6, "slide-") != 0) continue;
        // Reads the digits after "slide-" and stops at the dot: "slide-01.png" gives 1 and becomes
        // "slide1.png". A name without digits gives 0, which fails the export.
        const int number = std::atoi(name.c_str() + 6);
        if (number <= 0 || std::rename(file.c_str(), (slides + "slide" + std::to_string(number) + ".png").c_str()) != 0)
            return false;
        ++count;
    }
    // No page at all is a failure, and it returns before an earlier folder of slides is replaced.
    if (count == 0) return false;
    // "/o/talk.ppt" puts the pages into "/o/talk.imgs"; nothing is written at the output path
    // itself.
    return MoveIntoPlace(work.Path("stage/slides"), WithoutExtension(output) + ".imgs");
}
