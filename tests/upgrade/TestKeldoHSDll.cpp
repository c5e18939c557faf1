// A settings plug-in for the tests, under the real file name. Each
// InitResource appends the root folder it was given to
// <root>hsdll_init.log; GetInfor copies the bytes of <root>hsdll_infor.bin
// into the buffer, as many as the size allows, adds no terminating zero of
// its own, and answers how many it copied, or the number in
// <root>hsdll_infor.count when that file is there (an answer that differs
// from what it wrote). Built a second time without GetInfor.
#include <cstdio>
#include <string>

namespace {
std::string g_root;
}

extern "C" {
void InitResource(const char* root) {
    g_root = root ? root : "";
    if (FILE* log = fopen((g_root + "hsdll_init.log").c_str(), "ab")) {
        fprintf(log, "%s\n", g_root.c_str());
        fclose(log);
    }
}

#ifndef KELDO_WITHOUT_GETINFOR
int GetInfor(char* buffer, int size) {
    FILE* in = fopen((g_root + "hsdll_infor.bin").c_str(), "rb");
    if (!in) return 0;
    size_t read = size > 0 ? fread(buffer, 1, static_cast<size_t>(size), in) : 0;
    fclose(in);
    int answer = static_cast<int>(read);
    if (FILE* count = fopen((g_root + "hsdll_infor.count").c_str(), "rb")) {
        if (fscanf(count, "%d", &answer) != 1) answer = 0;
        fclose(count);
    }
    return answer;
}
#endif
}
