// The command line of kpgbuild: one table of options, each with the field
// it sets, so a new option is one more row.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct KpgOptions {
    std::string src, out, id, version, name;
    std::string type = "0";
    std::string language = "en_us";
    // Patch.
    std::optional<std::string> baseVersion, baseNavi;
    // Extension.
    std::optional<std::string> targetId, targetVersion, targetTopic, position, priority;
    bool noVersion = false;
    // Contents.
    std::optional<std::string> navi, md5, indexDir, profile;
    // The index built from the pages, with the analyzer of an installation
    // folder (its paoding/) or the standard one.
    bool buildIndex = false;
    std::optional<std::string> analyzerRoot;
    std::vector<std::pair<std::string, std::string>> fields;  // NAME, VALUE in command-line order
    std::vector<std::pair<std::string, std::string>> adds;    // ENTRY, FILE in command-line order
    bool noProfile = false, noNavi = false;
    bool help = false;

    bool HasTarget() const { return targetId || targetTopic || position || priority || noVersion; }
};

class KpgOptionParser {
public:
    // Fills options from the arguments after the program name; false with
    // the reason when the command line is not one kpgbuild takes.
    static bool Parse(const std::vector<std::string>& args, KpgOptions& options, std::string& error);
    static const char* Usage();
};
