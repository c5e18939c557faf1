// A stand-in of the installation's feature library for the tests: its page
// texts name their arguments; the logs are due when <home>/feature_due
// exists, and collecting them writes the client text to
// <home>/feature_collected.txt.
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {
std::string g_home;
thread_local std::string g_text;

const char* Text(const std::string& text) {
    g_text = text;
    return g_text.c_str();
}
}  // namespace

extern "C" {
// No servlets: the server keeps the library loaded and finds it by name.
void InitResource(const char* homeFolder) {
    g_home = homeFolder ? homeFolder : "";
}

bool IsOverTime() {
    struct stat st {};
    return stat((g_home + "feature_due").c_str(), &st) == 0;
}

void ConvertAllTxtFile(const char* client) {
    std::ofstream(g_home + "feature_collected.txt") << (client ? client : "");
}

const char* NewGetManagePageText(const char* language, const char* key) {
    return Text(std::string("new-manage-page ") + language + " " + key);
}
const char* GetManagePageText(const char* language, const char* key) {
    return Text(std::string("manage-page ") + language + " " + key);
}
const char* NewGetManageDIVText(const char* language) {
    return Text(std::string("new-manage-div ") + language);
}
const char* GetManageLiText(const char* language) {
    return Text(std::string("manage-li ") + language);
}
const char* NewGetAmeliorateText(const char* language) {
    return Text(std::string("new-ameliorate ") + language);
}
// Missing text: the server shows nothing.
const char* GetAmeliorateText(const char*) {
    return nullptr;
}
}
