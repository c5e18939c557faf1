// One-shot transfers through the download library. Not built yet: the
// stand-in reports the library missing.
#pragma once

namespace DownloadUtils {
bool Init();
}
