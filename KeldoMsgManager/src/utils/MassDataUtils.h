// The calls of the message host into the mass-data plug-in (KeldoMassData):
// the account it serves and the search texts it fetches hot words for. Each
// export is looked up by name at each call; a missing one is logged.
#pragma once

#include <string>

namespace plat {
class Module;
}

class MassDataUtils {
public:
    // SetOnline(account, host, port) of the library.
    static void SetOnline(const plat::Module& module, const std::string& account, const std::string& host,
                          const std::string& port);
    // DownloadHotWords(text) of the library.
    static void DownloadHotWords(const plat::Module& module, const std::string& text);
};
