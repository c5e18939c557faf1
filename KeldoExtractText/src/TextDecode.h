// Plain text files of unknown encoding as the extractors read them.
#pragma once

#include <string>

namespace extract_text {

// UTF-16 by its byte-order mark (the mark dropped); else UTF-8 when the
// bytes are well formed (a UTF-8 mark stays as U+FEFF); else GBK.
std::u16string DecodeText(const std::string& bytes);

}  // namespace extract_text
