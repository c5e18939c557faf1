// Stands in for KeldoMsOffice in the conversion tests. It records its
// items (one line in $OFFICE_DOUBLE_LOG) and does what the first word of
// the source document says: "view" writes a view with a picture, "images"
// only a slide folder (slide1, slide2, slide10), "nothing" nothing, "wait"
// waits for output + ".go" and then writes the view, "hang" starts a child
// and never ends (both process ids in output + ".pids").
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ChildProcess.h"

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string WithoutExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

void WriteView(const std::string& output) {
    const std::string base = WithoutExtension(output);
    const std::string files = base + "_files";
    std::filesystem::create_directories(files);
    Write(files + "/pic.png", "picture bytes");
    const std::string name = std::filesystem::path(files).filename().string();
    Write(output + ".part", "<html><body><p>converted view</p><img src=\"" + name + "/pic.png\"></body></html>");
    std::filesystem::rename(output + ".part", output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 0;
    const std::string source = argv[2], output = argv[3];
    if (const char* log = std::getenv("OFFICE_DOUBLE_LOG"))
        std::ofstream(log, std::ios::app) << argv[1] << "|" << source << "|" << output << "|" << argv[4] << "\n";
    std::string word;
    std::ifstream(source) >> word;
    if (word == "view") {
        WriteView(output);
    } else if (word == "images") {
        const std::string folder = WithoutExtension(output) + ".imgs";
        std::filesystem::create_directories(folder + ".part");
        for (const char* n : {"slide1.png", "slide2.png", "slide10.png"}) Write(folder + ".part/" + n, n);
        std::filesystem::rename(folder + ".part", folder);
    } else if (word == "wait") {
        for (int i = 0; i < 6000 && !std::filesystem::exists(output + ".go"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WriteView(output);
    } else if (word == "hang") {
        plat::ChildProcess child;
        child.Start({"sleep", "600"});
        Write(output + ".pids", std::to_string(getpid()) + " " + std::to_string(child.Pid()) + "\n");
        for (;;) pause();
    }
    return 0;
}
