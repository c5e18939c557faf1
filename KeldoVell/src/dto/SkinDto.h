// One skin of skins/skins.xml as the skin page keeps it: the attributes of
// its element, its miniature, the cell it was last painted in, and how far
// its archive has come in the download engine.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

namespace gui {
class Image;
}  // namespace gui

struct SkinDto {
    // The states of a skin.
    static constexpr int kNotPresent = 0;
    static constexpr int kWaiting = 1;
    static constexpr int kDownloading = 2;
    static constexpr int kPresent = 3;
    static constexpr int kFailed = 4;
    static constexpr int kPaused = 5;
    static constexpr int kCancelled = 6;  // the engine's state 3
    static constexpr int kUnpacking = 7;

    int m_nId = -1;
    StdString m_strTitle;
    StdString m_strSkinUrl;
    StdString m_strPath;
    StdString m_strMiniature;
    StdString m_strZipName;
    StdString m_strLanguage;
    // The archive's SHA-256 in hexadecimal, from the installation's list.
    StdString m_strSha256;
    // Shared by the copies of the record; null when it cannot be loaded.
    std::shared_ptr<gui::Image> m_pMiniature;
    gui::Rect m_rcItem{};
    int m_nProgress = 0;
    uint64_t m_ulDownloadId = 0;
    int m_nState = kNotPresent;
    StdString m_strMessage;

    // Values over 100 are kept as 100.
    void SetProgress(int progress) { m_nProgress = progress > 100 ? 100 : progress; }
};
