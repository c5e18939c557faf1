// keldomsg: a window of its own for tests and people, and a sender of
// window messages.
//
//   keldomsg listen [--class NAME] [--title TEXT] [--answer N] [--log FOLDER]
//                   [--shown | --hidden]
//       prints the new window's handle, then one line per message:
//       "post msg=M w=W l=L", "send msg=M w=W l=L",
//       "copydata code=C dwdata=D text=T" (bytes that read as UTF-16) or
//       "copydata code=C dwdata=D hex=H"; sent messages are answered with N.
//       --shown and --hidden publish the window as one on the screen or
//       hidden (without either its record tells nothing, which counts as
//       visible).
//   keldomsg post H M W L
//   keldomsg send H M W L [--timeout MS]            prints the answer
//   keldomsg copydata H CODE TEXT [--dwdata D] [--hex] [--timeout MS]
//       sends TEXT as UTF-16 (no terminator), or with --hex the bytes its
//       hexadecimal digits spell (two a byte: narrow texts, zero bytes, an
//       empty record); prints the answer
//   keldomsg copydata ... --utf8 sends TEXT as its UTF-8 bytes (the narrow
//       texts of the desktop)
//   keldomsg find [--class NAME] [--title TEXT]     prints the handle
//   keldomsg event create NAME
//       makes the named event (as the shell does), prints its name and
//       holds it until ended (SIGINT, SIGTERM, SIGHUP)
//   keldomsg event set NAME                         signals the event
//
// Exit status: 0 done, 1 the message or window failed, 2 wrong usage.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageWindow.h"
#include "platform/NamedEvent.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/StrUtils.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: keldomsg listen [--class NAME] [--title TEXT] [--answer N] [--log FOLDER] [--shown | --hidden]\n"
            "       keldomsg post H M W L\n"
            "       keldomsg send H M W L [--timeout MS]\n"
            "       keldomsg copydata H CODE TEXT [--dwdata D] [--hex | --utf8] [--timeout MS]\n"
            "       keldomsg find [--class NAME] [--title TEXT]\n"
            "       keldomsg event create NAME\n"
            "       keldomsg event set NAME\n");
    return 2;
}

bool ParseU64(const char* s, uint64_t* v) {
    if (!s || !*s || *s == '-') return false;
    errno = 0;
    char* end = nullptr;
    *v = strtoull(s, &end, 10);
    return errno == 0 && *end == '\0';
}

bool ParseI64(const char* s, int64_t* v) {
    if (!s || !*s) return false;
    errno = 0;
    char* end = nullptr;
    *v = strtoll(s, &end, 10);
    return errno == 0 && *end == '\0';
}

bool ParseHandle(const char* s, plat::WindowHandle* h) {
    uint64_t v = 0;
    if (!ParseU64(s, &v) || v > 0xFFFFFFFFull) return false;
    *h = static_cast<plat::WindowHandle>(v);
    return true;
}

struct Options {
    std::vector<const char*> positional;
    const char* className = nullptr;
    const char* title = nullptr;
    const char* log = nullptr;
    int64_t answer = 0;
    int visible = -1;  // --shown 1, --hidden 0
    uint64_t dwData = 1;
    bool hex = false;
    bool utf8 = false;
    int timeoutMs = plat::kDefaultSendTimeoutMs;
};

bool ParseOptions(int argc, char** argv, int first, Options* o) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--class" && hasValue) {
            o->className = argv[++i];
        } else if (a == "--title" && hasValue) {
            o->title = argv[++i];
        } else if (a == "--shown" || a == "--hidden") {
            const int visible = a == "--shown" ? 1 : 0;
            if (o->visible >= 0 && o->visible != visible) return false;
            o->visible = visible;
        } else if (a == "--utf8") {
            o->utf8 = true;
        } else if (a == "--log" && hasValue) {
            o->log = argv[++i];
        } else if (a == "--answer" && hasValue) {
            if (!ParseI64(argv[++i], &o->answer)) return false;
        } else if (a == "--dwdata" && hasValue) {
            if (!ParseU64(argv[++i], &o->dwData)) return false;
        } else if (a == "--hex") {
            o->hex = true;
        } else if (a == "--timeout" && hasValue) {
            int64_t t = 0;
            if (!ParseI64(argv[++i], &t) || t < 0 || t > 3600000) return false;
            o->timeoutMs = static_cast<int>(t);
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return false;
        } else {
            o->positional.push_back(argv[i]);
        }
    }
    return true;
}

// The bytes as UTF-16 text (one trailing zero unit allowed), when they are
// well-formed and hold no control characters but tab and line ends.
bool DecodeUtf16(const std::string& bytes, std::u16string* text) {
    if (bytes.empty() || bytes.size() % 2) return false;
    std::u16string s = BytesToUtf16(bytes);
    if (s.back() == u'\0') s.pop_back();
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    *text = s;
    return true;
}

std::mutex g_outMutex;
void PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> g(g_outMutex);
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

std::string Describe(const plat::WindowMessage& m) {
    if (m.copyData) {
        std::string head = "copydata code=" + std::to_string(m.wParam) + " dwdata=" + std::to_string(m.dwData);
        std::u16string text;
        if (DecodeUtf16(m.data, &text)) return head + " text=" + plat::msgwire::EscapeLine(WStringToUtf8(text));
        return head + " hex=" + BytesToHex(m.data);
    }
    return std::string(m.sent ? "send" : "post") + " msg=" + std::to_string(m.msg) + " w=" + std::to_string(m.wParam) +
           " l=" + std::to_string(m.lParam);
}

// The signals that end a holding command, blocked before any thread starts
// so that only its sigwait receives them; the program also ends with the
// program that started it, as every program of the system.
sigset_t HoldStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    HParentProcessExitMonitorThread::Init();
    return stopSignals;
}

int Event(const Options& o) {
    if (o.positional.size() != 2) return Usage();
    const std::string action = o.positional[0], name = o.positional[1];
    if (!plat::NamedEvent::IsValidName(name)) return Usage();
    if (action == "set") {
        if (!plat::NamedEvent::Signal(name)) {
            fprintf(stderr, "keldomsg: no event %s to signal\n", name.c_str());
            return 1;
        }
        return 0;
    }
    if (action != "create") return Usage();
    sigset_t stopSignals = HoldStopSignals();
    plat::NamedEvent event;
    if (!event.Create(name)) {
        fprintf(stderr, "keldomsg: cannot create the event %s\n", name.c_str());
        return 1;
    }
    printf("%s\n", name.c_str());
    fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    event.Close();
    return 0;
}

const char16_t* OrNull(const std::u16string& s, const char* given) {
    return given ? s.c_str() : nullptr;
}

int Listen(const Options& o) {
    if (!o.positional.empty()) return Usage();
    if (o.log) Log::Init(HFile::AppendSlash(o.log), "keldomsg", "system.log");
    sigset_t stopSignals = HoldStopSignals();

    plat::MessageWindow window;
    int64_t answer = o.answer;
    StdString className = SysToWide(o.className ? o.className : "KeldoMsg");
    StdString title = SysToWide(o.title ? o.title : "keldomsg");
    {
        // The handle is the first line even when a message comes at once.
        std::unique_lock<std::mutex> hold(g_outMutex);
        if (o.visible >= 0) window.SetVisible(o.visible == 1);
        if (!window.Create(className, title, [answer](const plat::WindowMessage& m) {
                PrintLine(Describe(m));
                return answer;
            })) {
            fprintf(stderr, "keldomsg: cannot create a window\n");
            return 1;
        }
        printf("%u\n", window.Handle());
        fflush(stdout);
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    window.Destroy();
    return 0;
}

int Main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string verb = argv[1];
    Options o;
    if (!ParseOptions(argc, argv, 2, &o)) return Usage();
    if (verb == "listen") return Listen(o);
    if (verb == "event") return Event(o);
    if (verb == "find") {
        if (!o.positional.empty()) return Usage();
        std::u16string c = Utf8ToWString(o.className ? o.className : "");
        std::u16string t = Utf8ToWString(o.title ? o.title : "");
        plat::WindowHandle h = plat::FindWindow(OrNull(c, o.className), OrNull(t, o.title));
        if (!h) {
            fprintf(stderr, "keldomsg: no such window\n");
            return 1;
        }
        printf("%u\n", h);
        return 0;
    }
    plat::WindowHandle h = 0;
    if (verb == "post" || verb == "send") {
        uint64_t msg = 0, w = 0;
        int64_t l = 0;
        if (o.positional.size() != 4 || !ParseHandle(o.positional[0], &h) || !ParseU64(o.positional[1], &msg) ||
            msg > 0xFFFFFFFFull || !ParseU64(o.positional[2], &w) || !ParseI64(o.positional[3], &l)) {
            return Usage();
        }
        if (verb == "post") {
            if (!plat::PostMessage(h, static_cast<uint32_t>(msg), w, l)) {
                fprintf(stderr, "keldomsg: post to window %u failed\n", h);
                return 1;
            }
            return 0;
        }
        int64_t result = 0;
        if (!plat::SendMessage(h, static_cast<uint32_t>(msg), w, l, &result, o.timeoutMs)) {
            fprintf(stderr, "keldomsg: send to window %u failed\n", h);
            return 1;
        }
        printf("%lld\n", static_cast<long long>(result));
        return 0;
    }
    if (verb == "copydata") {
        uint64_t code = 0;
        if (o.positional.size() != 3 || !ParseHandle(o.positional[0], &h) || !ParseU64(o.positional[1], &code))
            return Usage();
        std::string bytes;
        if (o.hex) {
            if (!HexToBytes(o.positional[2], &bytes)) return Usage();
        } else if (o.utf8) {
            // The argument is UTF-8 already: sent as it stands.
            bytes = o.positional[2];
        } else {
            bytes = Utf16ToBytes(Utf8ToWString(o.positional[2]));
        }
        int64_t result = 0;
        if (!plat::SendCopyData(h, code, o.dwData, bytes, &result, o.timeoutMs)) {
            fprintf(stderr, "keldomsg: copy-data to window %u failed\n", h);
            return 1;
        }
        printf("%lld\n", static_cast<long long>(result));
        return 0;
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    return Main(argc, argv);
}
