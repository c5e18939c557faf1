// Office documents through the office suite, headless, each run with a
// private profile inside a scratch folder beside the output (output +
// ".work"), which is removed afterwards. Only finished results are moved
// into place, so a reader never sees half of one.
#pragma once

#include <string>

class OfficeHtmlExport {
public:
    // The HTML view at output, its pictures in (output without ".htm") +
    // "_files/" with relative links.
    static bool SaveView(const std::string& source, const std::string& output);
    // slide1.png, slide2.png, ... in (output without its extension) + ".imgs/".
    static bool SaveSlides(const std::string& source, const std::string& output);
};
