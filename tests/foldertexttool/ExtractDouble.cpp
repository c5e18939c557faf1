// A recording stand-in for KeldoExtractText in a fixture root: it appends
// its arguments (one per line, then an empty line) to double/calls, and for
// a source whose file name has the table entries double/<name>.text and
// double/<name>.attri writes them (UTF-8 there, UTF-16LE in the results: the
// text appended, the properties replacing). A name holding "hang" sleeps
// with a helper of its own until ended.
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/ProcessUtils.h"
#include "utils/core/StringConvert.h"

namespace {

std::string Read(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream buffer;
    if (found) buffer << in.rdbuf();
    return buffer.str();
}

void Write(const std::string& path, const std::string& utf8, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    out << Utf16ToBytes(Utf8ToWString(utf8));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string table = plat::GetProgramDir() + "double/";
    {
        std::ofstream calls(table + "calls", std::ios::app);
        for (int i = 1; i < argc; ++i) calls << argv[i] << "\n";
        calls << "\n";
    }
    if (argc < 6) return 1;
    std::string name = argv[1];
    name = name.substr(name.rfind('/') + 1);
    if (name.find("hang") != std::string::npos) {
        if (fork() == 0) pause();
        pause();
    }
    bool hasText = false, hasAttri = false;
    const std::string text = Read(table + name + ".text", hasText);
    const std::string attri = Read(table + name + ".attri", hasAttri);
    if (!hasText && !hasAttri) return 4;
    Write(argv[2], text, std::ios::app);
    Write(argv[3], attri, std::ios::trunc);
    return 0;
}
