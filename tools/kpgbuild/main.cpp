// kpgbuild: builds kpg documentation packages for tests and the sample
// library from a folder of pages (see KpgOptionParser::Usage).
#include <cstdio>
#include <string>
#include <vector>

#include "KpgOptions.h"
#include "KpgPackage.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    KpgOptions options;
    std::string error;
    if (!KpgOptionParser::Parse(args, options, error)) {
        fprintf(stderr, "kpgbuild: %s\n%s", error.c_str(), KpgOptionParser::Usage());
        return 2;
    }
    if (options.help) {
        fputs(KpgOptionParser::Usage(), stdout);
        return 0;
    }
    KpgPackage package(options);
    if (!package.Build(error)) {
        fprintf(stderr, "kpgbuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
