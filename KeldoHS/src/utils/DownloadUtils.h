// One-shot transfers through the download engine "Download.dll"
// (libDownload.so): a URL into memory, a post, and the release of the
// engine's buffers. It never loads the engine: it takes the one the process
// has loaded already (the server's download binding does at start-up).
#pragma once

#include <string>

class DownloadUtils {
public:
    // Takes the loaded engine, when there is one; always true.
    static bool Init();
    // The URL (under 2000 bytes) into *buffer, an engine buffer of *length
    // bytes; option goes to the engine as it stands.
    static bool UrlDirectDownload(const std::string& url, char** buffer, int* length, int option = -1);
    // The same, under the name the cloud and advertisement downloads use.
    static bool UrlDirectDownloadEx(const std::string& url, char** buffer, int* length, int option) {
        return UrlDirectDownload(url, buffer, length, option);
    }
    // The URL and the seven further values go to the engine unchanged.
    static bool UrlDirectPostDataEx(const std::string& url, const char* body, int bodyLength, const char* headerText,
                                    char** reply, int* replyLength, int option, int* status);
    // Releases an engine buffer; the caller passes its pointer's address.
    static void DeleteBuff(char** buffer);
};
