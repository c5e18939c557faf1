// Office documents through the office suite, headless, each run with a
// private profile inside a scratch folder beside the output (output +
// ".work"), which is removed afterwards. Only finished results are moved
// into place, so a reader never sees half of one.
#pragma once

#include <string>

class OfficeSaveAs {
public:
    // The scratch folder of a run writing output.
    static std::string WorkFolderOf(const std::string& output);

    // The HTML view at output, its pictures in (output without ".htm") +
    // "_files/" with relative links. format names the suite's export
    // ("html:..."); inFilter, when not empty, the import it opens with.
    static bool SaveView(const std::string& source, const std::string& output, const std::string& format,
                         const std::string& inFilter);
    // One file in the given format ("ext" or "ext:export") at output.
    static bool SaveFile(const std::string& source, const std::string& output, const std::string& format,
                         const std::string& inFilter);
    // slide1.png, slide2.png, ... in (output without its extension) + ".imgs/".
    static bool SaveSlides(const std::string& source, const std::string& output);
};
