/*
 * Frames messages on a descriptor: the reader gathers the header, checks the length and then
 * gathers the body, and the writer sends header and body as one block.
 */
#include "npKeldoNpapi/NativeMessage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "platform/PlatFile.h"

namespace {

// Reads up to size bytes; the number read (less only at the end of input).
size_t ReadUpTo(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buffer + got, size - got);
        // A signal can interrupt the wait without ending the input; other errors count as its end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

NativeRead ReadNativeMessage(int fd, std::string* message) {
    char head[4];
    size_t got = ReadUpTo(fd, head, sizeof head);
    if (got == 0) return NativeRead::kEnd;
    if (got < sizeof head) return NativeRead::kCut;
    uint32_t length = 0;
    memcpy(&length, head, sizeof length);
    // Tested before the buffer is sized, so a header cannot claim more than 16 MiB of memory. A
    // length of 0 passes and gives an empty message.
    if (length > kMaxNativeMessage) return NativeRead::kTooLarge;
    message->assign(length, '\0');
    if (ReadUpTo(fd, message->data(), length) < length) return NativeRead::kCut;
    return NativeRead::kMessage;
}

bool WriteNativeMessage(int fd, const std::string& message) {
    if (message.size() > UINT32_MAX) return false;
    const uint32_t length = static_cast<uint32_t>(message.size());
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame += message;
    return plat::WriteAllFd(fd, frame.data(), frame.size());
}
