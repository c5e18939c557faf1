// The browser's native messages over the host's standard input and output:
// each is a 4-byte length in native byte order followed by that many bytes
// of UTF-8 JSON.
#pragma once

#include <cstddef>
#include <string>

// The largest message taken from the browser.
constexpr size_t kMaxNativeMessage = 16u << 20;

enum class NativeRead {
    kMessage,   // one whole message
    kEnd,       // the input ended between messages
    kTooLarge,  // its length is over the bound (its bytes are not read)
    kCut,       // the input ended inside the message
};

NativeRead ReadNativeMessage(int fd, std::string* message);
// False when the answer cannot be written whole.
bool WriteNativeMessage(int fd, const std::string& message);
