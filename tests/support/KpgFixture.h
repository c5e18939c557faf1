// kpg packages for one test, made by the project's kpgbuild from a small
// page folder (or one the test fills), with a ready-made index folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/TempDir.h"

class KpgFixture {
public:
    KpgFixture() {
        WriteFile("pages/index.html", "<html><head><title>Home</title></head><body>home</body></html>");
        WriteFile("pages/guide/index.html", "<html><head><title>Guide</title></head><body>guide</body></html>");
        WriteFile("pages/guide/step.html", "<html><head><title>Step</title></head><body>step</body></html>");
        // The package reader only looks for a compound file; the bytes do not
        // matter to it.
        WriteFile("index/_0.cfs", std::string(4096, 'i'));
        WriteFile("index/segments.gen", "gen");
        WriteFile("index/segments_2", "seg");
    }

    static std::string Tool() { return KELDO_BIN_DIR "/kpgbuild"; }
    const TempDir& Dir() const { return m_dir; }
    std::string Pages() const { return m_dir / "pages"; }
    std::string IndexDir() const { return m_dir / "index"; }

    // Writes a file below the fixture folder (folders created).
    void WriteFile(const std::string& relative, const std::string& data) const {
        std::filesystem::create_directories(std::filesystem::path(m_dir / relative).parent_path());
        ::WriteAll(m_dir / relative, data);
    }

    // Builds out from the page folder with the identity and the extra
    // options; the exit code of kpgbuild (-1 when it did not run), its
    // output in *output.
    int Build(const std::string& out, const std::string& id, const std::string& version,
              const std::vector<std::string>& extra = {}, std::string* output = nullptr) const {
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        std::vector<std::string> argv = {Tool(),      "--src", Pages(),  "--out",        out, "--id", id,
                                         "--version", version, "--name", "Library " + id};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::string text;
        unsigned int code = 0;
        if (!plat::RunForOutput(argv, 60000, &text, &code)) return -1;
        if (output) *output = text;
        return static_cast<int>(code);
    }

    // Build with the fixture's index folder.
    int BuildIndexed(const std::string& out, const std::string& id, const std::string& version,
                     std::vector<std::string> extra = {}) const {
        extra.insert(extra.begin(), {"--index-dir", IndexDir()});
        return Build(out, id, version, extra);
    }

private:
    TempDir m_dir;
};
