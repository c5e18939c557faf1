// The code FolderTextTool passes as the last argument of KeldoExtractText:
// the extractor refuses a run without it, so that it is only started by the
// indexing tool. Built into both programs.
#pragma once

namespace keldo {
inline constexpr const char* kExtractCallerCode = "6B1E2F4C-9D3A-4E57-8C21-0FA4D7E9B352";
}
